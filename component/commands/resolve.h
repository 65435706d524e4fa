// References that are resolved through the kernel at every request: the
// element of an array at an index (fixed, or the current value of an index
// variable), and a member of the collection found at an array element. A
// look-up that delivers nothing is reported to the message log and gives an
// empty reference; it never fails the request.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/context.h"
#include "common/messages.h"

namespace kvx::ref {

// The element of `array` at the current value of `index_variable`, or at
// `index` when no index variable is named.
struct ElementOf {
  std::string_view array{};
  std::string_view index_variable{};
  std::int16_t index = 0;
  SourcePos pos{};
};

// The member `member` of the collection at element `index` of `array`; the
// member's item must be of one of `kinds`, else `wrong_kind` is reported.
struct MemberOf {
  std::string_view array{};
  std::int16_t index = 0;
  std::string_view member{};
  std::span<const std::int32_t> kinds{};
  std::string_view wrong_kind{};
  SourcePos pos{};
};

inline constexpr std::int32_t kVariableOnly[] = {ItemKind::Variable};

// The item at the element: GetArray, AsItem, the index variable's value (if
// named), AsArray, GetArrayElement. Nothing when the array has no element
// there; nothing is reported.
Ptr<HostItem> LookUpElement(const Ctx& ctx, const ElementOf& element);

// The reference of the element's item, or nothing after the message
// "reference evaluates to Nothing".
Ptr<HostItemRef> Resolve(const Ctx& ctx, const ElementOf& element);

// The reference of the member's item, or nothing after its messages: a
// missing element reports twice (element, then member), a missing member
// once, an item of another kind `wrong_kind` once.
Ptr<HostItemRef> Resolve(const Ctx& ctx, const MemberOf& member);

}  // namespace kvx::ref
