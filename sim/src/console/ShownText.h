// The console's search: a text looked for in what an entry shows (its JSON,
// secrets already masked), so a search cannot find what the page hides.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace quilvo_sim {

// True when any text value in `shown`, at any depth, holds `needle`
// (ASCII letters in any case); an empty needle is found everywhere.
bool shownTextHas(const nlohmann::json &shown, const std::string &needle);

}  // namespace quilvo_sim
