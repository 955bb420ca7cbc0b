// Where the tool keeps things for the user, as the XDG base directories say:
// state (the log, the sandbox) and configuration (the profiles).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quilvo_cli {

// $XDG_STATE_HOME/quilvo, else ~/.local/state/quilvo.
std::filesystem::path stateFolder();
// $XDG_CONFIG_HOME/quilvo, else ~/.config/quilvo.
std::filesystem::path configFolder();

// Creates `folder` and its missing parents, the folder itself with mode 0700.
// False, with why.
bool makePrivateFolder(const std::filesystem::path &folder, std::string &why);

// As ssh treats a key: a file holding a secret that group or others may
// read or write is refused, with why saying how to fix it. True when the
// file is the user's alone, or absent (its reader reports that).
bool ownerOnly(const std::filesystem::path &path, std::string &why);

// The whole content of a file; nullopt, with why, when it cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path &path, std::string &why);

// Replaces `path` atomically with `text`, mode 0600.
bool writePrivateFile(const std::filesystem::path &path, const std::string &text, std::string &why);

}  // namespace quilvo_cli
