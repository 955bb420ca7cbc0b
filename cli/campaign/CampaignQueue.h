// A worker's statements on the campaign's rows, each one round trip: claim
// a small group (FOR UPDATE SKIP LOCKED, committed as "sending" with this
// worker's id and a lease before any of them is sent, their send times
// taken from the campaign's one rate), record a group of outcomes, renew
// the leases of the rows in hand, and turn the rows of a worker whose lease
// ran out into "unknown".
#pragma once

#include <string>
#include <vector>

#include "PgConnection.h"

namespace quilvo_cli {

struct ClaimedRow {
    std::string key;
    int line = 0;
    std::string to;
    std::string templateId;
    std::vector<std::string> data;
    double delay = 0;  // seconds from the claim to its send time
};

// What a row's call ended in; "pending" gives a row back unsent.
struct RowResult {
    std::string key;
    std::string state;  // accepted, failed, unknown, pending
    int code = 0;
    std::string messageId;
    std::string error;
};

struct QueueOptions {
    int leaseSeconds = 60;
    bool resendUnknown = false;
    double rate = 0;  // 0: the campaign's own (none unless a run set one)
};

struct Remaining {
    long long claimable = 0;  // pending, or to be sent again by this worker
    long long sending = 0;    // in other workers' hands
};

class CampaignQueue {
public:
    CampaignQueue(PgConnection &db, long long campaign, std::string worker, QueueOptions options);

    // Registers the worker; its start (the database's clock) bounds which
    // failed (and with --resend-unknown unknown) rows it sends again.
    bool start();
    // Up to count rows into rows (none when none is left); false when the
    // statement failed.
    bool claim(int count, std::vector<ClaimedRow> &rows);
    // The keys written: a row another worker took since (its lease ran out)
    // is not.
    bool record(const std::vector<RowResult> &results, std::vector<std::string> &written);
    bool renew(long long done);
    // Rows whose worker's lease ran out: unknown, or pending with --resend-unknown.
    bool expire();
    // After the connection came back: rows still "sending" under this
    // worker's id that it never sent (a claim whose reply was lost) go back.
    bool releaseUnsent(const std::vector<std::string> &inHand);
    bool remaining(Remaining &left);
    // Every 429 holds the campaign's next sends back, for every worker.
    bool pause(double seconds);

private:
    std::string sentAgain() const;

    PgConnection &m_db;
    const std::string m_campaign;
    const std::string m_worker;
    const QueueOptions m_options;
    std::string m_started;  // the database's clock at start()
};

}  // namespace quilvo_cli
