// How a method is described: its attributes (label, help, class flag) as one
// constant row, and its body, a short procedure run through the host's
// method runtime.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/context.h"
#include "model/multitext.h"

namespace kvx::method {

// A method body: the kernel and component model, the method's own name, the
// host's execution context and whether it runs as an abort method.
using Body = void (*)(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort);

// The class flag a row sets after clearing all eleven; kNoClassFlag leaves
// the class flags untouched (the default routine does not run either).
inline constexpr std::int8_t kNoClassFlag = -1;

struct Desc {
  std::string_view name;
  std::string_view label{};
  std::string_view help{};  // empty: the method has no help
  std::int8_t class_flag = kNoClassFlag;
  bool help_first = false;  // the help is written before the label
  Body body = nullptr;
};

// Label and help (in the row's order), then the class flags.
void Describe(const Desc& desc, const Ctx& ctx, HostMethod& record);

// Every row has a well-formed label, a well-formed help where it has one and
// a class flag in range.
template <class Rows>
consteval bool RowsComplete(const Rows& rows) {
  for (const Desc& d : rows) {
    if (d.label.empty() || !multitext::WellFormed(d.label)) return false;
    if (!d.help.empty() && !multitext::WellFormed(d.help)) return false;
    if (d.class_flag < kNoClassFlag || d.class_flag >= MethodClass::Count) return false;
  }
  return true;
}

}  // namespace kvx::method
