/*
 * Runs one HART-IP client session over UDP or TCP, in version 2 with a TLS or DTLS channel when
 * the options ask for it. The constructor connects, sends the session initiate, checks the answer
 * and runs any secure handshake; only then does it start a keep-alive thread. Every request goes
 * through Transact, which sends by Send and SendWire and collects answers through Receive, from a
 * StreamReader over TCP or a queue of datagrams over UDP. mutex_ is held around every transaction,
 * so Exchange and the keep-alive thread never overlap on the socket. Close sends a session close,
 * wakes and joins the thread, then drops the socket.
 */
#include "hart/hartip_client.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <random>

namespace kvx::hart::ip {

namespace {

// One recv can then take any HART-IP message whole, since none is longer than kMaxMessage.
constexpr std::size_t kReceiveBuffer = kMaxMessage;

std::string Millis(std::chrono::milliseconds ms) { return std::to_string(ms.count()) + " ms"; }

}  // namespace

Client::Client(ClientOptions options) : options_(std::move(options)) {
  // Transact's retry loop runs tries times, so this guarantees at least one send.
  if (options_.tries < 1) options_.tries = 1;
  pass_through_ = SessionTiming();
  if (options_.secure) {
    version_ = kSecureVersion;
    // TCP messages are then checked against version 2 rather than the default version 1.
    stream_ = StreamReader(version_);
  }
  // A random starting sequence number; the uint16_t increment in Transact wraps from 65535 to 0.
  sequence_ = static_cast<std::uint16_t>(std::random_device{}());
  socket_ = Fd(::socket(AF_INET, (options_.tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0));
  if (!socket_) throw LinkError("cannot open a socket: " + ErrnoText(errno));
  const sockaddr_in server = options_.server.Sockaddr();
  if (options_.tcp) {
    // Connect without blocking, so that a server that never accepts ends
    // in a time-out of our own.
    const int flags = ::fcntl(socket_.get(), F_GETFL);
    ::fcntl(socket_.get(), F_SETFL, flags | O_NONBLOCK);
    // On a non-blocking socket, connect normally reports EINPROGRESS; any other error is a refusal
    // at once.
    int rc = ::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&server), sizeof server);
    if (rc != 0 && errno != EINPROGRESS)
      throw LinkError(Name() + " refused the connection: " + ErrnoText(errno));
    if (rc != 0) {
      // The same total wait Transact uses over TCP: a 1000 ms reply timeout with 3 tries waits
      // 3000 ms.
      const auto wait = options_.reply_timeout * options_.tries;
      if (!WaitWritable(socket_.get(), Clock::now() + wait))
        throw LinkError(Name() + " did not accept a connection within " + Millis(wait));
      // Writable only says the attempt has ended; SO_ERROR tells whether it succeeded.
      int error = 0;
      socklen_t len = sizeof error;
      ::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &error, &len);
      if (error != 0) throw LinkError(Name() + " refused the connection: " + ErrnoText(error));
    }
    ::fcntl(socket_.get(), F_SETFL, flags);
    // TCP_NODELAY sends each short message at once instead of holding it back to join the next.
    const int one = 1;
    ::setsockopt(socket_.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  } else if (::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    // A connected UDP socket takes datagrams from the server's address only.
    throw LinkError("cannot reach " + Name() + ": " + ErrnoText(errno));
  }
  // The local address is known only after connect; it goes into the capture link.
  sockaddr_in local{};
  socklen_t len = sizeof local;
  ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&local), &len);
  local_ = Endpoint::Of(local);
  // Set before the initiate goes out, so the recorder has the link for the first message.
  if (options_.recorder) options_.recorder->SetLink(capture_link());

  // Held through the initiate and handshake; the keep-alive thread, which locks the same mutex,
  // starts only afterwards.
  std::unique_lock lock(mutex_);
  Answer a = Transact(MessageId::SessionInitiate, InitiateBody(kPrimaryMasterType, options_.inactivity_ms),
                      SessionTiming());
  if (!a.message) {
    // A server of version 1 only ignores a version 2 initiate or closes
    // the connection on it; a refusal (nothing listens) says so itself.
    const std::string hint =
        options_.secure ? " (at the version 2 session initiate: a server of HART-IP version 1 only does that)"
                        : "";
    // The version 2 hint is added only when Receive saw the TCP connection closed.
    if (!a.failure.empty()) throw LinkError(a.failure + (closed_ ? hint : ""));
    // Over TCP the initiate went out once and waited once.
    const std::string waited = options_.tcp ? "within " + Millis(options_.reply_timeout * options_.tries)
                                            : "in " + std::to_string(options_.tries) +
                                                  (options_.tries == 1 ? " try" : " tries") + " of " +
                                                  Millis(options_.reply_timeout);
    throw LinkError("no HART-IP server answers at " + options_.server.Text() + " (" +
                    (options_.tcp ? "tcp" : "udp") + "): no response to the session initiate " + waited +
                    hint);
  }
  const Message& m = *a.message;
  const std::string told =
      "status " + std::to_string(m.header.status) +
      (m.header.status == status::kSuccess ? ""
                                           : ": " + StatusText(MessageId::SessionInitiate, m.header.status));
  // The type is checked before the status, so a NAK with status 0 still refuses the session.
  if (m.header.type != MessageType::Response) {
    // A NAK or an error message: no session, whatever its status says.
    throw LinkError(Name() + " refused the session with " +
                    (m.header.type == MessageType::Nak ? std::string("a NAK")
                                                       : "an " + TypeName(m.header.type) + " message") +
                    " (" + told + ")");
  }
  // Status 8 passes: the server chose another inactivity time, which is read from the body next.
  if (Refuses(m.header.status)) {
    throw LinkError(Name() +
                    " refused the session: " + StatusText(MessageId::SessionInitiate, m.header.status) +
                    " (status " + std::to_string(m.header.status) + ")");
  }
  const auto params = ParseInitiateBody(m.body);
  if (!params) {
    throw LinkError(Name() +
                    " answered the session initiate without the master type and inactivity close time (" +
                    std::to_string(m.body.size()) + " bytes of body where they take " +
                    std::to_string(kInitiateBodySize) + "): no session");
  }
  // A server value of 0 keeps the time we asked for: asking 30000 and getting 0 leaves 30000,
  // while getting 60000 gives 60000.
  inactivity_ms_ = params->inactivity_ms > 0 ? params->inactivity_ms : options_.inactivity_ms;
  // The handshake follows the initiate answered in the clear; from then on Send seals every
  // message.
  if (options_.secure) Handshake();
  // open_ turns true only after every step above has succeeded.
  open_ = true;
  lock.unlock();
  // Started after unlocking; KeepAlive reads inactivity_ms_ and open_ under the mutex.
  keep_alive_ = std::thread([this] { KeepAlive(); });
}

Client::~Client() { Close(); }

std::string Client::Name() const {
  const char* carrier = options_.secure ? (options_.tcp ? "tls" : "dtls") : (options_.tcp ? "tcp" : "udp");
  return "HART-IP server " + options_.server.Text() + " (" + carrier + ")";
}

// Each turn advances the handshake and sends whatever the channel produced. It then waits for the
// server until the earlier of the overall deadline and the channel's retransmit time, and feeds
// the received bytes back into the channel.
void Client::Handshake() {
  channel_ = std::make_unique<tls::Channel>(*options_.secure);
  const auto wait = options_.reply_timeout * options_.tries;
  const auto deadline = Clock::now() + wait;
  const std::string failed = Name() + ": secure handshake failed: ";
  std::vector<std::uint8_t> buffer(kReceiveBuffer);
  for (;;) {
    const tls::Channel::State state = channel_->Advance();
    std::string failure;
    if (!SendWire(channel_->TakeOutgoing(), &failure)) throw LinkError(failure);
    if (state == tls::Channel::State::Open) return;
    if (state != tls::Channel::State::Handshaking) throw LinkError(failed + channel_->failure());
    auto until = deadline;
    // With the deadline 3000 ms away and a retransmit due in 1000 ms, the wait ends at the
    // retransmit time.
    if (auto at = channel_->RetransmitAt(); at && *at < until) until = *at;
    if (!WaitReadable(socket_.get(), until)) {
      // A wait cut short by the retransmit time resends; only reaching the overall deadline fails.
      if (Clock::now() < deadline) {
        channel_->Retransmit();
        continue;
      }
      throw LinkError(failed + (channel_->finishing()
                                    ? "no Finished from the server within " + Millis(wait) +
                                          " (wrong key: the server could not verify ours)"
                                    : "the handshake did not complete within " + Millis(wait)));
    }
    const ssize_t n = ::recv(socket_.get(), buffer.data(), buffer.size(), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) throw LinkError(failed + ErrnoText(errno));
    if (n == 0) throw LinkError(failed + "the server closed the connection");
    const auto bytes = std::span(buffer.data(), static_cast<std::size_t>(n));
    if (options_.recorder) options_.recorder->Add(false, bytes);
    channel_->Feed(bytes);
  }
}

// A stream socket may take part of a chunk, so each chunk is written until all of it has gone;
// MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. The recorder logs each chunk only after
// it is fully sent.
bool Client::SendWire(const std::vector<std::vector<std::uint8_t>>& chunks, std::string* failure) {
  for (const auto& bytes : chunks) {
    // One write per chunk (a datagram over UDP); a stream socket may take
    // it in parts.
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(socket_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      // On a connected UDP socket, ECONNREFUSED reports that an earlier datagram found no
      // listener.
      if (n < 0) {
        *failure = Name() + (errno == ECONNREFUSED ? " refused the message (nothing listens there)"
                                                   : " cannot be reached: " + ErrnoText(errno));
        return false;
      }
      sent += static_cast<std::size_t>(n);
    }
    if (options_.recorder) options_.recorder->Add(true, bytes);
  }
  return true;
}

pcap::Link Client::capture_link() const {
  return pcap::Link{options_.tcp ? pcap::Carrier::Tcp : pcap::Carrier::Udp, local_, options_.server};
}

void Client::Close() {
  {
    // A second call, such as the destructor after an explicit Close, finds open_ false and sends
    // nothing.
    std::unique_lock lock(mutex_);
    if (open_) {
      open_ = false;
      // The response tells the server took it; without one the session
      // ends all the same.
      // Sent once; over TCP the one wait is the usual one.
      (void)Transact(MessageId::SessionClose, {},
                     {options_.reply_timeout, options_.tcp ? options_.tries : 1});
      // The TLS close goes out after the session close, and only while the channel is still open;
      // a failure to send it is ignored.
      if (channel_ && channel_->state() == tls::Channel::State::Open) {
        channel_->Shutdown();
        std::string ignored;
        (void)SendWire(channel_->TakeOutgoing(), &ignored);
      }
    }
    // Also reached when the session was never open or has already failed.
    open_ = false;
  }
  // The notify comes with the lock released. The socket is reset only after the keep-alive thread
  // has ended, since that thread sends on it.
  wake_.notify_all();
  if (keep_alive_.joinable()) keep_alive_.join();
  socket_.Reset();
}

int Client::tries() const {
  std::unique_lock lock(mutex_);
  return pass_through_.tries;
}

void Client::SetTiming(std::chrono::milliseconds reply_timeout, int tries) {
  std::unique_lock lock(mutex_);
  // As in the constructor, tries is raised to at least 1.
  pass_through_ = {reply_timeout, std::max(tries, 1)};
}

// Callers hold mutex_. Only the first reason is kept, so every later Exchange reports the earliest
// failure; clearing open_ also ends the keep-alive loop.
void Client::Fail(std::string reason) {
  if (failure_.empty()) failure_ = std::move(reason);
  open_ = false;
}

bool Client::Send(const std::vector<std::uint8_t>& bytes, std::string* failure) {
  // Before the handshake channel_ is null, so the initiate itself goes out in the clear.
  std::vector<std::vector<std::uint8_t>> wire;
  if (channel_) {
    // Version 2 after the handshake: the message travels sealed.
    if (!channel_->Write(bytes)) {
      *failure = Name() + ": the secure session failed: " + channel_->failure();
      return false;
    }
    wire = channel_->TakeOutgoing();
  } else {
    wire.push_back(bytes);
  }
  if (!SendWire(wire, failure)) return false;
  // Only a successful send moves last_sent_, which times the next keep-alive.
  last_sent_ = Clock::now();
  return true;
}

// Each turn first hands out a message already buffered, then waits once for more bytes. On a
// time-out it returns nothing and leaves failure empty; when the link or session breaks, it
// returns nothing and sets failure.
std::optional<Message> Client::Receive(Clock::time_point deadline, std::string* failure) {
  std::vector<std::uint8_t> buffer(kReceiveBuffer);
  // Version 1 over TCP records each message; everything else records what
  // crossed the wire as it came.
  const bool by_message = options_.tcp && !options_.secure;
  for (;;) {
    if (options_.tcp) {
      if (auto m = stream_.Next()) {
        // The recorder gets the message re-encoded; Encode recomputes a byte count equal to the
        // one parsed.
        if (options_.recorder && by_message) options_.recorder->Add(false, Encode(*m));
        return m;
      }
      // A stream error persists in the StreamReader, so every later Receive fails the same way.
      if (!stream_.error().empty()) {
        *failure = stream_.other_version() ? OtherVersion(*stream_.other_version())
                                           : Name() + " sent a malformed message: " + stream_.error();
        return std::nullopt;
      }
    }
    while (!datagrams_.empty()) {
      // A datagram (or DTLS record) is one message; a malformed one is
      // dropped, one of another version ends the session.
      const std::vector<std::uint8_t> datagram = std::move(datagrams_.front());
      datagrams_.pop_front();
      Parsed p = Parse(datagram, version_);
      if (p.message) return std::move(p.message);
      // A datagram that fails Parse ends the session only if its first byte differs and its header
      // passes under its own version; any other failing datagram is dropped.
      if (datagram.size() >= kHeaderSize && datagram[0] != version_) {
        const Header h = DecodeHeader(std::span(datagram).first<kHeaderSize>());
        if (HeaderProblem(h, h.version).empty()) {
          *failure = OtherVersion(h);
          return std::nullopt;
        }
      }
    }
    // False at the deadline: a time-out, with failure left empty.
    if (!WaitReadable(socket_.get(), deadline)) return std::nullopt;
    const ssize_t n = ::recv(socket_.get(), buffer.data(), buffer.size(), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      *failure = Name() + (errno == ECONNREFUSED ? ": nothing listens there (connection refused)"
                                                 : ": " + ErrnoText(errno));
      return std::nullopt;
    }
    // A zero-byte read ends a TCP stream. Over UDP it is an empty datagram, which Parse rejects as
    // too short, so it is dropped.
    if (options_.tcp && n == 0) {
      closed_ = true;
      *failure = Name() + " closed the session";
      return std::nullopt;
    }
    const auto bytes = std::span(buffer.data(), static_cast<std::size_t>(n));
    if (options_.recorder && !by_message) options_.recorder->Add(false, bytes);
    std::vector<std::vector<std::uint8_t>> plain;
    // After taking input the channel may have output of its own to send, and any state other than
    // Open ends the session.
    if (channel_) {
      channel_->Feed(bytes);
      plain = channel_->Read();
      if (!SendWire(channel_->TakeOutgoing(), failure)) return std::nullopt;
      if (channel_->state() != tls::Channel::State::Open) {
        *failure = Name() + (channel_->state() == tls::Channel::State::Closed
                                 ? " closed the secure session"
                                 : ": the secure session failed: " + channel_->failure());
        return std::nullopt;
      }
    } else if (version_ == kSecureVersion && !bytes.empty() && bytes[0] == kVersion) {
      // The answer to our version 2 initiate came back as version 1.
      *failure = Name() + " answers HART-IP version 1 only: no secure session (version 2) is possible";
      return std::nullopt;
    } else {
      // Without a channel, the received bytes pass on as they are.
      plain.emplace_back(bytes.begin(), bytes.end());
    }
    // Over TCP the pieces join one stream; over UDP each piece is a datagram parsed on its own.
    for (auto& p : plain) {
      if (options_.tcp) {
        stream_.Feed(p);
      } else {
        datagrams_.push_back(std::move(p));
      }
    }
  }
}

// Callers hold mutex_. Over UDP a request goes out up to tries times, each with its own wait; over
// TCP it goes out once with the waits added up. With a 500 ms wait and 3 tries, that is three
// sends of 500 ms each, or one wait of 1500 ms. The Answer holds a message, a failure, or neither
// after a time-out.
Client::Answer Client::Transact(MessageId id, const std::vector<std::uint8_t>& body, Timing timing) {
  Answer a;
  const int tries = options_.tcp ? 1 : timing.tries;
  const auto wait = options_.tcp ? timing.wait * timing.tries : timing.wait;
  // The sequence numbers this request went out with.
  std::vector<std::uint16_t> sent;
  for (int attempt = 0; attempt < tries; ++attempt) {
    // Each send gets a new sequence number, so a retry is a distinct request.
    const std::uint16_t sequence = sequence_++;
    sent.push_back(sequence);
    if (!Send(Encode({{.version = version_, .type = MessageType::Request, .id = id, .sequence = sequence},
                      body}),
              &a.failure))
      return a;
    const auto deadline = Clock::now() + wait;
    for (;;) {
      auto m = Receive(deadline, &a.failure);
      if (!a.failure.empty()) return a;
      if (!m) break;  // time-out: send again
      // Matched against every sequence number sent, so a late answer to the first try still counts
      // after a retry.
      const bool ours = std::find(sent.begin(), sent.end(), m->header.sequence) != sent.end();
      // A Publish message never counts as an answer.
      const bool answer = m->header.type == MessageType::Response || m->header.type == MessageType::Error ||
                          m->header.type == MessageType::Nak;
      if (ours && answer && m->header.id == id) {
        a.message = std::move(m);
        return a;
      }
      // A late or stray message: dropped.
    }
  }
  return a;
}

Reply Client::Exchange(std::span<const std::uint8_t> request) {
  std::unique_lock lock(mutex_);
  // A failed session stays failed: every later call returns the first failure.
  if (!failure_.empty()) return Reply::Failure(failure_);
  if (!open_) return Reply::Failure(Name() + ": the session is closed");
  Answer a = Transact(MessageId::PassThrough, std::vector<std::uint8_t>(request.begin(), request.end()),
                      pass_through_);
  if (!a.failure.empty()) {
    Fail(a.failure);
    return Reply::Failure(failure_);
  }
  // A pass-through time-out alone does not end the session; it ends only if the keep-alive probe
  // fails too.
  if (!a.message) {
    // Still there? A server that answers a keep-alive has a silent device.
    Answer probe = Transact(MessageId::KeepAlive, {}, SessionTiming());
    if (probe.message && !Refuses(probe.message->header.status)) return Reply::Timeout({});
    Fail(probe.failure.empty() ? Name() + " stopped answering (no response to a pass-through or a keep-alive)"
                               : probe.failure);
    return Reply::Failure(failure_);
  }
  const Message& m = *a.message;
  // A refused pass-through fails this call only; it does not Fail the session.
  if (m.header.type != MessageType::Response || Refuses(m.header.status)) {
    return Reply::Failure(
        Name() + " refused the pass-through: " + StatusText(MessageId::PassThrough, m.header.status) + " (" +
        TypeName(m.header.type) + ", status " + std::to_string(m.header.status) + ")");
  }
  return Reply::Answer(m.body);
}

// For a version 1 client, a server answering status 14 in version 2 gets that status appended in
// words.
std::string Client::OtherVersion(const Header& h) const {
  std::string line = Name() + " answered in HART-IP version " + std::to_string(h.version) + ", not " +
                     std::to_string(version_) + ": ";
  if (version_ == kSecureVersion) return line + "no secure session (version 2) is possible";
  line += "this client speaks version " + std::to_string(version_) + " only";
  if (h.status != status::kSuccess)
    line += " (" + StatusText(h.id, h.status) + ", status " + std::to_string(h.status) + ")";
  return line;
}

// Runs on its own thread and holds mutex_ except while waiting on wake_. The period is a third of
// the inactivity time, with kKeepAliveFloor as its floor: 30000 ms gives 10000 ms. It counts from
// last_sent_, so pass-throughs postpone keep-alives.
void Client::KeepAlive() {
  std::unique_lock lock(mutex_);
  const auto period = std::max(std::chrono::milliseconds(inactivity_ms_ / 3), kKeepAliveFloor);
  // open_ turns false on Close or on any Fail, here or in Exchange, and that ends the loop.
  while (open_) {
    const auto due = last_sent_ + period;
    if (Clock::now() < due) {
      // Wakes at the due time or on Close's notify, and the loop then checks open_ again.
      wake_.wait_until(lock, due);
      continue;
    }
    Answer a = Transact(MessageId::KeepAlive, {}, SessionTiming());
    if (!a.message) {
      Fail(a.failure.empty() ? Name() + " stopped answering keep-alives" : a.failure);
    } else if (Refuses(a.message->header.status)) {
      Fail(Name() + " dropped the session: " + StatusText(MessageId::KeepAlive, a.message->header.status));
    }
  }
}

}  // namespace kvx::hart::ip
