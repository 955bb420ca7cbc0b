'use strict';
// Node.js binding of the QuilvoRestSDK C library.
//
//   const { Client } = require('quilvo');
//   const client = new Client({ server, port, account, token, appId });
//   const sms = await client.sendTemplateSMS('13800000000', '1', ['123456', '5']);
//   await client.close();
const { Client } = require('./lib/client');
const { QuilvoError, RequestState } = require('./lib/errors');
const { LibraryNotFoundError, library } = require('./lib/library');

function libraryVersion() {
  return library().functions.libraryVersion();
}

function errorText(code) {
  return library().functions.errorText(code);
}

module.exports = { Client, QuilvoError, RequestState, LibraryNotFoundError, libraryVersion, errorText };
