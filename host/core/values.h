// Current values (name -> tagged value) and how they enter from outside:
// the literals of `--set NAME=VALUE` and the JSON state file. Everything is
// checked here; a bad input throws InputError with one line that names what
// is wrong.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/core/error.h"
#include "model/tagged.h"

namespace kvx::host {

using Values = std::map<std::string, Tagged, std::less<>>;

// Whether a text is well-formed UTF-8 (what outside files must be).
bool ValidUtf8(std::string_view s);

// Outside input as an error line quotes it (hart::QuoteOutside): in single
// quotes, at most its first 80 characters (then "…' (N characters)"), with
// control characters, DEL, quotes, backslashes and bytes that are not UTF-8
// escaped (\x0A, \', \\, \xFF).
std::string QuoteInput(std::string_view input);

// A value literal: an integer literal ("40", "-1", "0x44") is a 32-bit
// integer; a decimal or exponent literal ("1.5", "-1e21") a 64-bit float;
// a quoted text ("\"FT-101\"") a text, taken verbatim between the quotes;
// the empty literal the empty value. Anything else is refused.
Tagged ParseValueLiteral(std::string_view literal);

struct Assignment {
  std::string name;
  Tagged value;
};

// "NAME=VALUE" with NAME an identifier (letters, digits, underscores).
Assignment ParseAssignment(std::string_view text);

// A JSON object {"NAME": value, ...}. A value is a JSON integer (32-bit
// integer), a JSON number with a fraction or exponent (64-bit float), a
// string (text), true/false (truth value), null (empty), or a tagged object
// as ddhost prints them: {"u8": 3}, {"i16": -2}, {"i32": 2917},
// {"f64": 1.5}, {"text": "FT-101"}, {"bool": true}.
Values ParseStateJson(std::string_view json_text);
// One value of that form; InputError names it "value of NAME".
Tagged TaggedFromJson(const std::string& name, const nlohmann::json& value);
Values ReadStateFile(const std::string& path);

}  // namespace kvx::host
