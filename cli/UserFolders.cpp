#include "UserFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "StateFile.h"

namespace quilvo_cli {
namespace {

// HOME counts only when absolute; otherwise the password database decides, and "/" is the last
// resort.
std::filesystem::path homeFolder() {
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    const passwd *entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}

// A relative or empty value is to be ignored, as the base directories say.
std::filesystem::path baseFolder(const char *variable, const char *underHome) {
    // With XDG_STATE_HOME set to /data the state folder is /data/quilvo; unset, it is
    // .local/state/quilvo under the home folder.
    const char *value = std::getenv(variable);
    std::filesystem::path base =
        value != nullptr && value[0] == '/' ? value : homeFolder() / underHome;
    return base / "quilvo";
}

}  // namespace

std::filesystem::path stateFolder() { return baseFolder("XDG_STATE_HOME", ".local/state"); }

std::filesystem::path configFolder() { return baseFolder("XDG_CONFIG_HOME", ".config"); }

bool makePrivateFolder(const std::filesystem::path &folder, std::string &why) {
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    // mkdir() gives the folder its mode as it is created. Parents get the default mode, and a
    // folder that already exists keeps its own.
    if (!error && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = std::error_code(errno, std::generic_category());
    }
    // EEXIST may also mean a plain file of that name, hence this check.
    if (!error && !std::filesystem::is_directory(folder, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (!error) return true;
    why = "cannot make the folder " + folder.string() + ": " + error.message();
    return false;
}

bool ownerOnly(const std::filesystem::path &path, std::string &why) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || (info.st_mode & 077) == 0) return true;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    why = std::string("permissions ") + mode + " for " + path.string() +
          " are too open: it holds a secret others may read; chmod 600 " + path.string();
    return false;
}

// A folder opens as a stream that reads nothing: it is refused by name.
std::optional<std::string> readWholeFile(const std::filesystem::path &path, std::string &why) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        why = "cannot read " + path.string() + ": it is a folder, not a file";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    if (!in || in.bad()) {
        why = "cannot read " + path.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return text.str();
}

bool writePrivateFile(const std::filesystem::path &path, const std::string &text,
                      std::string &why) {
    return quilvo_sim::replaceFile(path.string(), text, why);
}

}  // namespace quilvo_cli
