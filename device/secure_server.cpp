/*
 * Serves the simulated device as a HART-IP version 2 server over TLS on TCP and DTLS on UDP. Each
 * TCP connection or UDP source address is one Peer in `peers_`, and `table_` holds the sessions. A
 * peer has no channel until its clear session initiate passes through Clear, which asks `table_`
 * for an answer without taking a place and then creates the TLS channel. From then on Arrived
 * feeds every byte to the channel and hands the plaintext messages to Sealed, which gives them to
 * `table_`. Run wires these steps into ServeUntil. Forget removes a key from both `table_` and
 * `peers_`, and Drop logs the removal first.
 */
#include "device/secure_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "hart/quote.h"

namespace kvx::device {

namespace ip = hart::ip;
using State = hart::tls::Channel::State;

namespace {

std::string Millis(std::chrono::milliseconds ms) { return std::to_string(ms.count()) + " ms"; }

}  // namespace

// One per TCP connection or UDP address; `channel` stays null until the clear initiate has been
// accepted.
struct SecureServer::Peer {
  bool tcp = false;
  hart::Fd fd;  // TCP
  hart::Endpoint address;
  hart::Clock::time_point opened{};
  ip::StreamReader clear = ip::StreamReader::Server(ip::kSecureVersion);  // before the handshake (TCP)
  ip::StreamReader sealed{ip::kSecureVersion};                            // the messages inside TLS
  std::unique_ptr<hart::tls::Channel> channel;
  // Handed to `table_.Open` once the handshake completes, so the session gets the inactivity time
  // that the clear response promised.
  std::uint32_t granted_ms = 0;  // the inactivity time the clear initiate was granted

  // Has a session: its handshake is complete.
  bool open() const { return channel && channel->state() == State::Open; }
};

SecureServer::SecureServer(const ServerOptions& options, SecureOptions secure, FrameHandler handler)
    : options_(options), secure_(std::move(secure)), table_(options, std::move(handler), ip::kSecureVersion) {
  if (secure_.keys.empty()) throw std::runtime_error("a secure server needs at least one PSK identity");
  endpoint_ = Listen(options_, &udp_, &tcp_);
}

SecureServer::~SecureServer() = default;

// Erasing destroys the Peer, so no caller may touch its Peer reference after this.
void SecureServer::Forget(std::uint64_t key) {
  table_.Drop(key);
  peers_.erase(key);
}

// Logs only for a peer still in `peers_` and only when a log sink is set; the identity is quoted
// before it goes into the line.
void SecureServer::Drop(std::uint64_t key, const std::string& reason) {
  auto it = peers_.find(key);
  if (it != peers_.end() && secure_.log) {
    const Peer& p = *it->second;
    const std::string identity = p.channel && !p.channel->identity().empty()
                                     ? "identity " + hart::QuoteOutside(p.channel->identity())
                                     : "no identity";
    secure_.log("secure session from " + p.address.Text() + " (" + (p.tcp ? "tls" : "dtls") + ", " +
                identity + ") dropped: " + reason);
  }
  Forget(key);
}

// For UDP the sendto result is not checked and true is returned; for TCP the result of SendAll
// decides.
bool SecureServer::SendTo(Peer& peer, std::span<const std::uint8_t> bytes) {
  if (!peer.tcp) {
    const sockaddr_in to = peer.address.Sockaddr();
    ::sendto(udp_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
             sizeof to);
    return true;
  }
  return SendAll(peer.fd.get(), bytes);
}

// Sends every record the channel has queued, and stops at the first send that fails.
bool SecureServer::Flush(Peer& peer) {
  for (const auto& chunk : peer.channel->TakeOutgoing())
    if (!SendTo(peer, chunk)) return false;
  return true;
}

// The session initiate, in the clear.
bool SecureServer::Clear(std::uint64_t key, Peer& peer, const ip::Message& m, hart::Clock::time_point now) {
  // Only a Request with SessionInitiate is accepted in the clear; any other message ends the peer.
  if (m.header.type != ip::MessageType::Request || m.header.id != ip::MessageId::SessionInitiate) {
    Drop(key, "a " + ip::IdName(m.header.id) + " in the clear before the session initiate");
    return false;
  }
  // Answered, but no session yet: it takes its place once the handshake
  // is complete.
  auto offer = table_.Propose(key, m);
  auto& response = offer.outcome.response;
  // With no response the caller forgets the peer without a log line.
  if (!response) return false;
  (*response)[0] = ip::kSecureVersion;
  SendTo(peer, *response);
  if (!offer.inactivity_ms) return false;  // refused (session limit, bad body): said in the response
  peer.granted_ms = *offer.inactivity_ms;
  hart::tls::Settings s;
  s.server = true;
  s.datagram = !peer.tcp;
  s.peer = peer.address.Text();
  s.cipher_suites = secure_.cipher_suites;
  s.lookup = [this](const std::string& identity) -> std::optional<hart::tls::Key> {
    auto it = secure_.keys.find(identity);
    if (it == secure_.keys.end()) return std::nullopt;
    return it->second;
  };
  peer.channel = std::make_unique<hart::tls::Channel>(s);
  // Restarting the clock here makes the handshake timeout count from the initiate rather than from
  // the TCP accept.
  peer.opened = now;
  Shed();
  // Shed may have dropped this very peer, and then `peer` refers to a destroyed object; the lookup
  // tells the caller whether the peer is still there.
  return peers_.contains(key);
}

// Counts every peer without an open session (no channel yet, or a handshake still running), sorts
// them by opening time and then by key, and drops the oldest beyond the limit. For example, with a
// limit of 16 and 18 waiting, the 2 oldest are dropped.
void SecureServer::Shed() {
  std::vector<std::pair<hart::Clock::time_point, std::uint64_t>> waiting;
  for (const auto& [key, p] : peers_)
    if (!p->open()) waiting.emplace_back(p->opened, key);
  // This return also keeps the subtraction below from wrapping around below zero.
  if (waiting.size() <= secure_.max_handshakes) return;
  std::sort(waiting.begin(), waiting.end());
  for (std::size_t i = 0; i < waiting.size() - secure_.max_handshakes; ++i)
    Drop(waiting[i].second, "more than " + std::to_string(secure_.max_handshakes) +
                                " handshakes at once: the oldest is dropped");
}

// A message that came inside TLS or DTLS.
bool SecureServer::Sealed(std::uint64_t key, Peer& peer, const ip::Message& m, hart::Clock::time_point now) {
  auto outcome = table_.Handle(key, m, now);
  if (outcome.response) {
    (*outcome.response)[0] = ip::kSecureVersion;
    // The version byte is set just as in the clear response; the reply is sealed and then sent.
    if (!peer.channel->Write(*outcome.response) || !Flush(peer)) return false;
  }
  if (outcome.close) {
    // A close from the session table ends the TLS session in order, and the peer is forgotten
    // without a log line.
    peer.channel->Shutdown();
    Flush(peer);
    Forget(key);
    return false;
  }
  return true;
}

// Bytes from a peer: a TCP chunk or one datagram.
bool SecureServer::Arrived(std::uint64_t key, Peer& peer, std::span<const std::uint8_t> bytes,
                           hart::Clock::time_point now) {
  if (!peer.channel) {
    // A first byte equal to version 1 means a version 1 client; it gets an answer only when a
    // whole header is present and that header is a session initiate request.
    if (!bytes.empty() && bytes[0] == ip::kVersion) {
      // A version 1 client: told in its own version that it may not.
      if (bytes.size() >= ip::kHeaderSize) {
        const ip::Header h = ip::DecodeHeader(bytes.first<ip::kHeaderSize>());
        if (h.type == ip::MessageType::Request && h.id == ip::MessageId::SessionInitiate) {
          SendTo(peer, ip::Encode({{.type = ip::MessageType::Response,
                                    .id = h.id,
                                    .status = ip::status::kAccessRestricted,
                                    .sequence = h.sequence},
                                   {}}));
        }
      }
      Drop(key, "a HART-IP version 1 session initiate (this server requires version 2)");
      return false;
    }
    std::optional<ip::Message> m;
    if (peer.tcp) {
      peer.clear.Feed(bytes);
      m = peer.clear.Next();
      // No whole message and no error: more bytes are needed, and the peer is kept.
      if (!m && peer.clear.error().empty()) return true;  // not whole yet
      // Bytes buffered after the initiate would never reach the channel, which is created only
      // afterwards, so the peer is dropped.
      if (m && peer.clear.pending() > 0) {
        Drop(key, "it sent more before its session initiate was answered");
        return false;
      }
    } else {
      ip::Parsed p = ip::ParseAsServer(bytes, ip::kSecureVersion);
      // Returning false makes ReadDatagrams forget the peer it has just created for this address.
      if (!p.message) return false;  // a stray datagram: no state, no answer
      m = std::move(p.message);
    }
    // Reached only on TCP, where the reader stopped with an error.
    if (!m) {
      Drop(key, peer.clear.error());
      return false;
    }
    return Clear(key, peer, *m, now);
  }

  // A clear datagram: during the handshake a session initiate starts over
  // (the client lost our response or began anew); once the session is open
  // it is nobody's business (anyone can send from that address), and it is
  // ignored.
  if (!peer.tcp && !bytes.empty() && bytes[0] == ip::kSecureVersion) {
    if (peer.open()) return true;
    ip::Parsed p = ip::Parse(bytes, ip::kSecureVersion);
    if (p.message && p.message->header.id == ip::MessageId::SessionInitiate) {
      // The old channel is discarded, and Clear proposes again and builds a fresh one.
      peer.channel.reset();
      return Clear(key, peer, *p.message, now);
    }
  }
  hart::tls::Channel& c = *peer.channel;
  c.Feed(bytes);
  c.Advance();
  if (!Flush(peer)) return false;
  std::vector<std::vector<std::uint8_t>> plain = c.Read();
  // Reading can queue more records, so the channel is flushed a second time.
  if (!Flush(peer)) return false;
  if (c.state() == State::Failed) {
    Drop(key, c.failure());
    return false;
  }
  if (c.state() == State::Closed) {
    Forget(key);
    return false;
  }
  // The handshake is complete: now the session takes its place.
  if (c.state() == State::Open && !table_.HasSession(key) && !table_.Open(key, peer.granted_ms, now)) {
    c.Shutdown();
    Flush(peer);
    Drop(key, "all available sessions are in use");
    return false;
  }
  for (auto& record : plain) {
    // On TCP a record may hold part of a message or several messages, so the records go through a
    // stream reader. On UDP each record is parsed as one message, and records that fail to parse
    // are skipped without an answer.
    if (peer.tcp) {
      peer.sealed.Feed(record);
      while (auto m = peer.sealed.Next())
        if (!Sealed(key, peer, *m, now)) return false;
      if (!peer.sealed.error().empty()) {
        Drop(key, "a malformed message inside TLS: " + peer.sealed.error());
        return false;
      }
    } else {
      ip::Parsed p = ip::Parse(record, ip::kSecureVersion);
      if (p.message && !Sealed(key, peer, *p.message, now)) return false;
    }
  }
  return true;
}

void SecureServer::Accept(hart::Clock::time_point now) {
  AcceptEach(tcp_, [&](hart::Fd fd, const hart::Endpoint& from) {
    auto peer = std::make_unique<Peer>();
    peer->tcp = true;
    peer->fd = std::move(fd);
    peer->address = from;
    peer->opened = now;
    // Each accepted connection gets a new key, `kTcpPeer` plus a counter.
    const std::uint64_t key = kTcpPeer + next_connection_++;
    Peer& p = *peers_.emplace(key, std::move(peer)).first->second;
    // What a client sent at once is read at once.
    if (!ReadStream(key, p, now)) Forget(key);
  });
  // Connections that have not sent their initiate count as waiting, so the cap is applied after
  // each round of accepts.
  Shed();
}

void SecureServer::ReadDatagrams(hart::Clock::time_point now) {
  ReceiveEach(udp_, [&](const hart::Endpoint& address, std::span<const std::uint8_t> bytes) {
    const std::uint64_t key = UdpPeer(address);
    auto it = peers_.find(key);
    if (it == peers_.end()) {
      auto peer = std::make_unique<Peer>();
      peer->address = address;
      peer->opened = now;
      it = peers_.emplace(key, std::move(peer)).first;
    }
    // A peer refused, dropped or without a session keeps no state.
    if (!Arrived(key, *it->second, bytes, now)) Forget(key);
  });
}

// Reads until the socket would block. A read of 0 bytes means the peer closed the connection, and
// it is logged only during a handshake. Any other error returns false.
bool SecureServer::ReadStream(std::uint64_t key, Peer& peer, hart::Clock::time_point now) {
  std::uint8_t buffer[16384];
  for (;;) {
    const ssize_t n = ::recv(peer.fd.get(), buffer, sizeof buffer, 0);
    if (n == 0) {
      if (peer.channel && peer.channel->state() == State::Handshaking) {
        Drop(key, "the client closed the connection during the handshake");
      } else {
        Forget(key);
      }
      return false;
    }
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (!Arrived(key, peer, std::span(buffer, static_cast<std::size_t>(n)), now)) return false;
  }
}

void SecureServer::Run(int stop_fd) {
  const ServeTurn turn{
      // Wake for the next session to run out, handshake to time out or
      // handshake flight to be sent again.
      .plan =
          [this](std::vector<std::pair<std::uint64_t, int>>& streams,
                 std::optional<hart::Clock::time_point>& next) {
            // Starts from the next session expiry and moves earlier for each initiate deadline,
            // handshake deadline and retransmit time.
            next = table_.NextExpiry();
            for (const auto& [key, p] : peers_) {
              if (p->tcp) streams.emplace_back(key, p->fd.get());
              if (!p->channel) Sooner(next, p->opened + options_.initiate_timeout);
              if (p->channel && p->channel->state() == State::Handshaking)
                Sooner(next, p->opened + secure_.handshake_timeout);
              if (p->channel)
                if (auto at = p->channel->RetransmitAt()) Sooner(next, *at);
            }
          },
      .datagrams = [this](hart::Clock::time_point now) { ReadDatagrams(now); },
      .accept = [this](hart::Clock::time_point now) { Accept(now); },
      .stream =
          [this](std::uint64_t key, hart::Clock::time_point now) {
            auto it = peers_.find(key);
            // The peer may already be gone, dropped earlier in the same turn.
            if (it != peers_.end() && !ReadStream(key, *it->second, now)) Forget(key);
          },
      .expire = [this](hart::Clock::time_point now) { Expire(now); },
  };
  ServeUntil(stop_fd, udp_, tcp_, turn, options_.clock);
}

void SecureServer::Expire(hart::Clock::time_point now) {
  // Sessions that ran out are removed from `peers_` directly, without a log line or a TLS
  // shutdown.
  for (auto key : table_.Expire(now)) peers_.erase(key);
  // Drop erases from `peers_`, so the late peers are collected first and dropped after the loop.
  std::vector<std::pair<std::uint64_t, std::string>> late;
  for (auto& [key, p] : peers_) {
    if (p->channel && p->channel->state() == State::Handshaking) {
      if (auto when = p->channel->RetransmitAt(); when && *when <= now) {
        p->channel->Retransmit();
        Flush(*p);
      }
    }
    if (!p->channel && now - p->opened >= options_.initiate_timeout) {
      late.emplace_back(key, "no session initiate within " + Millis(options_.initiate_timeout));
    } else if (p->channel && p->channel->state() == State::Handshaking &&
               now - p->opened >= secure_.handshake_timeout) {
      // A handshake that reached its final step but never completed is reported as a wrong key.
      late.emplace_back(key,
                        p->channel && p->channel->finishing()
                            ? "wrong key: the client's Finished did not verify"
                            : "the handshake did not complete within " + Millis(secure_.handshake_timeout));
    } else if (p->channel && p->channel->state() == State::Failed) {
      late.emplace_back(key, p->channel->failure());
    }
  }
  for (const auto& [key, reason] : late) Drop(key, reason);
}

}  // namespace kvx::device
