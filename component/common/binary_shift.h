// Bit shifts on tagged integers, and the non-finite test, offered to method
// bodies. Shifts are logical and never overflow: every result fits its kind.
#pragma once

#include <cstdint>

#include "model/tagged.h"

namespace kvx {

// Right shift; a negative count shifts left. A count of 0 returns the value
// unchanged whatever its kind; other kinds than byte, 16- and 32-bit integer
// raise error 0x80070057 "wrong data type" from "BinaryShift.RShift".
Tagged RShift(const Tagged& value, std::int32_t count);
// Left shift; a negative count shifts right. Errors as RShift, from
// "BinaryShift.LShift".
Tagged LShift(const Tagged& value, std::int32_t count);

// True (-1) for both infinities and every not-a-number: all 11 exponent bits
// set.
Truth IsNonFinite(double value);

}  // namespace kvx
