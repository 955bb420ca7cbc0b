'use strict';

const NO_CLIENT = 172001; // what the library answers an operation without init()

// How far a failed call's request got, as the library reports it.
const RequestState = Object.freeze({ NONE: 0, NOT_SENT: 1, MAYBE_SENT: 2, ANSWERED: 3 });

// A call to the library returned a code other than 0. code: its return
// value; errorText: the library's sentence for it; detail: why this call
// failed, when the library knows more; statusMsg: the record's (empty for
// settings); requestState: how far the request got (NONE for settings);
// refused: the reply refused it without acting (the platform's own code,
// 429, or 503 with Retry-After). NOT_SENT or refused may be sent again;
// after MAYBE_SENT the platform may have acted.
class QuilvoError extends Error {
  constructor(operation, code, errorText, detail = '', statusMsg = '',
    requestState = RequestState.NONE, refused = false) {
    const words = [`${operation} failed with ${code}: ${errorText}`];
    if (statusMsg) {
      words.push(`status message: ${statusMsg}`);
    }
    if (detail) {
      words.push(`detail: ${detail}`);
    }
    super(words.join('; '));
    this.name = 'QuilvoError';
    this.operation = operation;
    this.code = code;
    this.errorText = errorText;
    this.detail = detail;
    this.statusMsg = statusMsg;
    this.requestState = requestState;
    this.refused = refused;
  }
}

module.exports = { NO_CLIENT, QuilvoError, RequestState };
