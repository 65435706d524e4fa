// What a host shows a person: texts in one language without the component's
// markup, and a variable's current value read through its type record
// (enumeration texts, display formats, scaling, dates).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/core/codec.h"
#include "host/core/records.h"
#include "model/tagged.h"

namespace kvx::host {

// What a host shows for the empty value.
inline constexpr std::string_view kEmptyValueText = "\u2014";

// The text of `lang` (a missing language falls back to English), on one line
// (line breaks become blanks, blanks at either end go) and, in kt, without
// the ".b."/".e." markers around passages in Latin letters.
std::string ReadableText(std::string_view multitext, std::string_view lang);

// A number in a display format such as "7.6f", "%G", "8u" or "%5.2f" (with or
// without the percent sign; width padding dropped). An integer type shows
// integral values as whole numbers under the float conversions. A format that
// is not one number conversion gives the shortest round-trip form.
std::string FormatNumber(double value, std::string_view format, bool integer_type);
// How a value that is no number shows, in text, JSON and the browser: the
// HART not-a-number (0x7FA00000, and any other NaN) and the infinities.
inline constexpr std::string_view kNotANumber = "NaN";
inline constexpr std::string_view kInfinity = "Infinity";
inline constexpr std::string_view kMinusInfinity = "-Infinity";
// The text of a value that is not finite ("NaN", "Infinity", "-Infinity"),
// else empty.
std::string SpecialNumber(double value);

// The shortest text that reads back as the same double ("0.1", "1e+21").
std::string ShortestNumber(double v);

// The forms of a tagged value where no type gives it one:
//  Shown   for people, in transcripts and refusals: (empty), "FT-101", 1.5
//  Wire    in the wire's refusals: the empty value, 'FT-101', floats to 9
//          digits (1.00000001), other numbers whole (40)
//  AsItIs  a value its type does not expect: kEmptyValueText, the text on one
//          line, 1.5
//  Journal the journal's arguments, with the kind: empty, text:"FT-101",
//          u8:3, f64:-1e+21
enum class TaggedForm : std::uint8_t { Shown, Wire, AsItIs, Journal };
std::string TaggedText(const Tagged& value, TaggedForm form);

// A value for people: numbers without trailing zeros, texts quoted
// (TaggedForm::Shown).
std::string ShowValue(const Tagged& value);

}  // namespace kvx::host
