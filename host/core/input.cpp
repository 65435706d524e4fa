/*
 * Reads bounded input and parses JSON strictly. Both ReadInput forms read in 4096-byte blocks and
 * refuse the input as soon as the next block would pass the limit. ParseStrictJson hands
 * nlohmann's parser a callback that keeps a stack of Levels. The callback refuses a key repeated
 * within one object and nesting deeper than max_depth, naming the place as a JSON pointer. The
 * parser's own errors become InputError.
 */
#include "host/core/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "hart/socket.h"
#include "host/core/values.h"

namespace kvx::host {

namespace {

std::string TooLarge(std::string_view what, const std::string& name, std::size_t limit) {
  return std::string(what) + " " + QuoteInput(name) + " is larger than " + std::to_string(limit) + " bytes";
}

}  // namespace

// The limit is checked before each append, so a text of exactly limit bytes passes and a longer
// one throws without being kept.
std::string ReadInput(std::istream& in, std::size_t limit, std::string_view what, const std::string& name) {
  std::string text;
  char buffer[4096];
  while (in) {
    in.read(buffer, sizeof buffer);
    const auto n = static_cast<std::size_t>(in.gcount());
    if (text.size() + n > limit) throw InputError(TooLarge(what, name, limit));
    text.append(buffer, n);
  }
  // Reaching the end sets eof and fail, which end the loop; only bad marks a failed read.
  if (in.bad()) throw InputError("cannot read " + std::string(what) + " " + QuoteInput(name));
  return text;
}

std::string ReadInput(const std::string& path, std::size_t limit, std::string_view what,
                      std::istream* standard_input) {
  // "-" names standard input only when a stream is given; otherwise it is opened as a file.
  if (path == "-" && standard_input) return ReadInput(*standard_input, limit, what, path);
  const std::string cannot = "cannot read " + std::string(what) + " " + QuoteInput(path) + ": ";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw InputError(cannot + hart::ErrnoText(errno));
  // Closes the descriptor on every way out, the throws included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // A failed fstat is not refused here; the reads report any error.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) throw InputError(cannot + "a directory");
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read cut short by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw InputError(cannot + hart::ErrnoText(errno));
    if (n == 0) break;
    if (text.size() + static_cast<std::size_t>(n) > limit) throw InputError(TooLarge(what, path, limit));
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

namespace {

// A position in a document being read, as a JSON pointer ("/device/tag").
struct Level {
  bool object = true;
  std::set<std::string, std::less<>> keys;
  std::string key;
  std::size_t index = 0;
  bool any = false;
};

// The place of the object or array that levels[count] is (or will be).
std::string Pointer(const std::vector<Level>& levels, std::size_t count) {
  // Keys are escaped as in a JSON pointer, ~ as ~0 and / as ~1, and array levels give their index:
  // key "a/b" and then the third element give "/a~1b/2".
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += '/';
    if (!levels[i].object) {
      out += std::to_string(levels[i].index);
      continue;
    }
    for (char c : levels[i].key) {
      if (c == '~') {
        out += "~0";
      } else if (c == '/') {
        out += "~1";
      } else {
        out += c;
      }
    }
  }
  return out;
}

// The parser's own line, with the input it quotes cut and escaped.
std::string ParseErrorLine(const std::string& what) {
  std::string why = what;
  if (auto end = why.find("] "); why.starts_with("[json.exception") && end != std::string::npos)
    why = why.substr(end + 2);
  constexpr std::string_view kLastRead = "; last read: '";
  if (auto at = why.find(kLastRead); at != std::string::npos) {
    std::string token = why.substr(at + kLastRead.size());
    if (token.ends_with('\'')) token.pop_back();
    why = why.substr(0, at) + "; last read: " + QuoteInput(token);
  }
  return why;
}

}  // namespace

template <class J>
J ParseStrictJson(std::string_view text, std::size_t max_depth) {
  std::vector<Level> levels;
  // The first element of an array keeps index 0 and each later one moves it on; objects and arrays
  // nested in an array count as elements too.
  auto element = [&levels] {
    if (levels.empty() || levels.back().object) return;
    if (levels.back().any) ++levels.back().index;
    levels.back().any = true;
  };
  auto start = [&](bool object) {
    element();
    // Checked before pushing, after element has moved the parent's index, so the pointer names the
    // container being opened; a max_depth of 0 refuses any object or array.
    if (levels.size() >= max_depth)
      throw InputError("nested deeper than " + std::to_string(max_depth) + " levels at " +
                       QuoteInput(Pointer(levels, levels.size())));
    levels.emplace_back();
    levels.back().object = object;
  };
  using Event = typename J::parse_event_t;
  auto check = [&](int /*depth*/, Event event, J& parsed) -> bool {
    switch (event) {
      case Event::object_start:
        start(true);
        break;
      case Event::array_start:
        start(false);
        break;
      case Event::key: {
        Level& level = levels.back();
        const auto& key = parsed.template get_ref<const std::string&>();
        if (!level.keys.insert(key).second) {
          // A single level is the top-level object, whose pointer would be empty.
          const std::string where = levels.size() == 1
                                        ? std::string("the top-level object")
                                        : "the object at " + QuoteInput(Pointer(levels, levels.size() - 1));
          throw InputError("the key " + QuoteInput(key) + " appears twice in " + where);
        }
        // Kept so that a container opened as this key's value has the key in its pointer.
        level.key = key;
        break;
      }
      case Event::value:
        element();
        break;
      case Event::object_end:
      case Event::array_end:
        levels.pop_back();
        break;
    }
    return true;
  };
  try {
    // The callback returns true for every event, so every value is kept.
    return J::parse(text, check);
  } catch (const nlohmann::json::parse_error& e) {
    throw InputError("not valid JSON (" + ParseErrorLine(e.what()) + ")");
  } catch (const nlohmann::json::out_of_range&) {
    // A number beyond what a double holds (1e999).
    throw InputError("not valid JSON (a number too large to hold)");
  }
}

template nlohmann::json ParseStrictJson<nlohmann::json>(std::string_view, std::size_t);
template nlohmann::ordered_json ParseStrictJson<nlohmann::ordered_json>(std::string_view, std::size_t);

}  // namespace kvx::host
