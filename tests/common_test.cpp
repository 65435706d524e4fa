// Texts, tagged values, comparisons, shifts and the non-finite test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/binary_shift.h"
#include "common/conditions.h"
#include "common/values.h"
#include "model/error.h"
#include "model/multitext.h"

namespace kvx {
namespace {

// Untagged text before the first tag counts as English, so "Dev id|fr|Id instrument" yields "Dev
// id" for "en". A language with no segment yields no value, while an empty text still yields an
// empty English segment. Spaces and line ends inside a segment are kept exactly as written.
TEST(MultiText, SegmentsByLanguage) {
  struct Case {
    std::string_view text, lang;
    // An empty optional means the text holds no segment for that language, which is different from
    // an empty segment.
    std::optional<std::string_view> want;
  };
  const Case cases[] = {
      {"|en|VOLUME FLOW|de|VOLUMENFLUSS", "en", "VOLUME FLOW"},
      {"|en|VOLUME FLOW|de|VOLUMENFLUSS", "de", "VOLUMENFLUSS"},
      {"|en|VOLUME FLOW|de|VOLUMENFLUSS", "fr", std::nullopt},
      {"Dev id|fr|Id instrument", "en", "Dev id"},
      {"Dev id|fr|Id instrument", "fr", "Id instrument"},
      {"|en|", "en", ""},
      {"", "en", ""},
      {"PV|kt|.b.PV %.e.rennzi", "kt", ".b.PV %.e.rennzi"},
      {" two\r\nlines |de| zwei\r\n", "en", " two\r\nlines "},
      {" two\r\nlines |de| zwei\r\n", "de", " zwei\r\n"},
      // A bar that does not open a tag is text.
      {"a|b|c", "en", "a|b|c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(multitext::Segment(c.text, c.lang), c.want) << c.text << " / " << c.lang;
  }
}

// Pick never fails. A missing language falls back to English, and with no English to the text that
// is there, so "|de|NUR DEUTSCH" asked in "fr" gives the German.
TEST(MultiText, PickFallsBackToEnglish) {
  EXPECT_EQ(multitext::Pick("|en|VOLUME FLOW|de|VOLUMENFLUSS", "it"), "VOLUME FLOW");
  EXPECT_EQ(multitext::Pick("|de|NUR DEUTSCH", "fr"), "NUR DEUTSCH");
  EXPECT_EQ(multitext::Pick("Plain", "de"), "Plain");
  // WellFormed is evaluated at compile time. An unknown tag such as "xx" is refused, and so is
  // untagged leading text followed by an "en" tag.
  static_assert(multitext::WellFormed("|en|A|de|B|fr|C|it|D"));
  static_assert(!multitext::WellFormed("|en|A|xx|B"));
  static_assert(!multitext::WellFormed("A|en|B"));
}

// Compare works on the numeric value across kinds, so Byte 68, I32 68 and F64 68.0 all equal I16
// 68. Bool true equals -1, and empty equals 0. Text never equals a number, so against a number
// only Ne holds.
TEST(Compare, AcrossKinds) {
  struct Case {
    Tagged a;
    Cmp op;
    Tagged b;
    Truth want;
  };
  const Case cases[] = {
      {Tagged::Byte(68), Cmp::Eq, Tagged::I16(68), kTrue},
      {Tagged::I32(68), Cmp::Eq, Tagged::I16(68), kTrue},
      {Tagged::F64(68.0), Cmp::Eq, Tagged::I16(68), kTrue},
      {Tagged::F64(68.5), Cmp::Ne, Tagged::I16(68), kTrue},
      {Tagged::F64(0.5), Cmp::Gt, Tagged::I16(0), kTrue},
      {Tagged::I16(-1), Cmp::Lt, Tagged::I16(0), kTrue},
      {Tagged::I16(3), Cmp::Le, Tagged::I16(3), kTrue},
      {Tagged::I16(3), Cmp::Ge, Tagged::I32(4), kFalse},
      {Tagged(), Cmp::Eq, Tagged::I16(0), kTrue},  // empty counts as 0
      {Tagged(), Cmp::Ne, Tagged::I16(0), kFalse},
      {Tagged::Bool(true), Cmp::Eq, Tagged::I16(-1), kTrue},
      {Tagged::Text("A"), Cmp::Eq, Tagged::Text("A"), kTrue},
      {Tagged::Text("A"), Cmp::Lt, Tagged::Text("B"), kTrue},
      {Tagged::Text("0"), Cmp::Eq, Tagged::I16(0), kFalse},  // text is not a number
      {Tagged::Text("0"), Cmp::Ne, Tagged::I16(0), kTrue},
      {Tagged::Text("9"), Cmp::Gt, Tagged::I16(0), kFalse},  // only "not equal" holds
      // NaN is unordered: it equals nothing, not even itself.
      {Tagged::F64(std::nan("")), Cmp::Eq, Tagged::I16(0), kFalse},
      {Tagged::F64(std::nan("")), Cmp::Ne, Tagged::I16(0), kTrue},
      {Tagged::F64(std::nan("")), Cmp::Lt, Tagged::I16(0), kFalse},
      {Tagged::F64(std::nan("")), Cmp::Ge, Tagged::I16(0), kFalse},
      {Tagged::F64(std::nan("")), Cmp::Eq, Tagged::F64(std::nan("")), kFalse},
      {Tagged::F64(HUGE_VAL), Cmp::Gt, Tagged::F64(1e308), kTrue},
      {Tagged::F64(-HUGE_VAL), Cmp::Lt, Tagged::I32(-2147483647), kTrue},
  };
  // Compare gives a Truth, and And and Or combine Truths, so the results can be nested.
  for (const auto& c : cases) EXPECT_EQ(Compare(c.a, c.op, c.b), c.want);
  EXPECT_EQ(And(kTrue, kFalse), kFalse);
  EXPECT_EQ(Or(kTrue, kFalse), kTrue);
  EXPECT_EQ(Or(And(kTrue, kTrue), kFalse), kTrue);
}

// A description's constant takes the smallest kind that holds it; values
// beyond 64 bits, fractions and NaN stay floats.
TEST(Constant, KindByValue) {
  // Worked numbers: 68 and -32768 fit 16 bits and stay I16. 40000 is above 32767, so it becomes
  // I32. 5e9 is above 2147483647, so it becomes F64.
  EXPECT_EQ(Constant(68), Tagged::I16(68));
  EXPECT_EQ(Constant(-32768), Tagged::I16(-32768));
  EXPECT_EQ(Constant(40000), Tagged::I32(40000));
  EXPECT_EQ(Constant(5e9), Tagged::F64(5e9));
  EXPECT_EQ(Constant(0.5), Tagged::F64(0.5));
  EXPECT_EQ(Constant(-1e21), Tagged::F64(-1e21));
  EXPECT_EQ(Constant(HUGE_VAL), Tagged::F64(HUGE_VAL));
  // NaN never equals itself, so the result is checked by its kind and with isnan rather than by
  // EXPECT_EQ.
  const Tagged nan = Constant(std::nan(""));
  ASSERT_EQ(nan.kind(), TagKind::F64);
  EXPECT_TRUE(std::isnan(nan.f64()));
}

// A right shift fills with zeros within the kind's width, so I16 -1 (0xFFFF) shifted by 1 gives
// 0x7FFF = 32767. A left shift wraps within the width: 16384 << 1 gives 0x8000 = -32768, and Byte
// 129 << 1 gives 258 & 0xFF = 2. A count of the width or more gives 0, and a count of 0 returns
// any kind unchanged.
TEST(BinaryShift, EdgesOfEveryKind) {
  struct Case {
    bool right;
    Tagged value;
    std::int32_t count;
    Tagged want;
  };
  const Case cases[] = {
      {true, Tagged::I16(-1), 1, Tagged::I16(32767)},
      {true, Tagged::I16(-1), 15, Tagged::I16(1)},
      {true, Tagged::I16(-1), 16, Tagged::I16(0)},
      {true, Tagged::I32(7), 1, Tagged::I32(3)},
      {true, Tagged::I32(-1), 31, Tagged::I32(1)},
      {true, Tagged::I32(-1), 32, Tagged::I32(0)},
      {true, Tagged::Byte(0x80), 7, Tagged::Byte(1)},
      {true, Tagged::Byte(0xFF), 8, Tagged::Byte(0)},
      {true, Tagged::I16(1), -3, Tagged::I16(8)},  // negative count shifts left
      {false, Tagged::I16(16384), 1, Tagged::I16(-32768)},
      {false, Tagged::I16(1), 16, Tagged::I16(0)},
      {false, Tagged::Byte(129), 1, Tagged::Byte(2)},
      {false, Tagged::Byte(1), 8, Tagged::Byte(0)},
      {false, Tagged::I32(1), 31, Tagged::I32(std::numeric_limits<std::int32_t>::min())},
      {false, Tagged::I32(5), 40, Tagged::I32(0)},
      {false, Tagged::I32(8), -2, Tagged::I32(2)},  // negative count shifts right
      {true, Tagged::Text("x"), 0, Tagged::Text("x")},
      {false, Tagged::Text("x"), 0, Tagged::Text("x")},
      {false, Tagged::F64(2.5), 0, Tagged::F64(2.5)},
  };
  for (const auto& c : cases) {
    Tagged got = c.right ? RShift(c.value, c.count) : LShift(c.value, c.count);
    EXPECT_EQ(got, c.want) << (c.right ? "RShift" : "LShift") << " by " << c.count;
  }
}

// A nonzero shift of text, float, empty or bool throws HostError. The source names the shift that
// reports.
TEST(BinaryShift, WrongDataType) {
  struct Case {
    bool right;
    Tagged value;
    std::int32_t count;
    const char* source;
  };
  const Case cases[] = {
      {true, Tagged::Text("x"), 1, "BinaryShift.RShift"},
      {false, Tagged::Text("x"), 1, "BinaryShift.LShift"},
      {true, Tagged::F64(1.0), 2, "BinaryShift.RShift"},
      {false, Tagged(), 1, "BinaryShift.LShift"},
      {false, Tagged::Bool(true), 1, "BinaryShift.LShift"},
      // A negative count hands over to the other shift, which reports.
      {true, Tagged::Text("x"), -1, "BinaryShift.LShift"},
  };
  for (const auto& c : cases) {
    try {
      (void)(c.right ? RShift(c.value, c.count) : LShift(c.value, c.count));
      ADD_FAILURE() << "no error from " << c.source;
    } catch (const HostError& e) {
      // The number is checked exactly as given, together with the description "wrong data type".
      EXPECT_EQ(e.number(), -2147024809);
      EXPECT_EQ(e.source(), c.source);
      EXPECT_EQ(e.description(), "wrong data type");
    }
  }
}

// Only the infinities and NaN count as non-finite. The largest double and the smallest denormal
// are both finite and give kFalse.
TEST(NonFinite, ExponentAllOnes) {
  EXPECT_EQ(IsNonFinite(std::numeric_limits<double>::infinity()), kTrue);
  EXPECT_EQ(IsNonFinite(-std::numeric_limits<double>::infinity()), kTrue);
  EXPECT_EQ(IsNonFinite(std::nan("")), kTrue);
  EXPECT_EQ(IsNonFinite(std::numeric_limits<double>::max()), kFalse);
  EXPECT_EQ(IsNonFinite(0.0), kFalse);
  EXPECT_EQ(IsNonFinite(std::numeric_limits<double>::denorm_min()), kFalse);
}

// Calling a member through an empty Ptr throws a HostError carrying kErrObjectNotSet, so the
// failure can be caught like any host error.
TEST(Ptr, CallingThroughNothingIsAHostError) {
  Ptr<HostVariable> nothing;
  try {
    (void)nothing->Validity();
    ADD_FAILURE() << "no error";
  } catch (const HostError& e) {
    EXPECT_EQ(e.number(), kErrObjectNotSet);
  }
}

}  // namespace
}  // namespace kvx
