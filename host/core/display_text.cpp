/*
 * Turns the component's texts, numbers and tagged values into the lines a host shows. ReadableText
 * picks one language's segment and flattens it with OneLine. FormatNumber parses a display format
 * into one Conversion and rebuilds a printf pattern from its parts. It then prints a rounded long
 * long or the double, falling back to SpecialNumber or ShortestNumber. TaggedText looks up a
 * TaggedStyle row by TaggedForm and formats the value by its kind.
 */
#include "host/core/display_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "host/core/journal.h"
#include "host/core/multitext.h"

namespace kvx::host {

namespace {

constexpr std::string_view kLatinOpen = ".b.", kLatinClose = ".e.";

void RemoveAll(std::string& s, std::string_view what) {
  // The search starts again at the same position because erase shifts the following text into it.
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
  // A width or precision above 64 makes the format unusable, which keeps the printed field short
  // and the digit sum from overflowing: "%100d" falls back to the shortest form.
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
  // The letter must be the last character: "7.6f" gives width 7, precision 6 and f, while "%5.2fx"
  // or a bare "%" is refused.
  if (i + 1 != f.size() || std::string_view("diouxXfFeEgGaA").find(f[i]) == std::string_view::npos) {
    return std::nullopt;
  }
  c.letter = f[i];
  return c;
}

template <class T>
std::string Printf(const Conversion& c, std::string_view length, T value) {
  // Rebuilt from the parsed parts only, so no other text of the format reaches snprintf.
  std::string pattern = "%" + c.flags;
  if (c.width >= 0) pattern += std::to_string(c.width);
  if (c.precision >= 0) pattern += "." + std::to_string(c.precision);
  pattern += length;
  pattern += c.letter;
  std::vector<char> buf(128);
  int n = std::snprintf(buf.data(), buf.size(), pattern.c_str(), value);
  if (n < 0) return ShortestNumber(static_cast<double>(value));
  // A result longer than 128 bytes is printed again into a buffer of its length plus one.
  if (static_cast<std::size_t>(n) >= buf.size()) {
    buf.resize(static_cast<std::size_t>(n) + 1);
    std::snprintf(buf.data(), buf.size(), pattern.c_str(), value);
  }
  std::string out(buf.data(), static_cast<std::size_t>(n));
  // Leading blanks from the width or the blank flag go: "8u" of 40 gives "40".
  auto first = out.find_first_not_of(' ');
  return first == std::string::npos ? out : out.substr(first);
}

std::optional<std::int64_t> Whole(double v) {
  // Beyond 9.0e15 a double no longer holds every integer, so only values within it convert
  // exactly.
  if (!std::isfinite(v) || v != std::trunc(v) || std::fabs(v) > 9.0e15) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

// The forms of a tagged value, one row each: the empty value, whether the
// kind goes before the value ("u8:3"), a text, a float, another number.
struct TaggedStyle {
  TaggedForm form;
  std::string_view empty;
  bool kinds;
  std::string (*text)(const std::string&);
  std::string (*f64)(double);
  std::string (*number)(double);
};

std::string NineDigits(double v) {
  if (!std::isfinite(v)) return SpecialNumber(v);
  char buf[32];
  // Nine significant digits: 1.00000001 stays "1.00000001", and 1.0 gives "1".
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}
std::string WholeDigits(double v) { return std::to_string(static_cast<std::int64_t>(v)); }
std::string DoubleQuoted(const std::string& s) { return "\"" + s + "\""; }
std::string SingleQuoted(const std::string& s) { return "'" + s + "'"; }
std::string OnOneLine(const std::string& s) { return OneLine(s); }
std::string JsonQuoted(const std::string& s) { return QuoteText(s); }

constexpr TaggedStyle kTaggedStyles[] = {
    {TaggedForm::Shown, "(empty)", false, DoubleQuoted, ShortestNumber, ShortestNumber},
    {TaggedForm::Wire, "the empty value", false, SingleQuoted, NineDigits, WholeDigits},
    {TaggedForm::AsItIs, kEmptyValueText, false, OnOneLine, ShortestNumber, ShortestNumber},
    {TaggedForm::Journal, "empty", true, JsonQuoted, ShortestNumber, ShortestNumber},
};

constexpr bool InFormOrder() {
  for (std::size_t i = 0; i < std::size(kTaggedStyles); ++i) {
    if (kTaggedStyles[i].form != static_cast<TaggedForm>(i)) return false;
  }
  return true;
}
static_assert(InFormOrder(), "the styles go in the order of TaggedForm");

// The kind before the value, by TagKind.
constexpr std::string_view kKindPrefixes[] = {"", "u8:", "i16:", "i32:", "f64:", "text:", "bool:"};

}  // namespace

// The kt markers are removed only from a kt segment of its own, not from the text Pick falls back
// to.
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
  // std::to_chars without a format gives the shortest text that reads back as the same double;
  // std::to_string is used if it fails.
  return ec == std::errc() ? std::string(buf, end) : std::to_string(v);
}

std::string FormatNumber(double value, std::string_view format, bool integer_type) {
  // HART's not-a-number (0x7FA00000) and the infinities have no digits.
  if (!std::isfinite(value)) return SpecialNumber(value);
  auto c = ParseConversion(format);
  if (!c) return ShortestNumber(value);
  if (c->integral()) {
    // Integral conversions round first, half away from zero: 2.5 under "%d" gives "3". A value too
    // large to be whole keeps the shortest form.
    auto whole = Whole(std::round(value));
    if (!whole) return ShortestNumber(value);
    // A negative value under u, o, x or X is printed as d, so -5 under "%x" shows "-5" rather than
    // a wrapped hexadecimal number.
    if (*whole < 0 && c->letter != 'd' && c->letter != 'i') c->letter = 'd';
    return Printf(*c, "ll", static_cast<long long>(*whole));
  }
  // Under a float conversion, an integer type drops the fraction digits of a whole value: 12.0
  // under "7.6f" gives "12", while 12.5 prints as "12.500000".
  if (integer_type) {
    if (auto whole = Whole(value)) return std::to_string(*whole);
  }
  return Printf(*c, "", value);
}

std::string TaggedText(const Tagged& value, TaggedForm form) {
  const TaggedStyle& style = kTaggedStyles[static_cast<std::size_t>(form)];
  if (value.empty()) return std::string(style.empty);
  // Only the Journal form puts the kind first, indexing kKindPrefixes by TagKind: a u8 of 3 gives
  // "u8:3".
  std::string out(style.kinds ? kKindPrefixes[static_cast<std::size_t>(value.kind())] : "");
  switch (value.kind()) {
    case TagKind::Text:
      return out + style.text(value.text());
    case TagKind::Bool:
      return out + (value.boolean() ? "true" : "false");
    case TagKind::F64:
      return out + style.f64(value.f64());
    default:
      // Every other kind goes through as_double and the style's number form, which in Wire
      // truncates to whole digits.
      return out + style.number(value.as_double());
  }
}

std::string ShowValue(const Tagged& value) { return TaggedText(value, TaggedForm::Shown); }

}  // namespace kvx::host
