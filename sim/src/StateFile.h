// What survives a restart: the sub-accounts and the messages, as one JSON
// document that is replaced whole, so a crash leaves the old or the new
// file and never half of one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "SimConfig.h"

namespace quilvo_sim {

// What the file holds: every sub-account, and the accepted messages.
struct StateContent {
    std::vector<SubAccount> subAccounts;
    std::vector<RecordedMessage> messages;
};

// The state in `path`; an absent file is an empty state. Nothing, with
// `error` saying why, when the file cannot be read or is no state file;
// the file is left as it is.
std::optional<StateContent> loadStateFile(const std::string &path, std::string &error);

// The same from text already read, and the text saveStateFile writes
// (which may throw on texts JSON cannot hold).
std::optional<StateContent> stateFromText(const std::string &text, std::string &error);
std::string stateFileText(const StateContent &content);

// Writes the state through replaceFile.
bool saveStateFile(const std::string &path, const StateContent &content, std::string &error);

// Writes a temporary file beside `path` (mode 0600), flushes it to the disk
// and renames it over `path`. False, with `error` saying why, when any step
// fails; `path` then keeps its former content.
bool replaceFile(const std::string &path, const std::string &text, std::string &error);

// Writes all of text to fd, again after EINTR; false with errno set.
bool writeAll(int fd, const std::string &text);

}  // namespace quilvo_sim
