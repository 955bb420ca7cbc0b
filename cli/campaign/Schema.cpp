/*
 * Creates, upgrades and checks the versioned campaign tables. Setup runs in one transaction: take
 * the lock, read the version, apply the steps still needed, store the new version, commit.
 * PostgreSQL rolls back table changes too, so a failed step leaves the schema as it was. The check
 * only reads the version, and takes no lock.
 */
#include "Schema.h"

namespace quilvo_cli {
namespace {

// Any fixed number: the lock that lets one init at a time change the tables.
constexpr char kInitLock[] = "SELECT pg_advisory_xact_lock(7281946305)";

// Step n brings version n-1 to n; only ever appended.
const char *const kUpgrades[] = {
    R"sql(
CREATE TABLE quilvo_schema (version integer NOT NULL);
INSERT INTO quilvo_schema VALUES (0);
CREATE TABLE quilvo_campaign (
    id bigserial PRIMARY KEY,
    name text NOT NULL UNIQUE,
    created timestamptz NOT NULL DEFAULT now(),
    rate double precision CHECK (rate > 0),
    next_slot timestamptz NOT NULL DEFAULT now(),
    pause_until timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE quilvo_row (
    campaign bigint NOT NULL REFERENCES quilvo_campaign (id) ON DELETE CASCADE,
    key text NOT NULL,
    line integer NOT NULL,
    recipient text NOT NULL,
    template text NOT NULL,
    data jsonb NOT NULL,
    state text NOT NULL DEFAULT 'pending'
        CHECK (state IN ('pending', 'sending', 'accepted', 'failed', 'unknown')),
    worker text,
    lease_until timestamptz,
    attempts integer NOT NULL DEFAULT 0,
    code integer,
    message_id text,
    error text,
    updated timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (campaign, key)
);
CREATE INDEX quilvo_row_todo ON quilvo_row (campaign, state, line);
CREATE INDEX quilvo_row_lease ON quilvo_row (campaign, lease_until) WHERE state = 'sending';
CREATE TABLE quilvo_worker (
    campaign bigint NOT NULL REFERENCES quilvo_campaign (id) ON DELETE CASCADE,
    worker text NOT NULL,
    started timestamptz NOT NULL DEFAULT now(),
    seen timestamptz NOT NULL DEFAULT now(),
    done bigint NOT NULL DEFAULT 0,
    PRIMARY KEY (campaign, worker)
);
)sql",
};
// Counted from the array, so raising kSchemaVersion without appending a step, or the reverse,
// fails to compile.
constexpr int kKnown = sizeof(kUpgrades) / sizeof(kUpgrades[0]);
static_assert(kKnown == kSchemaVersion, "one upgrade step per version");

// 0 when there are no tables yet, -1 when it cannot be read.
int versionIn(PgConnection &db, std::string &why) {
    // to_regclass gives NULL for a missing table where a plain SELECT would fail, and a failure
    // inside initSchema's transaction would block its later statements.
    PgResult found = db.exec("SELECT to_regclass('quilvo_schema') IS NOT NULL");
    if (!found.ok()) {
        why = "cannot read the campaign schema: " + db.error();
        return -1;
    }
    if (found.text(0, 0) != "t") return 0;
    PgResult version = db.exec("SELECT max(version) FROM quilvo_schema");
    if (!version.ok()) {
        why = "cannot read the campaign schema: " + db.error();
        return -1;
    }
    return static_cast<int>(version.number(0, 0));
}

std::string newerText(int found) {
    return "the database's campaign schema is version " + std::to_string(found) +
           ", newer than this quilvo's version " + std::to_string(kSchemaVersion) +
           ": use a newer quilvo";
}

// Runs one piece of the setup and, on failure, ends the transaction itself, so callers just
// return. The reason is copied before ROLLBACK because a successful exec clears db.error().
bool run(PgConnection &db, const std::string &sql, std::string &why) {
    if (db.script(sql)) return true;
    why = "cannot set up the campaign schema: " + db.error();
    db.exec("ROLLBACK");
    return false;
}

}  // namespace

int initSchema(PgConnection &db, std::string &why) {
    // BEGIN must come first: the advisory lock lasts until its transaction ends, and outside one
    // it would be released as soon as the SELECT finished.
    if (!run(db, "BEGIN", why) || !run(db, kInitLock, why)) return -1;
    // Read only once the lock is held. A second init that waited here then finds the first one's
    // version and has no steps left to run.
    const int found = versionIn(db, why);
    if (found < 0) {
        db.exec("ROLLBACK");
        return -1;
    }
    if (found > kSchemaVersion) {
        why = newerText(found);
        db.exec("ROLLBACK");
        return -1;
    }
    // Index n holds the step from version n to n+1, so the version found is also the first index
    // to run: 0 starts at kUpgrades[0], and a database already at version 1 skips the loop.
    for (int step = found; step < kKnown; ++step) {
        if (!run(db, kUpgrades[step], why)) return -1;
    }
    // No WHERE is needed, as the first step inserts a single version row. The update shares the
    // transaction with the steps, so tables and number change together.
    if (!run(db, "UPDATE quilvo_schema SET version = " + std::to_string(kSchemaVersion), why) ||
        !run(db, "COMMIT", why)) {
        return -1;
    }
    return found;
}

// Needs an exact match: a missing, newer or older schema is refused, each with its own advice.
// When the version cannot be read, versionIn has already filled why.
bool checkSchema(PgConnection &db, std::string &why) {
    const int found = versionIn(db, why);
    if (found < 0) return false;
    if (found == kSchemaVersion) return true;
    why = found == 0 ? "the database has no campaign tables: run quilvo campaign init first"
          : found > kSchemaVersion
              ? newerText(found)
              : "the database's campaign schema is version " + std::to_string(found) +
                    ", older than this quilvo's version " + std::to_string(kSchemaVersion) +
                    ": run quilvo campaign init to upgrade it";
    return false;
}

}  // namespace quilvo_cli
