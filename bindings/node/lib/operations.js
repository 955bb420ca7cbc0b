'use strict';
// One operation on the calling thread, start to end: the export, then what
// the library keeps for this thread about it (errorDetail and the request's
// state are thread-local, so they are read here, right after the call).
const koffi = require('koffi');
const { RECORDS } = require('./records');

function run(functions, name, args) {
  const record = {};
  let entries = null;
  let offset = 0;
  if (name === 'getSubAccounts') {
    offset = Math.max(0, args[1] | 0);
    if (offset > 0) {
      entries = koffi.alloc(RECORDS.SubAccountInfo, offset);
    }
    record.subAccounts = entries;
  }
  try {
    const code = functions[name](record, ...args);
    const outcome = { code, record };
    if (entries) {
      const filled = Math.max(0, Math.min(record.count, offset));
      record.subAccounts = filled > 0 ? koffi.decode(entries, RECORDS.SubAccountInfo, filled) : [];
    } else if (name === 'getSubAccounts') {
      record.subAccounts = [];
    }
    if (code !== 0) {
      outcome.detail = functions.errorDetail();
      outcome.requestState = functions.lastRequestState();
      outcome.refused = functions.lastRequestRefused() !== 0;
    }
    return outcome;
  } finally {
    if (entries) {
      koffi.free(entries);
    }
  }
}

module.exports = { run };
