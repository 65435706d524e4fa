/*
 * Runs a HART-IP server in two layers: SessionTable decides every answer and keeps the sessions
 * keyed by a 64-bit peer number, while Server owns the UDP and TCP sockets and feeds it parsed
 * messages. ServeUntil is the poll loop. Each turn it asks the plan for connections and the next
 * deadline, waits, hands readable sockets to the datagram, accept and stream callbacks, then runs
 * expiry with the time it woke. UDP peers are keyed by address and port and TCP connections by a
 * counter above kTcpPeer, so one table serves both. A TCP connection without a session is pending,
 * limited both by count (Shed) and by initiate_timeout.
 */
#include "device/hartip_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace kvx::device {

namespace ip = hart::ip;

namespace {

hart::Endpoint UdpEndpoint(std::uint64_t peer) {
  hart::Endpoint e;
  e.port = static_cast<std::uint16_t>(peer);
  for (int i = 3; i >= 0; --i)
    e.ip[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(peer >> (16 + 8 * (3 - i)));
  return e;
}

}  // namespace

// Each response echoes the request's id and sequence number but carries the server's version,
// which is how an initiate of another version gets an answer in ours.
std::vector<std::uint8_t> SessionTable::Respond(const ip::Message& request, ip::MessageType type,
                                                std::uint8_t status, std::vector<std::uint8_t> body) const {
  return ip::Encode({{.version = version_,
                      .type = type,
                      .id = request.header.id,
                      .status = status,
                      .sequence = request.header.sequence},
                     std::move(body)});
}

// Decides an initiate without touching sessions_. A refused initiate sets close only when the peer
// has no session yet, so a TCP connection with a working session is not dropped over a bad
// re-initiate; inactivity_ms is filled only on a grant, and the version-mismatch answer is a grant
// too.
SessionTable::Offer SessionTable::Propose(std::uint64_t peer, const ip::Message& m) const {
  auto params = ip::ParseInitiateBody(m.body);
  if (!params)
    return {{Respond(m, ip::MessageType::Response, ip::status::kTooFewDataBytes), !HasSession(peer)}, {}};
  if (params->master_type != ip::kPrimaryMasterType && params->master_type != ip::kSecondaryMaster)
    return {{Respond(m, ip::MessageType::Response, ip::status::kInvalidSelection), !HasSession(peer)}, {}};
  // An existing session may be re-initiated even when the table is full: only a new peer counts
  // against max_sessions.
  if (!HasSession(peer) && sessions_.size() >= options_.max_sessions)
    return {{Respond(m, ip::MessageType::Response, ip::status::kSessionLimit), true}, {}};
  const std::uint32_t asked = params->inactivity_ms;
  // std::clamp needs min_inactivity_ms not above max_inactivity_ms. With the defaults an ask of
  // 500 ms becomes 1000 with kSetToNearest, while 60000 stays and gets kSuccess.
  const std::uint32_t timer = std::clamp(asked, options_.min_inactivity_ms, options_.max_inactivity_ms);
  // Another version asked for: the session is ours, in our version.
  const std::uint8_t status = m.header.version != version_ ? ip::status::kVersionNotSupported
                              : timer == asked             ? ip::status::kSuccess
                                                           : ip::status::kSetToNearest;
  return {
      {Respond(m, ip::MessageType::Response, status, ip::InitiateBody(params->master_type, timer)), false},
      timer};
}

// The limit is checked again because Propose and Open may be called apart; for a peer that already
// has a session this replaces its timer and restarts it from now.
bool SessionTable::Open(std::uint64_t peer, std::uint32_t inactivity_ms, hart::Clock::time_point now) {
  if (!HasSession(peer) && sessions_.size() >= options_.max_sessions) return false;
  sessions_[peer] = Session{inactivity_ms, now};
  return true;
}

SessionTable::Outcome SessionTable::Initiate(std::uint64_t peer, const ip::Message& m,
                                             hart::Clock::time_point now) {
  Offer offer = Propose(peer, m);
  // Open cannot fail here: Propose grants only after the same limit check, in the same call.
  if (offer.inactivity_ms) Open(peer, *offer.inactivity_ms, now);
  return std::move(offer.outcome);
}

// An empty Outcome means no answer and keep the connection. Any request from a peer with a
// session, even one answered with not implemented, refreshes last and so postpones its expiry.
SessionTable::Outcome SessionTable::Handle(std::uint64_t peer, const ip::Message& m,
                                           hart::Clock::time_point now) {
  // Only requests are answered; a client has no business sending others.
  if (m.header.type != ip::MessageType::Request) return {};
  if (m.header.id == ip::MessageId::SessionInitiate) return Initiate(peer, m, now);
  // Only an initiate may come in another version.
  if (m.header.version != version_) return {};
  auto it = sessions_.find(peer);
  // Peers without a session are dropped silently, whatever the request.
  if (it == sessions_.end()) return {};
  it->second.last = now;
  switch (m.header.id) {
    case ip::MessageId::SessionClose:
      sessions_.erase(it);
      // close tells the TCP transport to drop the connection; the UDP path ignores it.
      return {Respond(m, ip::MessageType::Response, ip::status::kSuccess), true};
    case ip::MessageId::KeepAlive:
      return {Respond(m, ip::MessageType::Response, ip::status::kSuccess), false};
    case ip::MessageId::PassThrough: {
      if (m.body.empty()) return {Respond(m, ip::MessageType::Response, ip::status::kTooFewDataBytes), false};
      auto reply = handler_(m.body);
      // A silent device means no response at all, and the session stays open.
      if (!reply) return {};
      return {Respond(m, ip::MessageType::Response, ip::status::kSuccess, std::move(*reply)), false};
    }
    default:
      return {Respond(m, ip::MessageType::Error, ip::status::kNotImplemented), false};
  }
}

// A session runs out once its idle time reaches its inactivity time, inclusive: last at 0 with
// 1000 ms expires at exactly 1000 ms. The removed peers are returned so the transport can drop
// their connections.
std::vector<std::uint64_t> SessionTable::Expire(hart::Clock::time_point now) {
  std::vector<std::uint64_t> gone;
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (now - it->second.last >= std::chrono::milliseconds(it->second.inactivity_ms)) {
      gone.push_back(it->first);
      it = sessions_.erase(it);
    } else {
      ++it;
    }
  }
  return gone;
}

// The minimum of last plus inactivity over all sessions; nothing when there are none, which leaves
// the poll without a session deadline.
std::optional<hart::Clock::time_point> SessionTable::NextExpiry() const {
  std::optional<hart::Clock::time_point> next;
  for (const auto& [peer, s] : sessions_) {
    const auto at = s.last + std::chrono::milliseconds(s.inactivity_ms);
    if (!next || at < *next) next = at;
  }
  return next;
}

// ---------------------------------------------------------------------------

std::uint64_t UdpPeer(const hart::Endpoint& e) {
  // Packs the four address bytes, first byte highest, then the 16-bit port below them, so a UDP
  // key stays under 2^48 and never meets a TCP peer number from kTcpPeer up.
  std::uint64_t key = 0;
  for (auto b : e.ip) key = key << 8 | b;
  return key << 16 | e.port;
}

void ServeUntil(int stop_fd, const hart::Fd& udp, const hart::Fd& tcp, const ServeTurn& turn,
                const std::function<hart::Clock::time_point()>& clock) {
  auto now_of = [&] { return clock ? clock() : hart::Clock::now(); };
  std::vector<std::pair<std::uint64_t, int>> streams;
  std::vector<pollfd> fds;
  for (;;) {
    streams.clear();
    std::optional<hart::Clock::time_point> wake;
    turn.plan(streams, wake);
    fds.clear();
    // The stop descriptor is always index 0; the listeners follow only when open, and the streams
    // after them in plan order, which the index walk below must mirror.
    fds.push_back({stop_fd, POLLIN, 0});
    if (udp) fds.push_back({udp.get(), POLLIN, 0});
    if (tcp) fds.push_back({tcp.get(), POLLIN, 0});
    for (const auto& [peer, fd] : streams) fds.push_back({fd, POLLIN, 0});
    int timeout = -1;
    if (wake) {
      // Rounds up because the cast truncates: 2.5 ms left gives 2 + 1 = 3 ms, waking at or after
      // the deadline rather than just before it; a deadline long past gives 0, so poll returns at
      // once.
      timeout = static_cast<int>(std::max<std::int64_t>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(*wake - now_of()).count() + 1));
    }
    const int rc = ::poll(fds.data(), fds.size(), timeout);
    if (rc < 0 && errno != EINTR) throw std::runtime_error("poll failed: " + hart::ErrnoText(errno));
    // Stop wins over anything else that became readable in the same wait.
    if (fds[0].revents != 0) return;
    const auto now = now_of();
    std::size_t at = 1;
    // at advances only for listeners that were pushed, so afterwards it lands on the first
    // stream's slot.
    if (udp && fds[at++].revents != 0) turn.datagrams(now);
    if (tcp && fds[at++].revents != 0) turn.accept(now);
    for (std::size_t i = 0; i < streams.size(); ++i)
      if (fds[at + i].revents != 0) turn.stream(streams[i].first, now);
    // Expiry runs every turn, also after a timeout with nothing readable.
    turn.expire(now);
  }
}

void AcceptEach(const hart::Fd& tcp,
                const std::function<void(hart::Fd fd, const hart::Endpoint& from)>& take) {
  // Takes connections until accept4 fails; on the non-blocking listener that happens when none are
  // left, and any other error ends the loop the same way.
  for (;;) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    hart::Fd fd(::accept4(tcp.get(), reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd) return;
    take(std::move(fd), hart::Endpoint::Of(from));
  }
}

void ReceiveEach(
    const hart::Fd& udp,
    const std::function<void(const hart::Endpoint& from, std::span<const std::uint8_t> bytes)>& take) {
  std::vector<std::uint8_t> buffer(ip::kMaxMessage);
  // Loops until recvfrom fails, which on the non-blocking socket means no datagram is left; the
  // one buffer is reused, so the span handed to take is valid only during that call.
  for (;;) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n =
        ::recvfrom(udp.get(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return;
    take(hart::Endpoint::Of(from), std::span(buffer.data(), static_cast<std::size_t>(n)));
  }
}

bool SendAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t sent = 0;
  // One deadline for the whole message, not per write: a peer that takes a few bytes at a time
  // still has one second in all.
  const auto deadline = hart::Clock::now() + std::chrono::seconds(1);
  while (sent < bytes.size()) {
    const ssize_t w = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (w > 0) {
      sent += static_cast<std::size_t>(w);
    } else if (w < 0 && (errno == EAGAIN || errno == EINTR) && hart::WaitWritable(fd, deadline)) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

struct Server::Connection {
  hart::Fd fd;
  ip::StreamReader reader;
  hart::Clock::time_point opened{};
};

hart::Endpoint Listen(const ServerOptions& options, hart::Fd* udp_out, hart::Fd* tcp_out) {
  hart::Fd& udp = *udp_out;
  hart::Fd& tcp = *tcp_out;
  hart::Endpoint endpoint = options.listen;
  if (!options.udp && !options.tcp) throw std::runtime_error("neither UDP nor TCP to serve");
  auto open = [&](int type, std::uint16_t port, std::string* error) -> hart::Fd {
    hart::Fd fd(::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) {
      *error = "cannot open a socket: " + hart::ErrnoText(errno);
      return {};
    }
    const int one = 1;
    if (type == SOCK_STREAM) ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    hart::Endpoint at = options.listen;
    at.port = port;
    const sockaddr_in a = at.Sockaddr();
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
      *error = "cannot listen on " + at.Text() + ": " + hart::ErrnoText(errno);
      return {};
    }
    if (type == SOCK_STREAM && ::listen(fd.get(), 16) != 0) {
      *error = "cannot listen on " + at.Text() + ": " + hart::ErrnoText(errno);
      return {};
    }
    return fd;
  };
  // Reads back the port actually bound, which is the one the kernel chose when the port asked was
  // 0.
  auto bound_port = [](const hart::Fd& fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len);
    return hart::Endpoint::Of(a).port;
  };
  std::string error;
  // With port 0 the UDP socket picks a port and TCP takes the same one; a
  // few attempts cover a port that TCP finds taken.
  constexpr int kAttempts = 20;
  // Each attempt opens a fresh UDP socket, so a retry gets another free port. A TCP failure is
  // retried only with port 0 and UDP on; otherwise it throws at once, and after 20 attempts the
  // last error is thrown.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::uint16_t port = options.listen.port;
    if (options.udp) {
      udp = open(SOCK_DGRAM, port, &error);
      if (!udp) throw host::InputError(error);
      port = bound_port(udp);
    }
    if (options.tcp) {
      tcp = open(SOCK_STREAM, port, &error);
      if (!tcp) {
        if (options.listen.port == 0 && options.udp) continue;
        throw host::InputError(error);
      }
      port = bound_port(tcp);
    }
    endpoint.port = port;
    return endpoint;
  }
  throw host::InputError(error);
}

Server::Server(const ServerOptions& options, FrameHandler handler)
    : options_(options), table_(options, std::move(handler)) {
  // Binding happens in the constructor body, so a bind failure throws out of the constructor and
  // no Server exists.
  endpoint_ = Listen(options_, &udp_, &tcp_);
}

Server::~Server() = default;

// The session is dropped together with its connection entry so a closed TCP peer leaves no session
// behind.
void Server::Close(std::uint64_t peer) {
  table_.Drop(peer);
  connections_.erase(peer);
}

// Counts pending connections, then removes pending ones from the start of the map until at most
// max_pending remain; peer numbers rise with each accept, so map order is arrival order. With
// max_pending 16 and 18 pending, the two oldest pending go and connections with sessions stay.
void Server::Shed() {
  std::size_t pending = 0;
  for (const auto& [peer, c] : connections_) pending += table_.HasSession(peer) ? 0 : 1;
  // The connections in the order they came: the oldest pending go first.
  for (auto it = connections_.begin(); pending > options_.max_pending && it != connections_.end();) {
    if (table_.HasSession(it->first)) {
      ++it;
    } else {
      it = connections_.erase(it);
      --pending;
    }
  }
}

void Server::Accept(hart::Clock::time_point now) {
  AcceptEach(tcp_, [&](hart::Fd fd, const hart::Endpoint&) {
    // Each response goes out in one write, at once.
    const int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Peer numbers only grow, so connections_ stays in arrival order for Shed.
    const std::uint64_t peer = kTcpPeer + next_connection_++;
    auto it =
        connections_.emplace(peer, Connection{std::move(fd), ip::StreamReader::Server(ip::kVersion), now})
            .first;
    // What a client sent at once is read at once: its session then never
    // waits among the pending connections.
    if (!ReadStream(peer, it->second, now)) Close(peer);
  });
  // Shed runs once after all waiting connections are in, and those that already opened a session
  // no longer count as pending.
  Shed();
}

void Server::ReadDatagram(hart::Clock::time_point now) {
  ReceiveEach(udp_, [&](const hart::Endpoint& from, std::span<const std::uint8_t> bytes) {
    const std::uint64_t peer = UdpPeer(from);
    ip::Parsed p = ip::ParseAsServer(bytes, ip::kVersion);
    // Datagrams that do not parse as a server-side message are dropped without a reply.
    if (!p.message) return;
    auto outcome = table_.Handle(peer, *p.message, now);
    if (outcome.response) {
      // The reply goes to the address encoded in the peer key; a failed sendto is not retried.
      const sockaddr_in to = UdpEndpoint(peer).Sockaddr();
      ::sendto(udp_.get(), outcome.response->data(), outcome.response->size(), MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
  });
}

// Reads until the socket would block and then returns true to keep the connection. It returns
// false when the peer closed, reading or sending failed, the session closed or the reader reported
// an error. One recv may carry several messages or part of one, and the reader keeps the part for
// the next call.
bool Server::ReadStream(std::uint64_t peer, Connection& c, hart::Clock::time_point now) {
  std::uint8_t buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(c.fd.get(), buffer, sizeof buffer, 0);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    c.reader.Feed(std::span(buffer, static_cast<std::size_t>(n)));
    while (auto m = c.reader.Next()) {
      auto outcome = table_.Handle(peer, *m, now);
      // The response in one write.
      if (outcome.response && !SendAll(c.fd.get(), *outcome.response)) return false;
      if (outcome.close) return false;
    }
    if (!c.reader.error().empty()) return false;
  }
}

void Server::Run(int stop_fd) {
  const ServeTurn turn{
      // Wake for the next session to run out or connection to time out.
      .plan =
          [this](std::vector<std::pair<std::uint64_t, int>>& streams,
                 std::optional<hart::Clock::time_point>& next) {
            next = table_.NextExpiry();
            for (const auto& [peer, c] : connections_) {
              streams.emplace_back(peer, c.fd.get());
              // Pending connections add their initiate deadline to the wake time, so a silent
              // connection is closed on time even when no session exists.
              if (!table_.HasSession(peer)) Sooner(next, c.opened + options_.initiate_timeout);
            }
          },
      .datagrams = [this](hart::Clock::time_point now) { ReadDatagram(now); },
      .accept = [this](hart::Clock::time_point now) { Accept(now); },
      .stream =
          [this](std::uint64_t peer, hart::Clock::time_point now) {
            // The peer is looked up again because Accept runs earlier in the same turn and its
            // Shed may already have erased a planned connection.
            auto it = connections_.find(peer);
            if (it != connections_.end() && !ReadStream(peer, it->second, now)) Close(peer);
          },
      .expire =
          [this](hart::Clock::time_point now) {
            // Expired TCP sessions lose their connection too; for a UDP peer the erase finds
            // nothing.
            for (auto peer : table_.Expire(now)) connections_.erase(peer);
            for (auto it = connections_.begin(); it != connections_.end();) {
              // A pending connection is closed once initiate_timeout has passed since it was
              // accepted, even if it has sent part of an initiate.
              if (!table_.HasSession(it->first) && now - it->second.opened >= options_.initiate_timeout) {
                it = connections_.erase(it);
              } else {
                ++it;
              }
            }
          },
  };
  ServeUntil(stop_fd, udp_, tcp_, turn, options_.clock);
}

}  // namespace kvx::device
