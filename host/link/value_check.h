// What a prompt tells a person about the value it wants, and whether two
// values are the same. Reading, checking, encoding and showing a value go
// through the codec of its type (host/core/codec.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/core/codec.h"
#include "host/core/display_text.h"
#include "host/core/records.h"
#include "model/tagged.h"

namespace kvx::host {

// What an answer for the variable must be, for people, in `lang`: its
// entries (number and text), its range with its unit, or the text it takes.
std::string Expectation(const Variable& record, const WireType& wire, std::string_view lang);

// Both numbers of the same value, or both the same non-number.
bool SameValue(const Tagged& a, const Tagged& b);

}  // namespace kvx::host
