// What the embedded simulator received and keeps, as one Record, so the
// demo prints it like any result.
#pragma once

#include "EmbeddedSim.h"
#include "Output.h"

namespace quilvo_cli {

// "requests" (one line each, refused ones too), "subAccounts", "messages"
// and "calls", in arrival order.
Record simulatorRecord(const EmbeddedSim &sim);

}  // namespace quilvo_cli
