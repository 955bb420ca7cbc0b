// A batch's journal as it may be found: cut by a crash, edited, of another
// tool. Reading it ends with the states or a reason naming a line, never
// an exception.
#include <cstdlib>
#include <string>

#include "batch/Journal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    quilvo_cli::JournalStates states;
    std::string why;
    if (!quilvo_cli::readJournalText(text, states, why) && why.rfind("line ", 0) != 0) {
        std::abort();
    }
    for (const auto &entry : states) {
        if (std::string(quilvo_cli::stateName(entry.second)) == "?") std::abort();
    }
    return 0;
}
