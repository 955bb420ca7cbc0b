// Accounts made up for one run, so a demo never needs real credentials.
#pragma once

#include <optional>
#include <string>

#include "SimConfig.h"

namespace quilvo_sim {

extern const char kDemoSid[];
extern const char kDemoAppId[];

// Hex digits from the OS random source; empty when it fails.
std::string randomHex(int bytes);
// `count` decimal digits from the OS random source; empty when it fails.
std::string randomDigits(int count);

// kDemoSid with a fresh random token; nullopt when no randomness is to be had.
std::optional<Account> throwawayAccount();

}  // namespace quilvo_sim
