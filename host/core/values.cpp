/*
 * Turns outside text into tagged values: command-line literals and assignments, and JSON state
 * documents read from a file. ParseValueLiteral tries a quoted text, then IntegerLiteral, then
 * FloatLiteral, so a literal that fits the integer grammar never becomes a float. ParseAssignment
 * and ParseStateJson check names with IsIdentifier and convert values with these parsers or with
 * TaggedFromJson. Every refusal is an InputError whose message quotes the input through
 * QuoteInput, and ReadStateFile puts the file path in front of errors raised while parsing.
 */
#include "host/core/values.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "hart/bytes.h"
#include "hart/quote.h"
#include "host/core/display_text.h"
#include "host/core/input.h"

namespace kvx::host {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Range check for integer literals. The caller passes the literal so that the message quotes what
// was typed, not the converted number.
std::int32_t Int32(long long v, std::string_view literal) {
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
    throw InputError("value " + QuoteInput(literal) + " does not fit a 32-bit integer");
  }
  return static_cast<std::int32_t>(v);
}

// Integer literal: optional sign, then decimal digits or 0x and hex digits.
std::optional<Tagged> IntegerLiteral(std::string_view s) {
  // The sign is stripped before the base prefix, so "-0x10" is accepted and gives -16, while
  // "0x-10" fails the digit scan.
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  int base = 10;
  // Requiring more than two characters keeps a bare "0x" in base 10. There 'x' fails the digit
  // scan, and the literal falls through to FloatLiteral and then to the malformed-value error.
  if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
    base = 16;
    body.remove_prefix(2);
  }
  if (body.empty()) return std::nullopt;
  // Scanning every character first lets a non-integer such as "1.5" return nullopt for
  // FloatLiteral to try, instead of from_chars stopping quietly at the point.
  for (char c : body) {
    if (!(base == 16 ? IsHexDigit(c) : IsDigit(c))) return std::nullopt;
  }
  unsigned long long magnitude = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), magnitude, base);
  // The cap at 2^32 keeps the negation below well inside long long, and Int32 applies the exact
  // bound. For example, "-0x80000000" has magnitude 2147483648, negates to INT32_MIN and is kept,
  // while "0x80000000" passes this cap but Int32 refuses it.
  if (ec != std::errc() || end != body.data() + body.size() || magnitude > (1ULL << 32)) {
    throw InputError("value " + QuoteInput(s) + " does not fit a 32-bit integer");
  }
  long long v = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  return Tagged::I32(Int32(v, s));
}

// Decimal or exponent literal: [sign] digits [. digits] [e [sign] digits],
// with a point or an exponent present.
std::optional<Tagged> FloatLiteral(std::string_view s) {
  // A hand-written scan decides whether the text has the float shape at all. from_chars converts
  // only once that shape is known, so "1e" or "12" return nullopt rather than a partial parse.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++int_digits;
  bool point = false, exponent = false;
  if (i < s.size() && s[i] == '.') {
    point = true;
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++frac_digits;
  }
  // At least one digit is needed on one side of the point: "." and "-" fail, while "5." and ".5"
  // pass.
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    exponent = true;
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  // Trailing characters, or a literal with neither a point nor an exponent, return nullopt, which
  // leaves the malformed-value error in ParseValueLiteral to report it.
  if (i != s.size() || !(point || exponent)) return std::nullopt;
  // A leading '+' is dropped because std::from_chars does not accept one.
  std::string_view body = s[0] == '+' ? s.substr(1) : s;
  double v = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  // Overflow such as "1e400" is an error rather than infinity, and so is any literal that
  // from_chars reports as out of range.
  if (ec == std::errc::result_out_of_range || !std::isfinite(v)) {
    throw InputError("value " + QuoteInput(s) + " is out of the range of a 64-bit float");
  }
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return Tagged::F64(v);
}

// Literals and JSON strings both pass through here, so every text value is checked as UTF-8 before
// it becomes a Tagged.
Tagged TextValue(std::string text, std::string_view where) {
  if (!ValidUtf8(text)) throw InputError(std::string(where) + ": text is not valid UTF-8");
  return Tagged::Text(text);
}

// A name is ASCII letters, digits and underscores, is not empty and does not start with a digit;
// "2x" and "a-b" are refused.
bool IsIdentifier(std::string_view s) {
  if (s.empty() || IsDigit(s[0])) return false;
  for (char c : s) {
    if (!(IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) return false;
  }
  return true;
}

}  // namespace

using Json = nlohmann::json;

// Each JSON kind maps to one Tagged kind: a bare integer always becomes I32 and a bare float
// becomes F64, while the narrower kinds need the one-key tagged object.
Tagged TaggedFromJson(const std::string& name, const Json& v) {
  const std::string where = "value of " + name;
  // Unsigned JSON numbers are compared before any signed read, so a value above the long long
  // range cannot wrap into range. For example, {"u8": 256} fails with "out of range (0 to 255)".
  auto int_in = [&](const Json& j, long long lo, long long hi) -> long long {
    if (!j.is_number_integer()) throw InputError(where + " must be an integer");
    if (j.is_number_unsigned() ? j.get<unsigned long long>() > static_cast<unsigned long long>(hi)
                               : (j.get<long long>() < lo || j.get<long long>() > hi)) {
      throw InputError(where + " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
    }
    return j.get<long long>();
  };
  switch (v.type()) {
    case Json::value_t::null:
      return Tagged();
    case Json::value_t::boolean:
      return Tagged::Bool(v.get<bool>());
    case Json::value_t::string:
      return TextValue(v.get<std::string>(), where);
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return Tagged::I32(static_cast<std::int32_t>(int_in(v, INT32_MIN, INT32_MAX)));
    case Json::value_t::number_float:
      return Tagged::F64(v.get<double>());
    case Json::value_t::object: {
      // Exactly one key is required, so {} and {"u8": 1, "i16": 2} are both refused before any key
      // is read.
      if (v.size() != 1) throw InputError(where + " must be an object with one key naming the kind");
      const std::string key = v.begin().key();
      const Json& inner = v.begin().value();
      if (key == "u8") return Tagged::Byte(static_cast<std::uint8_t>(int_in(inner, 0, 255)));
      if (key == "i16") return Tagged::I16(static_cast<std::int16_t>(int_in(inner, INT16_MIN, INT16_MAX)));
      if (key == "i32") return Tagged::I32(static_cast<std::int32_t>(int_in(inner, INT32_MIN, INT32_MAX)));
      if (key == "f64") {
        // Not-a-number and the infinities travel as their words, as they
        // are written: JSON has no such numbers.
        if (inner.is_string()) {
          const std::string word = inner.get<std::string>();
          if (word == kNotANumber) return Tagged::F64(std::numeric_limits<double>::quiet_NaN());
          if (word == kInfinity) return Tagged::F64(std::numeric_limits<double>::infinity());
          if (word == kMinusInfinity) return Tagged::F64(-std::numeric_limits<double>::infinity());
        }
        if (!inner.is_number())
          throw InputError(where + " must be a number (or \"NaN\", \"Infinity\", \"-Infinity\")");
        // Any JSON number is accepted here, integers included, so {"f64": 2} gives 2.0.
        return Tagged::F64(inner.get<double>());
      }
      if (key == "text") {
        if (!inner.is_string()) throw InputError(where + " must be a string");
        return TextValue(inner.get<std::string>(), where);
      }
      if (key == "bool") {
        if (!inner.is_boolean()) throw InputError(where + " must be true or false");
        return Tagged::Bool(inner.get<bool>());
      }
      throw InputError(where + ": unknown kind " + QuoteInput(key) + " (u8, i16, i32, f64, text, bool)");
    }
    default:
      throw InputError(where + " must be a number, a string, true/false, null or a tagged object");
  }
}

// Each lead byte decides how many following bytes (0 to 3) must have the continuation form
// 10xxxxxx; any other lead byte at or above 0x80 fails.
bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    if (c >= 0x80) {
      if ((c & 0xE0) == 0xC0) {
        n = 1;
      } else if ((c & 0xF0) == 0xE0) {
        n = 2;
      } else if ((c & 0xF8) == 0xF0) {
        n = 3;
      } else {
        return false;
      }
    }
    // For a lead byte with n continuation bytes, i + n must still be inside the text. For ASCII n
    // is 0, and the test never fails because i < size. A trailing 0xC3 on its own fails, because i
    // + 1 equals the size.
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n + 1;
  }
  return true;
}

std::string QuoteInput(std::string_view input) { return hart::QuoteOutside(input, hart::kErrorQuoteKeep); }

Tagged ParseValueLiteral(std::string_view literal) {
  // The empty literal stands for the empty value, so "X=" assigns the empty value to X.
  if (literal.empty()) return Tagged();
  // The quotes are removed without interpreting escapes, so the text is kept exactly as written. A
  // lone '"' is too short to count as quoted and ends as a malformed value.
  if (literal.size() >= 2 && literal.front() == '"' && literal.back() == '"') {
    return TextValue(std::string(literal.substr(1, literal.size() - 2)), "value " + QuoteInput(literal));
  }
  if (auto v = IntegerLiteral(literal)) return *v;
  if (auto v = FloatLiteral(literal)) return *v;
  throw InputError("malformed value " + QuoteInput(literal) +
                   ": expected an integer (40, -1, 0x44), a decimal (1.5, -1e21), a quoted text or nothing");
}

Assignment ParseAssignment(std::string_view text) {
  // The text is split at the first '=', so the value may contain one: tag="A=B" gives the name tag
  // and the text A=B.
  auto eq = text.find('=');
  if (eq == std::string_view::npos)
    throw InputError("malformed --set " + QuoteInput(text) + ": expected NAME=VALUE");
  std::string_view name = text.substr(0, eq);
  if (!IsIdentifier(name))
    throw InputError("malformed --set " + QuoteInput(text) + ": " + QuoteInput(name) + " is not a name");
  return Assignment{std::string(name), ParseValueLiteral(text.substr(eq + 1))};
}

Values ParseStateJson(std::string_view json_text) {
  const Json doc = ParseStrictJson<Json>(json_text, kMaxStateDepth);
  if (!doc.is_object()) throw InputError("the top level must be a JSON object {\"NAME\": value, ...}");
  Values values;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const std::string& name = it.key();
    const Json& v = it.value();
    if (!IsIdentifier(name)) throw InputError(QuoteInput(name) + " is not a variable name");
    // An error in a value names its variable through the "value of NAME" prefix that
    // TaggedFromJson adds.
    values[name] = TaggedFromJson(name, v);
  }
  return values;
}

Values ReadStateFile(const std::string& path) {
  // Read errors from ReadInput pass through unchanged; only parse errors get the path prefix from
  // the catch below.
  const std::string text = ReadInput(path, kMaxStateBytes, "state file");
  try {
    return ParseStateJson(text);
  } catch (const InputError& e) {
    throw InputError("state file " + QuoteInput(path) + ": " + e.what());
  }
}

}  // namespace kvx::host
