/*
 * Walks a JSON value depth first and stops at the first string that holds the needle. Numbers,
 * booleans, nulls and object keys are passed over, so a search for 42 finds "42" but not a numeric
 * 42.
 */
#include "ShownText.h"

#include <algorithm>
#include <cctype>

namespace quilvo_sim {
namespace {

// The casts matter: tolower is undefined for a negative char, which a byte of UTF-8 text can be.
bool sameLetter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
}

bool holds(const std::string &text, const std::string &needle) {
    return std::search(text.begin(), text.end(), needle.begin(), needle.end(), sameLetter) !=
           text.end();
}

}  // namespace

bool shownTextHas(const nlohmann::json &shown, const std::string &needle) {
    if (needle.empty()) return true;
    if (shown.is_string()) return holds(shown.get_ref<const std::string &>(), needle);
    if (!shown.is_structured()) return false;
    return std::any_of(shown.begin(), shown.end(),
                       [&](const nlohmann::json &value) { return shownTextHas(value, needle); });
}

}  // namespace quilvo_sim
