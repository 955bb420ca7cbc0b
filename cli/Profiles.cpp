#include "Profiles.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "SandboxFolder.h"
#include "UserFolders.h"

namespace quilvo_cli {
namespace {

using nlohmann::json;

constexpr int kFormatVersion = 1;
constexpr char kDefaultProfile[] = "default";

void putText(json &object, const char *key, const std::string &value) {
    // Empty values are left out of the file, and profileFrom reads a missing key as empty again,
    // so both forms mean unset.
    if (!value.empty()) object[key] = value;
}

json toJson(const Profile &p) {
    json object = json::object();
    putText(object, "server", p.server);
    if (p.port != 0) object["port"] = p.port;
    putText(object, "accountSid", p.accountSid);
    putText(object, "appId", p.appId);
    putText(object, "caFile", p.caFile);
    putText(object, "proxy", p.proxy);
    if (p.sandbox) object["sandbox"] = true;
    return object;
}

// Every value is checked as its flag is: a cast of a wrong number is no
// value at all.
std::string textAt(const json &object, const char *key) {
    if (!object.contains(key)) return "";
    if (!object[key].is_string()) throw std::runtime_error(std::string(key) + " is not a text");
    return object[key].get<std::string>();
}

int portAt(const json &object) {
    if (!object.contains("port")) return 0;
    const json &port = object["port"];
    if (port.is_number_integer() && port >= 1 && port <= 65535) return port.get<int>();
    throw std::runtime_error("port is " + port.dump() + ", not a whole number from 1 to 65535");
}

Profile profileFrom(const json &object) {
    if (!object.is_object()) throw std::runtime_error("not an object");
    Profile p;
    p.server = textAt(object, "server");
    p.port = portAt(object);
    p.accountSid = textAt(object, "accountSid");
    p.appId = textAt(object, "appId");
    p.caFile = textAt(object, "caFile");
    p.proxy = textAt(object, "proxy");
    if (object.contains("sandbox") && !object["sandbox"].is_boolean()) {
        throw std::runtime_error("sandbox is not true or false");
    }
    p.sandbox = object.value("sandbox", false);
    return p;
}

// Keeps what is already set, which is how flags and environment win over the profile.
void fill(std::string &target, const std::string &value) {
    if (target.empty()) target = value;
}

bool tokenInEnvironment() {
    const char *token = std::getenv("QUILVO_ACCOUNT_TOKEN");
    // A variable that is set but empty counts as absent, so the profile's token file can still
    // apply.
    return token != nullptr && *token != '\0';
}

// The sandbox's settings as they are now, below the flags and the
// environment, as a profile's are.
bool followSandbox(ServerSettings &settings, std::string &why) {
    SandboxFolder sandbox;
    if (!sandbox.peek(why)) return false;
    if (sandbox.port() == 0) {
        why = "the sandbox has not been served yet: start quilvo sandbox serve";
        return false;
    }
    fill(settings.server, "https://127.0.0.1:" + std::to_string(sandbox.port()));
    fill(settings.accountSid, sandbox.account().sid);
    fill(settings.appId, sandbox.appId());
    fill(settings.caFile, sandbox.caPath());
    if (settings.tokenFile.empty() && !tokenInEnvironment())
        settings.tokenFile = sandbox.tokenPath();
    return true;
}

}  // namespace

bool validProfileName(const std::string &name) {
    if (name.empty() || name.size() > 64 || name.front() == '.') return false;
    // No slash or backslash is in the list, so the name stays a single path component when
    // tokenFile appends .token to it.
    return name.find_first_not_of(
               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
               "0123456789._-") == std::string::npos;
}

ProfileStore::ProfileStore() : m_folder(configFolder()) {}

std::filesystem::path ProfileStore::tokenFile(const std::string &name) const {
    return m_folder / (name + ".token");
}

const Profile *ProfileStore::find(const std::string &name) const {
    auto it = m_profiles.find(name);
    return it == m_profiles.end() ? nullptr : &it->second;
}

bool parseProfiles(const std::string &text, std::map<std::string, Profile> &profiles,
                   std::string &why) {
    try {
        json doc = json::parse(text);
        if (!doc.is_object() || doc.value("version", json()) != kFormatVersion) {
            throw std::runtime_error("unknown version " +
                                     (doc.is_object() ? doc.value("version", json()).dump() : ""));
        }
        if (!doc.at("profiles").is_object()) throw std::runtime_error("profiles is not an object");
        for (const auto &[name, object] : doc.at("profiles").items()) {
            if (!validProfileName(name)) throw std::runtime_error("bad profile name " + name);
            try {
                profiles[name] = profileFrom(object);
            } catch (const std::runtime_error &e) {
                throw std::runtime_error("profile " + name + ": " + e.what());
            }
        }
    } catch (const std::exception &e) {
        why = e.what();
        return false;
    }
    return true;
}

std::string profilesText(const std::map<std::string, Profile> &profiles) {
    json object = json::object();
    for (const auto &[name, profile] : profiles) object[name] = toJson(profile);
    json doc = {{"version", kFormatVersion}, {"profiles", object}};
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

bool ProfileStore::load(std::string &why) {
    std::error_code error;
    if (!std::filesystem::exists(file(), error)) return true;
    if (!ownerOnly(file(), why)) return false;
    std::optional<std::string> text = readWholeFile(file(), why);
    if (!text) return false;
    if (parseProfiles(*text, m_profiles, why)) return true;
    why = file().string() + " does not load: " + why;
    return false;
}

bool ProfileStore::save(std::string &why) const {
    return makePrivateFolder(m_folder, why) &&
           writePrivateFile(file(), profilesText(m_profiles), why);
}

bool applyProfile(ServerSettings &settings, std::string &why) {
    ProfileStore store;
    if (!store.load(why)) return false;
    bool named = !settings.profile.empty();
    std::string name = named ? settings.profile : kDefaultProfile;
    const Profile *profile = store.find(name);
    if (profile == nullptr) {
        if (!named) return true;
        why = "no profile \"" + name + "\" in " + store.file().string() +
              " (quilvo config list shows them)";
        return false;
    }
    if (profile->sandbox && !followSandbox(settings, why)) return false;
    fill(settings.server, profile->server);
    if (settings.port == 0) settings.port = profile->port;
    fill(settings.accountSid, profile->accountSid);
    fill(settings.appId, profile->appId);
    fill(settings.caFile, profile->caFile);
    settings.profileProxy = profile->proxy;
    std::error_code error;
    if (settings.tokenFile.empty() && !tokenInEnvironment() &&
        std::filesystem::exists(store.tokenFile(name), error)) {
        settings.tokenFile = store.tokenFile(name).string();
    }
    return true;
}

}  // namespace quilvo_cli
