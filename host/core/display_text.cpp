#include "host/core/display_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "hart/bytes.h"
#include "host/core/multitext.h"
#include "model/codes.h"

namespace kvx::host {

namespace {

constexpr std::string_view kLatinOpen = ".b.", kLatinClose = ".e.";

void RemoveAll(std::string& s, std::string_view what) {
  for (auto pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos)) s.erase(pos, what.size());
}

// Line breaks and tabs become blanks; blanks at either end go.
std::string OneLine(std::string s) {
  for (char& c : s) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    // "\r\n" gave two blanks: keep one.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// One printf number conversion: flags, width, precision and the letter.
struct Conversion {
  std::string flags;
  int width = -1, precision = -1;
  char letter = 'G';
  bool integral() const { return std::string_view("diouxX").find(letter) != std::string_view::npos; }
};

std::optional<Conversion> ParseConversion(std::string_view f) {
  constexpr int kMaxField = 64;
  Conversion c;
  std::size_t i = 0;
  if (i < f.size() && f[i] == '%') ++i;
  while (i < f.size() && std::string_view("-+ #0").find(f[i]) != std::string_view::npos) c.flags += f[i++];
  auto digits = [&](int& into) {
    int n = 0;
    bool any = false;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
      n = n * 10 + (f[i++] - '0');
      any = true;
      if (n > kMaxField) return false;
    }
    if (any) into = n;
    return true;
  };
  if (!digits(c.width)) return std::nullopt;
  if (i < f.size() && f[i] == '.') {
    ++i;
    c.precision = 0;
    if (!digits(c.precision)) return std::nullopt;
  }
  while (i < f.size() && std::string_view("hlLqjzt").find(f[i]) != std::string_view::npos) ++i;
  if (i + 1 != f.size() || std::string_view("diouxXfFeEgGaA").find(f[i]) == std::string_view::npos) {
    return std::nullopt;
  }
  c.letter = f[i];
  return c;
}

template <class T>
std::string Printf(const Conversion& c, std::string_view length, T value) {
  std::string pattern = "%" + c.flags;
  if (c.width >= 0) pattern += std::to_string(c.width);
  if (c.precision >= 0) pattern += "." + std::to_string(c.precision);
  pattern += length;
  pattern += c.letter;
  std::vector<char> buf(128);
  int n = std::snprintf(buf.data(), buf.size(), pattern.c_str(), value);
  if (n < 0) return ShortestNumber(static_cast<double>(value));
  if (static_cast<std::size_t>(n) >= buf.size()) {
    buf.resize(static_cast<std::size_t>(n) + 1);
    std::snprintf(buf.data(), buf.size(), pattern.c_str(), value);
  }
  std::string out(buf.data(), static_cast<std::size_t>(n));
  auto first = out.find_first_not_of(' ');
  return first == std::string::npos ? out : out.substr(first);
}

std::optional<std::int64_t> Whole(double v) {
  if (!std::isfinite(v) || v != std::trunc(v) || std::fabs(v) > 9.0e15) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

std::optional<std::int64_t> Integer(const Tagged& v) {
  return v.is_number() && v.kind() != TagKind::Bool ? Whole(v.as_double()) : std::nullopt;
}

// A value the type does not expect, shown as it is.
std::string AsItIs(const Tagged& v) {
  switch (v.kind()) {
    case TagKind::Empty:
      return std::string(kEmptyValueText);
    case TagKind::Text:
      return OneLine(v.text());
    case TagKind::Bool:
      return v.boolean() ? "true" : "false";
    default:
      return ShortestNumber(v.as_double());
  }
}

std::string Hex(std::int64_t mask) {
  return hart::HexNumber(static_cast<std::uint64_t>(mask), 2, hart::HexCase::Upper);
}

std::string EnumText(const TypeInfo::State& t, const Tagged& value, std::string_view lang) {
  auto v = Integer(value);
  if (!v) return AsItIs(value);
  for (const auto& [code, entry] : t.enums) {
    if (code == *v && entry->state().description) return ReadableText(*entry->state().description, lang);
  }
  return std::to_string(*v);
}

// The texts of the set bits, in the order of the type's entries; set bits
// without an entry as a hex mask; no bit set as 0x00.
std::string BitsText(const TypeInfo::State& t, const Tagged& value, std::string_view lang) {
  auto v = Integer(value);
  if (!v) return AsItIs(value);
  std::int64_t rest = *v;
  std::string out;
  auto add = [&](const std::string& part) { out += (out.empty() ? "" : ", ") + part; };
  for (const auto& [mask, entry] : t.bit_enums) {
    if (mask == 0 || (*v & mask) != mask || (rest & mask) == 0) continue;
    rest &= ~static_cast<std::int64_t>(mask);
    add(entry->state().description ? ReadableText(*entry->state().description, lang) : Hex(mask));
  }
  if (rest != 0) add(Hex(rest));
  return out.empty() ? Hex(0) : out;
}

// Day, month and year since 1900, one byte each, as a 24-bit number.
std::string DateText(const Tagged& value) {
  auto v = Integer(value);
  if (!v || *v < 0 || *v > 0xFFFFFF) return AsItIs(value);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", 1900 + static_cast<int>(*v & 0xFF),
                static_cast<int>((*v >> 8) & 0xFF), static_cast<int>((*v >> 16) & 0xFF));
  return buf;
}

std::string NumberText(const TypeInfo::State& t, const Tagged& value, bool integer_type) {
  if (!value.is_number() || value.kind() == TagKind::Bool) return AsItIs(value);
  double v = value.as_double();
  if (t.scaling_factor && t.scaling_factor->is_number()) {
    double factor = t.scaling_factor->as_double();
    if (factor != 1.0) {
      v *= factor;
      integer_type = false;
    }
  }
  return FormatNumber(v, t.display_format.value_or("%G"), integer_type);
}

}  // namespace

std::string ReadableText(std::string_view multitext, std::string_view lang) {
  auto own = multitext::Segment(multitext, lang);
  std::string text(own ? *own : multitext::Pick(multitext, lang));
  if (own && lang == "kt") {
    RemoveAll(text, kLatinOpen);
    RemoveAll(text, kLatinClose);
  }
  return OneLine(std::move(text));
}

std::string SpecialNumber(double v) {
  if (std::isnan(v)) return std::string(kNotANumber);
  if (std::isinf(v)) return std::string(v > 0 ? kInfinity : kMinusInfinity);
  return {};
}

std::string ShortestNumber(double v) {
  if (!std::isfinite(v)) return SpecialNumber(v);
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::to_string(v);
}

std::string FormatNumber(double value, std::string_view format, bool integer_type) {
  // HART's not-a-number (0x7FA00000) and the infinities have no digits.
  if (!std::isfinite(value)) return SpecialNumber(value);
  auto c = ParseConversion(format);
  if (!c) return ShortestNumber(value);
  if (c->integral()) {
    auto whole = Whole(std::round(value));
    if (!whole) return ShortestNumber(value);
    if (*whole < 0 && c->letter != 'd' && c->letter != 'i') c->letter = 'd';
    return Printf(*c, "ll", static_cast<long long>(*whole));
  }
  if (integer_type) {
    if (auto whole = Whole(value)) return std::to_string(*whole);
  }
  return Printf(*c, "", value);
}

std::string ValueText(const Variable& record, const Tagged& value, std::string_view lang) {
  if (value.empty()) return std::string(kEmptyValueText);
  const auto& t = record.type()->state();
  switch (t.code.value_or(-1)) {
    case TypeCode::Enumerated:
      return EnumText(t, value, lang);
    case TypeCode::BitEnumerated:
      return BitsText(t, value, lang);
    case TypeCode::Float:
      return NumberText(t, value, false);
    case TypeCode::Integer:
    case TypeCode::Unsigned:
    case TypeCode::Index:
      return NumberText(t, value, true);
    case TypeCode::Date:
      return DateText(value);
    default:
      return AsItIs(value);
  }
}

}  // namespace kvx::host
