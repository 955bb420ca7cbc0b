// Where the campaign tables are: --db (or QUILVO_DB) in either of libpq's
// forms, a URL or key=value words; host, port, user and the rest may also
// come from libpq's own variables (PGHOST, PGSERVICE...). The password
// comes from PGPASSWORD or the pass file (PGPASSFILE, ~/.pgpass), never
// from the command line, where `ps` shows it to every user.
#pragma once

#include <optional>
#include <string>

namespace quilvo_cli {

// The message refusing a password given on the command line, or empty.
std::string databasePasswordInArguments(int argc, char **argv);

// The conninfo to connect with; nullopt, with why, when it is malformed.
std::optional<std::string> databaseTarget(const std::string &flag, std::string &why);

}  // namespace quilvo_cli
