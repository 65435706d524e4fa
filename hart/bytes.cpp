/*
 * Writes numbers into bytes and reads them back, and writes bytes and numbers as hex text. The
 * float pair reuses the unsigned pair big-endian through a bit cast, and the hex writers index the
 * digit tables by nibble.
 */
#include "hart/bytes.h"

#include <bit>

namespace kvx::hart {

namespace {

constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr char kUpperDigits[] = "0123456789ABCDEF";

}  // namespace

// Byte i carries the shift of its place: 0x123456 at width 3 gives 12 34 56 big-endian and 56 34
// 12 little-endian.
void PutUnsigned(std::uint64_t value, std::size_t width, std::vector<std::uint8_t>& out, ByteOrder order) {
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t shift = order == ByteOrder::BigEndian ? width - 1 - i : i;
    out.push_back(static_cast<std::uint8_t>(value >> (8 * shift)));
  }
}

std::uint64_t GetUnsigned(std::span<const std::uint8_t> bytes, ByteOrder order) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    v = (v << 8) | bytes[order == ByteOrder::BigEndian ? i : bytes.size() - 1 - i];
  }
  return v;
}

void PutFloat(float value, std::vector<std::uint8_t>& out) {
  PutUnsigned(std::bit_cast<std::uint32_t>(value), 4, out);
}

float GetFloat(std::span<const std::uint8_t, 4> bytes) {
  return std::bit_cast<float>(static_cast<std::uint32_t>(GetUnsigned(bytes)));
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out.push_back(kLowerDigits[b >> 4]);
    out.push_back(kLowerDigits[b & 0x0F]);
  }
  return out;
}

std::string HexNumber(std::uint64_t value, int digits, HexCase letters) {
  const char* d = letters == HexCase::Upper ? kUpperDigits : kLowerDigits;
  std::string reversed;
  do {
    reversed.push_back(d[value & 0x0F]);
    value >>= 4;
  } while (value != 0 || static_cast<int>(reversed.size()) < digits);
  return "0x" + std::string(reversed.rbegin(), reversed.rend());
}

std::string EscapedByte(std::uint8_t byte) {
  return {'\\', 'x', kUpperDigits[byte >> 4], kUpperDigits[byte & 0x0F]};
}

}  // namespace kvx::hart
