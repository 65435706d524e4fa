// The message-log lines of references that do not resolve: an array element
// or collection member that the kernel does not deliver. Every place that
// reports one writes it through WriteReferenceMessage, so all lines share one
// form:
//
//   <source>:<line, 4 wide>,<column, 3 wide>: <text>
//   11\\43\\0301\\bt430301: 640, 27: reference evaluates to Nothing
#pragma once

#include <cstdint>
#include <string_view>

#include "common/context.h"
#include "common/fixed_text.h"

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
using MessageBuffer = FixedText<kMessageCapacity>;

// The message line of an unresolved reference, formatted into `buf`; the
// view points into `buf`.
constexpr std::string_view FormatReferenceMessage(MessageBuffer& buf, const SourcePos& pos,
                                                  std::string_view text) {
  buf.Append(pos.source);
  buf.Append(":");
  buf.AppendNumber(pos.line, 4);
  buf.Append(",");
  buf.AppendNumber(pos.column, 3);
  buf.Append(": ");
  buf.Append(text);
  return buf.view();
}

// Writes the message line of an unresolved reference to the component
// model's message log.
void WriteReferenceMessage(const Ctx& ctx, const SourcePos& pos, std::string_view text);

}  // namespace kvx
