// Small helpers over POSIX sockets for the HART-IP client and server:
// IPv4 endpoints, a socket that closes itself, waiting with a deadline.
#pragma once

#include <netinet/in.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvx::hart {

using Clock = std::chrono::steady_clock;

struct Endpoint {
  std::array<std::uint8_t, 4> ip{127, 0, 0, 1};
  std::uint16_t port = 0;

  sockaddr_in Sockaddr() const;
  static Endpoint Of(const sockaddr_in& a);
  std::string Text() const;  // "127.0.0.1:5094"
  friend bool operator==(const Endpoint&, const Endpoint&) = default;
  friend auto operator<=>(const Endpoint&, const Endpoint&) = default;
};

// "HOST[:PORT]" with HOST a name or IPv4 address; the port defaults to
// `default_port`. Nothing, with a line in `error`, when it does not parse
// or the name does not resolve to an IPv4 address.
std::optional<Endpoint> Resolve(std::string_view host_port, std::uint16_t default_port, std::string* error);

// A file descriptor that closes itself.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.Release()) {}
  Fd& operator=(Fd&& o) noexcept;
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset();

 private:
  int fd_ = -1;
};

// Waits until `fd` is readable (or writable) or the deadline passes.
// False on time-out; true when ready (errors show on the next read).
bool WaitReadable(int fd, Clock::time_point deadline);
bool WaitWritable(int fd, Clock::time_point deadline);

// The text of errno, for one line.
std::string ErrnoText(int error);

}  // namespace kvx::hart
