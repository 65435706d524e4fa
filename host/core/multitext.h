// Choosing the language of a MultiText for people to read.
#pragma once

#include <string>
#include <string_view>

#include "model/multitext.h"

namespace kvx::host {

// Whether `lang` is one of the languages of the texts (en de fr it kt).
inline bool IsLanguage(std::string_view lang) { return multitext::IsLanguage(lang); }

// The segment of `lang`; a missing language falls back to English (the
// untagged first segment or "|en|"), then to the first segment.
std::string PickLanguage(std::string_view text, std::string_view lang);

}  // namespace kvx::host
