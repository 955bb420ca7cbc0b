'use strict';
// Every operation against quilvo-sim, checked against what the simulator
// received; Chinese texts both ways.
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { Client } = require('..');
const { APP, startSim } = require('../test-support/sim');

let sim;
let client;
before(async () => {
  sim = await startSim();
  client = new Client(sim.settings());
});
after(async () => {
  await client.close();
  await sim.stop();
});

test('queryAccountInfo: the account as plain camelCase fields', async () => {
  const info = await client.queryAccountInfo();
  assert.equal(info.statusCode, 0);
  assert.equal(typeof info.balance, 'number');
  assert.match(info.dateCreated, /^\d{4}-\d{2}-\d{2}/);
  assert.deepEqual(Object.keys(info).sort(), ['balance', 'dateCreated', 'dateUpdated',
    'friendlyName', 'status', 'statusCode', 'statusMsg', 'type']);
  assert.equal(Object.getPrototypeOf(info), Object.prototype);
});

test('sendTemplateSMS sends the Chinese data texts as they are', async () => {
  const datas = ['428913', '5分钟', '您的快递已到达'];
  const sms = await client.sendTemplateSMS('13800138000', '7', datas);
  assert.equal(sms.statusCode, 0);
  assert.equal(sms.statusMsg, '成功');
  const { messages } = await sim.state('?list=messages');
  const sent = messages.find((m) => m.smsMessageSid === sms.smsMessageSid);
  assert.ok(sent, `no message ${sms.smsMessageSid} at the simulator`);
  assert.deepEqual([sent.to, sent.templateId, sent.appId, sent.datas],
    ['13800138000', '7', APP, datas]);
});

test('sendTemplateSMS without datas sends no data element', async () => {
  const sms = await client.sendTemplateSMS('13800138001', '1');
  const { requests } = await sim.state('?list=requests&limit=1');
  assert.equal(requests[0].operation, 'SMS/TemplateSMS');
  assert.doesNotMatch(requests[0].body, /<datas>/);
  assert.ok(sms.smsMessageSid);
});

test('the calls carry every setting given, and leave out what was not', async () => {
  const landing = await client.landingCall('13800138002', {
    mediaTxt: '您的快递已到达', playTimes: 2, displayNum: '4008001234', userData: '订单 7',
    respUrl: 'http://127.0.0.1:9/cb',
  });
  const verify = await client.voiceVerify('13800138003', '482913', { playTimes: 3, lang: 'zh' });
  const ivr = await client.ivrDial('13800138004', { userdata: '回访', record: true });
  const { calls } = await sim.state('?list=calls');
  const bySid = (sid) => calls.find((c) => c.callSid === sid);
  const l = bySid(landing.callSid);
  assert.equal(l.operation, 'Calls/LandingCalls');
  assert.equal(l.to, '13800138002');
  assert.equal(l.settings.mediaTxt, '您的快递已到达');
  assert.equal(l.settings.userData, '订单 7');
  assert.equal(String(l.settings.playTimes), '2');
  assert.equal(l.settings.mediaName, undefined);
  const v = bySid(verify.callSid);
  assert.equal(v.operation, 'Calls/VoiceVerify');
  assert.equal(v.to, '13800138003');
  assert.equal(String(v.settings.playTimes), '3');
  const i = bySid(ivr.callSid);
  assert.equal(i.operation, 'ivr/dial');
  assert.equal(i.to, '13800138004');
  assert.equal(i.settings.userdata, '回访');
  assert.match(String(i.settings.record), /true/);
  assert.match(landing.dateCreated, /^\d{4}/);
});

test('sub-accounts: create, look up, one page and the async iterator', async () => {
  const names = ['华东销售', 'east-sales', '华南 2'];
  const created = [];
  for (const name of names) {
    created.push(await client.createSubAccount(name));
  }
  assert.equal(created[0].friendlyName, '华东销售');
  assert.match(created[0].subAccountSid, /^[0-9a-f]{32}$/);
  const found = await client.querySubAccount('华东销售');
  assert.equal(found.subAccountSid, created[0].subAccountSid);
  const page = await client.getSubAccounts(0, 2);
  assert.equal(page.subAccounts.length, 2);
  assert.ok(page.count >= 2);
  const listed = [];
  for await (const entry of client.listSubAccounts({ pageSize: 2 })) {
    listed.push(entry);
  }
  const sids = new Set(listed.map((e) => e.subAccountSid));
  assert.equal(sids.size, listed.length, 'an entry came twice');
  for (const c of created) {
    assert.ok(sids.has(c.subAccountSid), c.friendlyName);
  }
  assert.deepEqual(listed.find((e) => e.subAccountSid === created[2].subAccountSid).friendlyName,
    '华南 2');
  const { subAccounts } = await sim.state();
  assert.equal(subAccounts.length, listed.length);
});

test('billRecords: the download address the simulator handed out', async () => {
  const bills = await client.billRecords('20261220', '短信');
  const { billRecords } = await sim.state('?list=billRecords&limit=1');
  assert.equal(billRecords[0].date, '20261220');
  assert.equal(billRecords[0].keywords, '短信');
  assert.equal(bills.downurl, billRecords[0].downUrl);
  assert.ok(bills.token);
});
