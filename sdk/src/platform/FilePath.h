// Paths the host hands over are texts in its code page; the system's file
// functions take them as they are on POSIX systems and, on Windows, only the
// wide-character ones reach every name.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace platform {

// text, in the calling thread's host code page, as a path.
std::filesystem::path hostPath(const std::string &text);

// std::fopen for a path of any name; null with errno set on failure.
std::FILE *openFile(const std::filesystem::path &path, const char *mode);

// The path an environment variable names; empty when it is unset or empty.
std::filesystem::path environmentPath(const char *name);

}  // namespace platform
