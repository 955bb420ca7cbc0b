#include "rest/LastRequest.h"

namespace {

// Plain values: nothing to clean up when a thread ends.
thread_local int t_state = 0;
thread_local bool t_refused = false;

}  // namespace

void setLastRequest(int state, bool refused) {
    t_state = state;
    t_refused = refused;
}

int lastRequestStateOfThread() { return t_state; }

bool lastRequestRefusedOfThread() { return t_refused; }
