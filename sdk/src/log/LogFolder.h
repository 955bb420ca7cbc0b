// The folder the rolling log files go to.
#pragma once

#include <filesystem>
#include <string>

// True when path names a folder this process can create files in; proven by
// creating and removing a probe file, since permission bits do not tell
// (an administrator passes them, a read-only or virtual file system does
// not). Otherwise false, with why in reason.
bool isWritableFolder(const std::filesystem::path &path, std::string &reason);

// path made absolute (and canonical) against the working directory of now,
// so a later change of directory does not move the log and one folder has
// one name; path itself when that fails.
std::filesystem::path absoluteFolder(const std::filesystem::path &path);

// The path of log file number index in folder (empty: the working directory).
std::filesystem::path logFilePath(const std::filesystem::path &folder, int index);
