#include "device/secure_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace kvx::device {

namespace ip = hart::ip;
using State = hart::tls::Channel::State;

namespace {

// UDP peers are their address and port; TCP connections a count above that.
constexpr std::uint64_t kTcpPeer = std::uint64_t{1} << 48;

std::uint64_t UdpKey(const hart::Endpoint& e) {
  std::uint64_t key = 0;
  for (auto b : e.ip) key = key << 8 | b;
  return key << 16 | e.port;
}

std::string Millis(std::chrono::milliseconds ms) { return std::to_string(ms.count()) + " ms"; }

// What a client sent, fit for one log line.
std::string Printable(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  return text;
}

}  // namespace

struct SecureServer::Peer {
  bool tcp = false;
  hart::Fd fd;  // TCP
  hart::Endpoint address;
  hart::Clock::time_point opened{};
  ip::StreamReader clear{ip::kSecureVersion};   // before the handshake (TCP)
  ip::StreamReader sealed{ip::kSecureVersion};  // the messages inside TLS
  std::unique_ptr<hart::tls::Channel> channel;
};

SecureServer::SecureServer(const ServerOptions& options, SecureOptions secure, FrameHandler handler)
    : options_(options), secure_(std::move(secure)), table_(options, std::move(handler)) {
  if (secure_.keys.empty()) throw std::runtime_error("a secure server needs at least one PSK identity");
  endpoint_ = Listen(options_, &udp_, &tcp_);
}

SecureServer::~SecureServer() = default;

void SecureServer::Forget(std::uint64_t key) {
  table_.Drop(key);
  peers_.erase(key);
}

void SecureServer::Drop(std::uint64_t key, const std::string& reason) {
  auto it = peers_.find(key);
  if (it != peers_.end() && secure_.log) {
    const Peer& p = *it->second;
    const std::string identity =
        p.channel && !p.channel->identity().empty() ? "identity '" + Printable(p.channel->identity()) + "'" : "no identity";
    secure_.log("secure session from " + p.address.Text() + " (" + (p.tcp ? "tls" : "dtls") + ", " + identity +
                ") dropped: " + reason);
  }
  Forget(key);
}

bool SecureServer::SendTo(Peer& peer, std::span<const std::uint8_t> bytes) {
  if (!peer.tcp) {
    const sockaddr_in to = peer.address.Sockaddr();
    ::sendto(udp_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
             sizeof to);
    return true;
  }
  // A peer that does not read what it is sent in time loses the connection.
  std::size_t sent = 0;
  const auto deadline = hart::Clock::now() + std::chrono::seconds(1);
  while (sent < bytes.size()) {
    const ssize_t w = ::send(peer.fd.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (w > 0) {
      sent += static_cast<std::size_t>(w);
    } else if (w < 0 && (errno == EAGAIN || errno == EINTR) && hart::WaitWritable(peer.fd.get(), deadline)) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

bool SecureServer::Flush(Peer& peer) {
  for (const auto& chunk : peer.channel->TakeOutgoing())
    if (!SendTo(peer, chunk)) return false;
  return true;
}

// The session initiate, in the clear.
bool SecureServer::Clear(std::uint64_t key, Peer& peer, const ip::Message& m, hart::Clock::time_point now) {
  if (m.header.type != ip::MessageType::Request || m.header.id != ip::MessageId::SessionInitiate) {
    Drop(key, "a " + ip::IdName(m.header.id) + " in the clear before the session initiate");
    return false;
  }
  auto outcome = table_.Handle(key, m, now);
  if (!outcome.response) return false;
  (*outcome.response)[0] = ip::kSecureVersion;
  SendTo(peer, *outcome.response);
  if (!table_.HasSession(key)) return false;  // refused (session limit, bad body): said in the response
  hart::tls::Settings s;
  s.server = true;
  s.datagram = !peer.tcp;
  s.peer = peer.address.Text();
  s.lookup = [this](const std::string& identity) -> std::optional<hart::tls::Key> {
    auto it = secure_.keys.find(identity);
    if (it == secure_.keys.end()) return std::nullopt;
    return it->second;
  };
  peer.channel = std::make_unique<hart::tls::Channel>(s);
  peer.opened = now;
  return true;
}

// A message that came inside TLS or DTLS.
bool SecureServer::Sealed(std::uint64_t key, Peer& peer, const ip::Message& m, hart::Clock::time_point now) {
  auto outcome = table_.Handle(key, m, now);
  if (outcome.response) {
    (*outcome.response)[0] = ip::kSecureVersion;
    if (!peer.channel->Write(*outcome.response) || !Flush(peer)) return false;
  }
  if (outcome.close) {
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
      if (!m && peer.clear.error().empty()) return true;  // not whole yet
      if (m && peer.clear.pending() > 0) {
        Drop(key, "it sent more before its session initiate was answered");
        return false;
      }
    } else {
      ip::Parsed p = ip::Parse(bytes, ip::kSecureVersion);
      if (!p.message) return false;  // a stray datagram: no state, no answer
      m = std::move(p.message);
    }
    if (!m) {
      Drop(key, peer.clear.error());
      return false;
    }
    return Clear(key, peer, *m, now);
  }

  // A datagram that is a clear version 2 session initiate starts over (the
  // client lost our response or began anew).
  if (!peer.tcp && !bytes.empty() && bytes[0] == ip::kSecureVersion) {
    ip::Parsed p = ip::Parse(bytes, ip::kSecureVersion);
    if (p.message && p.message->header.id == ip::MessageId::SessionInitiate) {
      table_.Drop(key);
      peer.channel.reset();
      return Clear(key, peer, *p.message, now);
    }
  }
  hart::tls::Channel& c = *peer.channel;
  c.Feed(bytes);
  c.Advance();
  if (!Flush(peer)) return false;
  std::vector<std::vector<std::uint8_t>> plain = c.Read();
  if (!Flush(peer)) return false;
  if (c.state() == State::Failed) {
    Drop(key, c.failure());
    return false;
  }
  if (c.state() == State::Closed) {
    Forget(key);
    return false;
  }
  for (auto& record : plain) {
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
  for (;;) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    hart::Fd fd(::accept4(tcp_.get(), reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd) return;
    const auto tcp_peers = std::count_if(peers_.begin(), peers_.end(), [](const auto& p) { return p.second->tcp; });
    // Beyond twice the session limit a connection is closed at once.
    if (static_cast<std::size_t>(tcp_peers) >= 2 * options_.max_sessions) continue;
    auto peer = std::make_unique<Peer>();
    peer->tcp = true;
    peer->fd = std::move(fd);
    peer->address = hart::Endpoint::Of(from);
    peer->opened = now;
    peers_.emplace(kTcpPeer + next_connection_++, std::move(peer));
  }
}

void SecureServer::ReadDatagrams(hart::Clock::time_point now) {
  std::vector<std::uint8_t> buffer(ip::kMaxMessage);
  for (;;) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n =
        ::recvfrom(udp_.get(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return;
    const hart::Endpoint address = hart::Endpoint::Of(from);
    const std::uint64_t key = UdpKey(address);
    auto it = peers_.find(key);
    if (it == peers_.end()) {
      auto peer = std::make_unique<Peer>();
      peer->address = address;
      peer->opened = now;
      it = peers_.emplace(key, std::move(peer)).first;
    }
    // A peer refused, dropped or without a session keeps no state.
    if (!Arrived(key, *it->second, std::span(buffer.data(), static_cast<std::size_t>(n)), now)) Forget(key);
  }
}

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
  for (;;) {
    std::vector<pollfd> fds;
    fds.push_back({stop_fd, POLLIN, 0});
    if (udp_) fds.push_back({udp_.get(), POLLIN, 0});
    if (tcp_) fds.push_back({tcp_.get(), POLLIN, 0});
    std::vector<std::uint64_t> streams;
    auto now = hart::Clock::now();
    std::optional<hart::Clock::time_point> next = table_.NextExpiry();
    auto sooner = [&](hart::Clock::time_point at) {
      if (!next || at < *next) next = at;
    };
    for (const auto& [key, p] : peers_) {
      if (p->tcp) {
        fds.push_back({p->fd.get(), POLLIN, 0});
        streams.push_back(key);
      }
      const bool handshaking = !p->channel || p->channel->state() == State::Handshaking;
      if (handshaking) sooner(p->opened + secure_.handshake_timeout);
      if (p->channel)
        if (auto at = p->channel->RetransmitAt()) sooner(*at);
    }
    int timeout = -1;
    if (next) {
      timeout = static_cast<int>(std::max<std::int64_t>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(*next - now).count() + 1));
    }
    const int rc = ::poll(fds.data(), fds.size(), timeout);
    if (rc < 0 && errno != EINTR) throw std::runtime_error("poll failed: " + hart::ErrnoText(errno));
    if (fds[0].revents != 0) return;
    now = hart::Clock::now();
    std::size_t at = 1;
    if (udp_ && fds[at++].revents != 0) ReadDatagrams(now);
    if (tcp_ && fds[at++].revents != 0) Accept(now);
    for (std::size_t i = 0; i < streams.size(); ++i) {
      if (fds[at + i].revents == 0) continue;
      auto it = peers_.find(streams[i]);
      if (it != peers_.end() && !ReadStream(streams[i], *it->second, now)) Forget(streams[i]);
    }
    for (auto key : table_.Expire(now)) peers_.erase(key);
    std::vector<std::pair<std::uint64_t, std::string>> late;
    for (auto& [key, p] : peers_) {
      if (p->channel && p->channel->state() == State::Handshaking) {
        if (auto when = p->channel->RetransmitAt(); when && *when <= now) {
          p->channel->Retransmit();
          Flush(*p);
        }
      }
      const bool handshaking = !p->channel || p->channel->state() == State::Handshaking;
      if (handshaking && now - p->opened >= secure_.handshake_timeout) {
        late.emplace_back(key, p->channel && p->channel->finishing()
                                   ? "wrong key: the client's Finished did not verify"
                                   : "the handshake did not complete within " + Millis(secure_.handshake_timeout));
      } else if (p->channel && p->channel->state() == State::Failed) {
        late.emplace_back(key, p->channel->failure());
      }
    }
    for (const auto& [key, reason] : late) Drop(key, reason);
  }
}

}  // namespace kvx::device
