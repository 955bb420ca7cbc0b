/*
 * Chooses the connection string for the campaign database and refuses a password typed in argv.
 * Both entry points rely on conninfoPassword to parse the string. The argument scan reads argv
 * directly, so it needs no earlier option parsing.
 */
#include "DatabaseTarget.h"

#include <cstdlib>

#include "PgConnection.h"

namespace quilvo_cli {
namespace {

constexpr char kFlag[] = "--db";
constexpr char kVariable[] = "QUILVO_DB";

// A malformed string counts as having no password here; databaseTarget reports it later, with the
// reason.
bool hasPassword(const std::string &conninfo) {
    std::string ignored;
    std::optional<std::string> password = conninfoPassword(conninfo, ignored);
    return password && !password->empty();
}

}  // namespace

std::string databasePasswordInArguments(int argc, char **argv) {
    const std::string prefix = std::string(kFlag) + "=";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        // Covers "--db VALUE"; the next test covers "--db=VALUE".
        if (arg == kFlag && i + 1 < argc) value = argv[i + 1];
        if (arg.rfind(prefix, 0) == 0) value = arg.substr(prefix.size());
        if (!value.empty() && hasPassword(value)) {
            return "the database password is never taken from the command line (argv is "
                   "visible to other users): leave it out of --db and set PGPASSWORD, or keep "
                   "it in a pass file (PGPASSFILE, else ~/.pgpass)";
        }
    }
    return "";
}

std::optional<std::string> databaseTarget(const std::string &flag, std::string &why) {
    std::string conninfo = flag;
    if (conninfo.empty()) {
        const char *variable = std::getenv(kVariable);
        conninfo = variable != nullptr ? variable : "";
    }
    if (conninfo.empty()) {
        why = "no database: give --db URL (or set QUILVO_DB), e.g. --db "
              "postgresql://user@host/dbname";
        return std::nullopt;
    }
    // Only the parse decides: a password inside the string is dropped from this check, not
    // refused.
    if (!conninfoPassword(conninfo, why)) return std::nullopt;
    return conninfo;
}

}  // namespace quilvo_cli
