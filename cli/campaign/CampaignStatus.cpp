#include "CampaignStatus.h"

#include <cmath>

namespace quilvo_cli {
namespace {

constexpr int kRateWindowSeconds = 10;

constexpr char kTotals[] = R"sql(
SELECT count(*) FILTER (WHERE state = 'pending'),
       count(*) FILTER (WHERE state = 'sending'),
       count(*) FILTER (WHERE state = 'accepted'),
       count(*) FILTER (WHERE state = 'failed'),
       count(*) FILTER (WHERE state = 'unknown'),
       count(*) FILTER (WHERE state IN ('accepted', 'failed', 'unknown')
                          AND updated > clock_timestamp() - make_interval(secs => $2)),
       (SELECT count(*) FROM quilvo_worker
        WHERE campaign = $1 AND seen > now() - interval '1 minute')
FROM quilvo_row WHERE campaign = $1
)sql";

std::string duration(double seconds) {
    long total = std::lround(seconds);
    std::string text = total >= 3600 ? std::to_string(total / 3600) + "h" : "";
    if (total >= 60) text += std::to_string(total / 60 % 60) + "m";
    return text + std::to_string(total % 60) + "s";
}

std::string bar(double done, int width) {
    const int full = static_cast<int>(done * width);
    return "[" + std::string(full, '#') + std::string(width - full, '.') + "]";
}

}  // namespace

bool readTotals(PgConnection &db, long long campaign, CampaignTotals &totals, std::string &why) {
    PgResult counts =
        db.exec(kTotals, {std::to_string(campaign), std::to_string(kRateWindowSeconds)});
    if (!counts.ok()) {
        why = "cannot read the campaign: " + db.error();
        return false;
    }
    totals = {counts.number(0, 0), counts.number(0, 1), counts.number(0, 2),
              counts.number(0, 3), counts.number(0, 4),
              static_cast<double>(counts.number(0, 5)) / kRateWindowSeconds, counts.number(0, 6)};
    return true;
}

Record totalsRecord(const CampaignTotals &t) {
    Record record = {{"rows", t.rows()},         {"pending", t.pending}, {"sending", t.sending},
                     {"accepted", t.accepted},   {"failed", t.failed},   {"unknown", t.unknown},
                     {"perSecond", t.rateNow},   {"workers", t.workers}};
    record["secondsLeft"] =
        t.left() == 0 ? Record(0) : t.rateNow > 0 ? Record(std::lround(t.left() / t.rateNow)) : Record();
    return record;
}

std::string totalsLine(const CampaignTotals &t, int width) {
    const double done = t.rows() == 0 ? 1.0 : 1.0 - static_cast<double>(t.left()) / t.rows();
    std::string counts = std::to_string(t.rows() - t.left()) + "/" + std::to_string(t.rows()) +
                         " accepted " + std::to_string(t.accepted) + " failed " +
                         std::to_string(t.failed) + " unknown " + std::to_string(t.unknown) + " | " +
                         std::to_string(std::lround(t.rateNow)) + "/s | " +
                         std::to_string(t.workers) + " workers";
    if (t.left() > 0 && t.rateNow > 0) counts += " | " + duration(t.left() / t.rateNow) + " left";
    const int room = width - static_cast<int>(counts.size()) - 3;
    return room >= 10 ? bar(done, std::min(room, 40)) + " " + counts : counts.substr(0, width);
}

bool writeReport(PgConnection &db, long long campaign, std::ostream &out, std::string &why) {
    // COPY takes no parameters; the id is a number from the database.
    const std::string sql =
        "COPY (SELECT line, recipient AS to, template AS \"templateId\", state, code, "
        "message_id AS \"messageId\", error FROM quilvo_row WHERE campaign = " +
        std::to_string(campaign) + " ORDER BY line) TO STDOUT WITH (FORMAT csv, HEADER)";
    if (db.copyOut(sql, out)) return true;
    why = "cannot write the report: " + (db.error().empty() ? "the output failed" : db.error());
    return false;
}

}  // namespace quilvo_cli
