'use strict';
// 100 calls in flight at once from one event loop, which keeps running
// timers while they are under way.
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { Client } = require('..');
const { startSim } = require('../test-support/sim');

let sim;
before(async () => {
  // Each request waits at the simulator, so the calls overlap for certain.
  sim = await startSim('--fault', 'SMS/TemplateSMS:delay=100');
});
after(() => sim.stop());

test('100 calls at once settle, each with its own result, and the event loop stays free', async () => {
  const client = new Client(sim.settings({ keepAlive: 30 }));
  try {
    let ticks = 0;
    const ticker = setInterval(() => { ticks += 1; }, 10);
    let longestGap = 0;
    let last = Date.now();
    const watcher = setInterval(() => {
      const now = Date.now();
      longestGap = Math.max(longestGap, now - last);
      last = now;
    }, 5);
    const calls = Array.from({ length: 100 }, (_, i) =>
      client.sendTemplateSMS(`1380013${String(i).padStart(4, '0')}`, '1', [`${i}`, '分钟']));
    const started = ticks;
    const results = await Promise.all(calls);
    clearInterval(ticker);
    clearInterval(watcher);
    // The calls were all issued before the first tick, and ticks ran while they went on.
    assert.equal(started, 0);
    assert.ok(ticks > 10, `only ${ticks} timer ticks while the calls ran`);
    // Calls on the loop would stall it for all of them (100 x 100 ms); the bound leaves room
    // for a busy machine.
    assert.ok(longestGap < 1500, `the event loop stalled for ${longestGap} ms`);
    const sids = new Set(results.map((r) => r.smsMessageSid));
    assert.equal(sids.size, 100);
    const { messages } = await sim.state('?list=messages&limit=1000');
    const received = new Map(messages.map((m) => [m.smsMessageSid, m]));
    results.forEach((r, i) => {
      const m = received.get(r.smsMessageSid);
      assert.ok(m, `call ${i}: no message ${r.smsMessageSid}`);
      assert.equal(m.to, `1380013${String(i).padStart(4, '0')}`);
      assert.deepEqual(m.datas, [`${i}`, '分钟']);
    });
  } finally {
    await client.close();
  }
});
