// Conditions as compile-time rules. A rule reads current values through the
// kernel at the moment it runs and returns a truth value; rules are plain
// function pointers, so descriptions stay constant tables.
//
//   Eq<"CURROUTPASSIGN", 0>                       one comparison
//   All<Ne<"CURROUTPASSIGN", 0>, Eq<"X", 1>>      every operand read, and
//   Any<Eq<"L", 2>, Eq<"L", 3>>                   every operand read, or
//   Gate<Eq<"HWBLOCKTABLEENTRY2", 68>, R>         R only when the gate holds
//   Reading<&Fn, "A", "B">                        a routine of its own that reads A and B
//
// Every rule knows the names of the variables it reads, so that they can be
// checked against the registered variables while the component compiles.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "common/values.h"

namespace kvx {

// A variable name as a template argument.
template <std::size_t N>
struct Name {
  char chars[N]{};
  constexpr Name(const char (&s)[N]) { std::copy_n(s, N, chars); }  // NOLINT: implicit by design
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

// The names of the variables a rule reads, as a constant function so that a
// rule stays a structural value (usable as a template argument).
using Reads = std::span<const std::string_view> (*)();

namespace rule {
template <Name... Vs>
inline constexpr std::array<std::string_view, sizeof...(Vs)> kNames{Vs.view()...};
template <Name... Vs>
constexpr std::span<const std::string_view> NamesOf() {
  return kNames<Vs...>;
}

}  // namespace rule

// The routine of a condition and the variables it reads.
struct RuleDef {
  Truth (*fn)(const Ctx&) = nullptr;
  Reads reads = &rule::NamesOf<>;
};

// The definition of "no condition": no routine, nothing read.
inline constexpr RuleDef kNoRule{};

// A condition; a default rule is empty (no condition). It refers to a
// constant definition, so that it stays a structural value (usable as a
// template argument). Nothing here compares an address with null while
// compiling: with the sanitizers such a comparison is no constant.
struct Rule {
  const RuleDef* def = &kNoRule;

  constexpr Rule() = default;
  constexpr Rule(std::nullptr_t) {}  // NOLINT: implicit by design, "no rule"
  constexpr explicit Rule(const RuleDef* d) : def(d) {}

  Truth operator()(const Ctx& ctx) const { return def->fn(ctx); }
  explicit operator bool() const { return def->fn != nullptr; }
  bool operator==(std::nullptr_t) const { return def->fn == nullptr; }
  constexpr std::span<const std::string_view> operands() const { return def->reads(); }
};

// The tagged form of a constant of the description: a 16-bit integer, a
// 32-bit integer beyond that range, a 64-bit float when not integral or
// beyond 32 bits.
inline Tagged Constant(double v) {
  // The range is tested first: converting a value beyond 64 bits (or NaN) to an
  // integer is undefined.
  if (v >= -9.2e18 && v <= 9.2e18 && v == static_cast<double>(static_cast<std::int64_t>(v))) {
    auto i = static_cast<std::int64_t>(v);
    if (i >= std::numeric_limits<std::int16_t>::min() && i <= std::numeric_limits<std::int16_t>::max())
      return Tagged::I16(static_cast<std::int16_t>(i));
    if (i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max())
      return Tagged::I32(static_cast<std::int32_t>(i));
  }
  return Tagged::F64(v);
}

namespace rule {

template <Rule... Rs>
consteval auto JoinReads() {
  std::array<std::string_view, (Rs.operands().size() + ... + 0)> out{};
  std::size_t at = 0;
  ((std::copy(Rs.operands().begin(), Rs.operands().end(), out.begin() + static_cast<std::ptrdiff_t>(at)),
    at += Rs.operands().size()),
   ...);
  return out;
}
template <Rule... Rs>
inline constexpr auto kJoined = JoinReads<Rs...>();
template <Rule... Rs>
constexpr std::span<const std::string_view> JoinedOf() {
  return kJoined<Rs...>;
}

template <Name V, Cmp Op, auto K>
Truth Compare(const Ctx& ctx) {
  return Test(ctx, V.view(), Op, Constant(static_cast<double>(K)));
}

template <Rule... Rs>
Truth All(const Ctx& ctx) {
  Truth t = kTrue;
  ((t = And(t, Rs(ctx))), ...);
  return t;
}

template <Rule... Rs>
Truth Any(const Ctx& ctx) {
  Truth t = kFalse;
  ((t = Or(t, Rs(ctx))), ...);
  return t;
}

template <Rule G, Rule R>
Truth Gate(const Ctx& ctx) {
  return IsTrue(G(ctx)) ? R(ctx) : kFalse;
}

inline Truth Always(const Ctx&) { return kTrue; }

template <Name V, Cmp Op, auto K>
inline constexpr RuleDef kCompare{&Compare<V, Op, K>, &NamesOf<V>};
template <Rule... Rs>
inline constexpr RuleDef kAll{&All<Rs...>, &JoinedOf<Rs...>};
template <Rule... Rs>
inline constexpr RuleDef kAny{&Any<Rs...>, &JoinedOf<Rs...>};
template <Rule G, Rule R>
inline constexpr RuleDef kGate{&Gate<G, R>, &JoinedOf<G, R>};
template <Truth (*F)(const Ctx&), Name... Vs>
inline constexpr RuleDef kReading{F, &NamesOf<Vs...>};

}  // namespace rule

template <Name V, auto K>
inline constexpr Rule Eq{&rule::kCompare<V, Cmp::Eq, K>};
template <Name V, auto K>
inline constexpr Rule Ne{&rule::kCompare<V, Cmp::Ne, K>};
template <Name V, auto K>
inline constexpr Rule Lt{&rule::kCompare<V, Cmp::Lt, K>};
template <Name V, auto K>
inline constexpr Rule Le{&rule::kCompare<V, Cmp::Le, K>};
template <Name V, auto K>
inline constexpr Rule Gt{&rule::kCompare<V, Cmp::Gt, K>};
template <Name V, auto K>
inline constexpr Rule Ge{&rule::kCompare<V, Cmp::Ge, K>};

// Every operand is read and evaluated; the results are combined with and.
template <Rule... Rs>
inline constexpr Rule All{&rule::kAll<Rs...>};
// Every operand is read and evaluated; the results are combined with or.
template <Rule... Rs>
inline constexpr Rule Any{&rule::kAny<Rs...>};
// The gate is read first; when it fails nothing else is read.
template <Rule G, Rule R>
inline constexpr Rule Gate{&rule::kGate<G, R>};
// A routine of its own that reads the variables named.
template <Truth (*F)(const Ctx&), Name... Vs>
inline constexpr Rule Reading{&rule::kReading<F, Vs...>};

}  // namespace kvx
