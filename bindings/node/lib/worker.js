'use strict';
// A thread of the pool: each message is one operation, run synchronously
// here, off the event loop.
const { parentPort, workerData } = require('node:worker_threads');
const { library } = require('./library');
const { run } = require('./operations');

const { functions } = library(workerData.libraryPath);

parentPort.on('message', ({ id, name, args }) => {
  try {
    parentPort.postMessage({ id, ...run(functions, name, args) });
  } catch (error) {
    parentPort.postMessage({ id, failure: String((error && error.stack) || error) });
  }
});
