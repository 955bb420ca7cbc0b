// quilvo ivr: an IVR outbound dial (ivrDial).
#include "OperationEntries.h"
#include "Records.h"

namespace quilvo_cli {
namespace {

struct IvrArgs {
    std::string number;
    // An option left out stays nullopt, and textOrNull turns that into a null pointer for the
    // export.
    std::optional<std::string> userdata, disnumber;
    bool record = false;
};

void declare(CLI::App &app, IvrArgs &args) {
    app.add_option("NUMBER", args.number, "the number to dial")->required();
    addOptionalText(app, "--userdata", args.userdata, "your own text for the dial");
    app.add_flag("--record", args.record, "record the call");
    addOptionalText(app, "--disnumber", args.disnumber, "the number the callee sees");
}

OperationResult call(const IvrArgs &args) {
    // Zeroed first, because ivrRecord reads the struct even when ivrDial fails without filling it.
    IvrDialResult result{};
    int code = ivrDial(&result, args.number.c_str(), textOrNull(args.userdata), args.record,
                       textOrNull(args.disnumber));
    return {"ivrDial", code, ivrRecord(result)};
}

}  // namespace

OperationEntry ivrEntry() {
    // The nullptr puts ivr directly below the root command, and true makes runOperation open the
    // session with needsAppId set.
    return operationEntry<IvrArgs>(nullptr, "ivr", "have the IVR service dial NUMBER", true,
                                   declare, call);
}

}  // namespace quilvo_cli
