#include "CampaignLoad.h"

#include <nlohmann/json.hpp>

namespace quilvo_cli {
namespace {

std::string copyLine(const BatchRow &row) {
    const std::string data =
        nlohmann::json(row.data).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return copyField(row.key) + '\t' + std::to_string(row.line) + '\t' + copyField(row.to) + '\t' +
           copyField(row.templateId) + '\t' + copyField(data) + '\n';
}

std::string copyText(const BatchFile &file) {
    std::string text;
    for (const BatchRow &row : file.rows) text += copyLine(row);
    return text;
}

bool step(PgConnection &db, bool done, const char *what, std::string &why) {
    if (done) return true;
    why = std::string("cannot load the campaign (") + what + "): " + db.error();
    db.exec("ROLLBACK");
    return false;
}

}  // namespace

long long campaignId(PgConnection &db, const std::string &name, std::string &why) {
    PgResult found = db.exec("SELECT id FROM quilvo_campaign WHERE name = $1", {name});
    if (!found.ok()) {
        why = "cannot read the campaign: " + db.error();
        return -1;
    }
    return found.rows() == 0 ? 0 : found.number(0, 0);
}

bool loadCampaign(PgConnection &db, const std::string &name, const BatchFile &file,
                  LoadSummary &summary, std::string &why) {
    if (!step(db, db.exec("BEGIN").ok(), "begin", why)) return false;
    PgResult made = db.exec(
        "INSERT INTO quilvo_campaign (name) VALUES ($1) ON CONFLICT (name) DO NOTHING", {name});
    if (!step(db, made.ok(), "the campaign", why)) return false;
    std::string id = std::to_string(campaignId(db, name, why));
    bool staged = db.exec("CREATE TEMP TABLE quilvo_load (key text, line integer, recipient text, "
                          "template text, data jsonb) ON COMMIT DROP")
                      .ok() &&
                  db.copyIn("COPY quilvo_load FROM STDIN", copyText(file));
    if (!step(db, staged, "copy", why)) return false;
    PgResult added = db.exec(
        "INSERT INTO quilvo_row (campaign, key, line, recipient, template, data) "
        "SELECT $1, key, line, recipient, template, data FROM quilvo_load "
        "ON CONFLICT (campaign, key) DO NOTHING",
        {id});
    if (!step(db, added.ok(), "rows", why)) return false;
    if (!step(db, db.exec("COMMIT").ok(), "commit", why)) return false;
    // The planner's figures for the workers' statements; a failure here
    // only costs speed.
    db.exec("ANALYZE quilvo_row");
    summary.added = added.affected();
    summary.known = static_cast<long long>(file.rows.size()) - summary.added;
    return true;
}

}  // namespace quilvo_cli
