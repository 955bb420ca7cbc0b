// Named profiles in configFolder()/config.json (mode 0600): where a server
// is and who signs, the token of each in NAME.token beside it (mode 0600),
// never in argv or in the JSON. A sub-command's flags and environment
// variables override its profile's values.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "Settings.h"

namespace quilvo_cli {

struct Profile {
    std::string server;
    int port = 0;
    std::string accountSid;
    std::string appId;
    std::string caFile;
    std::string proxy;
    // Made with --sandbox: the sandbox's settings, read from its folder
    // each time, so the profile follows it through a reset.
    bool sandbox = false;
};

class ProfileStore {
public:
    ProfileStore();

    // An absent file is no profiles. False, with why.
    bool load(std::string &why);
    bool save(std::string &why) const;

    std::map<std::string, Profile> &profiles() { return m_profiles; }
    const Profile *find(const std::string &name) const;
    std::filesystem::path file() const { return m_folder / "config.json"; }
    std::filesystem::path tokenFile(const std::string &name) const;
    const std::filesystem::path &folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    std::map<std::string, Profile> m_profiles;
};

// The profiles of config.json's text, each value checked as its flag is;
// false, with why.
bool parseProfiles(const std::string &text, std::map<std::string, Profile> &profiles,
                   std::string &why);
// The text save() writes.
std::string profilesText(const std::map<std::string, Profile> &profiles);

// Letters, digits, '.', '_' and '-', not starting with '.': the name is a file name.
bool validProfileName(const std::string &name);

// The profile that applies: settings.profile (--profile or QUILVO_PROFILE),
// else "default" when there is one. Fills what the flags and the environment
// left empty. False, with why, when a named profile is missing or the file
// does not load.
bool applyProfile(ServerSettings &settings, std::string &why);

}  // namespace quilvo_cli
