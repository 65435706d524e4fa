// A text assembled in a buffer of fixed capacity, at compile time or on the
// stack: the tables build texts with it, and the message lines of references
// are formatted with it. What goes beyond the capacity is cut off.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kvx {

template <std::size_t N>
struct FixedText {
  std::array<char, N> chars{};
  std::size_t size = 0;

  constexpr void Append(std::string_view s) {
    for (char c : s) {
      if (size == N) return;
      chars[size++] = c;
    }
  }
  // A whole number in decimal, right-aligned in `width` characters (wider
  // when it has more digits).
  constexpr void AppendNumber(std::int64_t value, std::size_t width = 0) {
    std::array<char, 20> digits{};
    std::size_t n = 0;
    std::uint64_t v = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    const std::size_t length = n + (value < 0 ? 1 : 0);
    for (std::size_t pad = length; pad < width; ++pad) Append(" ");
    if (value < 0) Append("-");
    while (n > 0) Append(std::string_view(&digits[--n], 1));
  }
  constexpr std::string_view view() const { return {chars.data(), size}; }
};

}  // namespace kvx
