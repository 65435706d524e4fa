// Human-readable output of ddhost: aligned, with texts in the chosen
// language.
#pragma once

#include <ostream>
#include <string_view>

#include "host/core/session.h"
#include "host/presentation/words.h"

namespace kvx::ddhost {

using host::DisplayWord;

void PrintIdentity(std::ostream& out, const host::Identity& id);
void PrintRecord(std::ostream& out, const host::Outcome& outcome, std::string_view lang);

}  // namespace kvx::ddhost
