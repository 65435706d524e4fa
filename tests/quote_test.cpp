// Text from outside in one line of a log or an error message.
#include "hart/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace kvx::hart {
namespace {

TEST(QuoteOutside, EscapesEveryByteThatCouldChangeTheLine) {
  using namespace std::string_literals;
  struct Case {
    std::string in, escaped, quoted;
  };
  const Case cases[] = {
      {"plain-id_1", "plain-id_1", "'plain-id_1'"},
      {"a\nb\rc\td", "a\\x0Ab\\x0Dc\\x09d", "'a\\x0Ab\\x0Dc\\x09d'"},
      {"\x1B[31mred\x1B[0m", "\\x1B[31mred\\x1B[0m", "'\\x1B[31mred\\x1B[0m'"},
      {"nul\0after"s, "nul\\x00after", "'nul\\x00after'"},
      {"del\x7F", "del\\x7F", "'del\\x7F'"},
      {"it's a\\b", "it's a\\\\b", "'it\\'s a\\\\b'"},
      {"Grüße", "Grüße", "'Grüße'"},
      {"bad\xFF\xC3", "bad\\xFF\\xC3", "'bad\\xFF\\xC3'"},
      {"\xC0\xAF", "\\xC0\\xAF", "'\\xC0\\xAF'"},                                  // an overlong '/'
      {"c1\xC2\x9B", "c1\\xC2\\x9B", "'c1\\xC2\\x9B'"},                            // U+009B, a terminal's CSI
      {"rtl\xE2\x80\xAEtxt", "rtl\\xE2\\x80\\xAEtxt", "'rtl\\xE2\\x80\\xAEtxt'"},  // U+202E
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeOutside(c.in), c.escaped) << c.escaped;
    EXPECT_EQ(QuoteOutside(c.in), c.quoted) << c.quoted;
  }
}

TEST(QuoteOutside, CutsALongTextToAPrefixWithItsLength) {
  EXPECT_EQ(QuoteOutside(std::string(100000, 'X')),
            "'" + std::string(kQuoteKeep, 'X') + "\u2026' (100000 characters)");
  EXPECT_EQ(QuoteOutside(std::string(kQuoteKeep, 'X')), "'" + std::string(kQuoteKeep, 'X') + "'");
  // Characters, not bytes: each "ü" is one; an escaped byte is one too.
  std::string umlauts;
  for (int i = 0; i < 40; ++i) umlauts += "ü";
  EXPECT_EQ(QuoteOutside(umlauts, 3), "'üüü\u2026' (40 characters)");
  EXPECT_EQ(QuoteOutside("\n\n\n\n", 2), "'\\x0A\\x0A\u2026' (4 characters)");
}

}  // namespace
}  // namespace kvx::hart
