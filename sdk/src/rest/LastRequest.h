// How far the calling thread's last operation got, kept per thread for the
// host to ask after the call.
#pragma once

// Values as the header's QUILVO_REQUEST_* constants.
void setLastRequest(int state, bool refused);
// Argument errors and calls without a client: nothing was tried.
inline void clearLastRequest() { setLastRequest(0, false); }
int lastRequestStateOfThread();
// The reply refused the request without acting on it: the platform's own
// statusCode, HTTP 429, or 503 with Retry-After.
bool lastRequestRefusedOfThread();
