// Conditions as compile-time rules. A rule reads current values through the
// kernel at the moment it runs and returns a truth value; rules are plain
// function pointers, so descriptions stay constant tables.
//
//   Eq<"CURROUTPASSIGN", 0>                       one comparison
//   All<Ne<"CURROUTPASSIGN", 0>, Eq<"X", 1>>      every operand read, and
//   Any<Eq<"L", 2>, Eq<"L", 3>>                   every operand read, or
//   Gate<Eq<"HWBLOCKTABLEENTRY2", 68>, R>         R only when the gate holds
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "common/values.h"

namespace kvx {

using Rule = Truth (*)(const Ctx&);

// A variable name as a template argument.
template <std::size_t N>
struct Name {
  char chars[N]{};
  constexpr Name(const char (&s)[N]) { std::copy_n(s, N, chars); }  // NOLINT: implicit by design
  constexpr std::string_view view() const { return {chars, N - 1}; }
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

}  // namespace rule

template <Name V, auto K>
inline constexpr Rule Eq = &rule::Compare<V, Cmp::Eq, K>;
template <Name V, auto K>
inline constexpr Rule Ne = &rule::Compare<V, Cmp::Ne, K>;
template <Name V, auto K>
inline constexpr Rule Lt = &rule::Compare<V, Cmp::Lt, K>;
template <Name V, auto K>
inline constexpr Rule Le = &rule::Compare<V, Cmp::Le, K>;
template <Name V, auto K>
inline constexpr Rule Gt = &rule::Compare<V, Cmp::Gt, K>;
template <Name V, auto K>
inline constexpr Rule Ge = &rule::Compare<V, Cmp::Ge, K>;

// Every operand is read and evaluated; the results are combined with and.
template <Rule... Rs>
inline constexpr Rule All = &rule::All<Rs...>;
// Every operand is read and evaluated; the results are combined with or.
template <Rule... Rs>
inline constexpr Rule Any = &rule::Any<Rs...>;
// The gate is read first; when it fails nothing else is read.
template <Rule G, Rule R>
inline constexpr Rule Gate = &rule::Gate<G, R>;

}  // namespace kvx
