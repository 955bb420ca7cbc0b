// The simulator's state file as it may be found: it loads or says why,
// and what loads is written and loads again with as many records.
#include <cstdlib>
#include <string>

#include "StateFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string why;
    std::optional<quilvo_sim::StateContent> content = quilvo_sim::stateFromText(text, why);
    if (!content) return 0;
    std::string saved;
    try {
        saved = quilvo_sim::stateFileText(*content);
    } catch (const std::exception &) {
        return 0;  // a text JSON cannot hold; saveStateFile reports it
    }
    std::optional<quilvo_sim::StateContent> again = quilvo_sim::stateFromText(saved, why);
    if (!again || again->subAccounts.size() != content->subAccounts.size() ||
        again->messages.size() != content->messages.size()) {
        std::abort();
    }
    return 0;
}
