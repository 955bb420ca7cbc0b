// Sends a batch's rows with sendTemplateSMS from `concurrency` threads, at
// most `rate` a second, each row journalled before it is sent and once its
// call returned. A row a journal shows accepted is never sent again; one
// that was in flight when a run died is sent again only when asked.
#pragma once

#include <string>
#include <vector>

#include "BatchFile.h"
#include "BatchProgress.h"
#include "Journal.h"
#include "QuilvoRestSDK.h"
#include "StopRequest.h"

namespace quilvo_cli {

struct BatchOptions {
    int concurrency = 4;
    double rate = 0;  // calls a second; 0: no limit
    bool resendUnknown = false;
};

struct BatchSummary {
    int rows = 0;             // well-formed rows in the file
    int malformed = 0;        // reported and skipped
    int alreadyAccepted = 0;  // by an earlier run, per the journal
    int heldUnknown = 0;      // in flight when an earlier run died; not sent again
    int accepted = 0;
    int failed = 0;
    int unknown = 0;  // the call gave no clear answer: maybe accepted
    int notSent = 0;  // left when the run was stopped
    bool stopped = false;
    double seconds = 0;
    bool allAccepted() const { return malformed == 0 && alreadyAccepted + accepted == rows; }
};

// sendTemplateSMS with the texts of data, none at all when data is empty.
int sendTemplate(TemplateSMSResult &result, const std::string &to, const std::string &templateId,
                 const std::vector<std::string> &data);

BatchSummary sendBatch(const BatchFile &file, Journal *journal, const BatchOptions &options,
                       StopRequest &stop);

}  // namespace quilvo_cli
