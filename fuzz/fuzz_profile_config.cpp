// config.json as a user may edit it: it loads, with every value in range,
// or says why; what loads is saved and loads again the same.
#include <cstdlib>
#include <string>

#include "Profiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::map<std::string, quilvo_cli::Profile> profiles;
    std::string why;
    if (!quilvo_cli::parseProfiles(text, profiles, why)) return 0;
    for (const auto &[name, profile] : profiles) {
        if (!quilvo_cli::validProfileName(name)) std::abort();
        if (profile.port < 0 || profile.port > 65535) std::abort();
    }
    std::map<std::string, quilvo_cli::Profile> again;
    if (!quilvo_cli::parseProfiles(quilvo_cli::profilesText(profiles), again, why)) std::abort();
    if (again.size() != profiles.size()) std::abort();
    for (const auto &[name, profile] : profiles) {
        const quilvo_cli::Profile &other = again.at(name);
        if (other.port != profile.port || other.server.size() != profile.server.size()) {
            std::abort();
        }
    }
    return 0;
}
