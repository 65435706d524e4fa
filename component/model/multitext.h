// The multilingual text format shared by host and component: an optional
// untagged English first segment, then segments that each start with a tag
// such as "|de|". Everything here is constexpr, so the component's tables can
// be checked while they compile.
#pragma once

#include <optional>
#include <string_view>

namespace kvx::multitext {

// Languages in use. kt is Japanese in a Latin transcription.
inline constexpr std::string_view kLanguages[] = {"en", "de", "fr", "it", "kt"};

constexpr bool IsLanguage(std::string_view code) {
  for (auto l : kLanguages)
    if (l == code) return true;
  return false;
}

// A tag "|xx|" with two lower-case letters starts at `pos`.
constexpr bool TagAt(std::string_view text, std::size_t pos) {
  if (pos + 4 > text.size()) return false;
  auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  return text[pos] == '|' && lower(text[pos + 1]) && lower(text[pos + 2]) && text[pos + 3] == '|';
}

// Walks the segments of a text: calls fn(language, content) for each, in
// order; the untagged first segment is reported as "en" (when not empty or
// when it is the whole text).
template <class Fn>
constexpr void ForEachSegment(std::string_view text, Fn&& fn) {
  std::size_t pos = 0;
  std::size_t next = 0;
  while (next < text.size() && !TagAt(text, next)) ++next;
  if (next > 0 || text.empty()) fn(std::string_view("en"), text.substr(0, next));
  pos = next;
  while (pos < text.size()) {
    std::string_view lang = text.substr(pos + 1, 2);
    std::size_t start = pos + 4;
    std::size_t end = start;
    while (end < text.size() && !TagAt(text, end)) ++end;
    fn(lang, text.substr(start, end - start));
    pos = end;
  }
}

// The segment of one language, if the text has it (the first one wins).
constexpr std::optional<std::string_view> Segment(std::string_view text, std::string_view lang) {
  std::optional<std::string_view> found;
  ForEachSegment(text, [&](std::string_view l, std::string_view content) {
    if (!found && l == lang) found = content;
  });
  return found;
}

// The text in `lang`, falling back to English, then to the first segment.
constexpr std::string_view Pick(std::string_view text, std::string_view lang) {
  if (auto s = Segment(text, lang)) return *s;
  if (auto s = Segment(text, "en")) return *s;
  std::string_view first;
  bool seen = false;
  ForEachSegment(text, [&](std::string_view, std::string_view content) {
    if (!seen) first = content, seen = true;
  });
  return first;
}

// Every tag names a language in use and no language appears twice.
constexpr bool WellFormed(std::string_view text) {
  bool ok = true;
  int seen[5] = {};
  ForEachSegment(text, [&](std::string_view l, std::string_view) {
    bool known = false;
    for (int i = 0; i < 5; ++i)
      if (kLanguages[i] == l) known = true, ++seen[i];
    if (!known) ok = false;
  });
  for (int n : seen)
    if (n > 1) ok = false;
  return ok;
}

}  // namespace kvx::multitext
