'use strict';
// The result records as the C header lays them out. The tests compare these
// declarations with the table the build makes from the header.
const koffi = require('koffi');

const text = (width) => koffi.array('char', width);

const SUB_ACCOUNT_FIELDS = {
  subAccountSid: text(33),
  subToken: text(33),
  voipAccount: text(33),
  voipPwd: text(33),
  dateCreated: text(20),
  friendlyName: text(65),
};

const SubAccountInfo = koffi.struct('SubAccountInfo', { ...SUB_ACCOUNT_FIELDS });

const RECORDS = {
  AccountInfoResult: koffi.struct('AccountInfoResult', {
    statusCode: 'int32_t',
    statusMsg: text(256),
    dateCreated: text(20),
    dateUpdated: text(20),
    friendlyName: text(65),
    type: 'int32_t',
    status: 'int32_t',
    balance: 'double',
    reserved: text(8),
  }),
  SubAccountInfo,
  SubAccountResult: koffi.struct('SubAccountResult', {
    statusCode: 'int32_t',
    statusMsg: text(256),
    ...SUB_ACCOUNT_FIELDS,
  }),
  SubAccountListResult: koffi.struct('SubAccountListResult', {
    statusCode: 'int32_t',
    statusMsg: text(256),
    count: 'int32_t',
    subAccounts: koffi.pointer(SubAccountInfo),
  }),
  BillRecordsResult: koffi.struct('BillRecordsResult', {
    statusCode: 'int32_t',
    statusMsg: text(256),
    downurl: text(512),
    token: text(128),
  }),
  TemplateSMSResult: koffi.struct('TemplateSMSResult', {
    statusCode: 'int32_t',
    statusMsg: text(256),
    dateCreated: text(20),
    smsMessageSid: text(33),
  }),
  CallResult: koffi.struct('CallResult', {
    statusCode: 'int32_t',
    statusMsg: text(256),
    dateCreated: text(20),
    callSid: text(33),
  }),
  IvrDialResult: koffi.struct('IvrDialResult', {
    statusCode: 'int32_t',
    statusMsg: text(256),
    callSid: text(33),
  }),
};

module.exports = { RECORDS };
