// The library's log of each run in a folder of its own under the user's
// log folder, so a run never erases the log an earlier failure pointed to.
// Folder names are the run's start (UTC, to the millisecond) and its pid:
// they sort by age, and the newest kKeptRuns stay.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quilvo_cli {

constexpr int kKeptRuns = 20;

// Makes this run's folder (mode 0700) under logs and removes the oldest
// run folders beyond kKeptRuns; nullopt, with why, when it cannot be made.
std::optional<std::filesystem::path> makeRunLogFolder(const std::filesystem::path &logs,
                                                      std::string &why);

}  // namespace quilvo_cli
