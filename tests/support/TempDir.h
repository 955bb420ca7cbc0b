// A fresh temporary directory that becomes the current one for a test, so
// the log files a test makes never meet another test's. With
// QUILVO_TEST_LOG_ARCHIVE naming a directory, every log file in it is
// copied there before the directory goes, for scripts/check-log-secrets.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

namespace testing_support {

class ScopedTempDir {
public:
    ScopedTempDir() {
        m_path = makeUniqueDirectory();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_path);
    }
    ~ScopedTempDir() {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
        archiveLogs();
        std::filesystem::remove_all(m_path, ignored);
    }
    ScopedTempDir(const ScopedTempDir &) = delete;
    ScopedTempDir &operator=(const ScopedTempDir &) = delete;

    const std::filesystem::path &path() const { return m_path; }

private:
    // mkdtemp's way, which Windows lacks: a random name, created only if new.
    static std::filesystem::path makeUniqueDirectory() {
        namespace fs = std::filesystem;
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const fs::path path = fs::temp_directory_path() / ("quilvo-" + std::to_string(random()));
            if (fs::create_directory(path)) {
                fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
                return path;
            }
        }
        throw std::runtime_error("no temporary directory could be made");
    }

    // Archived as <directory>-<path with / as _>, so no two tests' files meet.
    void archiveLogs() const {
        const char *archive = std::getenv("QUILVO_TEST_LOG_ARCHIVE");
        if (archive == nullptr || *archive == '\0') return;
        namespace fs = std::filesystem;
        std::error_code error;
        fs::create_directories(archive, error);
        for (fs::recursive_directory_iterator it(m_path, error), end; !error && it != end;
             it.increment(error)) {
            if (!it->is_regular_file(error) || it->path().extension() != ".log") continue;
            std::error_code ignored;
            std::string name = fs::relative(it->path(), m_path, ignored).string();
            for (char &c : name) {
                if (c == '/' || c == '\\') c = '_';
            }
            fs::copy_file(it->path(), fs::path(archive) / (m_path.filename().string() + "-" + name),
                          fs::copy_options::overwrite_existing, ignored);
        }
    }

    std::filesystem::path m_path;
    std::filesystem::path m_previous;
};

inline std::string readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// How many times needle stands in text, none overlapping.
inline std::size_t countOf(const std::string &text, const std::string &needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

inline std::string logText(int index = 1) {
    return readFile("QuilvoRestSDK_" + std::to_string(index) + ".log");
}

}  // namespace testing_support
