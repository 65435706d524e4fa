// The keys of secure HART-IP: key memory that is wiped when it is given
// back, and the key files, which only their owner may read (the client's
// key, the server's table of identities and keys). Keys are never printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvx::hart::tls {

// A key or key file that cannot be used: one line, never the key.
class KeyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kMaxKeyBytes = 64;
inline constexpr std::size_t kMaxIdentity = 128;

// Overwrites memory that held a secret (OPENSSL_cleanse).
void Wipe(void* data, std::size_t size);

// Memory that held a key is wiped before it is given back, so that no copy
// of a key (the settings, the server's table, a look-up's answer, a key
// file's text) outlives its use in freed memory.
template <typename T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    Wipe(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  friend bool operator==(const WipingAllocator&, const WipingAllocator&) { return true; }
};

using Key = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

// Key files must not be readable by group or others: a file that is, or
// cannot be read, is refused with KeyError naming the option and the path.
// The key: hex digits (blanks and a line end around them allowed), 1 to 64
// bytes. Throws KeyError.
Key ReadKeyFile(const std::string& path);
// The server's keys: lines `identity hexkey`; blank lines and lines that
// start with # are skipped. Throws KeyError naming the line.
std::map<std::string, Key> ReadPskFile(const std::string& path);

}  // namespace kvx::hart::tls
