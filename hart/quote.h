// Text that came from outside (a peer, a file, a command line), fit for one
// line of a log or an error message: nothing in it can end the line, move
// the cursor, recolour a terminal or turn the text around.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kvx::hart {

// Every byte as it may be shown: printable ASCII and valid UTF-8 pass as
// they are; control characters (0x00-0x1F, 0x7F and U+0080-U+009F), bytes
// that are no valid UTF-8, and the direction marks and embeddings
// (U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) become `\xNN`, one per
// byte; a backslash becomes `\\` and, with `quote` set, a single quote `\'`.
std::string EscapeOutside(std::string_view text, bool quote = false);

// The text escaped and in single quotes. A text of more than `keep`
// characters (a UTF-8 sequence or a byte that is none counts as one) is cut
// to its first `keep` and its length follows:
// 'XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX…' (100000 characters).
inline constexpr std::size_t kQuoteKeep = 32;
std::string QuoteOutside(std::string_view text, std::size_t keep = kQuoteKeep);

}  // namespace kvx::hart

namespace kvx::hart {

// The characters that ddhost's error lines keep of a path or a name they
// quote: enough for any path a person types, not a screen of hostile text.
inline constexpr std::size_t kErrorQuoteKeep = 80;

}  // namespace kvx::hart
