// Human-readable output of ddhost: aligned, with texts in the chosen
// language.
#pragma once

#include <ostream>
#include <string_view>

#include "host/session.h"

namespace kvx::ddhost {

void PrintIdentity(std::ostream& out, const host::Identity& id);
void PrintRecord(std::ostream& out, const host::Outcome& outcome, std::string_view lang);

}  // namespace kvx::ddhost
