'use strict';
// Finds and loads the C library and declares its exports from one table of
// kinds, the words the build's table of the header uses.
const fs = require('node:fs');
const path = require('node:path');
const koffi = require('koffi');
const { RECORDS } = require('./records');

const ENV_VARIABLE = 'QUILVO_LIBRARY';
const LIBRARY_NAMES = {
  win32: ['QuilvoRestSDK.dll'],
  darwin: ['libQuilvoRestSDK.1.dylib', 'libQuilvoRestSDK.dylib'],
}[process.platform] || ['libQuilvoRestSDK.so.1', 'libQuilvoRestSDK.so'];

// name: [result, ...parameters]. setLogCallback is left out: the library
// calls it on the thread that logs, and JavaScript runs on one thread only.
const FUNCTIONS = {
  init: ['int32', 'text', 'int32'],
  unInit: ['int32'],
  setAccount: ['int32', 'text', 'text'],
  setSubAccount: ['int32', 'text', 'text', 'text', 'text'],
  setAppId: ['int32', 'text'],
  setLogLevel: ['int32', 'int32'],
  setCaFile: ['int32', 'text'],
  setCodePage: ['int32', 'text'],
  setTimeout: ['int32', 'int32'],
  errorText: ['text', 'int32'],
  setKeepAlive: ['int32', 'int32'],
  setProxy: ['int32', 'text'],
  setLogDir: ['int32', 'text'],
  errorDetail: ['text'],
  lastRequestState: ['int32'],
  lastRequestRefused: ['int32'],
  setRetry: ['int32', 'int32', 'int32', 'int32'],
  libraryVersion: ['text'],
  queryAccountInfo: ['int32', 'record:AccountInfoResult'],
  createSubAccount: ['int32', 'record:SubAccountResult', 'text'],
  getSubAccounts: ['int32', 'record:SubAccountListResult', 'int32', 'int32'],
  querySubAccount: ['int32', 'record:SubAccountResult', 'text'],
  billRecords: ['int32', 'record:BillRecordsResult', 'text', 'text'],
  sendTemplateSMS: ['int32', 'record:TemplateSMSResult', 'text', 'text', 'texts', 'int32'],
  landingCall: ['int32', 'record:CallResult', 'text', 'text', 'text', 'int32',
    ...Array(8).fill('text')],
  voiceVerify: ['int32', 'record:CallResult', 'text', 'text', 'int32', ...Array(6).fill('text')],
  ivrDial: ['int32', 'record:IvrDialResult', 'text', 'text', 'bool', 'text'],
};

// The list's record carries the caller's array in, so it goes both ways.
const INOUT_RECORDS = new Set(['SubAccountListResult']);

function koffiType(kind) {
  switch (kind) {
    case 'int32': return 'int32_t';
    case 'bool': return 'bool';
    case 'text': return 'const char *';
    case 'texts': return 'const char **';
    default: {
      const record = kind.slice('record:'.length);
      const pointer = koffi.pointer(RECORDS[record]);
      return INOUT_RECORDS.has(record) ? koffi.inout(pointer) : koffi.out(pointer);
    }
  }
}

class LibraryNotFoundError extends Error {
  constructor(attempts) {
    const lines = attempts.map(([place, why]) => `  ${place}: ${why}`).join('\n');
    super('cannot load the QuilvoRestSDK library; tried, in this order:\n' + lines +
          `\nSet ${ENV_VARIABLE} to the library's path, copy the library into the package ` +
          'folder, or install it where the system loader looks.');
    this.name = 'LibraryNotFoundError';
    this.attempts = attempts;
  }
}

const PACKAGE_FOLDER = path.resolve(__dirname, '..');

function candidates() {
  const explicit = process.env[ENV_VARIABLE];
  return [
    [ENV_VARIABLE, explicit ? [explicit] : []],
    [`the package folder ${PACKAGE_FOLDER}`, LIBRARY_NAMES.map((n) => path.join(PACKAGE_FOLDER, n))],
    ['the system loader', LIBRARY_NAMES],
  ];
}

// The path that loaded, so worker threads open the very same file.
function locate() {
  const attempts = [];
  for (const [place, paths] of candidates()) {
    if (paths.length === 0) {
      attempts.push([place, 'not set']);
      continue;
    }
    const reasons = [];
    for (const candidate of paths) {
      try {
        return { path: candidate, handle: koffi.load(candidate) };
      } catch (error) {
        const missing = path.isAbsolute(candidate) && !fs.existsSync(candidate);
        reasons.push(missing ? `${candidate}: no such file` : String(error.message || error));
      }
    }
    attempts.push([place, reasons.join('; ')]);
  }
  throw new LibraryNotFoundError(attempts);
}

function declare(handle) {
  const exports = {};
  for (const [name, [result, ...parameters]] of Object.entries(FUNCTIONS)) {
    // Every export is cdecl, on 32-bit Windows too.
    exports[name] = handle.func('__cdecl', name, koffiType(result),
      parameters.map(koffiType));
  }
  return exports;
}

let loaded = null;

// The library, loaded on first use; path: a file found by an earlier locate().
function library(explicitPath) {
  if (!loaded) {
    const found = explicitPath ? { path: explicitPath, handle: koffi.load(explicitPath) } : locate();
    loaded = { path: found.path, functions: declare(found.handle) };
  }
  return loaded;
}

module.exports = { FUNCTIONS, LIBRARY_NAMES, LibraryNotFoundError, library };
