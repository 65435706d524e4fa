// The simulated device as a HART-IP version 1 server over UDP and TCP.
//
// Sessions: a session initiate opens one (for a UDP peer address, or for a
// TCP connection), with the inactivity close time the client asks for,
// brought into the server's range (status 8 then says so). A session ends
// with a session close, when nothing arrives from it for its inactivity
// time, or when its TCP connection closes. At most `max_sessions` sessions
// exist at once; an initiate beyond that is refused with status 15 (all
// available sessions in use). A session initiate of a higher HART-IP
// version than the server's gets a response of the server's own version
// with status 14 (version not supported), and the session, when it opens,
// goes on in the server's version: the client falls back to it.
//
// A TCP connection without a session is pending: it is counted apart from
// the sessions, so that idle or half-open connections never take a
// session's place. A pending connection that has not brought its whole
// session initiate within `initiate_timeout` is closed; of more than
// `max_pending` pending connections the oldest is closed.
//
// Messages: keep-alive is answered with success; a pass-through goes to
// the device and its reply frame comes back in the response (a device that
// stays silent gets no response); any other request gets an error message
// with status 64 (not implemented). A malformed datagram, and anything but
// a session initiate from a peer without a session, is dropped; a TCP
// stream that does not start with a valid header is closed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "hart/hartip.h"
#include "hart/socket.h"
#include "host/core/error.h"

namespace kvx::device {

struct ServerOptions {
  hart::Endpoint listen{{127, 0, 0, 1}, hart::ip::kDefaultPort};
  bool udp = true, tcp = true;
  std::size_t max_sessions = 8;
  std::uint32_t min_inactivity_ms = 1000;
  std::uint32_t max_inactivity_ms = 3600000;
  std::chrono::milliseconds initiate_timeout{2000};
  std::size_t max_pending = 16;
  // The server's clock (empty: hart::Clock); a soak run drives its own.
  std::function<hart::Clock::time_point()> clock;
};

// One request frame in, the reply frame out (nothing: the device is silent).
using FrameHandler = std::function<std::optional<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)>;

// The sessions and what the server answers, without sockets: a peer is a
// number (the transport tells UDP peers and TCP connections apart).
class SessionTable {
 public:
  // `version`: the HART-IP version of the server's messages.
  SessionTable(const ServerOptions& options, FrameHandler handler, std::uint8_t version = hart::ip::kVersion)
      : options_(options), handler_(std::move(handler)), version_(version) {}

  struct Outcome {
    std::optional<std::vector<std::uint8_t>> response;  // the message to send back
    bool close = false;                                 // the session ended: close a TCP connection
  };
  // One message from a peer at `now`.
  Outcome Handle(std::uint64_t peer, const hart::ip::Message& message, hart::Clock::time_point now);
  // A session initiate answered without opening the session (a secure
  // server opens it once its handshake is complete): the response, and the
  // inactivity time granted when it is a success.
  struct Offer {
    Outcome outcome;
    std::optional<std::uint32_t> inactivity_ms;
  };
  Offer Propose(std::uint64_t peer, const hart::ip::Message& message) const;
  // Opens a session that Propose granted; false when the session limit was
  // reached meanwhile.
  bool Open(std::uint64_t peer, std::uint32_t inactivity_ms, hart::Clock::time_point now);
  // The peers whose sessions ran out of time at `now`; they are gone.
  std::vector<std::uint64_t> Expire(hart::Clock::time_point now);
  // A peer gone (its TCP connection closed).
  void Drop(std::uint64_t peer) { sessions_.erase(peer); }
  bool HasSession(std::uint64_t peer) const { return sessions_.contains(peer); }
  std::size_t size() const { return sessions_.size(); }
  // The earliest time a session runs out, if any.
  std::optional<hart::Clock::time_point> NextExpiry() const;

 private:
  struct Session {
    std::uint32_t inactivity_ms = 0;
    hart::Clock::time_point last{};
  };
  Outcome Initiate(std::uint64_t peer, const hart::ip::Message& m, hart::Clock::time_point now);

  std::vector<std::uint8_t> Respond(const hart::ip::Message& request, hart::ip::MessageType type,
                                    std::uint8_t status, std::vector<std::uint8_t> body = {}) const;

  ServerOptions options_;
  FrameHandler handler_;
  std::uint8_t version_;
  std::map<std::uint64_t, Session> sessions_;
};

// Binds the listeners: UDP and TCP on the same port (with port 0 a free one
// is chosen), non-blocking. Returns the address bound. An address that
// cannot be bound throws host::InputError with one line.
hart::Endpoint Listen(const ServerOptions& options, hart::Fd* udp, hart::Fd* tcp);

// A server's peers by number: UDP peers are their address and port, TCP
// connections a count from kTcpPeer on.
inline constexpr std::uint64_t kTcpPeer = std::uint64_t{1} << 48;
std::uint64_t UdpPeer(const hart::Endpoint& e);

// `next`, or `at` if that is sooner (or `next` is nothing).
inline void Sooner(std::optional<hart::Clock::time_point>& next, hart::Clock::time_point at) {
  if (!next || at < *next) next = at;
}

// What a server does in the loop that serves its sockets (ServeUntil).
struct ServeTurn {
  // Before each wait: the connections to watch (a peer and its socket) and
  // the time the next session, connection or handshake runs out (left at
  // nothing: no time limit).
  std::function<void(std::vector<std::pair<std::uint64_t, int>>& streams,
                     std::optional<hart::Clock::time_point>& wake)>
      plan;
  std::function<void(hart::Clock::time_point now)> datagrams;  // the UDP listener is readable
  std::function<void(hart::Clock::time_point now)> accept;     // the TCP listener is readable
  // A connection (its peer) with bytes to read, or its end.
  std::function<void(std::uint64_t peer, hart::Clock::time_point now)> stream;
  // After each wait, with the time it woke: what ran out is closed.
  std::function<void(hart::Clock::time_point now)> expire;
};

// The loop of both servers: waits until `stop_fd`, a listener or one of the
// planned connections is readable, or until the planned time, hands what is
// readable to `turn`, then lets it expire what ran out by the time it woke
// (by `clock`, else hart::Clock); again until `stop_fd` is readable. Throws
// std::runtime_error with one line when a wait fails.
void ServeUntil(int stop_fd, const hart::Fd& udp, const hart::Fd& tcp, const ServeTurn& turn,
                const std::function<hart::Clock::time_point()>& clock = {});

// Accepts every connection waiting on the TCP listener (non-blocking,
// close-on-exec), each with the address it came from.
void AcceptEach(const hart::Fd& tcp,
                const std::function<void(hart::Fd fd, const hart::Endpoint& from)>& take);
// Receives every datagram waiting on the UDP listener, each with the
// address it came from.
void ReceiveEach(
    const hart::Fd& udp,
    const std::function<void(const hart::Endpoint& from, std::span<const std::uint8_t> bytes)>& take);

// Sends all of `bytes` on a non-blocking connection: a peer that does not
// take them within a second, or whose connection failed, gets false and
// loses the connection.
bool SendAll(int fd, std::span<const std::uint8_t> bytes);

// The sockets around a session table.
class Server {
 public:
  // Binds the listeners (UDP and TCP on the same port; with port 0 a free
  // one is chosen). An address that cannot be bound throws
  // host::InputError with one line.
  Server(const ServerOptions& options, FrameHandler handler);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The address the listeners are bound to (the chosen port with port 0).
  hart::Endpoint endpoint() const { return endpoint_; }
  // Serves until `stop_fd` becomes readable.
  void Run(int stop_fd);

 private:
  struct Connection;
  void Accept(hart::Clock::time_point now);
  void ReadDatagram(hart::Clock::time_point now);
  bool ReadStream(std::uint64_t peer, Connection& c, hart::Clock::time_point now);
  void Close(std::uint64_t peer);
  // Closes the oldest pending connections beyond `max_pending`.
  void Shed();

  ServerOptions options_;
  SessionTable table_;
  hart::Endpoint endpoint_;
  hart::Fd udp_, tcp_;
  std::map<std::uint64_t, Connection> connections_;
  std::uint64_t next_connection_ = 0;
};

}  // namespace kvx::device
