// A batch file into a campaign: every row by its identity (BatchRow.key),
// through COPY, so a file loaded again adds nothing and a file with rows
// added adds only those.
#pragma once

#include <string>

#include "PgConnection.h"
#include "batch/BatchFile.h"

namespace quilvo_cli {

struct LoadSummary {
    long long added = 0;
    long long known = 0;  // in the campaign already
};

// Creates the campaign when it is new; false, with why, changing nothing.
bool loadCampaign(PgConnection &db, const std::string &name, const BatchFile &file,
                  LoadSummary &summary, std::string &why);

// The campaign's id, 0 when there is none; -1, with why, when the database failed.
long long campaignId(PgConnection &db, const std::string &name, std::string &why);

}  // namespace quilvo_cli
