// Reading and comparing current values, and combining truth values.
#pragma once

#include <string_view>

#include "common/context.h"
#include "model/tagged.h"

namespace kvx {

// The current value of a variable, read anew through the kernel: a new
// reference, GetVariable, Value. A condition naming a variable twice reads it
// twice.
Tagged ReadValue(const Ctx& ctx, std::string_view variable);

enum class Cmp { Eq, Ne, Lt, Le, Gt, Ge };

// Compares two tagged values. Numbers compare numerically across the integer,
// float and truth kinds; the empty value counts as 0. Two texts compare as
// texts. A text against a number is unequal and neither below nor above.
Truth Compare(const Tagged& a, Cmp op, const Tagged& b);

// and/or act on -1/0 bitwise, which gives the logical result.
constexpr Truth And(Truth a, Truth b) { return static_cast<Truth>(a & b); }
constexpr Truth Or(Truth a, Truth b) { return static_cast<Truth>(a | b); }
constexpr bool IsTrue(Truth t) { return t != 0; }

// Reads `variable` and compares it with a constant.
inline Truth Test(const Ctx& ctx, std::string_view variable, Cmp op, const Tagged& constant) {
  return Compare(ReadValue(ctx, variable), op, constant);
}

}  // namespace kvx
