// The campaign tables, versioned: `init` creates them or brings an older
// version up to this tool's, every other command checks that the database's
// version is the one it knows.
#pragma once

#include <string>

#include "PgConnection.h"

namespace quilvo_cli {

constexpr int kSchemaVersion = 1;

// Creates or upgrades, under a lock so two inits at once do it once. The
// version found before (0: none), or -1 with why.
int initSchema(PgConnection &db, std::string &why);
// False, with why, unless the database holds this tool's version.
bool checkSchema(PgConnection &db, std::string &why);

}  // namespace quilvo_cli
