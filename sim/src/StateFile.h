// What survives a restart: the sub-accounts and the messages, as one JSON
// document that is replaced whole, so a crash leaves the old or the new
// file and never half of one; and beside it a journal of the sub-accounts
// created since, one line each, so a create costs one short append however
// many there are. Writing the document empties the journal.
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

// The same from text already read, without the journal, and the text
// saveStateFile writes (which may throw on texts JSON cannot hold).
std::optional<StateContent> stateFromText(const std::string &text, std::string &error);
std::string stateFileText(const StateContent &content);

// The state in `path` and its journal; the counts come first in the file.
bool saveStateFile(const std::string &path, const StateContent &content, std::string &error);
// The same with the sub-accounts already written as JSON, each appended by
// addSubAccountText, so a writer that keeps that text need not redo it.
bool saveStateText(const std::string &path, const std::string &subAccountsText, size_t subAccounts,
                   const std::vector<RecordedMessage> &messages, std::string &error);
void addSubAccountText(std::string &text, const SubAccount &subAccount);

std::string stateJournalPath(const std::string &path);
// Appends the sub-account to the journal and flushes it to the disk.
bool appendToJournal(const std::string &path, const SubAccount &subAccount, std::string &error);

struct StateCounts {
    size_t subAccounts = 0, messages = 0;
};
// How many sub-accounts and messages the state holds, read from the
// counts at the file's start (and the journal's lines), not from the lists.
std::optional<StateCounts> readStateCounts(const std::string &path, std::string &error);

// Writes a temporary file beside `path` (mode 0600), flushes it to the disk
// and renames it over `path`. False, with `error` saying why, when any step
// fails; `path` then keeps its former content.
bool replaceFile(const std::string &path, const std::string &text, std::string &error);

// Writes all of text to fd, again after EINTR; false with errno set.
bool writeAll(int fd, const std::string &text);

}  // namespace quilvo_sim
