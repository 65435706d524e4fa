// A relay on 127.0.0.1 (a port chosen at run time) between one client and
// a server, over UDP or TCP. It passes every byte both ways until a fault is
// armed; then the next chunk from the server that the fault's match takes
// (one datagram, or what one read of the stream got) suffers the fault.
// The client talks to the relay's endpoint instead of the server's. The
// relay serves one client at a time and stops with the test.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "hart/socket.h"

namespace kvx::test {

class FaultRelay {
 public:
  enum class Fault : std::uint8_t {
    Drop,       // the chunk is lost
    Delay,      // it comes late
    Duplicate,  // it comes twice
    Corrupt,    // its last byte is changed
    Split,      // TCP: it comes in two writes, a moment apart
    Hangup,     // the session is gone on the server's side: the chunk is lost, and so is the
                // connection (TCP) or the association (UDP: the server sees the client from a new port)
    Silence,    // this chunk and everything after it from the server is lost
  };
  // Which chunks a fault hits; nothing: the next one.
  using Match = std::function<bool(std::span<const std::uint8_t>)>;

  // A chunk that starts with a TLS or DTLS record of sealed data, or of the
  // handshake.
  static bool Sealed(std::span<const std::uint8_t> chunk) { return !chunk.empty() && chunk[0] == 0x17; }
  static bool Handshake(std::span<const std::uint8_t> chunk) { return !chunk.empty() && chunk[0] == 0x16; }

  FaultRelay(const hart::Endpoint& server, bool tcp)
      : tcp_(tcp),
        server_(server),
        front_(::socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0)) {
    sockaddr_in a = hart::Endpoint{{127, 0, 0, 1}, 0}.Sockaddr();
    if (::bind(front_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (tcp && ::listen(front_.get(), 4) != 0))
      throw std::runtime_error("the relay cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(front_.get(), reinterpret_cast<sockaddr*>(&a), &len);
    endpoint_ = hart::Endpoint::Of(a);
    thread_ = std::thread([this] { Relay(); });
  }
  ~FaultRelay() {
    stop_ = true;
    thread_.join();
  }
  FaultRelay(const FaultRelay&) = delete;
  FaultRelay& operator=(const FaultRelay&) = delete;

  hart::Endpoint endpoint() const { return endpoint_; }

  void Arm(Fault fault, Match match = {}, std::chrono::milliseconds delay = {}) {
    std::lock_guard lock(mutex_);
    armed_ = Armed{fault, std::move(match), delay};
    struck_ = false;
  }
  // Whether the armed fault hit a chunk.
  bool struck() {
    std::lock_guard lock(mutex_);
    return struck_;
  }

 private:
  struct Armed {
    Fault fault;
    Match match;
    std::chrono::milliseconds delay;
  };

  hart::Fd Upstream() {
    hart::Fd fd(::socket(AF_INET, (tcp_ ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0));
    const sockaddr_in to = server_.Sockaddr();
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return {};
    return fd;
  }

  void ToClient(std::span<const std::uint8_t> bytes) {
    if (tcp_) {
      (void)::send(client_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    } else {
      (void)::sendto(front_.get(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&peer_),
                     sizeof peer_);
    }
  }

  void FromServer(std::vector<std::uint8_t> chunk) {
    if (silent_) return;
    std::optional<Armed> hit;
    {
      std::lock_guard lock(mutex_);
      if (armed_ && (!armed_->match || armed_->match(chunk))) {
        hit = std::exchange(armed_, std::nullopt);
        struck_ = true;
      }
    }
    if (!hit) return ToClient(chunk);
    switch (hit->fault) {
      case Fault::Drop:
        return;
      case Fault::Delay:
        std::this_thread::sleep_for(hit->delay);
        return ToClient(chunk);
      case Fault::Duplicate:
        if (tcp_) {
          // In one write, so that the client reads both at once.
          std::vector<std::uint8_t> twice = chunk;
          twice.insert(twice.end(), chunk.begin(), chunk.end());
          return ToClient(twice);
        }
        ToClient(chunk);
        return ToClient(chunk);
      case Fault::Corrupt:
        chunk.back() ^= 0x01;
        return ToClient(chunk);
      case Fault::Split: {
        const auto half = std::span(chunk).first(chunk.size() / 2);
        ToClient(half);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ToClient(std::span(chunk).subspan(half.size()));
      }
      case Fault::Hangup:
        client_.Reset();
        upstream_.Reset();
        return;
      case Fault::Silence:
        silent_ = true;
        return;
    }
  }

  void Relay() {
    std::vector<std::uint8_t> buffer(65536);
    while (!stop_) {
      pollfd fds[3] = {{front_.get(), POLLIN, 0}, {client_.get(), POLLIN, 0}, {upstream_.get(), POLLIN, 0}};
      if (::poll(fds, 3, 20) <= 0) continue;
      if (fds[0].revents != 0) {
        if (tcp_) {
          // A new client: a new connection to the server for it.
          client_ = hart::Fd(::accept4(front_.get(), nullptr, nullptr, SOCK_CLOEXEC));
          upstream_ = Upstream();
          silent_ = false;
          continue;
        }
        socklen_t len = sizeof peer_;
        const ssize_t n = ::recvfrom(front_.get(), buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&peer_), &len);
        if (n >= 0) {
          if (!upstream_) upstream_ = Upstream();
          (void)::send(upstream_.get(), buffer.data(), static_cast<std::size_t>(n), MSG_NOSIGNAL);
        }
      }
      if (client_ && fds[1].revents != 0) {
        const ssize_t n = ::recv(client_.get(), buffer.data(), buffer.size(), 0);
        if (n <= 0) {
          client_.Reset();
          upstream_.Reset();
          continue;
        }
        (void)::send(upstream_.get(), buffer.data(), static_cast<std::size_t>(n), MSG_NOSIGNAL);
      }
      if (upstream_ && fds[2].revents != 0) {
        const ssize_t n = ::recv(upstream_.get(), buffer.data(), buffer.size(), 0);
        if (n <= 0) {
          // The server ended the connection (TCP), or a datagram bounced.
          if (tcp_) {
            client_.Reset();
            upstream_.Reset();
          }
          continue;
        }
        FromServer(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n));
      }
    }
  }

  const bool tcp_;
  const hart::Endpoint server_;
  hart::Fd front_;      // UDP: the client's datagrams; TCP: the listener
  hart::Fd client_;     // TCP: the client's connection
  hart::Fd upstream_;   // to the server
  sockaddr_in peer_{};  // UDP: the client
  hart::Endpoint endpoint_;
  bool silent_ = false;
  std::mutex mutex_;
  std::optional<Armed> armed_;
  bool struck_ = false;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

}  // namespace kvx::test
