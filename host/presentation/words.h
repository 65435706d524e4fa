// The host's own words of display ("read only", "unresolved reference",
// "already above", "component log", "unreadable") in the chosen language.
#pragma once

#include <string_view>

namespace kvx::host {

// `english` in `lang`; English where the table has no such word.
std::string_view DisplayWord(std::string_view english, std::string_view lang);

}  // namespace kvx::host
