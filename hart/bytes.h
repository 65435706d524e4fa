// Bytes and the numbers they carry: unsigned integers and single-precision
// floats of a given width in either byte order (HART and the network headers
// put the most significant byte first, file formats of the PC the least),
// and the hex texts of bytes and numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::hart {

enum class ByteOrder { BigEndian, LittleEndian };

// An unsigned integer of `width` bytes (at most 8); big-endian unless said.
void PutUnsigned(std::uint64_t value, std::size_t width, std::vector<std::uint8_t>& out,
                 ByteOrder order = ByteOrder::BigEndian);
std::uint64_t GetUnsigned(std::span<const std::uint8_t> bytes, ByteOrder order = ByteOrder::BigEndian);

// IEEE 754 single precision, most significant byte first.
void PutFloat(float value, std::vector<std::uint8_t>& out);
float GetFloat(std::span<const std::uint8_t, 4> bytes);

// Lower-case hex of the bytes, two digits each, no separator.
std::string Hex(std::span<const std::uint8_t> bytes);
// The value of a hex digit (either case), -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of a hex text (either case, two digits each); nothing when the
// text has an odd length or a character that is no hex digit. `Bytes` is
// the vector to fill (keys use one whose memory is wiped when freed).
template <typename Bytes = std::vector<std::uint8_t>>
std::optional<Bytes> FromHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexDigitValue(text[i]), lo = HexDigitValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return out;
}

enum class HexCase { Lower, Upper };
// "0x" and the number in hex, at least `digits` digits: 0x0a, 0x00FF.
std::string HexNumber(std::uint64_t value, int digits, HexCase letters = HexCase::Lower);
// A backslash, "x" and the byte in two upper-case hex digits, as texts for
// people escape a byte: \x0A, \xFF.
std::string EscapedByte(std::uint8_t byte);

}  // namespace kvx::hart
