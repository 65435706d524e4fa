/*
 * Logical shifts of byte, 16-bit and 32-bit tagged integers, done on their unsigned bit pattern,
 * plus a bit-level non-finite test. RShift and LShift both go through Shift, which flips the
 * direction for negative counts and dispatches on the kind.
 */
#include "common/binary_shift.h"

#include <bit>
#include <limits>

#include "model/error.h"

namespace kvx {

namespace {

// Shifts the unsigned pattern of width `Bits`; counts of the width or more
// give 0. `count` is positive here.
template <class U>
U ShiftPattern(U pattern, std::int64_t count, bool left) {
  constexpr int kBits = std::numeric_limits<U>::digits;
  // Shifting by the type's width or more is undefined in C++, hence this guard.
  if (count >= kBits) return 0;
  return static_cast<U>(left ? pattern << count : pattern >> count);
}

Tagged Shift(const Tagged& value, std::int64_t count, bool left, const char* source) {
  // The 64-bit count lets -2147483648 be negated without overflow; later errors name the direction
  // actually shifted.
  if (count < 0) return Shift(value, -count, !left, left ? "BinaryShift.RShift" : "BinaryShift.LShift");
  if (count == 0) return value;
  switch (value.kind()) {
    case TagKind::Byte:
      // Byte 0x80 shifted left by 1 is promoted to 0x100, and the cast back gives 0.
      return Tagged::Byte(ShiftPattern<std::uint8_t>(value.byte(), count, left));
    case TagKind::I16:
      // Example: -2 shifted right by 1 is 0xFFFE becoming 0x7FFF, so 32767 with no sign fill.
      return Tagged::I16(std::bit_cast<std::int16_t>(
          ShiftPattern<std::uint16_t>(std::bit_cast<std::uint16_t>(value.i16()), count, left)));
    case TagKind::I32:
      return Tagged::I32(std::bit_cast<std::int32_t>(
          ShiftPattern<std::uint32_t>(std::bit_cast<std::uint32_t>(value.i32()), count, left)));
    default:
      throw HostError(kErrInvalidArg, source, "wrong data type");
  }
}

}  // namespace

Tagged RShift(const Tagged& value, std::int32_t count) {
  return Shift(value, count, false, "BinaryShift.RShift");
}

Tagged LShift(const Tagged& value, std::int32_t count) {
  return Shift(value, count, true, "BinaryShift.LShift");
}

Truth IsNonFinite(double value) {
  constexpr std::uint64_t kExponent = 0x7FF0000000000000ULL;
  return ToTruth((std::bit_cast<std::uint64_t>(value) & kExponent) == kExponent);
}

}  // namespace kvx
