#include "log/LogFolder.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/FilePath.h"

namespace fs = std::filesystem;

namespace {

// Unique within the process and, by the clock, across processes sharing the
// folder; never the name of a log file.
std::string probeName() {
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return ".QuilvoRestSDK-probe-" + std::to_string(now) + "-" + std::to_string(++counter);
}

}  // namespace

bool isWritableFolder(const fs::path &path, std::string &reason) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) {
        reason = error ? error.message() : "No such file or directory";
        return false;
    }
    if (!fs::is_directory(status)) {
        reason = "Not a directory";
        return false;
    }
    const fs::path probe = path / probeName();
    errno = 0;
    std::FILE *file = platform::openFile(probe, "wb");
    if (file == nullptr) {
        reason = errno != 0 ? std::strerror(errno) : "cannot create a file";
        return false;
    }
    std::fclose(file);
    fs::remove(probe, error);
    return true;
}

fs::path absoluteFolder(const fs::path &path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error) return path;
    const fs::path canonical = fs::weakly_canonical(absolute, error);
    return error ? absolute : canonical;
}

fs::path logFilePath(const fs::path &folder, int index) {
    const std::string name = "QuilvoRestSDK_" + std::to_string(index) + ".log";
    if (folder.empty()) return fs::path(".") / name;
    return folder / name;
}
