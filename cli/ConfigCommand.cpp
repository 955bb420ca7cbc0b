// quilvo config set | get | list | remove: the named profiles (Profiles.h).
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "Command.h"
#include "EmbeddedSim.h"
#include "Output.h"
#include "Profiles.h"
#include "ProxyChoice.h"
#include "UserFolders.h"

namespace quilvo_cli {
namespace {

// What `config set` was given; a value given empty removes the setting.
struct SetArgs {
    std::string name;
    // Unset means the flag was not given and the stored value stays, while an empty text clears
    // it; assign() depends on that difference.
    std::optional<std::string> server, accountSid, appId, caFile, proxy;
    std::optional<int> port;
    std::string tokenFile;
    bool tokenStdin = false;
    bool sandbox = false;
};

// Ties a setting's name, as typed for get, to its Profile field through a pointer to member, so
// one loop in get() serves every text setting.
struct Key {
    const char *name;
    std::string Profile::*text;  // null for the port
};

// The token and the sandbox switch are not in this table, so get() refuses them as keys. Its error
// message lists these names by hand and has to change along with the table.
const Key kKeys[] = {
    {"server", &Profile::server},          {"port", nullptr},
    {"account-sid", &Profile::accountSid}, {"app-id", &Profile::appId},
    {"ca-file", &Profile::caFile},         {"proxy", &Profile::proxy},
};

// For failures while doing the work; a wrong argument goes through reportUsageError instead.
// Returning the status lets a caller report and leave in one statement.
int failed(const std::string &why) {
    std::cerr << "quilvo: " << why << std::endl;
    return kExitFailed;
}

bool loadStore(ProfileStore &store, std::string &why) { return store.load(why); }

// The name is also used to find the profile's token file, so set() checks it before anything is
// stored under it.
int checkName(const std::string &name) {
    if (validProfileName(name)) return kExitOk;
    return reportUsageError(
        "a profile name is letters, digits, '.', '_' and '-', not starting "
        "with '.', not \"" +
        name + "\"");
}

void assign(std::string &target, const std::optional<std::string> &value) {
    if (value) target = *value;
}

// Shows where the token is, never the token itself, and leaves the path empty when the file is
// absent or cannot be checked. The proxy URL may hold a user and password, so it is shown through
// shownProxy, as in get().
Record profileRecord(const ProfileStore &store, const std::string &name, const Profile &p) {
    std::error_code error;
    bool token = std::filesystem::exists(store.tokenFile(name), error);
    return {{"profile", name},
            {"server", p.server},
            {"port", p.port},
            {"accountSid", p.accountSid},
            {"appId", p.appId},
            {"caFile", p.caFile},
            {"proxy", shownProxy(p.proxy)},
            {"sandbox", p.sandbox},
            {"tokenFile", token ? store.tokenFile(name).string() : ""}};
}

// What is typed on the terminal is not echoed while this lives, as getpass
// does; only the line end is echoed.
class HiddenTyping {
public:
    HiddenTyping() {
        // When standard input is not a terminal this fails, m_changed stays false and the
        // destructor leaves the settings alone.
        if (::tcgetattr(STDIN_FILENO, &m_saved) != 0) return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        // TCSAFLUSH also discards input typed but not yet read, so keys pressed before the prompt
        // do not become part of the token.
        m_changed = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~HiddenTyping() {
        if (m_changed) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    // A copy would put the terminal settings back a second time, possibly while another holder
    // still wants the echo off.
    HiddenTyping(const HiddenTyping &) = delete;
    HiddenTyping &operator=(const HiddenTyping &) = delete;

private:
    termios m_saved{};
    bool m_changed = false;
};

// The first line of standard input or of a file, never of argv.
std::optional<std::string> tokenFrom(const SetArgs &args, std::string &why) {
    if (!args.tokenStdin) {
        ServerSettings settings;
        settings.tokenFile = args.tokenFile;
        return readToken(settings, why);
    }
    std::string line;
    // The block ends right after the line is read, so the echo is back before any later message or
    // prompt.
    if (isatty(STDIN_FILENO)) {
        // Echo off before the prompt: what is typed after it is never shown.
        HiddenTyping hidden;
        std::cerr << "Token (one line, not shown): " << std::flush;
        std::getline(std::cin, line);
    } else {
        std::getline(std::cin, line);
    }
    // Input with CRLF line ends leaves a carriage return behind: "abc\r" becomes "abc". A line
    // holding only that character becomes empty and is refused, just like end of input.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) return line;
    why = "no token on standard input";
    return std::nullopt;
}

// With no token option this succeeds and leaves a stored token as it is. A token that cannot be
// read is a usage error, while a folder or file that cannot be written is a failure.
int saveToken(const ProfileStore &store, const SetArgs &args) {
    if (args.tokenFile.empty() && !args.tokenStdin) return kExitOk;
    std::string why;
    std::optional<std::string> token = tokenFrom(args, why);
    if (!token) return reportUsageError(why);
    if (!makePrivateFolder(store.folder(), why) ||
        !writePrivateFile(store.tokenFile(args.name), *token + "\n", why)) {
        return failed(why);
    }
    return kExitOk;
}

// The profile follows the sandbox: its settings are read from the sandbox's
// folder each time, none copied, so a reset does not leave it behind.
int fromSandbox(SetArgs &args) {
    // Local on purpose of lifetime: a simulator started here is gone again when the function
    // returns, and only what it left in the sandbox's folder remains.
    EmbeddedSim sim;
    std::string why;
    // Served now: it exists; otherwise started once, so it does.
    if (SandboxFolder().holder() < 0 && !sim.startSandbox(why)) return failed(why);
    // Empty texts rather than unset ones, so that assign() clears what the profile held before;
    // port 0 does the same for the port.
    for (std::optional<std::string> *text :
         {&args.server, &args.accountSid, &args.appId, &args.caFile, &args.proxy}) {
        *text = "";
    }
    args.port = 0;
    return kExitOk;
}

// Works on its own copy of the arguments, since fromSandbox() overwrites them. Arguments are
// checked before the store is loaded, and the changed profile exists only in memory until save().
int set(SetArgs args) {
    if (int status = checkName(args.name); status != kExitOk) return status;
    if (args.sandbox) {
        if (int status = fromSandbox(args); status != kExitOk) return status;
    }
    if (args.tokenStdin && !args.tokenFile.empty()) {
        return reportUsageError("give the token one way: --token-stdin or --token-file");
    }
    std::string why;
    // The parse serves only as a check: its result is dropped and the text is stored as given. An
    // empty server is a removal and has nothing to parse.
    if (args.server && !args.server->empty()) {
        ServerSettings check;
        check.server = *args.server;
        if (!parseEndpoint(check, why)) return reportUsageError(why);
    }
    ProfileStore store;
    if (!loadStore(store, why)) return failed(why);
    // Creates the profile when the name is new; an existing one keeps each setting that was not
    // given.
    Profile &profile = store.profiles()[args.name];
    assign(profile.server, args.server);
    assign(profile.accountSid, args.accountSid);
    assign(profile.appId, args.appId);
    assign(profile.proxy, args.proxy);
    if (args.port) profile.port = *args.port;
    // Naming a server ends following the sandbox. Changing only another setting, such as the app
    // id, leaves the switch as it was.
    if (args.sandbox || args.server) profile.sandbox = args.sandbox;
    // Stored as an absolute path because later commands may run elsewhere: ca.pem given in /home/u
    // is kept as /home/u/ca.pem. An empty value stays empty.
    if (args.caFile) {
        std::error_code error;
        profile.caFile =
            args.caFile->empty() ? "" : std::filesystem::absolute(*args.caFile, error).string();
    }
    // The token goes first, so when it cannot be read or written the profile file is not
    // rewritten.
    if (int status = saveToken(store, args); status != kExitOk) return status;
    if (!store.save(why)) return failed(why);
    std::cout << "profile " << args.name << " saved in " << store.file().string() << std::endl;
    return kExitOk;
}

// Without a key the whole profile is printed, as text or JSON. With a key the bare value is
// printed and the json flag has no effect.
int get(const std::string &name, const std::string &key, bool json) {
    std::string why;
    ProfileStore store;
    if (!loadStore(store, why)) return failed(why);
    const Profile *profile = store.find(name);
    if (profile == nullptr)
        return failed("no profile \"" + name + "\" in " + store.file().string());
    Record record = profileRecord(store, name, *profile);
    if (key.empty()) {
        json ? printJson(record) : printBlock(record, "");
        return kExitOk;
    }
    for (const Key &k : kKeys) {
        if (key != k.name) continue;
        // The port has no text field to point at, so its null pointer selects the number; an unset
        // port prints as 0.
        std::string value = k.text ? (*profile).*k.text : std::to_string(profile->port);
        std::cout << (k.text == &Profile::proxy ? shownProxy(value) : value) << std::endl;
        return kExitOk;
    }
    return reportUsageError("no setting \"" + key +
                            "\"; the settings are server, port, account-sid, app-id, ca-file, "
                            "proxy");
}

// The profile that a sub-command without --profile uses.
std::string activeProfile() {
    // A variable that is set but empty counts as not set.
    const char *chosen = std::getenv("QUILVO_PROFILE");
    return chosen != nullptr && *chosen != '\0' ? chosen : "default";
}

// Builds one set of records for both outputs, so the JSON and the text show the same entries. With
// no profiles the text form prints nothing.
int list(bool json) {
    std::string why;
    ProfileStore store;
    if (!loadStore(store, why)) return failed(why);
    Record entries = Record::array();
    for (const auto &[name, profile] : store.profiles()) {
        entries.push_back({{"profile", name},
                           {"active", name == activeProfile()},
                           {"server", profile.server},
                           {"accountSid", profile.accountSid}});
    }
    if (json) {
        printJson({{"file", store.file().string()}, {"profiles", entries}});
        return kExitOk;
    }
    // Each column as wide as its widest value.
    size_t widths[2] = {0, 0};
    for (const Record &entry : entries) {
        widths[0] = std::max(widths[0], entry["profile"].get<std::string>().size());
        widths[1] = std::max(widths[1], entry["server"].get<std::string>().size());
    }
    for (const Record &entry : entries) {
        const std::string name = entry["profile"].get<std::string>();
        const std::string server = entry["server"].get<std::string>();
        // The marker takes two characters either way, and two blanks follow the widest value. With
        // the names "default" and "qa" the width is 7, so "qa" gets 7 - 2 + 2 = 7 blanks and both
        // servers start at column 11, counted from 0.
        std::string line = (entry["active"].get<bool>() ? "* " : "  ") + name +
                           std::string(widths[0] - name.size() + 2, ' ') + server +
                           std::string(widths[1] - server.size() + 2, ' ') +
                           entry["accountSid"].get<std::string>();
        // Cuts the padding left at the end of the line when the server or account id is empty.
        std::cout << line.substr(0, line.find_last_not_of(' ') + 1) << "\n";
    }
    std::cout.flush();
    return kExitOk;
}

int remove(const std::string &name) {
    std::string why;
    ProfileStore store;
    if (!loadStore(store, why)) return failed(why);
    // An unknown name stops here, before a token path is built from it or a file is touched.
    if (store.profiles().erase(name) == 0) {
        return failed("no profile \"" + name + "\" in " + store.file().string());
    }
    std::error_code error;
    // A missing file is not an error for this call, so a profile without a token is removed the
    // same way. The store is saved only afterwards: if the token file cannot be deleted, the
    // profile stays listed and the command can be repeated.
    std::filesystem::remove(store.tokenFile(name), error);
    if (error)
        return failed("cannot remove " + store.tokenFile(name).string() + ": " + error.message());
    if (!store.save(why)) return failed(why);
    std::cout << "profile " << name << " removed" << std::endl;
    return kExitOk;
}

// The callback runs only when the flag is given, which keeps the optional unset otherwise. It
// holds a reference, so the target must outlive the parse.
void addTextSetting(CLI::App &app, const std::string &flag, std::optional<std::string> &target,
                    const std::string &help) {
    app.add_option_function<std::string>(
        flag, [&target](const std::string &text) { target = text; }, help + " (empty: remove)");
}

CLI::App *addSetApp(CLI::App &group, SetArgs &args) {
    CLI::App *app = group.add_subcommand(
        "set", "create or change profile NAME; only the settings given change");
    app->add_option("NAME", args.name, "the profile's name")->required();
    addTextSetting(*app, "--server", args.server, "server URL, https://host[:port]");
    app->add_option_function<int>(
           "--port", [&args](const int &port) { args.port = port; },
           "server port when the URL has none (0: remove)")
        ->check(wholeNumber(0, 65535));
    addTextSetting(*app, "--account-sid", args.accountSid, "main account id");
    addTextSetting(*app, "--app-id", args.appId, "application id");
    addTextSetting(*app, "--ca-file", args.caFile, "PEM bundle of trusted CAs");
    addTextSetting(*app, "--proxy", args.proxy, "HTTP proxy, http://[user:password@]host:port");
    app->add_option("--token-file", args.tokenFile,
                    "copy the account token from this file's first line into NAME.token");
    app->add_flag("--token-stdin", args.tokenStdin,
                  "read the account token from standard input's first line into NAME.token");
    // CLI11 looks up the excluded options by name at this point, so this flag has to be added
    // after all of them.
    app->add_flag("--sandbox", args.sandbox,
                  "every setting from the sandbox, for quilvo sandbox serve (see quilvo sandbox "
                  "info)")
        ->excludes("--server", "--port", "--account-sid", "--app-id", "--ca-file", "--proxy",
                   "--token-file", "--token-stdin");
    return app;
}

}  // namespace

std::vector<Command> addConfigCommands(CLI::App &root) {
    CLI::App *group = root.add_subcommand(
        "config", "named profiles: server, port, account id, app id, CA file, proxy and token");
    group->require_subcommand(1);
    group->footer(
        "Profiles are kept in $XDG_CONFIG_HOME/quilvo/config.json (else "
        "~/.config/quilvo/config.json), each token in NAME.token beside it, both mode "
        "0600. Sub-commands take --profile NAME or QUILVO_PROFILE, else the profile "
        "named default; their flags and environment variables override it.");
    auto setArgs = std::make_shared<SetArgs>();
    CLI::App *setApp = addSetApp(*group, *setArgs);
    // Get and remove share the name, and get and list share the json flag. That works because the
    // group requires exactly one sub-command per run.
    auto name = std::make_shared<std::string>();
    auto key = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    CLI::App *getApp = group->add_subcommand("get", "show profile NAME, or one setting KEY of it");
    getApp->add_option("NAME", *name, "the profile's name")->required();
    getApp->add_option("KEY", *key,
                       "server, port, account-sid, app-id, ca-file or proxy: its value alone");
    getApp->add_flag("--json", *json, "print one JSON object instead of text");
    CLI::App *listApp = group->add_subcommand("list", "the profiles; * marks the one in use");
    listApp->add_flag("--json", *json, "print one JSON object instead of text");
    CLI::App *removeApp = group->add_subcommand("remove", "forget profile NAME and its token");
    removeApp->add_option("NAME", *name, "the profile's name")->required();
    // Each function holds the shared pointers, which keeps alive the variables CLI11 writes into.
    // The values are read when the function runs, after parsing; capturing them here would freeze
    // the defaults.
    return {{setApp, [setArgs] { return set(*setArgs); }},
            {getApp, [name, key, json] { return get(*name, *key, *json); }},
            {listApp, [json] { return list(*json); }},
            {removeApp, [name] { return remove(*name); }}};
}

}  // namespace quilvo_cli
