// quilvo call and quilvo verify: a call that plays a file or speaks a text
// (landingCall), and one that speaks a verification code (voiceVerify).
#include <string>

#include "OperationEntries.h"
#include "Records.h"
#include "Settings.h"

namespace quilvo_cli {
namespace {

// Upper bound of the range check. The help text of --times spells the 100 out, so the two have to
// change together.
constexpr int kMostPlays = 100;

// One row of a settings table: a flag, the field it fills and its help. The pointer to member lets
// a constant table name a field before an argument object exists.
template <class Args>
struct OptionalSetting {
    const char *flag;
    std::optional<std::string> Args::*member;
    const char *help;
};

// Every optional text of an export, left out of the request when not given.
template <class Args, size_t N>
void declareSettings(CLI::App &app, Args &args, const OptionalSetting<Args> (&settings)[N]) {
    // N comes from the table itself, so a new row needs no count changed. The expression
    // args.*setting.member is the field of this very object, not a copy.
    for (const OptionalSetting<Args> &setting : settings) {
        addOptionalText(app, setting.flag, args.*setting.member, setting.help);
    }
}

void declareCommon(CLI::App &app, std::string &to, int &times) {
    app.add_option("TO", to, "the number to call")->required();
    // Without the flag the field keeps the 1 it is initialised with. The check takes both ends, so
    // 1 and 100 pass while 0 and 101 are refused.
    app.add_option("--times", times, "how often to play it, 1 to 100 (default 1)")
        ->check(wholeNumber(1, kMostPlays));
}

struct LandingArgs {
    std::string to;
    std::optional<std::string> media, text, displayNum, respUrl, userData, txtSpeed, txtVolume,
        txtPitch, txtBgsound, playMode;
    int times = 1;
};

const OptionalSetting<LandingArgs> kLandingSettings[] = {
    {"--display-num", &LandingArgs::displayNum, "the number the callee sees"},
    {"--resp-url", &LandingArgs::respUrl, "where the platform reports the call's end"},
    {"--user-data", &LandingArgs::userData, "your own text, handed back with the report"},
    {"--txt-speed", &LandingArgs::txtSpeed, "speed of the spoken text"},
    {"--txt-volume", &LandingArgs::txtVolume, "volume of the spoken text"},
    {"--txt-pitch", &LandingArgs::txtPitch, "pitch of the spoken text"},
    {"--txt-bgsound", &LandingArgs::txtBgsound, "background sound under the spoken text"},
    {"--play-mode", &LandingArgs::playMode, "how the platform plays the media"},
};

void declareLanding(CLI::App &app, LandingArgs &args) {
    declareCommon(app, args.to, args.times);
    addOptionalText(app, "--media", args.media, "the name of a media file to play");
    addOptionalText(app, "--text", args.text, "a text to speak");
    declareSettings(app, args, kLandingSettings);
    // Runs when this command's options have been parsed, since neither option can judge the pair
    // alone. Equal answers mean both or neither were given, and both cases are refused; --media
    // alone compares true with false and passes. The lambda holds a reference, so args must
    // outlive the parsing.
    app.parse_complete_callback([&args] {
        if (args.media.has_value() == args.text.has_value()) {
            throw CLI::ValidationError("--media, --text",
                                       "give one of them: a media file to play or a text to speak");
        }
    });
}

OperationResult landing(const LandingArgs &args) {
    CallResult result{};
    // The arguments go by position, with times between the text and the display number. A field
    // added to the struct and the table reaches the platform only once it is passed here too.
    int code = landingCall(&result, args.to.c_str(), textOrNull(args.media), textOrNull(args.text),
                           args.times, textOrNull(args.displayNum), textOrNull(args.respUrl),
                           textOrNull(args.userData), textOrNull(args.txtSpeed),
                           textOrNull(args.txtVolume), textOrNull(args.txtPitch),
                           textOrNull(args.txtBgsound), textOrNull(args.playMode));
    return {"landingCall", code, callRecord(result)};
}

// Compared with the whole of CODE, so "-1" is not taken as a request to read standard input.
constexpr char kFromInput[] = "-";

// codeSource keeps what was typed and code holds what is sent; readCode carries the one over to
// the other.
struct VerifyArgs {
    std::string to;
    std::string codeSource;  // the code itself, or "-" for standard input
    std::string code;
    std::optional<std::string> displayNum, respUrl, lang, welcomePrompt, playVerifyCode,
        maxCallTime;
    int times = 1;
};

const OptionalSetting<VerifyArgs> kVerifySettings[] = {
    {"--display-num", &VerifyArgs::displayNum, "the number the callee sees"},
    {"--resp-url", &VerifyArgs::respUrl, "where the platform reports the call's end"},
    {"--lang", &VerifyArgs::lang, "the language the code is spoken in"},
    {"--welcome-prompt", &VerifyArgs::welcomePrompt, "a prompt played before the code"},
    {"--play-verify-code", &VerifyArgs::playVerifyCode,
     "accepted by the library and not sent to the platform"},
    {"--max-call-time", &VerifyArgs::maxCallTime, "the longest the call may last"},
};

void declareVerify(CLI::App &app, VerifyArgs &args) {
    // Positionals fill in the order they are declared, so TO has to be declared before CODE.
    declareCommon(app, args.to, args.times);
    app.add_option("CODE", args.codeSource,
                   "the verification code, or - to read it from standard input (argv is "
                   "visible to other users of this machine)")
        ->required();
    declareSettings(app, args, kVerifySettings);
}

// "-": the first line of standard input, so `echo CODE |` and a file both serve.
void readCode(VerifyArgs &args, std::istream &input) {
    if (args.codeSource != kFromInput) {
        args.code = args.codeSource;
        return;
    }
    // getline drops the newline but leaves the carriage return of a Windows line: "1234\r\n"
    // arrives as "1234\r", and the next line cuts it to "1234".
    std::getline(input, args.code);
    if (!args.code.empty() && args.code.back() == '\r') args.code.pop_back();
    // Covers both an empty first line and input that ends at once, so no call is placed without a
    // code.
    if (args.code.empty()) throw UsageError("no verification code on standard input");
}

// Sends args.code, which stays empty until readCode has run; args is const here, so the reading
// has to be done beforehand.
OperationResult verify(const VerifyArgs &args) {
    CallResult result{};
    int code = voiceVerify(&result, args.to.c_str(), args.code.c_str(), args.times,
                           textOrNull(args.displayNum), textOrNull(args.respUrl),
                           textOrNull(args.lang), textOrNull(args.welcomePrompt),
                           textOrNull(args.playVerifyCode), textOrNull(args.maxCallTime));
    return {"voiceVerify", code, callRecord(result)};
}

}  // namespace

OperationEntry callEntry() {
    return operationEntry<LandingArgs>(nullptr, "call",
                                       "call TO and play a media file or speak a text", true,
                                       declareLanding, landing);
}

OperationEntry verifyEntry() {
    // readCode goes in as an extra step that callEntry does without, because a code may still have
    // to be fetched after the arguments are known.
    return operationEntry<VerifyArgs>(
        nullptr, "verify", "call TO and speak a verification code (- reads it from standard input)",
        true, declareVerify, verify, readCode);
}

}  // namespace quilvo_cli
