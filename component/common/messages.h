// The message-log lines of references that do not resolve: an array element
// or collection member that the kernel does not deliver. Every place that
// reports one writes it through WriteReferenceMessage, so all lines share one
// form:
//
//   <source>:<line, 4 wide>,<column, 3 wide>: <text>
//   11\\43\\0301\\bt430301: 640, 27: reference evaluates to Nothing
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/context.h"

namespace kvx {

// The source files of the device description in which references stand.
// The parts of a source name are separated by two backslash characters.
inline constexpr std::string_view kDeviceSource = "11\\\\43\\\\0301\\\\bt430301";
inline constexpr std::string_view kUniversalSource = "00\\\\02\\\\0501\\\\UNIV5";

// The texts of the messages.
inline constexpr std::string_view kEvaluatesToNothing = "reference evaluates to Nothing";
inline constexpr std::string_view kMustBeVariable = "reference must evaluate to variable";

// Where a reference stands: source, line and column.
struct SourcePos {
  std::string_view source{};
  std::int32_t line = 0;
  std::int32_t column = 0;
};

// Room for the longest line: source, position and text. A text beyond it is
// cut off at the end of the buffer.
inline constexpr std::size_t kMessageCapacity = 192;
using MessageBuffer = std::array<char, kMessageCapacity>;

namespace detail {

constexpr void Append(MessageBuffer& buf, std::size_t& at, std::string_view text) {
  for (char c : text) {
    if (at == buf.size()) return;
    buf[at++] = c;
  }
}

// `value` right-aligned in `width` characters (wider when it has more digits).
constexpr void AppendRight(MessageBuffer& buf, std::size_t& at, std::int32_t value, std::size_t width) {
  std::array<char, 12> digits{};
  std::size_t n = 0;
  const bool negative = value < 0;
  std::int64_t v = negative ? -static_cast<std::int64_t>(value) : value;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) digits[n++] = '-';
  for (std::size_t pad = n; pad < width; ++pad) Append(buf, at, " ");
  while (n > 0) Append(buf, at, std::string_view(&digits[--n], 1));
}

}  // namespace detail

// The message line of an unresolved reference, formatted into `buf`; the
// view points into `buf`.
constexpr std::string_view FormatReferenceMessage(MessageBuffer& buf, const SourcePos& pos,
                                                  std::string_view text) {
  std::size_t at = 0;
  detail::Append(buf, at, pos.source);
  detail::Append(buf, at, ":");
  detail::AppendRight(buf, at, pos.line, 4);
  detail::Append(buf, at, ",");
  detail::AppendRight(buf, at, pos.column, 3);
  detail::Append(buf, at, ": ");
  detail::Append(buf, at, text);
  return {buf.data(), at};
}

// Writes the message line of an unresolved reference to the component
// model's message log.
void WriteReferenceMessage(const Ctx& ctx, const SourcePos& pos, std::string_view text);

}  // namespace kvx
