#include "platform/FilePath.h"

#include <cstdlib>

namespace platform {

// File names are bytes here: the host's own bytes name its file.
std::filesystem::path hostPath(const std::string &text) { return std::filesystem::path(text); }

std::FILE *openFile(const std::filesystem::path &path, const char *mode) {
    return std::fopen(path.c_str(), mode);
}

std::filesystem::path environmentPath(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace platform
