/*
 * Reads the client's key file and the server's identity table into key memory that is wiped when
 * freed. ReadSecretFile opens the file once, checks the open descriptor's type and mode, and reads
 * it whole; the parsers then work on views into that text, so no plain std::string ever holds the
 * key digits.
 */
#include "hart/key_files.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <utility>

#include "hart/bytes.h"
#include "hart/quote.h"
#include "hart/socket.h"

namespace kvx::hart::tls {

namespace {

// Hex digits straight into key memory that is wiped when freed; an empty
// text is no key.
std::optional<Key> KeyFromHex(std::string_view text) {
  // An all-blank file trims to empty and is refused here, before any hex parsing.
  if (text.empty()) return std::nullopt;
  return FromHex<Key>(text);
}

// Blanks, tabs and line ends go at both ends, so "  ab\r\n" gives "ab" and an all-blank text gives
// an empty view.
std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// The text of a file that holds keys, in memory that is wiped when it goes.
// The file is checked as it was opened: not readable by group or others.
Key ReadSecretFile(const std::string& path, const std::string& what) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  // A failed open and a failed fstat give the same line.
  if (!fd || ::fstat(fd.get(), &st) != 0)
    throw KeyError(what + " " + QuoteOutside(path, kErrorQuoteKeep) + " cannot be read");
  if (!S_ISREG(st.st_mode))
    throw KeyError(what + " " + QuoteOutside(path, kErrorQuoteKeep) + " is not a file");
  // Only read bits are checked: mode 0640 is refused with "mode 0640", while 0600 passes.
  if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    throw KeyError(what + " " + QuoteOutside(path, kErrorQuoteKeep) + " is readable by others (mode " + mode +
                   "): it holds a key; allow only its owner (chmod 600)");
  }
  // A key file is small: a line per identity.
  constexpr std::size_t kMostBytes = 1 << 20;
  Key text;
  // st_size can change after fstat, so the loop below still enforces the limit on what it actually
  // reads.
  text.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, kMostBytes));
  std::uint8_t chunk[4096];
  // The chunk holds key bytes: wiped however the reading ends.
  struct ChunkWiper {
    std::uint8_t* data;
    std::size_t size;
    ~ChunkWiper() { Wipe(data, size); }
  } wiper{chunk, sizeof chunk};
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    // A read cut short by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw KeyError(what + " " + QuoteOutside(path, kErrorQuoteKeep) +
                     " cannot be read: " + ErrnoText(errno));
    if (n == 0) break;
    // The limit is checked before the bytes are appended: a file of exactly 1 MiB is accepted, and
    // one byte more is refused.
    if (text.size() + static_cast<std::size_t>(n) > kMostBytes)
      throw KeyError(what + " " + QuoteOutside(path, kErrorQuoteKeep) + " is too large");
    text.insert(text.end(), chunk, chunk + n);
  }
  return text;
}

// The view points into the Key's own bytes and is valid only while that Key lives.
std::string_view AsText(const Key& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

void Wipe(void* data, std::size_t size) { OPENSSL_cleanse(data, size); }

Key ReadKeyFile(const std::string& path) {
  const Key text = ReadSecretFile(path, "--psk-key-file");
  auto key = KeyFromHex(Trim(AsText(text)));
  // Keys longer than 64 bytes are refused here, along with text that KeyFromHex rejects.
  if (!key || key->size() > kMaxKeyBytes)
    throw KeyError("--psk-key-file " + QuoteOutside(path, kErrorQuoteKeep) +
                   " holds no key: hex digits for 1 to 64 bytes expected");
  return *key;
}

std::map<std::string, Key> ReadPskFile(const std::string& path) {
  const Key file = ReadSecretFile(path, "--psk-file");
  std::string_view rest = AsText(file);
  std::map<std::string, Key> keys;
  // Each line is counted, blank and comment lines included, so an error names the file's own line
  // number. A last line without a line end is still read.
  for (int number = 1; !rest.empty(); ++number) {
    const auto end = rest.find('\n');
    const std::string_view t = Trim(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (t.empty() || t.front() == '#') continue;
    // The identity is everything before the first blank or tab, and the trimmed rest is the key
    // text: "id  ab cd" hands "ab cd" to the hex parser as it stands.
    const auto blank = t.find_first_of(" \t");
    auto bad = [&](const std::string& why) {
      return KeyError("--psk-file " + QuoteOutside(path, kErrorQuoteKeep) + " line " +
                      std::to_string(number) + ": " + why);
    };
    if (blank == std::string_view::npos) throw bad("`identity hexkey` expected");
    const std::string identity(t.substr(0, blank));
    auto key = KeyFromHex(Trim(t.substr(blank)));
    // The identity's size is counted in bytes.
    if (identity.size() > kMaxIdentity) throw bad("the identity is longer than 128 characters");
    if (!key || key->empty() || key->size() > kMaxKeyBytes)
      throw bad("hex digits for 1 to 64 bytes expected after the identity");
    // A repeated identity is refused, and the first one is never replaced.
    if (!keys.emplace(identity, std::move(*key)).second)
      throw bad("identity " + QuoteOutside(identity, kErrorQuoteKeep) + " given twice");
  }
  // A file made only of blank and comment lines is refused.
  if (keys.empty())
    throw KeyError("--psk-file " + QuoteOutside(path, kErrorQuoteKeep) + " names no identity");
  return keys;
}

}  // namespace kvx::hart::tls
