// What a campaign's rows have come to: totals per state, the rate of the
// last ten seconds, the workers seen in the last minute and the time left;
// and the report, one CSV line per row.
#pragma once

#include <ostream>
#include <string>

#include "Output.h"
#include "PgConnection.h"

namespace quilvo_cli {

struct CampaignTotals {
    long long pending = 0, sending = 0, accepted = 0, failed = 0, unknown = 0;
    double rateNow = 0;  // rows a second that reached a final state
    long long workers = 0;
    long long rows() const { return pending + sending + accepted + failed + unknown; }
    long long left() const { return pending + sending; }
};

bool readTotals(PgConnection &db, long long campaign, CampaignTotals &totals, std::string &why);
Record totalsRecord(const CampaignTotals &totals);
// The one line of the live bar, within width columns.
std::string totalsLine(const CampaignTotals &totals, int width);

// Every row ordered by its line in the file: line, to, templateId, state,
// code, messageId, error.
bool writeReport(PgConnection &db, long long campaign, std::ostream &out, std::string &why);

}  // namespace quilvo_cli
