// How a menu is described: one row per menu with its label and its entries,
// built by one engine. An entry names its item, or finds it through the
// kernel at every request (the member of an array element's collection, or a
// member of a collection); an entry with a rule is added only while the rule
// holds, read at the entry's place in the list.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "commands/resolve.h"
#include "common/conditions.h"
#include "common/context.h"
#include "model/codes.h"
#include "model/multitext.h"

namespace kvx::menu {

// The qualifier flags of an entry; the engine sets DisplayValue before
// ReadOnly, and only those that are given.
enum Qualifiers : std::uint8_t {
  kNone = 0,
  kDisplayValue = 1 << 0,  // the entry shows the item's current value
  kReadOnly = 1 << 1,      // the item cannot be edited from this entry
  kDisplayReadOnly = kDisplayValue | kReadOnly,
};

// The kinds of items a menu can show: variables, menus, edit displays and
// methods.
inline constexpr std::int32_t kShowableKinds[] = {ItemKind::Variable, ItemKind::Menu, ItemKind::EditDisplay,
                                                  ItemKind::Method};

// The message of a member that resolves to an item of another kind (the
// text ends with a blank).
inline constexpr std::string_view kMustBeShowable =
    "reference must evaluate to variables, menus, edit displays, or methods ";

// Where the item of an entry comes from.
enum class Source : std::uint8_t {
  Named,             // the item `name` of kind `kind`
  ElementMember,     // `element`: a member of the collection at an array element, checked
  CollectionMember,  // member `name` of the collection `collection`, taken as found
};

struct Entry {
  Source source = Source::Named;
  std::string_view name{};
  std::int32_t kind = ItemKind::Variable;
  Qualifiers qualifiers = kNone;
  Rule when = nullptr;  // nothing: always present
  ref::MemberOf element{};
  std::string_view collection{};
};

constexpr Entry Var(std::string_view name, Qualifiers q = kNone) { return {.name = name, .qualifiers = q}; }
constexpr Entry SubMenu(std::string_view name, Rule when = nullptr) {
  return {.name = name, .kind = ItemKind::Menu, .when = when};
}
constexpr Entry Method(std::string_view name) { return {.name = name, .kind = ItemKind::Method}; }
// The member of the collection found at an element of an array; a member
// that is missing or not showable is reported at `pos` and leaves the entry
// without reference.
constexpr Entry ElementMember(std::string_view array, std::int16_t index, std::string_view member,
                              SourcePos pos, Qualifiers q) {
  return {.source = Source::ElementMember,
          .qualifiers = q,
          .element = {.array = array,
                      .index = index,
                      .member = member,
                      .kinds = kShowableKinds,
                      .wrong_kind = kMustBeShowable,
                      .pos = pos}};
}
// A member of a collection; a missing collection or member fails the request.
constexpr Entry CollectionMember(std::string_view collection, std::string_view member, Qualifiers q = kNone) {
  return {.source = Source::CollectionMember, .name = member, .qualifiers = q, .collection = collection};
}

// Variable entries, one per name, all with the same qualifiers.
template <std::size_t N>
constexpr std::array<Entry, N> Vars(const std::string_view (&names)[N], Qualifiers q = kNone) {
  std::array<Entry, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = Var(names[i], q);
  return out;
}
template <std::size_t First, std::size_t Count, std::size_t N>
constexpr std::array<Entry, Count> Vars(const std::array<std::string_view, N>& names, Qualifiers q = kNone) {
  static_assert(First + Count <= N);
  std::array<Entry, Count> out{};
  for (std::size_t i = 0; i < Count; ++i) out[i] = Var(names[First + i], q);
  return out;
}

// Entry lists joined in order.
template <std::size_t... N>
constexpr std::array<Entry, (N + ...)> Join(const std::array<Entry, N>&... parts) {
  std::array<Entry, (N + ...)> out{};
  std::size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), out.begin() + static_cast<std::ptrdiff_t>(at)), at += parts.size()),
   ...);
  return out;
}

struct Desc {
  std::string_view name;
  std::string_view label{};
  std::span<const Entry> entries{};
};

// A label of the device's own display: every language at most 16
// characters, no lower-case letters, plain ASCII.
consteval bool DisplayLabel(std::string_view text) {
  bool ok = multitext::WellFormed(text);
  multitext::ForEachSegment(text, [&](std::string_view, std::string_view content) {
    if (content.size() > 16) ok = false;
    for (char c : content)
      if ((c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) > 0x7e) ok = false;
  });
  return ok;
}

// Every label of a table is a well-formed multilingual text.
template <std::size_t N>
consteval bool LabelsWellFormed(const std::array<Desc, N>& menus) {
  for (const Desc& d : menus)
    if (d.label.empty() || !multitext::WellFormed(d.label)) return false;
  return true;
}

// Label, a new entry list, then the entries in order.
void Describe(const Desc& desc, const Ctx& ctx, HostMenu& record);

}  // namespace kvx::menu
