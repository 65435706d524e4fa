// Human-readable output of ddhost: aligned, with texts in the chosen
// language.
#pragma once

#include <ostream>
#include <string_view>

#include "host/core/session.h"

namespace kvx::ddhost {

// A word of ddhost's own display ("read only", "unresolved reference",
// "already above", "component log") in `lang`; English where the table has
// no such word.
std::string_view DisplayWord(std::string_view english, std::string_view lang);

void PrintIdentity(std::ostream& out, const host::Identity& id);
void PrintRecord(std::ostream& out, const host::Outcome& outcome, std::string_view lang);

}  // namespace kvx::ddhost
