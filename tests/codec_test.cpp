// The codec of every HART data type, one row per type code: a person's text
// through the check to the wire and back to what a person reads, and what
// each row refuses, with the words it refuses with.
#include "host/core/codec.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hart/bytes.h"
#include "host/core/display_text.h"
#include "host/core/factory.h"
#include "host/core/values.h"
#include "model/codes.h"

namespace kvx::host {
namespace {

struct CodecCase {
  std::int32_t code;
  std::int16_t size;
  std::string literal;  // a person's text (an edit)
  std::string answer;   // an answer to a prompt that gives the same value
  std::string hex;      // the wire bytes
  std::string shown;    // what a person reads back
  std::string refused;  // a text the row takes apart but refuses
  std::string refusal;  // and why
};

// A variable of the case's type: a range 0 to 100 and two decimals on the
// float, two entries on the enumeration, a low and a high bit on the
// bit-enumeration.
Ptr<Variable> CodecVariable(Factory& f, const CodecCase& c) {
  auto v = f.Make<Variable>();
  auto type = f.Make<TypeInfo>();
  v->Type(type);
  type->TypeCode(c.code);
  type->Size(c.size);
  if (c.code == TypeCode::Float) {
    type->MinValue(0, Tagged::I32(0));
    type->MaxValue(0, Tagged::F64(100));
    type->DisplayFormat("%.2f");
  }
  if (c.code == TypeCode::Enumerated) {
    const char* texts[] = {"|en|Off|de|Aus", "|en|On|de|Ein"};
    for (std::int32_t i = 0; i < 2; ++i) {
      auto e = f.NewEnumValue();
      e->Value(i);
      e->Description(texts[i]);
      type->EnumValue(i, e);
    }
  }
  if (c.code == TypeCode::BitEnumerated) {
    for (auto [mask, text] : {std::pair{1, "Low"}, std::pair{128, "High"}}) {
      auto b = f.NewBitEnumValue();
      b->Mask(mask);
      b->Description(text);
      type->BitEnumValue(mask, b);
    }
  }
  return v;
}

const std::vector<CodecCase>& CodecCases() {
  static const std::vector<CodecCase> cases = {
      {TypeCode::Float, 4, "12.5", "12.5", "41480000", "12.50", "101", "101 is above the maximum 100"},
      {TypeCode::Integer, 2, "-2", "-2", "fffe", "-2", "1.5", "1.5 is not a whole number"},
      {TypeCode::Unsigned, 1, "200", "0xC8", "c8", "200", "256", "value 256 does not fit 1 byte"},
      {TypeCode::Enumerated, 1, "On", "\" ein \"", "01", "On", "2", "2 is not one of the entries (0, 1)"},
      {TypeCode::BitEnumerated, 1, "129", "129", "81", "Low, High", "2",
       "2 has bits that no entry names (known bits 129)"},
      {TypeCode::Index, 2, "2927", "2927", "0b6f", "2927", "\"x\"", "\"x\" is not a number"},
      {TypeCode::Ascii, 8, "\"ab\"", "ab", "6162202020202020", "ab", "\"123456789\"",
       "value '123456789' is longer than 8 characters"},
      {TypeCode::PackedAscii, 8, "\"ft-101\"", "FT-101", "194b71c31820", "FT-101", "40", "40 is not a text"},
      {TypeCode::Date, 3, "\"2024-03-15\"", "2024-03-15", "0f037c", "2024-03-15", "\"2024-02-30\"",
       "value '2024-02-30' is not a calendar day (YYYY-MM-DD, 1900 to 2155)"},
  };
  return cases;
}

TEST(Codec, EveryTypeCodeHasOneRowAndOtherCodesTheLast) {
  std::vector<std::int32_t> codes;
  for (const TypeCodec& row : Codecs()) codes.push_back(row.code);
  std::vector<std::int32_t> want;
  for (const auto& name : TypeCode::kNames) want.push_back(name.code);
  want.push_back(-1);
  EXPECT_EQ(codes, want);
  EXPECT_EQ(&CodecOf(1), &Codecs().back());
  EXPECT_EQ(CodecOf(TypeCode::Date).code, TypeCode::Date);
}

TEST(Codec, EachRowTakesATextToTheWireAndBack) {
  Factory f(std::make_shared<Journal>());
  for (const CodecCase& c : CodecCases()) {
    SCOPED_TRACE(std::string(NameOf(TypeCode::kNames, c.code, "?")) + " " + c.literal);
    auto record = CodecVariable(f, c);
    const WireType wire = WireTypeOf(*record->type());
    EXPECT_EQ(wire.width, c.hex.size() / 2);

    const CheckedValue checked = CheckValue(*record, wire, ParseLiteral(*record, c.literal));
    ASSERT_TRUE(checked.value) << checked.refusal;
    const auto answered = ParseAnswer(*record, wire, c.answer);
    ASSERT_TRUE(answered);
    EXPECT_EQ(CheckValue(*record, wire, *answered).value, checked.value);

    const auto bytes = EncodeValue(wire, *checked.value);
    EXPECT_EQ(hart::Hex(bytes), c.hex);
    // What comes back is what the host kept, kind and all.
    const Tagged back = DecodeValue(wire, bytes);
    EXPECT_EQ(back, *checked.value) << ShowValue(back);
    EXPECT_EQ(HostValue(wire, back), back);
    EXPECT_EQ(ValueText(*record, back, "en"), c.shown);
    EXPECT_EQ(ValueText(*record, Tagged(), "en"), kEmptyValueText);

    const CheckedValue refused = CheckValue(*record, wire, ParseLiteral(*record, c.refused));
    EXPECT_FALSE(refused.value);
    EXPECT_EQ(refused.refusal, c.refusal);
    EXPECT_EQ(CheckValue(*record, wire, Tagged()).refusal, "the empty value cannot be written");
  }
}

TEST(Codec, WhatNoRowTakes) {
  Factory f(std::make_shared<Journal>());
  const auto& cases = CodecCases();
  auto record_of = [&](std::int32_t code) {
    for (const auto& c : cases) {
      if (c.code == code) return CodecVariable(f, c);
    }
    return CodecVariable(f, CodecCase{code, 2, "", "", "", "", "", ""});
  };
  auto enumerated = record_of(TypeCode::Enumerated);
  // A literal that is no value and names no entry keeps the literal's refusal.
  EXPECT_THROW(ParseLiteral(*enumerated, "Maybe"), InputError);
  EXPECT_EQ(ParseLiteral(*enumerated, "\"Ein\""), Tagged::I32(1));
  EXPECT_FALSE(ParseAnswer(*enumerated, WireTypeOf(*enumerated->type()), "Maybe"));
  auto floating = record_of(TypeCode::Float);
  EXPECT_FALSE(ParseAnswer(*floating, WireTypeOf(*floating->type()), "\"1\""));
  auto integer = record_of(TypeCode::Integer);
  EXPECT_EQ(CheckValue(*integer, WireTypeOf(*integer->type()), Tagged::F64(1e300)).refusal,
            "value 1e+300 does not fit 2 bytes");

  // A type code the host does not know: texts are kept, nothing travels.
  auto unknown = record_of(1);
  const WireType wire = WireTypeOf(*unknown->type());
  EXPECT_EQ(wire.width, 0u);
  EXPECT_EQ(CheckValue(*unknown, wire, Tagged::Text("x")).value, Tagged::Text("x"));
  EXPECT_EQ(CheckValue(*unknown, wire, Tagged::I32(40)).refusal, "40 is not a text");
  try {
    (void)EncodeValue(wire, Tagged::Text("x"));
    ADD_FAILURE() << "a type code without a wire form was encoded";
  } catch (const WireError& e) {
    EXPECT_STREQ(e.what(), "type code 1 has no wire form");
  }
  EXPECT_EQ(ValueText(*unknown, Tagged::Text("two\nlines"), "en"), "two lines");
}

TEST(Codec, OneFormatterShowsATaggedValueInEachForm) {
  struct Row {
    Tagged value;
    std::string shown, wire, as_is, journal;
  };
  const Row rows[] = {
      {Tagged(), "(empty)", "the empty value", std::string(kEmptyValueText), "empty"},
      {Tagged::Text("a\nb"), "\"a\nb\"", "'a\nb'", "a b", R"(text:"a\nb")"},
      {Tagged::Bool(true), "true", "true", "true", "bool:true"},
      {Tagged::F64(1.0 / 3), "0.3333333333333333", "0.333333333", "0.3333333333333333",
       "f64:0.3333333333333333"},
      {Tagged::F64(-std::numeric_limits<double>::infinity()), "-Infinity", "-Infinity", "-Infinity",
       "f64:-Infinity"},
      {Tagged::I32(-40), "-40", "-40", "-40", "i32:-40"},
      {Tagged::I16(-2), "-2", "-2", "-2", "i16:-2"},
      {Tagged::Byte(255), "255", "255", "255", "u8:255"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(TaggedText(r.value, TaggedForm::Shown), r.shown);
    EXPECT_EQ(TaggedText(r.value, TaggedForm::Wire), r.wire);
    EXPECT_EQ(TaggedText(r.value, TaggedForm::AsItIs), r.as_is);
    EXPECT_EQ(TaggedText(r.value, TaggedForm::Journal), r.journal);
  }
}

}  // namespace
}  // namespace kvx::host
