// quilvo sms: a template SMS (sendTemplateSMS).
#include <vector>

#include "OperationEntries.h"
#include "Records.h"

namespace quilvo_cli {
namespace {

struct SmsArgs {
    std::string to;
    std::string templateId;
    std::vector<std::string> data;
};

void declare(CLI::App &app, SmsArgs &args) {
    app.add_option("TO", args.to, "the recipient's number")->required();
    app.add_option("TEMPLATE", args.templateId, "the template's id")->required();
    app.add_option("DATA", args.data, "the texts for the template's placeholders, in order");
}

OperationResult call(const SmsArgs &args) {
    std::vector<const char *> data;
    for (const std::string &text : args.data) data.push_back(text.c_str());
    TemplateSMSResult result{};
    // No DATA sends no data element at all.
    int code = sendTemplateSMS(&result, args.to.c_str(), args.templateId.c_str(),
                               data.empty() ? nullptr : data.data(), static_cast<int>(data.size()));
    return {"sendTemplateSMS", code, smsRecord(result)};
}

}  // namespace

OperationEntry smsEntry() {
    return operationEntry<SmsArgs>(nullptr, "sms", "send template TEMPLATE to TO, filled with DATA",
                                   true, declare, call);
}

}  // namespace quilvo_cli
