// How a variable is described: one constant row per variable (label, help,
// class flags, handling, unit, actions, type with its formats, range,
// scaling and entries) plus its few named rules. One engine turns a row into
// the host calls, in the fixed order of an attribute routine.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "common/conditions.h"
#include "common/context.h"

namespace kvx::var {

// A short ordered list of flag indices (class flags, status class flags).
struct Flags {
  std::array<std::int8_t, 4> index{};
  std::uint8_t count = 0;
  constexpr Flags() = default;
  constexpr Flags(std::initializer_list<int> list) {
    for (int i : list) index[count++] = static_cast<std::int8_t>(i);
  }
  constexpr std::span<const std::int8_t> view() const { return {index.data(), count}; }
};

// The handling a routine leaves set after clearing both flags.
enum class Access : std::uint8_t {
  Unset,      // the routine runs no handling step
  Read,       // read flag alone
  ReadWrite,  // read flag, then write flag
  Write,      // write flag alone
};
// A handling that depends on current values, with the variables it reads.
struct AccessRule {
  Access (*fn)(const Ctx&) = nullptr;
  Reads reads = &rule::NamesOf<>;
  constexpr std::span<const std::string_view> operands() const { return reads(); }
};

// The handling of a row: none (the routine runs no handling step), a fixed
// access, or an access rule. It holds one form only.
class HandlingSpec {
 public:
  constexpr HandlingSpec() = default;
  constexpr HandlingSpec(Access fixed) : fixed_(fixed) {}          // NOLINT: implicit by design
  constexpr HandlingSpec(const AccessRule& rule) : rule_(rule) {}  // NOLINT: implicit by design

  bool none() const { return fixed_ == Access::Unset && rule_.fn == nullptr; }
  constexpr const AccessRule& rule() const { return rule_; }
  constexpr Access fixed() const { return fixed_; }
  Access access(const Ctx& ctx) const { return rule_.fn != nullptr ? rule_.fn(ctx) : fixed_; }

 private:
  Access fixed_ = Access::Unset;
  AccessRule rule_{};
};

// A validity routine of its own, for the rare rule that writes the validity
// itself; it runs after validity true has been written.
struct ValidityRoutine {
  void (*fn)(const Ctx&, HostVariable&) = nullptr;
  Reads reads = &rule::NamesOf<>;
};

// How a row sets its validity. It holds one form only:
//   untouched  the routine leaves the validity as the host has it (default)
//   kAlways    true alone
//   a Rule     true, then the rule's result
//   a routine  true, then the routine (ValidityBy)
class Validity {
 public:
  enum class Form : std::uint8_t { Untouched, Always, When, Routine };

  constexpr Validity() = default;
  constexpr Validity(const Rule& rule) : form_(Form::When), rule_(rule) {}  // NOLINT: implicit by design
  constexpr Validity(const ValidityRoutine& routine)                        // NOLINT: implicit by design
      : form_(Form::Routine), routine_(routine) {}
  static constexpr Validity Always() {
    Validity v;
    v.form_ = Form::Always;
    return v;
  }

  constexpr Form form() const { return form_; }
  constexpr const Rule& rule() const { return rule_; }
  constexpr const ValidityRoutine& routine() const { return routine_; }
  // The variables the validity reads.
  constexpr std::span<const std::string_view> operands() const {
    if (form_ == Form::When) return rule_.operands();
    if (form_ == Form::Routine) return routine_.reads();
    return {};
  }

 private:
  Form form_ = Form::Untouched;
  Rule rule_{};
  ValidityRoutine routine_{};
};

// Valid at all times: validity true is written, nothing is read.
inline constexpr Validity kAlways = Validity::Always();

// A validity routine of its own that reads the variables named.
template <void (*F)(const Ctx&, HostVariable&), Name... Vs>
inline constexpr ValidityRoutine ValidityBy{F, &rule::NamesOf<Vs...>};

// One enumeration entry; `when`, if given, is read before the entry is
// added, and the entry is added only when it holds.
struct Entry {
  std::int32_t value = 0;
  std::string_view text;
  std::string_view help = "";
  Rule when = nullptr;
  // Added under the condition read for the entry before it, without reading
  // it again (one condition over a run of entries).
  bool with_previous = false;
};

struct OutputClass {
  std::int32_t kind = 0;
  bool manual = false;
  bool bad = false;
};

// One bit-enumeration entry with its status class flags and output class.
struct BitEntry {
  std::int32_t mask = 0;
  std::string_view text;
  Flags status{};
  std::optional<OutputClass> output{};
};

// Entries whose texts are copied, at every request, from the entries of a
// code-table variable as the kernel delivers it.
struct CopiedEntries {
  std::string_view table{};
  std::span<const std::int32_t> values{};
};

// A unit chosen by the current value of a selector: code i has texts[i]; a
// value outside the table leaves the unit empty.
struct UnitBySelector {
  std::string_view selector{};
  std::span<const std::string_view> texts{};
};

// The unit of a row: none, a constant text, or chosen by a selector; a
// chosen unit is written before the action lists, or after them where the
// row says so. It holds one form only.
class Unit {
 public:
  constexpr Unit() = default;
  constexpr Unit(const char* text) : text_(text) {}                     // NOLINT: implicit by design
  constexpr Unit(std::string_view text) : text_(text) {}                // NOLINT: implicit by design
  constexpr Unit(const UnitBySelector* by) : by_(by), chosen_(true) {}  // NOLINT: implicit by design
  // A unit by selector written after the action lists.
  static constexpr Unit AfterActions(const UnitBySelector* by) {
    Unit u(by);
    u.after_actions_ = true;
    return u;
  }

  constexpr const std::optional<std::string_view>& text() const { return text_; }
  constexpr const UnitBySelector* by() const { return by_; }
  constexpr bool after_actions() const { return after_actions_; }
  // Whether a selector chooses the unit (known while compiling, where an
  // address is not compared with null).
  constexpr bool chosen() const { return chosen_; }

 private:
  std::optional<std::string_view> text_{};
  const UnitBySelector* by_ = nullptr;
  bool chosen_ = false;
  bool after_actions_ = false;
};

struct Type {
  std::int32_t code = -1;  // a type code; -1 while the row is only a name
  std::int16_t size = 0;   // 0: the type has no size
  // The description's own formats, written after the default "%G".
  std::optional<std::string_view> display{};
  std::optional<std::string_view> edit{};
  std::optional<double> min{};
  std::optional<double> max{};
  double scaling = 1.0;
  std::int32_t max_enum = 0;  // MaxEnumValue or MaxBitMask
  std::span<const Entry> entries{};
  std::span<const BitEntry> bits{};
  std::optional<CopiedEntries> copied{};
  std::string_view indexed_array{};  // index type: the array it points into
};

struct Desc {
  std::string_view name{};
  Validity valid{};
  Flags classes{};
  std::optional<std::string_view> label{};
  std::optional<std::string_view> help{};
  HandlingSpec access{};
  Unit unit{};
  // Action lists in the order the host runs them.
  std::span<const std::string_view> pre_edit{};
  std::span<const std::string_view> post_read{};
  std::span<const std::string_view> post_edit{};
  std::span<const std::string_view> post_write{};
  Type type{};
  // A row that is still only a name (its block not described yet) leaves
  // the record as the host gave it.
  constexpr bool described() const { return type.code >= 0; }
};

// Writes the variable's attributes into its record.
void Describe(const Desc& desc, const Ctx& ctx, HostVariable& record);
// Runs the variable's validity rule on its record.
void Validity(const Desc& desc, const Ctx& ctx, HostVariable& record);

namespace detail {
template <Rule R>
Access ReadOnlyWhen(const Ctx& ctx) {
  return IsTrue(R(ctx)) ? Access::Read : Access::ReadWrite;
}
template <Rule R>
Access WritableWhen(const Ctx& ctx) {
  return IsTrue(R(ctx)) ? Access::ReadWrite : Access::Read;
}
}  // namespace detail

// Handling rules shared by the blocks: read only while R holds, read and
// write otherwise; or the other way round.
template <Rule R>
inline constexpr AccessRule ReadOnlyWhen{&detail::ReadOnlyWhen<R>, R.def->reads};
template <Rule R>
inline constexpr AccessRule WritableWhen{&detail::WritableWhen<R>, R.def->reads};
// A handling routine of its own that reads the variables named.
template <Access (*F)(const Ctx&), Name... Vs>
inline constexpr AccessRule AccessBy{F, &rule::NamesOf<Vs...>};

}  // namespace kvx::var
