// The checks every operation with a body shares: well-formed XML, the
// operation's root, its required elements and, where it needs one, a known
// application id.
#pragma once

#include <tinyxml2.h>

#include <string>

#include "Operation.h"
#include "SimState.h"
#include "StatusCodes.h"

namespace quilvo_sim {

struct BodyCheck {
    SimStatus status = SimStatus::kOk;
    std::string missingElement;  // set with kMissingElement
};

// Parses `body` into `doc`; on kOk `doc`'s root is the operation's root.
BodyCheck checkRequestBody(const Operation &op, const std::string &body, const SimState &state,
                           tinyxml2::XMLDocument &doc);

}  // namespace quilvo_sim
