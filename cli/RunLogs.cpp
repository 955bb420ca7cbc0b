/*
 * Creates a folder named after the current time and process, then prunes older siblings. The name
 * format carries the design: runName() writes it, isRunName() recognises it, and removeOldRuns()
 * relies on its plain text order being the order of time.
 */
#include "RunLogs.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "UserFolders.h"

namespace quilvo_cli {
namespace {

// Y, M, D, H, S and m each stand for one digit, other characters for themselves; the pid follows.
// isRunName() reads this form, so it must change together with the format in runName().
constexpr char kNameForm[] = "YYYYMMDD-HHMMSS.mmm-";

std::string runName() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const long millis =
        static_cast<long>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    // Zero padding keeps the fields at fixed width, without which sorting by text would not sort
    // by time.
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d.%03ld-%ld", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis,
                  static_cast<long>(::getpid()));
    return text;
}

// Only folders this tool named are ever removed.
bool isRunName(const std::string &name) {
    const std::string form = kNameForm;
    if (name.size() <= form.size()) return false;
    for (size_t i = 0; i < form.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (std::string("YMDHSm").find(form[i]) != std::string::npos ? !digit
                                                                     : name[i] != form[i]) {
            return false;
        }
    }
    return name.find_first_not_of("0123456789", form.size()) == std::string::npos;
}

void removeOldRuns(const std::filesystem::path &logs) {
    std::vector<std::string> runs;
    std::error_code error;
    for (std::filesystem::directory_iterator it(logs, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (isRunName(name) && it->is_directory(error)) runs.push_back(name);
    }
    if (runs.size() <= static_cast<size_t>(kKeptRuns)) return;
    std::sort(runs.begin(), runs.end());
    // With 23 runs, i takes 0, 1 and 2, which leaves the newest 20. A failed removal does not stop
    // the others.
    for (size_t i = 0; i + kKeptRuns < runs.size(); ++i) {
        std::filesystem::remove_all(logs / runs[i], error);
    }
}

}  // namespace

std::optional<std::filesystem::path> makeRunLogFolder(const std::filesystem::path &logs,
                                                      std::string &why) {
    std::filesystem::path folder = logs / runName();
    if (!makePrivateFolder(folder, why)) return std::nullopt;
    // Pruning comes after the new folder is made, so that folder counts among those kept.
    removeOldRuns(logs);
    return folder;
}

}  // namespace quilvo_cli
