#include "hart/quote.h"

#include <cstdint>

#include "hart/bytes.h"

namespace kvx::hart {

namespace {

// The length of the valid UTF-8 sequence at `at` (0: none there).
std::size_t Utf8Length(std::string_view s, std::size_t at) {
  // The lead byte sets the length and the first bits of the code point. A stray continuation byte
  // (10xxxxxx) or 0xF8 and above falls through to 0.
  const auto c = static_cast<unsigned char>(s[at]);
  std::size_t n = 0;
  std::uint32_t code = 0;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    code = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    code = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    code = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off at the end of the text is invalid, so only its lead byte gets escaped and
  // the bytes after it are looked at one by one.
  if (at + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[at + k]);
    if ((b & 0xC0) != 0x80) return 0;
    code = code << 6 | (b & 0x3F);
  }
  // Overlong forms, surrogates and code points beyond Unicode are no UTF-8.
  constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // C0 80 decodes to 0, below 0x80, so it is overlong. ED A0 80 decodes to 0xD800, a surrogate. F4
  // 90 80 80 decodes to 0x110000, beyond Unicode. All three give 0.
  if (code < kLeast[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

// The code point of a valid sequence.
std::uint32_t CodePoint(std::string_view seq) {
  const auto c = static_cast<unsigned char>(seq[0]);
  // Called only for sequences Utf8Length accepted with a length of 2 to 4.
  std::uint32_t code = seq.size() == 2 ? (c & 0x1F) : seq.size() == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < seq.size(); ++k) code = code << 6 | (static_cast<unsigned char>(seq[k]) & 0x3F);
  return code;
}

bool Hidden(std::uint32_t code) {
  return (code >= 0x80 && code <= 0x9F) || code == 0x200E || code == 0x200F ||
         (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// Appends the character at `at` and returns its length.
std::size_t Append(std::string& out, std::string_view s, std::size_t at, bool quote) {
  const auto c = static_cast<unsigned char>(s[at]);
  const std::size_t n = Utf8Length(s, at);
  // An invalid byte consumes just itself, so decoding starts again at the next byte.
  if (n == 0) {
    out += EscapedByte(c);
    return 1;
  }
  if (n == 1) {
    if (c < 0x20 || c == 0x7F) {
      out += EscapedByte(c);
    } else if (c == '\\' || (quote && c == '\'')) {
      // Escaping the backslash keeps a literal "\x41" in the input apart from an escape made here.
      out += '\\';
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(c);
    }
    return 1;
  }
  const std::string_view seq = s.substr(at, n);
  if (Hidden(CodePoint(seq))) {
    // Each byte gets its own escape: U+202E becomes \xE2\x80\xAE.
    for (char b : seq) out += EscapedByte(static_cast<unsigned char>(b));
  } else {
    out.append(seq);
  }
  return n;
}

}  // namespace

std::string EscapeOutside(std::string_view text, bool quote) {
  std::string out;
  out.reserve(text.size());
  // Append returns at least 1, so the loop always advances.
  for (std::size_t at = 0; at < text.size();) at += Append(out, text, at, quote);
  return out;
}

std::string QuoteOutside(std::string_view text, std::size_t keep) {
  std::string out = "'";
  std::size_t at = 0, characters = 0;
  // Each Append call is one character, so keep bounds characters, not bytes.
  for (; at < text.size() && characters < keep; ++characters) at += Append(out, text, at, true);
  if (at == text.size()) return out + "'";
  // Count the rest without copying it.
  for (std::size_t rest = at; rest < text.size(); ++characters) {
    const std::size_t n = Utf8Length(text, rest);
    rest += n == 0 ? 1 : n;
  }
  return out + "\u2026' (" + std::to_string(characters) + " characters)";
}

}  // namespace kvx::hart
