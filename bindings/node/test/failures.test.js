'use strict';
// A failure of each kind, as a QuilvoError with the library's code, its
// sentence, the detail read on the failing thread and how far the request got.
const assert = require('node:assert/strict');
const net = require('node:net');
const { after, before, test } = require('node:test');
const { Client, QuilvoError, RequestState } = require('..');
const { startSim } = require('../test-support/sim');

let sim;
before(async () => {
  sim = await startSim('--fault', 'SMS/TemplateSMS:code=160038', '--fault', 'AccountInfo:status=503',
    '--fault', 'Calls/LandingCalls:reset', '--fault', 'ivr/dial:delay=3000');
});
after(() => sim.stop());

async function withClient(settings, body) {
  const client = new Client(settings);
  try {
    await body(client);
  } finally {
    await client.close();
  }
}

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const CASES = [
  { name: 'a missing argument', call: (c) => c.sendTemplateSMS(null, '1'),
    code: 171300, detail: /to/, state: RequestState.NONE },
  { name: "the platform's own code", call: (c) => c.sendTemplateSMS('13800138000', '1', ['1']),
    code: 160038, statusMsg: '模拟故障', detail: /160038/, state: RequestState.ANSWERED, refused: true },
  { name: 'an HTTP status', call: (c) => c.queryAccountInfo(),
    code: 503, detail: /HTTP status 503/, state: RequestState.ANSWERED },
  { name: 'a reset after the request went out', call: (c) => c.landingCall('13800138000', { mediaTxt: '你好' }),
    code: 171302, state: RequestState.MAYBE_SENT },
  { name: 'a timeout', settings: { timeoutMs: 300 }, call: (c) => c.ivrDial('13800138000'),
    code: 171302, detail: /timed out/, state: RequestState.MAYBE_SENT },
  { name: 'a certificate the client does not trust', settings: { caFile: null },
    call: (c) => c.queryAccountInfo(), code: 171302, detail: /certificate/i, state: RequestState.NOT_SENT },
];

for (const c of CASES) {
  test(`a failure: ${c.name}`, () => withClient(sim.settings(c.settings), async (client) => {
    const error = await c.call(client).then(() => null, (e) => e);
    assert.ok(error instanceof QuilvoError, `no QuilvoError: ${error}`);
    assert.equal(error.code, c.code, error.message);
    assert.equal(error.errorText, require('..').errorText(c.code));
    assert.ok(error.errorText.length > 0);
    if (c.detail) {
      assert.match(error.detail, c.detail);
    }
    if (c.statusMsg) {
      assert.equal(error.statusMsg, c.statusMsg);
    }
    assert.equal(error.requestState, c.state, `request state of ${c.name}`);
    assert.equal(error.refused, Boolean(c.refused), `refused of ${c.name}`);
  }));
}

test('a refused connection is "not sent", and its detail is the failing call\'s own', async () => {
  const port = await freePort();
  await withClient(sim.settings({ port }), async (client) => {
    // Failures of different kinds at once on several threads: each error
    // carries its own detail, not a neighbour's.
    const results = await Promise.allSettled([
      client.queryAccountInfo(), client.sendTemplateSMS(null, '1'), client.queryAccountInfo(),
      client.createSubAccount(null), client.queryAccountInfo(), client.billRecords(null),
    ]);
    for (const [i, r] of results.entries()) {
      assert.equal(r.status, 'rejected');
      if (i % 2 === 0) {
        assert.equal(r.reason.code, 171302);
        assert.match(r.reason.detail, /refused/i);
        assert.equal(r.reason.requestState, RequestState.NOT_SENT);
      } else {
        assert.equal(r.reason.code, 171300);
        assert.doesNotMatch(r.reason.detail, /refused/i);
        assert.equal(r.reason.requestState, RequestState.NONE);
      }
    }
  });
});

test('a setting the library refuses throws from the constructor and leaves nothing open', () => {
  assert.throws(() => new Client(sim.settings({ proxy: 'ftp://nowhere' })),
    (e) => e instanceof QuilvoError && e.code === 172019 && e.operation === 'setProxy');
  assert.throws(() => new Client(sim.settings({ codePage: 'GBK' })), RangeError);
  assert.throws(() => new Client(sim.settings({ port: 'x' })), TypeError);
  assert.throws(() => new Client(sim.settings({ port: undefined })), /port is required/);
  assert.throws(() => new Client(sim.settings({ appID: 'x' })), /unknown setting "appID"/);
  assert.throws(() => new Client(sim.settings({ threads: 0 })), RangeError);
  return withClient(sim.settings(), async (client) => {
    assert.equal((await client.queryAccountInfo().catch((e) => e)).code, 503);
  });
});

test('one client per process; after close() a call answers 172001 and a new client opens', async () => {
  const first = new Client(sim.settings());
  assert.throws(() => new Client(sim.settings()), /open already/);
  const inFlight = first.ivrDial('13800138000').catch((e) => e);
  await first.close();
  // close() let the call in flight end first (the simulator delays it 3 s).
  assert.equal((await inFlight).code, undefined, String(await inFlight));
  const closed = await first.queryAccountInfo().catch((e) => e);
  assert.equal(closed.code, 172001);
  await withClient(sim.settings(), async (second) => {
    assert.ok((await second.ivrDial('13800138000')).callSid);
  });
});

test('a text holding NUL or of the wrong type is refused before the library sees it', () =>
  withClient(sim.settings(), async (client) => {
    await assert.rejects(client.createSubAccount('a\0b'), TypeError);
    await assert.rejects(client.sendTemplateSMS('1', '1', 'not an array'), TypeError);
    await assert.rejects(client.getSubAccounts(0.5, 1), TypeError);
  }));

// A plain HTTP server that answers 429 (Retry-After: 0) first, then a
// template SMS accepted: how many requests came tells whether the retry
// setting reached the library.
async function limitedServer() {
  const http = require('node:http');
  let requests = 0;
  const server = http.createServer((request, reply) => {
    request.resume();
    request.on('end', () => {
      requests += 1;
      if (requests === 1) {
        reply.writeHead(429, { 'Retry-After': '0', 'Content-Length': '0' });
        reply.end();
        return;
      }
      const body = '<?xml version="1.0" encoding="UTF-8"?><Response><statusCode>000000</statusCode>' +
        '<TemplateSMS><smsMessageSid>5e1f0c0ffee5e1f0c0ffee5e1f0c0ffe</smsMessageSid>' +
        '<dateCreated>2026-12-21 10:00:00</dateCreated></TemplateSMS></Response>';
      reply.writeHead(200, { 'Content-Type': 'application/xml', 'Content-Length': Buffer.byteLength(body) });
      reply.end(body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, port: server.address().port, count: () => requests };
}

test('retry: a 429 is tried again when asked, reported refused when not', async () => {
  const cases = [
    { retry: { attempts: 3, firstMs: 10, maxMs: 100 }, requests: 2, ok: true },
    { retry: undefined, requests: 1, ok: false },
  ];
  for (const c of cases) {
    const limited = await limitedServer();
    try {
      await withClient(sim.settings({ server: 'http://127.0.0.1', port: limited.port, retry: c.retry }),
        async (client) => {
          const outcome = await client.sendTemplateSMS('13800138000', '1', ['1']).then((r) => r, (e) => e);
          assert.equal(limited.count(), c.requests);
          if (c.ok) {
            assert.equal(outcome.smsMessageSid, '5e1f0c0ffee5e1f0c0ffee5e1f0c0ffe');
          } else {
            assert.ok(outcome instanceof QuilvoError, String(outcome));
            assert.equal(outcome.requestState, RequestState.ANSWERED);
            assert.equal(outcome.refused, true);
          }
        });
    } finally {
      limited.server.close();
    }
  }
  assert.throws(() => new Client(sim.settings({ retry: { attempts: 11 } })),
    (e) => e instanceof QuilvoError && e.code === 172020 && e.operation === 'setRetry');
});

test('Symbol.asyncDispose closes as close() does', async () => {
  const client = new Client(sim.settings());
  const dispose = Symbol.asyncDispose || Symbol.for('nodejs.asyncDispose');
  await client[dispose]();
  assert.equal((await client.ivrDial('13800138000').catch((e) => e)).code, 172001);
  await withClient(sim.settings(), async (next) => assert.ok(next));
});
