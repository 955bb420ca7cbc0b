'use strict';
// A few worker threads that run the library's operations. Each thread is
// kept referenced only while it has work, so an idle client never holds the
// process open, and a call in flight always does.
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const WORKER = path.join(__dirname, 'worker.js');

class Pool {
  constructor(libraryPath, size) {
    this.libraryPath = libraryPath;
    this.size = size;
    this.idle = [];
    this.all = [];
    this.queue = [];
    this.pending = new Map();
    this.nextId = 1;
    this.drained = null;
  }

  get inFlight() {
    return this.pending.size;
  }

  // Resolves with the worker's outcome: { code, record, detail, requestState }.
  submit(name, args) {
    return new Promise((resolve, reject) => {
      const id = this.nextId++;
      this.pending.set(id, { resolve, reject });
      this.queue.push({ id, name, args });
      this.dispatch();
    });
  }

  dispatch() {
    while (this.queue.length > 0) {
      const worker = this.idle.pop() || this.spawn();
      if (!worker) {
        return;
      }
      const job = this.queue.shift();
      worker.job = job.id;
      worker.ref();
      worker.postMessage(job);
    }
  }

  spawn() {
    if (this.all.length >= this.size) {
      return null;
    }
    const worker = new Worker(WORKER, { workerData: { libraryPath: this.libraryPath } });
    worker.on('message', (message) => this.finished(worker, message));
    worker.on('error', (error) => this.lost(worker, error));
    worker.on('exit', (code) => this.lost(worker, new Error(`worker thread exited with ${code}`)));
    this.all.push(worker);
    return worker;
  }

  finished(worker, message) {
    const waiter = this.pending.get(message.id);
    this.pending.delete(message.id);
    worker.job = null;
    worker.unref();
    this.idle.push(worker);
    if (message.failure) {
      waiter.reject(new Error(message.failure));
    } else {
      waiter.resolve(message);
    }
    this.dispatch();
    this.settleIfDrained();
  }

  lost(worker, error) {
    this.all = this.all.filter((w) => w !== worker);
    this.idle = this.idle.filter((w) => w !== worker);
    if (worker.job != null && this.pending.has(worker.job)) {
      this.pending.get(worker.job).reject(error);
      this.pending.delete(worker.job);
      worker.job = null;
    }
    this.dispatch();
    this.settleIfDrained();
  }

  settleIfDrained() {
    if (this.drained && this.pending.size === 0) {
      this.drained();
      this.drained = null;
    }
  }

  // Waits for every call in flight, then ends the threads.
  async close() {
    if (this.pending.size > 0) {
      await new Promise((resolve) => { this.drained = resolve; });
    }
    const workers = this.all;
    this.all = [];
    this.idle = [];
    await Promise.all(workers.map((w) => { w.removeAllListeners('exit'); return w.terminate(); }));
  }
}

module.exports = { Pool };
