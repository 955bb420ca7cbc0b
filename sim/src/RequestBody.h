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
    std::string appId;           // set on kOk for operations with an application
};

// The text of `parent`'s first child element `name`; null when there is no
// such child or it has no text.
const char *childText(const tinyxml2::XMLElement &parent, const std::string &name);

// childText as a string: empty when there is no text.
std::string childString(const tinyxml2::XMLElement &parent, const std::string &name);

// Parses `body` into `doc`; on kOk `doc`'s root is the operation's root.
BodyCheck checkRequestBody(const Operation &op, const std::string &body, const SimState &state,
                           tinyxml2::XMLDocument &doc);

}  // namespace quilvo_sim
