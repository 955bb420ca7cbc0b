// What survives a restart: the sub-accounts, as one JSON document that is
// replaced whole on every change, so a crash leaves the old or the new file
// and never half of one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "SimConfig.h"

namespace quilvo_sim {

// The sub-accounts in `path`; an absent file is an empty state. Nothing,
// with `error` saying why, when the file cannot be read or is no state
// file; the file is left as it is.
std::optional<std::vector<SubAccount>> loadStateFile(const std::string &path, std::string &error);

// Writes a temporary file beside `path` (mode 0600), flushes it to the disk
// and renames it over `path`. False, with `error` saying why, when any step
// fails; `path` then keeps its former content.
bool saveStateFile(const std::string &path, const std::vector<SubAccount> &subAccounts,
                   std::string &error);

}  // namespace quilvo_sim
