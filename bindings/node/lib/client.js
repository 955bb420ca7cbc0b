'use strict';
// The Client: the library's process-wide state behind one object, every
// operation a Promise settled by a worker thread.
const os = require('node:os');
const { library } = require('./library');
const { Pool } = require('./pool');
const { QuilvoError, NO_CLIENT, RequestState } = require('./errors');

const asyncDispose = Symbol.asyncDispose || Symbol.for('nodejs.asyncDispose');
const UTF8_NAMES = new Set(['utf-8', 'utf8']);
let opened = false;

function text(name, value, optional = true) {
  if (value === undefined || value === null) {
    if (optional) {
      return null;
    }
    throw new TypeError(`${name} is required`);
  }
  if (typeof value !== 'string') {
    throw new TypeError(`${name} must be a string, not ${typeof value}`);
  }
  if (value.includes('\0')) {
    // The library would see the text cut at the zero byte.
    throw new TypeError(`${name} holds a NUL character`);
  }
  return value;
}

const REQUIRED = Symbol('required');

function integer(name, value, fallback) {
  if (value === undefined || value === null) {
    if (fallback === REQUIRED) {
      throw new TypeError(`${name} is required`);
    }
    return fallback;
  }
  if (!Number.isInteger(value) || value < -2147483648 || value > 2147483647) {
    throw new TypeError(`${name} must be a 32-bit integer`);
  }
  return value;
}

function statusFields(record) {
  return { statusCode: record.statusCode, statusMsg: record.statusMsg };
}

function subAccountFields(entry) {
  return {
    subAccountSid: entry.subAccountSid,
    subToken: entry.subToken,
    voipAccount: entry.voipAccount,
    voipPwd: entry.voipPwd,
    dateCreated: entry.dateCreated,
    friendlyName: entry.friendlyName,
  };
}

const SETTINGS = new Set(['server', 'port', 'account', 'token', 'appId', 'caFile', 'codePage',
  'timeoutMs', 'keepAlive', 'proxy', 'logDir', 'retry', 'threads']);

// A misspelt setting would otherwise be left at its default without a word.
function checkSettingNames(settings) {
  for (const name of Object.keys(settings)) {
    if (!SETTINGS.has(name)) {
      throw new TypeError(`unknown setting ${JSON.stringify(name)}`);
    }
  }
}

const callFields = (r) => ({ ...statusFields(r), dateCreated: r.dateCreated, callSid: r.callSid });

class Client {
  constructor(settings = {}) {
    checkSettingNames(settings);
    const codePage = settings.codePage === undefined ? 'UTF-8' : settings.codePage;
    if (!UTF8_NAMES.has(String(codePage).toLowerCase())) {
      // JavaScript strings reach the library through koffi as UTF-8 only.
      throw new RangeError(`codePage ${JSON.stringify(codePage)}: only UTF-8 is supported here`);
    }
    const threads = integer('threads', settings.threads, Math.min(4, os.cpus().length || 1));
    if (threads < 1) {
      throw new RangeError('threads must be at least 1');
    }
    this._library = library();
    if (opened) {
      throw new Error('a quilvo Client is open already: the library keeps one client per ' +
                      'process; close it first');
    }
    opened = true;
    this._closed = false;
    this._closing = null;
    try {
      this._configure(settings);
    } catch (error) {
      this._release();
      throw error;
    }
    this._pool = new Pool(this._library.path, threads);
  }

  _configure(s) {
    const opt = (name) => text(name, s[name]);
    // The log folder first: every later setting may write a line.
    this._setting('setLogDir', opt('logDir'));
    this._setting('setCodePage', 'UTF-8');
    this._setting('init', text('server', s.server, false), integer('port', s.port, REQUIRED));
    this._setting('setCaFile', opt('caFile'));
    this._setting('setTimeout', integer('timeoutMs', s.timeoutMs, 30000));
    this._setting('setKeepAlive', integer('keepAlive', s.keepAlive, 0));
    this._setting('setProxy', opt('proxy'));
    // The delays default as in the C++ and C# settings.
    const retry = s.retry || {};
    this._setting('setRetry', integer('retry.attempts', retry.attempts, 1),
      integer('retry.firstMs', retry.firstMs, 100), integer('retry.maxMs', retry.maxMs, 2000));
    this._setting('setAccount', text('account', s.account, false), text('token', s.token, false));
    if (s.appId !== undefined && s.appId !== null) {
      this._setting('setAppId', text('appId', s.appId));
    }
  }

  _setting(name, ...args) {
    const fns = this._library.functions;
    const code = fns[name](...args);
    if (code !== 0) {
      throw new QuilvoError(name, code, fns.errorText(code), fns.errorDetail(), '',
        RequestState.NONE, false);
    }
  }

  // ---- operations -----------------------------------------------------------

  async queryAccountInfo() {
    const r = await this._call('queryAccountInfo');
    return {
      ...statusFields(r), dateCreated: r.dateCreated, dateUpdated: r.dateUpdated,
      friendlyName: r.friendlyName, type: r.type, status: r.status, balance: r.balance,
    };
  }

  async createSubAccount(friendlyName) {
    const r = await this._call('createSubAccount', text('friendlyName', friendlyName));
    return { ...statusFields(r), ...subAccountFields(r) };
  }

  async querySubAccount(friendlyName) {
    const r = await this._call('querySubAccount', text('friendlyName', friendlyName));
    return { ...statusFields(r), ...subAccountFields(r) };
  }

  // One page of at most `offset` sub-accounts from index `startNo`.
  async getSubAccounts(startNo = 0, offset = 100) {
    const r = await this._call('getSubAccounts', integer('startNo', startNo, 0),
      integer('offset', offset, 100));
    return { ...statusFields(r), count: r.count, subAccounts: r.subAccounts.map(subAccountFields) };
  }

  // Every sub-account of the application, a page at a time.
  async *listSubAccounts({ pageSize = 100 } = {}) {
    if (!Number.isInteger(pageSize) || pageSize <= 0) {
      throw new RangeError('pageSize must be an integer above 0');
    }
    for (let start = 0; ; start += pageSize) {
      const page = await this.getSubAccounts(start, pageSize);
      yield* page.subAccounts;
      if (page.subAccounts.length < pageSize) {
        return;
      }
    }
  }

  async billRecords(date, keywords) {
    const r = await this._call('billRecords', text('date', date), text('keywords', keywords));
    return { ...statusFields(r), downurl: r.downurl, token: r.token };
  }

  // datas: the template's texts; null or undefined sends no data element.
  async sendTemplateSMS(to, templateId, datas) {
    let array = null;
    if (datas !== undefined && datas !== null) {
      if (!Array.isArray(datas)) {
        throw new TypeError('datas must be an array of strings');
      }
      array = datas.map((d, i) => text(`datas[${i}]`, d, false));
    }
    const r = await this._call('sendTemplateSMS', text('to', to), text('templateId', templateId),
      array, array ? array.length : 0);
    return { ...statusFields(r), dateCreated: r.dateCreated, smsMessageSid: r.smsMessageSid };
  }

  async landingCall(to, o = {}) {
    const t = (name) => text(name, o[name]);
    const r = await this._call('landingCall', text('to', to), t('mediaName'), t('mediaTxt'),
      integer('playTimes', o.playTimes, 1), t('displayNum'), t('respUrl'), t('userData'),
      t('txtSpeed'), t('txtVolume'), t('txtPitch'), t('txtBgsound'), t('playMode'));
    return callFields(r);
  }

  // The code never reaches the library's log.
  async voiceVerify(to, verifyCode, o = {}) {
    const t = (name) => text(name, o[name]);
    const r = await this._call('voiceVerify', text('to', to), text('verifyCode', verifyCode),
      integer('playTimes', o.playTimes, 1), t('displayNum'), t('respUrl'), t('lang'),
      t('welcomePrompt'), t('playVerifyCode'), t('maxCallTime'));
    return callFields(r);
  }

  async ivrDial(number, o = {}) {
    const r = await this._call('ivrDial', text('number', number), text('userdata', o.userdata),
      Boolean(o.record), text('disnumber', o.disnumber));
    return { ...statusFields(r), callSid: r.callSid };
  }

  // ---- life -----------------------------------------------------------------

  async _call(name, ...args) {
    if (this._closed) {
      throw new QuilvoError(name, NO_CLIENT, this._library.functions.errorText(NO_CLIENT), '', '',
        RequestState.NONE, false);
    }
    const outcome = await this._pool.submit(name, args);
    if (outcome.code !== 0) {
      throw new QuilvoError(name, outcome.code, this._library.functions.errorText(outcome.code),
        outcome.detail, outcome.record.statusMsg || '', outcome.requestState, outcome.refused);
    }
    return outcome.record;
  }

  // Lets the calls in flight finish, then destroys the library's client.
  close() {
    if (!this._closing) {
      this._closed = true;
      this._closing = (this._pool ? this._pool.close() : Promise.resolve())
        .then(() => this._release());
    }
    return this._closing;
  }

  [asyncDispose]() {
    return this.close();
  }

  _release() {
    this._closed = true;
    this._library.functions.unInit();
    opened = false;
  }
}

module.exports = { Client };
