/*
 * Reads variable values through the kernel and compares tagged values as doubles, as texts, or by
 * a fixed result for mixed kinds.
 */
#include "common/values.h"

namespace kvx {

Tagged ReadValue(const Ctx& ctx, std::string_view variable) {
  auto ref = ctx.Ref(variable, ItemKind::Variable);
  return ctx.kernel.GetVariable(ref)->Value();
}

namespace {

template <class T>
bool Apply(const T& a, Cmp op, const T& b) {
  switch (op) {
    case Cmp::Eq:
      return a == b;
    case Cmp::Ne:
      return !(a == b);
    case Cmp::Lt:
      return a < b;
    case Cmp::Le:
      return a <= b;
    case Cmp::Gt:
      return a > b;
    case Cmp::Ge:
      return a >= b;
  }
  // Reached only if `op` holds a value outside the enumeration.
  return false;
}

// Empty and Bool values count as numeric, so they are compared through as_double.
bool Numeric(const Tagged& t) { return t.is_number() || t.empty() || t.kind() == TagKind::Bool; }

}  // namespace

Truth Compare(const Tagged& a, Cmp op, const Tagged& b) {
  if (Numeric(a) && Numeric(b)) return ToTruth(Apply(a.as_double(), op, b.as_double()));
  if (a.kind() == TagKind::Text && b.kind() == TagKind::Text) return ToTruth(Apply(a.text(), op, b.text()));
  // For mixed kinds only Ne yields true; Eq, Lt, Le, Gt and Ge all yield false.
  return ToTruth(op == Cmp::Ne);
}

}  // namespace kvx
