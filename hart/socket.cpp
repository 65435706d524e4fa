/*
 * Holds IPv4 endpoints, the parsing of "host:port" text into one, a descriptor owner that closes
 * what it holds, deadline-bound waits on a descriptor, and the text of an errno. Resolve splits
 * off the port, resolves the host with getaddrinfo and builds an Endpoint from the result;
 * Sockaddr and Of convert between an Endpoint and sockaddr_in, swapping the port's byte order.
 */
#include "hart/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "hart/quote.h"

namespace kvx::hart {

sockaddr_in Endpoint::Sockaddr() const {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  std::memcpy(&a.sin_addr, ip.data(), ip.size());
  return a;
}

Endpoint Endpoint::Of(const sockaddr_in& a) {
  Endpoint e;
  std::memcpy(e.ip.data(), &a.sin_addr, e.ip.size());
  e.port = ntohs(a.sin_port);
  return e;
}

std::string Endpoint::Text() const {
  return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
         std::to_string(ip[3]) + ":" + std::to_string(port);
}

// Splits at the last colon, so "plc:5094" gives host "plc" and port 5094, and text without a colon
// keeps default_port. An empty port, a non-digit, trailing text or a value above 65535 fails; port
// 0 is accepted. On failure `error`, when given, gets a one-line reason.
std::optional<Endpoint> Resolve(std::string_view host_port, std::uint16_t default_port, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<Endpoint> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  std::string_view host = host_port;
  std::uint16_t port = default_port;
  if (const auto colon = host_port.rfind(':'); colon != std::string_view::npos) {
    host = host_port.substr(0, colon);
    const std::string_view digits = host_port.substr(colon + 1);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value > 65535)
      return fail("port " + QuoteOutside(digits, kErrorQuoteKeep) + " is not a number from 0 to 65535");
    port = static_cast<std::uint16_t>(value);
  }
  if (host.empty()) return fail(QuoteOutside(host_port, kErrorQuoteKeep) + " names no host");
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  const std::string name(host);
  if (int rc = getaddrinfo(name.c_str(), nullptr, &hints, &found); rc != 0 || found == nullptr)
    return fail("cannot resolve " + QuoteOutside(name, kErrorQuoteKeep) +
                " to an IPv4 address: " + gai_strerror(rc));
  // Only the first address found is used, and its port is replaced by the parsed one.
  Endpoint e = Endpoint::Of(*reinterpret_cast<const sockaddr_in*>(found->ai_addr));
  freeaddrinfo(found);
  e.port = port;
  return e;
}

// The self-check keeps `o = std::move(o)` from closing the descriptor it holds.
Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    Reset();
    fd_ = o.Release();
  }
  return *this;
}

void Fd::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

// True when poll reports the event, or fails with anything but EINTR so the caller's read or write
// meets the error itself; false once the deadline has passed.
bool Wait(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0) return false;
    pollfd p{fd, events, 0};
    // The added millisecond makes up for the truncating cast: with 0.9 ms left, `left` is 0 and
    // poll still waits 1 ms, not 0.
    const int rc = ::poll(&p, 1, static_cast<int>(left) + 1);
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return true;
    // A poll that timed out before the deadline, because of rounding, loops and waits again.
    if (rc == 0 && Clock::now() >= deadline) return false;
  }
}

}  // namespace

bool WaitReadable(int fd, Clock::time_point deadline) { return Wait(fd, POLLIN, deadline); }
bool WaitWritable(int fd, Clock::time_point deadline) { return Wait(fd, POLLOUT, deadline); }

// strerror_r, not strerror: servers and the client's keep-alive thread call
// this at the same time.
std::string ErrnoText(int error) {
  char buffer[256];
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  return ::strerror_r(error, buffer, sizeof buffer);
#else
  if (::strerror_r(error, buffer, sizeof buffer) != 0) return "error " + std::to_string(error);
  return buffer;
#endif
}

}  // namespace kvx::hart
