// The SubAccount element that create, list and query-by-name answer with.
#pragma once

#include <string>

#include "SimConfig.h"

namespace quilvo_sim {

std::string subAccountXml(const SubAccount &subAccount);

}  // namespace quilvo_sim
