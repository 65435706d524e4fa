// The dynamically typed value in which the host passes current values and the
// component passes limits, scaling factors, constants and indices.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "model/export.h"

namespace kvx {

// Truth values as they pass to and from the host: true is -1, false is 0.
using Truth = std::int16_t;
inline constexpr Truth kTrue = -1;
inline constexpr Truth kFalse = 0;
constexpr Truth ToTruth(bool b) { return b ? kTrue : kFalse; }

enum class TagKind : std::uint8_t { Empty, Byte, I16, I32, F64, Text, Bool };

class KVX_CONTRACT Tagged {
 public:
  Tagged() = default;
  static Tagged Byte(std::uint8_t v) { return Tagged(Store(std::in_place_index<1>, v)); }
  static Tagged I16(std::int16_t v) { return Tagged(Store(std::in_place_index<2>, v)); }
  static Tagged I32(std::int32_t v) { return Tagged(Store(std::in_place_index<3>, v)); }
  static Tagged F64(double v) { return Tagged(Store(std::in_place_index<4>, v)); }
  static Tagged Text(std::string_view v) { return Tagged(Store(std::in_place_index<5>, std::string(v))); }
  static Tagged Bool(bool v) { return Tagged(Store(std::in_place_index<6>, v)); }

  TagKind kind() const { return static_cast<TagKind>(v_.index()); }
  bool empty() const { return v_.index() == 0; }
  bool is_number() const {
    auto k = kind();
    return k == TagKind::Byte || k == TagKind::I16 || k == TagKind::I32 || k == TagKind::F64;
  }

  std::uint8_t byte() const { return std::get<1>(v_); }
  std::int16_t i16() const { return std::get<2>(v_); }
  std::int32_t i32() const { return std::get<3>(v_); }
  double f64() const { return std::get<4>(v_); }
  const std::string& text() const { return std::get<5>(v_); }
  bool boolean() const { return std::get<6>(v_); }

  // The numeric value of any number kind; a truth value counts as -1/0 and
  // the empty value as 0. Texts give 0 (callers test is_number() first).
  double as_double() const {
    switch (kind()) {
      case TagKind::Byte:
        return byte();
      case TagKind::I16:
        return i16();
      case TagKind::I32:
        return i32();
      case TagKind::F64:
        return f64();
      case TagKind::Bool:
        return boolean() ? -1.0 : 0.0;
      default:
        return 0.0;
    }
  }

  friend bool operator==(const Tagged&, const Tagged&) = default;

 private:
  using Store =
      std::variant<std::monostate, std::uint8_t, std::int16_t, std::int32_t, double, std::string, bool>;
  explicit Tagged(Store s) : v_(std::move(s)) {}
  Store v_;
};

}  // namespace kvx
