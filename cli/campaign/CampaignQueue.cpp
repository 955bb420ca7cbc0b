#include "CampaignQueue.h"

#include <nlohmann/json.hpp>

namespace quilvo_cli {
namespace {

using nlohmann::json;

// Which rows a claim takes: $1 the campaign, $2 the worker, $3 how many,
// $4 the lease in seconds. The pending ones by plain equality, so the
// index hands them over in line order instead of all of them to a sort.
// The campaign's row, whose lock every worker's claim would wait for, is
// touched only when there is a rate or a pause to keep.
std::string claimSql(const std::string &which) {
    return R"sql(
WITH todo AS (
    SELECT key FROM quilvo_row
    WHERE campaign = $1 AND )sql" +
           which + R"sql(
    ORDER BY line LIMIT $3
    FOR UPDATE SKIP LOCKED),
claimed AS (
    UPDATE quilvo_row r SET state = 'sending', worker = $2,
        lease_until = clock_timestamp() + make_interval(secs => $4::double precision),
        attempts = r.attempts + 1, updated = clock_timestamp()
    FROM todo WHERE r.campaign = $1 AND r.key = todo.key
    RETURNING r.key, r.line, r.recipient, r.template, r.data),
slots AS (
    UPDATE quilvo_campaign c
    SET next_slot = greatest(c.next_slot, c.pause_until, clock_timestamp())
        + (SELECT count(*) FROM claimed) * make_interval(secs => coalesce(1.0 / c.rate, 0))
    WHERE c.id = $1 AND (c.rate IS NOT NULL OR c.pause_until > clock_timestamp())
    RETURNING extract(epoch FROM (c.next_slot - clock_timestamp()))::double precision AS until_end,
              coalesce(1.0 / c.rate, 0)::double precision AS step)
SELECT claimed.key, claimed.line, claimed.recipient, claimed.template, claimed.data::text,
       coalesce(slots.until_end, 0), coalesce(slots.step, 0)
FROM claimed LEFT JOIN slots ON true ORDER BY claimed.line
)sql";
}

const std::string kClaimPending = claimSql("state = 'pending'");
// $5 the states sent again, $6 the worker's start: only what failed before it.
const std::string kClaimAgain = claimSql("state = ANY ($5::text[]) AND updated < $6::timestamptz");

constexpr char kRecord[] = R"sql(
UPDATE quilvo_row r
SET state = o.state, code = o.code, message_id = o.message_id, error = o.error,
    lease_until = NULL, worker = CASE WHEN o.state = 'pending' THEN NULL ELSE r.worker END,
    updated = clock_timestamp()
FROM jsonb_to_recordset($3::jsonb)
    AS o(key text, state text, code integer, message_id text, error text)
WHERE r.campaign = $1 AND r.key = ANY ($4::text[]) AND r.key = o.key AND r.worker = $2
RETURNING r.key
)sql";

constexpr char kRenew[] = R"sql(
WITH seen AS (
    INSERT INTO quilvo_worker (campaign, worker, done) VALUES ($1, $2, $4)
    ON CONFLICT (campaign, worker) DO UPDATE SET seen = now(), done = excluded.done)
UPDATE quilvo_row SET lease_until = clock_timestamp() + make_interval(secs => $3::double precision)
WHERE campaign = $1 AND worker = $2 AND state = 'sending'
)sql";

// The lease stays on an expired row: it tells this unknown from the one of
// a call that gave no answer, for releaseUnsent.
constexpr char kExpire[] = R"sql(
UPDATE quilvo_row
SET state = $2, worker = CASE WHEN $2 = 'pending' THEN NULL ELSE worker END,
    error = 'in flight when worker ' || worker || ' stopped reporting (its lease ran out): '
            'maybe sent', updated = clock_timestamp()
WHERE campaign = $1 AND state = 'sending' AND lease_until < clock_timestamp()
)sql";

constexpr char kReleaseUnsent[] = R"sql(
UPDATE quilvo_row SET state = 'pending', worker = NULL, lease_until = NULL, error = NULL,
    updated = clock_timestamp()
WHERE campaign = $1 AND worker = $2
  AND (state = 'sending' OR (state = 'unknown' AND lease_until IS NOT NULL))
  AND key NOT IN (SELECT jsonb_array_elements_text($3::jsonb))
)sql";

constexpr char kRemaining[] = R"sql(
SELECT count(*) FILTER (WHERE state = 'pending'
                           OR (state = ANY ($2::text[]) AND updated < $3::timestamptz)),
       count(*) FILTER (WHERE state = 'sending')
FROM quilvo_row WHERE campaign = $1 AND state <> 'accepted'
)sql";


std::vector<std::string> dataOf(const std::string &text) {
    json data = json::parse(text, nullptr, false);
    std::vector<std::string> texts;
    if (!data.is_array()) return texts;
    for (const json &item : data) texts.push_back(item.is_string() ? item.get<std::string>() : "");
    return texts;
}

std::string number(double value) { return json(value).dump(); }

// A text[] literal. The keys also name the rows for the index, so a flush
// looks its rows up whatever the planner's estimate of the campaign's size.
std::string textArray(const std::vector<RowResult> &results) {
    std::string literal = "{";
    for (const RowResult &result : results) {
        if (literal.size() > 1) literal += ',';
        literal += '"';
        for (char c : result.key) {
            if (c == '"' || c == '\\') literal += '\\';
            literal += c;
        }
        literal += '"';
    }
    return literal + "}";
}

}  // namespace

CampaignQueue::CampaignQueue(PgConnection &db, long long campaign, std::string worker,
                             QueueOptions options)
    : m_db(db),
      m_campaign(std::to_string(campaign)),
      m_worker(std::move(worker)),
      m_options(options) {}

bool CampaignQueue::start() {
    PgResult now = m_db.exec(
        "INSERT INTO quilvo_worker (campaign, worker) VALUES ($1, $2) "
        "ON CONFLICT (campaign, worker) DO UPDATE SET seen = now() RETURNING started::text",
        {m_campaign, m_worker});
    if (!now.ok()) return false;
    m_started = now.text(0, 0);
    if (m_options.rate <= 0) return true;
    return m_db.exec("UPDATE quilvo_campaign SET rate = $2 WHERE id = $1",
                     {m_campaign, number(m_options.rate)})
        .ok();
}

std::string CampaignQueue::sentAgain() const {
    return m_options.resendUnknown ? "{failed,unknown}" : "{failed}";
}

bool CampaignQueue::claim(int count, std::vector<ClaimedRow> &rows) {
    const std::vector<SqlParam> params = {m_campaign, m_worker, std::to_string(count),
                                          std::to_string(m_options.leaseSeconds)};
    std::vector<SqlParam> again = params;
    again.insert(again.end(), {sentAgain(), m_started});
    for (const auto &[sql, values] : {std::pair{&kClaimPending, &params}, {&kClaimAgain, &again}}) {
        PgResult claimed = m_db.exec(*sql, *values);
        if (!claimed.ok()) return false;
        for (int i = 0; i < claimed.rows(); ++i) {
            double step = claimed.real(i, 6);
            double delay = claimed.real(i, 5) - (claimed.rows() - i) * step;
            rows.push_back({claimed.text(i, 0), static_cast<int>(claimed.number(i, 1)),
                            claimed.text(i, 2), claimed.text(i, 3), dataOf(claimed.text(i, 4)),
                            delay > 0 ? delay : 0});
        }
        if (!rows.empty()) break;
    }
    return true;
}

bool CampaignQueue::record(const std::vector<RowResult> &results,
                           std::vector<std::string> &written) {
    json rows = json::array();
    for (const RowResult &r : results) {
        rows.push_back({{"key", r.key},
                        {"state", r.state},
                        {"code", r.code},
                        {"message_id", r.messageId.empty() ? json() : json(r.messageId)},
                        {"error", r.error.empty() ? json() : json(r.error)}});
    }
    PgResult done = m_db.exec(
        kRecord,
        {m_campaign, m_worker, rows.dump(-1, ' ', false, json::error_handler_t::replace),
         textArray(results)});
    if (!done.ok()) return false;
    for (int i = 0; i < done.rows(); ++i) written.push_back(done.text(i, 0));
    return true;
}

bool CampaignQueue::renew(long long done) {
    return m_db
        .exec(kRenew,
              {m_campaign, m_worker, std::to_string(m_options.leaseSeconds), std::to_string(done)})
        .ok();
}

bool CampaignQueue::expire() {
    return m_db.exec(kExpire, {m_campaign, m_options.resendUnknown ? "pending" : "unknown"}).ok();
}

bool CampaignQueue::releaseUnsent(const std::vector<std::string> &inHand) {
    return m_db.exec(kReleaseUnsent, {m_campaign, m_worker, json(inHand).dump()}).ok();
}

bool CampaignQueue::remaining(Remaining &left) {
    PgResult counts = m_db.exec(kRemaining, {m_campaign, sentAgain(), m_started});
    if (!counts.ok()) return false;
    left = {counts.number(0, 0), counts.number(0, 1)};
    return true;
}

bool CampaignQueue::pause(double seconds) {
    return m_db
        .exec("UPDATE quilvo_campaign SET pause_until = greatest(pause_until, clock_timestamp() "
              "+ make_interval(secs => $2::double precision)) WHERE id = $1",
              {m_campaign, number(seconds)})
        .ok();
}

}  // namespace quilvo_cli
