// HART-IP: the message codec, the server's session table, and the client
// against servers that misbehave in every way the client must survive.
// Every server here listens on 127.0.0.1 on a port chosen at run time and
// stops when its test ends.
#include "hart/hartip.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/hartip_server.h"
#include "device/secure_server.h"
#include "hart/hartip_client.h"
#include "hart/tls.h"

namespace kvx::hart::ip {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Builds a request of the given id and sequence; header fields not named here keep their defaults,
// and the body is moved in.
Message Request(MessageId id, std::uint16_t sequence, Bytes body = {}) {
  return {{.type = MessageType::Request, .id = id, .sequence = sequence}, std::move(body)};
}

// Copies the id and sequence of the request it answers, so the reply matches that request; the
// status is success unless one is passed.
Message Response(const Message& to, Bytes body = {}, std::uint8_t status = status::kSuccess) {
  return {
      {.type = MessageType::Response, .id = to.header.id, .status = status, .sequence = to.header.sequence},
      std::move(body)};
}

// ---------------------------------------------------------------------------
// Codec

TEST(HartIpMessage, EncodesTheHeaderAndParsesItBack) {
  // The body is the master type and the inactivity time: 1 byte and then 30000 as 4 big-endian
  // bytes, 0x00007530. With the 8-byte header that makes 13.
  const Message m = Request(MessageId::SessionInitiate, 0x1234, InitiateBody(kPrimaryMasterType, 30000));
  const Bytes bytes = Encode(m);
  // version 1, request, initiate, status 0, sequence 0x1234, 13 bytes; primary, 30000 ms
  EXPECT_EQ(bytes, (Bytes{1, 0, 0, 0, 0x12, 0x34, 0, 13, 1, 0, 0, 0x75, 0x30}));
  Parsed p = Parse(bytes);
  ASSERT_TRUE(p.message) << p.error;
  // The parsed header carries the byte count read from the wire, 8 + 5 = 13. Encode left it out of
  // m, so the expected copy sets it before comparing.
  Message want = m;
  want.header.byte_count = 13;
  EXPECT_EQ(*p.message, want);
  auto params = ParseInitiateBody(p.message->body);
  ASSERT_TRUE(params);
  EXPECT_EQ(params->inactivity_ms, 30000u);
}

// Each case breaks one header check, in the byte order version, type, id, status, sequence high
// and low, byte count high and low. Seven bytes is short of the 8-byte header, a count of 4 is
// below the header size, and 9 against 8 bytes or 8 against 9 is a mismatch either way. Only part
// of the error is matched, so its wording may change around it.
TEST(HartIpMessage, RefusesMalformedMessagesWithOneLine) {
  const struct {
    Bytes bytes;
    std::string error;
  } cases[] = {
      {{1, 0, 2, 0, 0, 1, 0}, "shorter than its header"},
      {{2, 0, 2, 0, 0, 1, 0, 8}, "version 2, not 1"},
      {{1, 7, 2, 0, 0, 1, 0, 8}, "unknown HART-IP message type 7"},
      {{1, 0, 2, 0, 0, 1, 0, 4}, "less than the 8 bytes"},
      {{1, 0, 2, 0, 0, 1, 0, 9}, "byte count 9 does not match the 8 bytes"},
      {{1, 0, 2, 0, 0, 1, 0, 8, 0}, "byte count 8 does not match the 9 bytes"},
  };
  for (const auto& c : cases) {
    Parsed p = Parse(c.bytes);
    EXPECT_FALSE(p.message);
    EXPECT_NE(p.error.find(c.error), std::string::npos) << p.error;
  }
}

// a is a keep-alive with no body (8 bytes) and b a pass-through with 3 (11 bytes). Fed 1 byte at a
// time, the reader must hold partial headers and bodies across 19 feeds. Fed all 19 bytes at once,
// it must give two messages from a single feed.
TEST(HartIpMessage, StreamReaderTakesMessagesInAnyPieces) {
  const Bytes a = Encode(Request(MessageId::KeepAlive, 1));
  const Bytes b = Encode(Request(MessageId::PassThrough, 2, {0x82, 1, 2}));
  Bytes both = a;
  both.insert(both.end(), b.begin(), b.end());
  // Byte by byte, and both in one piece.
  for (std::size_t piece : {std::size_t{1}, both.size()}) {
    StreamReader reader;
    std::vector<Message> got;
    // The last piece is cut to the bytes left, so the subspan never runs past the end.
    for (std::size_t at = 0; at < both.size(); at += piece) {
      reader.Feed(std::span(both).subspan(at, std::min(piece, both.size() - at)));
      while (auto m = reader.Next()) got.push_back(*m);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].header.sequence, 2);
    EXPECT_EQ(got[1].body, (Bytes{0x82, 1, 2}));
    // Nothing may be left buffered once both messages are taken.
    EXPECT_EQ(reader.pending(), 0u);
  }
  // The bad header fails at its version byte, 9.
  StreamReader bad;
  bad.Feed(Bytes{9, 0, 2, 0, 0, 1, 0, 8});
  EXPECT_FALSE(bad.Next());
  EXPECT_NE(bad.error().find("version 9"), std::string::npos);
  // Once the reader has failed it stays failed: a well-formed message fed afterwards is still not
  // returned.
  bad.Feed(a);
  EXPECT_FALSE(bad.Next());
}

// Known pairs of id and status get words; any other status falls back to "status N". kSetToNearest
// is not a refusal, while kAccessRestricted is.
TEST(HartIpMessage, StatusInWords) {
  EXPECT_EQ(StatusText(MessageId::SessionInitiate, status::kSessionLimit),
            "all available sessions are in use");
  EXPECT_EQ(StatusText(MessageId::KeepAlive, 200), "status 200");
  EXPECT_FALSE(Refuses(status::kSetToNearest));
  EXPECT_TRUE(Refuses(status::kAccessRestricted));
}

// ---------------------------------------------------------------------------
// The server's session table

Bytes Echo(std::span<const std::uint8_t> frame) { return Bytes(frame.rbegin(), frame.rend()); }

// One session at most, so a second connection can be refused. The device answers every frame
// reversed, except a 1-byte frame, to which it gives no answer at all.
TEST(HartIpSessions, InitiateKeepAlivePassThroughClose) {
  device::ServerOptions o;
  o.max_sessions = 1;
  device::SessionTable table(o, [](std::span<const std::uint8_t> f) -> std::optional<Bytes> {
    if (f.size() == 1) return std::nullopt;  // a silent device
    return Echo(f);
  });
  // Handle and Expire take the time as an argument, so timers are tested from one fixed t0 without
  // any sleeping.
  const auto t0 = Clock::now();
  // Assumes a response is present and parses; it is only used where the test expects one.
  auto status_of = [](const device::SessionTable::Outcome& o) {
    return Parse(*o.response).message->header.status;
  };

  // Nothing before a session.
  EXPECT_FALSE(table.Handle(1, Request(MessageId::KeepAlive, 1), t0).response);
  // All of these are sent on connection 1 with sequence 2. A 3-byte body is short of the 5 an
  // initiate takes, master type 7 is no valid selection, and 10 ms is answered with
  // set-to-nearest. Only the last, 5000 ms, gives plain success.
  const struct {
    Bytes body;
    std::uint8_t status;
  } initiates[] = {
      {{1, 0, 0}, status::kTooFewDataBytes},
      {InitiateBody(7, 5000), status::kInvalidSelection},
      {InitiateBody(kPrimaryMasterType, 10), status::kSetToNearest},
      {InitiateBody(kPrimaryMasterType, 5000), status::kSuccess},
  };
  for (const auto& c : initiates) {
    auto out = table.Handle(1, Request(MessageId::SessionInitiate, 2, c.body), t0);
    ASSERT_TRUE(out.response);
    EXPECT_EQ(status_of(out), c.status);
  }
  // The timer the server set is in the response body.
  auto nearest = table.Handle(3, Request(MessageId::SessionInitiate, 3, InitiateBody(1, 10)), t0);
  // The one allowed session belongs to connection 1, so connection 3 is refused with the
  // session-limit status and marked to be closed.
  EXPECT_EQ(status_of(nearest), status::kSessionLimit);
  EXPECT_TRUE(nearest.close);

  // What comes from the peer as a response or an error is no request: not
  // answered, nothing passed to the device.
  for (const MessageType type : {MessageType::Response, MessageType::Error, MessageType::Nak}) {
    // Only the type is changed, so the table must decide by type alone that this is no request.
    Message m;
    m.header.type = type;
    m.header.id = MessageId::PassThrough;
    m.header.sequence = 3;
    m.body = {1, 2, 3};
    EXPECT_FALSE(table.Handle(1, m, t0 + 1s).response) << static_cast<int>(type);
  }
  // The session's 5000 ms timer started at t0. This keep-alive at 4 s restarts it, so the session
  // now expires at 9 s.
  auto keep = table.Handle(1, Request(MessageId::KeepAlive, 4), t0 + 4s);
  EXPECT_EQ(status_of(keep), status::kSuccess);
  // The frame comes back reversed by the device, under the request's own sequence number.
  auto pass = table.Handle(1, Request(MessageId::PassThrough, 5, {1, 2, 3}), t0 + 4s);
  EXPECT_EQ(Parse(*pass.response).message->body, (Bytes{3, 2, 1}));
  EXPECT_EQ(Parse(*pass.response).message->header.sequence, 5);
  // A 1-byte frame gets no device reply, and the table then sends nothing, not even an error.
  EXPECT_FALSE(table.Handle(1, Request(MessageId::PassThrough, 6, {9}), t0 + 4s).response);
  // A message id the table does not serve gets a response of type Error.
  auto audit = table.Handle(1, Request(MessageId::ReadAuditLog, 7), t0 + 4s);
  EXPECT_EQ(Parse(*audit.response).message->header.type, MessageType::Error);

  // The keep-alive at 4 s moved the 5 s timer.
  EXPECT_TRUE(table.Expire(t0 + 8s).empty());
  // Closing answers success, marks the connection to close and empties the table.
  auto close = table.Handle(1, Request(MessageId::SessionClose, 8), t0 + 8s);
  EXPECT_EQ(status_of(close), status::kSuccess);
  EXPECT_TRUE(close.close);
  EXPECT_EQ(table.size(), 0u);

  // A 2000 ms session begun at t0 is expired by a call at exactly t0 + 2 s. Expire returns the ids
  // of the connections whose sessions ended.
  table.Handle(2, Request(MessageId::SessionInitiate, 9, InitiateBody(1, 2000)), t0);
  EXPECT_EQ(table.Expire(t0 + 2s), (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(table.size(), 0u);
}

// ---------------------------------------------------------------------------
// The client against scripted servers

// A server on 127.0.0.1 that answers what `script` says; by default the
// session messages as a server should, and pass-throughs with the frame
// reversed. The script sees each request and the count of pass-throughs.
class ScriptedServer {
 public:
  using Script = std::function<void(ScriptedServer&, const Message&, int passes)>;

  // Binding to port 0 lets the kernel choose a free port, and getsockname reads it back. The
  // thread starts last, so Serve only runs once fd_ and endpoint_ are set.
  ScriptedServer(bool tcp, Script script) : tcp_(tcp), script_(std::move(script)) {
    fd_ = Fd(::socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0));
    const sockaddr_in any = Endpoint{{127, 0, 0, 1}, 0}.Sockaddr();
    ::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any);
    if (tcp) ::listen(fd_.get(), 4);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&a), &len);
    endpoint_ = Endpoint::Of(a);
    thread_ = std::thread([this] { Serve(); });
  }
  // Serve checks stop_ between waits of at most 20 ms, so join returns about that long after the
  // current script call ends.
  ~ScriptedServer() {
    stop_ = true;
    thread_.join();
  }

  // Scripts run on the server thread, from inside Serve. Send, Answer and Hangup therefore touch
  // conn_ and peer_ only from that thread.
  Endpoint endpoint() const { return endpoint_; }
  // Sends bytes to the client as they are (one write).
  void Send(const Bytes& bytes) {
    // Over TCP the bytes go to the current connection; over UDP they go to the source of the last
    // datagram read.
    if (tcp_) {
      (void)::send(conn_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    } else {
      (void)::sendto(fd_.get(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&peer_),
                     sizeof peer_);
    }
  }
  // Scripts use this to answer with a chosen body or status, which may be a refusal.
  void Answer(const Message& to, Bytes body = {}, std::uint8_t status = status::kSuccess) {
    Send(Encode(Response(to, std::move(body), status)));
  }
  // What a well-behaved server answers.
  void Default(const Message& m) {
    // The initiate is answered with its own body: the master type and timer the client asked for
    // are accepted unchanged.
    if (m.header.id == MessageId::SessionInitiate) {
      Answer(m, m.body);
    } else if (m.header.id == MessageId::PassThrough) {
      Answer(m, Echo(m.body));
    } else {
      Answer(m);
    }
  }
  // Dropping the connection makes Serve accept the next one on its following turn.
  void Hangup() { conn_.Reset(); }
  int passes() const { return passes_; }

 private:
  // Each turn does one wait of up to 20 ms. Over TCP, when there is no connection, it waits to
  // accept one and starts a fresh reader, so bytes left from an old connection never join a new
  // one. It then waits to read from the connection, or from the UDP socket.
  void Serve() {
    StreamReader reader;
    std::vector<std::uint8_t> buffer(kMaxMessage);
    while (!stop_) {
      if (tcp_ && !conn_ && WaitReadable(fd_.get(), Clock::now() + 20ms)) {
        conn_ = Fd(::accept(fd_.get(), nullptr, nullptr));
        reader = StreamReader();
      }
      const int from = tcp_ ? conn_.get() : fd_.get();
      // Over TCP with no connection accepted yet, from is negative and the turn is skipped.
      if (from < 0 || !WaitReadable(from, Clock::now() + 20ms)) continue;
      socklen_t len = sizeof peer_;
      const ssize_t n =
          tcp_ ? ::recv(from, buffer.data(), buffer.size(), 0)
               : ::recvfrom(from, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&peer_), &len);
      // Over TCP a read of zero or less means the peer closed or the read failed, so the
      // connection is dropped and a new one awaited.
      if (n <= 0) {
        if (tcp_) conn_.Reset();
        continue;
      }
      std::vector<Message> got;
      // A TCP read may yield no message, part of one, or several. Each UDP datagram must be
      // exactly one message, and one that does not parse is dropped unanswered.
      if (tcp_) {
        reader.Feed(std::span(buffer.data(), static_cast<std::size_t>(n)));
        while (auto m = reader.Next()) got.push_back(*m);
      } else if (auto p = Parse(std::span(buffer.data(), static_cast<std::size_t>(n))); p.message) {
        got.push_back(*p.message);
      }
      for (const auto& m : got) {
        // The count rises before the script runs, so the first pass-through is seen with passes ==
        // 1.
        if (m.header.id == MessageId::PassThrough) ++passes_;
        script_(*this, m, passes_);
      }
    }
  }

  bool tcp_;
  Script script_;
  Fd fd_, conn_;
  Endpoint endpoint_;
  sockaddr_in peer_{};
  // Both are atomic: the test thread sets stop_ and reads passes_ while the server thread uses
  // them.
  std::atomic<bool> stop_ = false;
  std::atomic<int> passes_ = 0;
  std::thread thread_;
};

// Short timers keep each fault case brief. A reply may take up to 300 ms, and each message gets 3
// tries.
ClientOptions Fast(const ScriptedServer& server, bool tcp) {
  ClientOptions o;
  o.server = server.endpoint();
  o.tcp = tcp;
  o.reply_timeout = 300ms;
  o.tries = 3;
  return o;
}

const Bytes kFrame{0x82, 0x91, 0x43, 0x00, 0x12, 0xd4, 0x00, 0x00, 0x96};
// Echo reverses the frame, so kReply is the answer from a well-behaved device. It differs from
// kFrame, so a request reflected back unchanged would not pass as an answer.
const Bytes kReply(kFrame.rbegin(), kFrame.rend());

struct FaultCase {
  std::string name;
  bool tcp;
  ScriptedServer::Script script;
  Reply::Status want;
  // An empty reason matches any line, because find("") returns 0.
  std::string reason;  // part of the failure's line
};

TEST(HartIpClient, EachFaultEndsInTheDocumentedOutcome) {
  const FaultCase cases[] = {
      {"first reply lost: the retry gets it", false,
       [](ScriptedServer& s, const Message& m, int passes) {
         // The first pass-through is dropped and every later one answered, so the client must send
         // it again.
         if (m.header.id != MessageId::PassThrough || passes > 1) s.Default(m);
       },
       Reply::Status::Answered, ""},
      {"reply late: the retry's or the late one answers", false,
       [](ScriptedServer& s, const Message& m, int passes) {
         // The server thread sleeps 150 ms before answering, which is within the 300 ms reply
         // timeout.
         if (m.header.id == MessageId::PassThrough && passes == 1) std::this_thread::sleep_for(150ms);
         s.Default(m);
       },
       Reply::Status::Answered, ""},
      {"reply duplicated", false,
       [](ScriptedServer& s, const Message& m, int) {
         // The pass-through reply is sent twice. The second exchange below checks that the extra
         // copy is not taken as the answer to the next request.
         s.Default(m);
         if (m.header.id == MessageId::PassThrough) s.Default(m);
       },
       Reply::Status::Answered, ""},
      {"corrupt reply dropped, the retry answers", false,
       [](ScriptedServer& s, const Message& m, int passes) {
         if (m.header.id == MessageId::PassThrough && passes == 1) {
           // Byte 7 is the low byte of the byte count. Adding 1 claims one byte more than the
           // datagram holds, so Parse rejects it and the client must retry, which passes == 2
           // answers.
           Bytes bad = Encode(Response(m, kReply));
           bad[7] += 1;  // the byte count no longer fits
           s.Send(bad);
           return;
         }
         s.Default(m);
       },
       Reply::Status::Answered, ""},
      {"wrong sequence number: dropped; the server is there, the device silent", false,
       [](ScriptedServer& s, const Message& m, int) {
         // Only pass-throughs are answered wrongly, 100 sequence numbers off, with the sum
         // wrapping at 65536. Keep-alives still get proper answers, so the client sees a live
         // server and reports TimedOut, not Failed.
         if (m.header.id != MessageId::PassThrough) return s.Default(m);
         Message other = m;
         other.header.sequence = static_cast<std::uint16_t>(m.header.sequence + 100);
         s.Answer(other, Echo(m.body));
       },
       Reply::Status::TimedOut, ""},
      {"server stops answering", false,
       [](ScriptedServer& s, const Message& m, int) {
         // Nothing but the initiate is ever answered, not even a keep-alive, so the link is given
         // up as Failed.
         if (m.header.id == MessageId::SessionInitiate) s.Default(m);
       },
       Reply::Status::Failed, "stopped answering"},
      {"pass-through refused", false,
       [](ScriptedServer& s, const Message& m, int) {
         if (m.header.id != MessageId::PassThrough) return s.Default(m);
         // An Error message in place of the reply, with status kAccessRestricted, ends the
         // exchange as Failed.
         s.Send(Encode({{.type = MessageType::Error,
                         .id = m.header.id,
                         .status = status::kAccessRestricted,
                         .sequence = m.header.sequence},
                        {}}));
       },
       Reply::Status::Failed, "access restricted"},
      {"tcp: header and body in separate writes", true,
       [](ScriptedServer& s, const Message& m, int) {
         if (m.header.id != MessageId::PassThrough) return s.Default(m);
         // Header and body go in two writes 20 ms apart, so the client's reader must put one
         // message together from two reads.
         const Bytes all = Encode(Response(m, Echo(m.body)));
         s.Send(Bytes(all.begin(), all.begin() + kHeaderSize));
         std::this_thread::sleep_for(20ms);
         s.Send(Bytes(all.begin() + kHeaderSize, all.end()));
       },
       Reply::Status::Answered, ""},
      {"tcp: a stray message and the reply in one write", true,
       [](ScriptedServer& s, const Message& m, int) {
         if (m.header.id != MessageId::PassThrough) return s.Default(m);
         Message stray = m;
         // The stray reply carries the previous sequence number, wrapping to 65535 if the real one
         // is 0. Sent in one write ahead of the real reply, it must be skipped.
         stray.header.sequence = static_cast<std::uint16_t>(m.header.sequence - 1);
         Bytes both = Encode(Response(stray, {0xEE}));
         const Bytes real = Encode(Response(m, Echo(m.body)));
         both.insert(both.end(), real.begin(), real.end());
         s.Send(both);
       },
       Reply::Status::Answered, ""},
      {"tcp: session dropped by the server", true,
       [](ScriptedServer& s, const Message& m, int) {
         if (m.header.id != MessageId::PassThrough) return s.Default(m);
         // The connection is dropped in the middle of an exchange.
         s.Hangup();
       },
       Reply::Status::Failed, "closed the session"},
      {"tcp: a header that starts no message", true,
       [](ScriptedServer& s, const Message& m, int) {
         if (m.header.id != MessageId::PassThrough) return s.Default(m);
         // Eight bytes that read as version 9: the client's stream reader fails on them.
         s.Send(Bytes{9, 9, 9, 9, 9, 9, 9, 9});
       },
       Reply::Status::Failed, "malformed message"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.tcp, c.script);
    // The clock starts before the client is built, so opening the session counts toward the 5 s
    // bound too. Two exchanges at 3 tries of 300 ms twice come to 3.6 s.
    const auto start = Clock::now();
    Client client(Fast(server, c.tcp));
    Reply r = client.Exchange(kFrame);
    // The reason is printed on a mismatch to show what the client concluded.
    EXPECT_EQ(r.status, c.want) << r.reason;
    if (c.want == Reply::Status::Answered) {
      EXPECT_EQ(r.frame, kReply);
    }
    EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
    EXPECT_EQ(r.reason.find('\n'), std::string::npos);
    // After Answered or TimedOut the link stays usable. After Failed, the next exchange must
    // return the same reason at once, without new tries.
    if (r.status != Reply::Status::Failed) {
      // The link goes on: the next exchange is answered by its own reply.
      Reply again = client.Exchange(kFrame);
      if (c.want == Reply::Status::Answered) {
        EXPECT_EQ(again.frame, kReply);
      }
    } else {
      // Every later exchange fails the same way, at once.
      EXPECT_EQ(client.Exchange(kFrame).reason, r.reason);
    }
    // Closing here comes before the time check, so the final elapsed time includes the close.
    client.Close();
    // Two exchanges, each at most three tries of 300 ms twice (the
    // pass-through and the keep-alive that tells a silent device from a
    // gone server): never a hang.
    EXPECT_LT(Clock::now() - start, 5s);
  }
}

TEST(HartIpClient, SessionRefusalsAndAbsentServersAreOneLine) {
  ScriptedServer full(
      false, [](ScriptedServer& s, const Message& m, int) { s.Answer(m, {}, status::kSessionLimit); });
  try {
    Client client(Fast(full, false));
    ADD_FAILURE() << "a refused session opened";
  } catch (const LinkError& e) {
    EXPECT_NE(
        std::string(e.what()).find("refused the session: all available sessions are in use (status 15)"),
        std::string::npos)
        << e.what();
  }
  // A server that never answers also makes the constructor throw, after its tries.
  ScriptedServer silent(false, [](ScriptedServer&, const Message&, int) {});
  EXPECT_THROW(Client(Fast(silent, false)), LinkError);

  // A port nobody listens on: nothing for UDP (refused), nothing for TCP.
  Endpoint nobody;
  {
    // Binding to port 0 gets a free port from the kernel. The socket never listens, so TCP
    // connects to that port find no listener.
    Fd probe(::socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in any = Endpoint{{127, 0, 0, 1}, 0}.Sockaddr();
    ::bind(probe.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&a), &len);
    nobody = Endpoint::Of(a);
  }
  // Over both transports the error must name the endpoint as address and port. The 100 ms timer
  // keeps the waits short.
  for (bool tcp : {false, true}) {
    ClientOptions o;
    o.server = nobody;
    o.tcp = tcp;
    o.reply_timeout = 100ms;
    try {
      Client client(o);
      ADD_FAILURE() << "a session with nobody";
    } catch (const LinkError& e) {
      EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(nobody.port)), std::string::npos);
    }
  }
}

// The server answers the initiate with set-to-nearest and a 300 ms timer of its own. The client
// must adopt that value instead of the one it asked for.
TEST(HartIpClient, KeepsTheTimerTheServerSetsAndSendsKeepAlives) {
  std::atomic<int> keep_alives = 0;
  ScriptedServer server(true, [&](ScriptedServer& s, const Message& m, int) {
    if (m.header.id == MessageId::SessionInitiate)
      return s.Answer(m, InitiateBody(1, 300), status::kSetToNearest);
    if (m.header.id == MessageId::KeepAlive) ++keep_alives;
    s.Default(m);
  });
  Client client(Fast(server, true));
  EXPECT_EQ(client.inactivity_ms(), 300u);
  // After 450 ms, longer than the 300 ms timer, at least one keep-alive must have come in, and the
  // session must still answer.
  std::this_thread::sleep_for(450ms);
  EXPECT_GE(keep_alives.load(), 1);
  EXPECT_EQ(client.Exchange(kFrame).frame, kReply);
}

// ---------------------------------------------------------------------------
// The real servers under a bounded flood: version 1, and version 2 with its
// sessions over DTLS and TLS

const tls::Key kFloodKey(16, 0x42);

// The parameter picks the server: false for the version 1 server, true for the secure one. The
// test name shows which.
class ServerUnderFlood : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(HartIpServer, ServerUnderFlood, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Secure" : "Plain"; });

TEST_P(ServerUnderFlood, AWellFormedSessionIsStillAnsweredAndTheLimitHolds) {
  const bool secure = GetParam();
  device::ServerOptions o;
  o.listen = Endpoint{{127, 0, 0, 1}, 0};
  // At most 3 sessions and 5 connections or handshakes pending beside them.
  o.max_sessions = 3;
  o.max_pending = 5;
  auto echo = [](std::span<const std::uint8_t> f) -> std::optional<Bytes> { return Echo(f); };
  std::optional<device::Server> plain;
  std::optional<device::SecureServer> guarded;
  if (secure) {
    device::SecureOptions s;
    s.keys = {{"flood", kFloodKey}};
    s.max_handshakes = 5;
    guarded.emplace(o, std::move(s), echo);
  } else {
    plain.emplace(o, echo);
  }
  // Only one of the two optionals was filled, chosen by the same flag.
  const Endpoint server = secure ? guarded->endpoint() : plain->endpoint();
  // Serves in a thread until the test ends, whichever way it ends.
  struct Serving {
    // Serving is declared after plain and guarded, so it is destroyed first. Its destructor ends
    // the Run thread before the server it uses is destroyed, even when an ASSERT leaves the test
    // early.
    explicit Serving(std::function<void(int)> run) {
      if (::pipe(stop) != 0) std::abort();
      thread = std::thread([this, run] { run(stop[0]); });
    }
    // The byte written to the pipe's write end makes the read end readable; Run watches it to know
    // when to stop.
    ~Serving() {
      (void)::write(stop[1], "x", 1);
      thread.join();
      ::close(stop[0]);
      ::close(stop[1]);
    }
    int stop[2] = {-1, -1};
    std::thread thread;
  } serving([&](int stop) { secure ? guarded->Run(stop) : plain->Run(stop); });

  // Builds a session's options. For the secure server it adds the pre-shared key under identity
  // "flood", and datagram = !tcp picks DTLS for UDP and TLS for TCP.
  auto good = [&](bool tcp) {
    ClientOptions c;
    c.server = server;
    c.tcp = tcp;
    if (secure) {
      tls::Settings s;
      s.datagram = !tcp;
      s.identity = "flood";
      s.key = kFloodKey;
      c.secure = std::move(s);
    }
    return c;
  };
  // This session is opened before the flood and must still be answered after it.
  Client session(good(false));

  // Malformed datagrams of every kind.
  Fd flood(::socket(AF_INET, SOCK_DGRAM, 0));
  const sockaddr_in to = server.Sockaddr();
  // A linear congruential generator with a fixed seed: every run sends the same 500 datagrams,
  // from 0 to 39 bytes long.
  std::uint32_t seed = 1;
  for (int i = 0; i < 500; ++i) {
    Bytes junk(static_cast<std::size_t>(i % 40));
    for (auto& b : junk) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    // Every third datagram of 8 bytes or more starts with the server's own version byte, so it
    // gets past the version check.
    if (i % 3 == 0 && junk.size() >= 8) junk[0] = secure ? kSecureVersion : kVersion;  // a plausible header
    if (i % 5 == 0 && junk.size() >= 3)
      junk[0] = 0x16, junk[1] = 0xFE, junk[2] = 0xFD;  // a DTLS handshake record
    // For the secure server every 50th datagram, 10 in all, is a well-formed version 1 initiate
    // sent outside any secure session.
    if (secure && i % 50 == 0) junk = Encode(Request(MessageId::SessionInitiate, 1, InitiateBody(1, 30000)));
    (void)::sendto(flood.get(), junk.data(), junk.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                   sizeof to);
  }
  // Half-open TCP connections that never initiate a session: the server
  // holds five of them (with the handshakes the flood began, over DTLS)
  // apart from the sessions, and closes the oldest beyond at once.
  std::vector<Fd> half_open;
  // Eight connections each send the first 2 bytes of a header and nothing more. That is 3 more
  // than the 5 pending the server allows.
  for (int i = 0; i < 8; ++i) {
    half_open.emplace_back(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_EQ(::connect(half_open.back().get(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    const std::uint8_t half_header[] = {secure ? kSecureVersion : kVersion, 0};
    (void)::send(half_open.back().get(), half_header, sizeof half_header, MSG_NOSIGNAL);
  }
  // Polls each socket without waiting. Any event, such as readable end-of-file or a hang-up,
  // counts the socket as closed by the server.
  auto closed = [&] {
    std::vector<pollfd> fds;
    for (const Fd& fd : half_open) fds.push_back({fd.get(), POLLIN, 0});
    (void)::poll(fds.data(), fds.size(), 0);
    return std::count_if(fds.begin(), fds.end(), [](const pollfd& p) { return p.revents != 0; });
  };
  // Waits up to 200 × 10 ms = 2 s for the 3 expected closes.
  for (int i = 0; i < 200 && closed() < 3; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(closed(), 8 - 5);
  EXPECT_EQ(session.Exchange(kFrame).frame, kReply);

  // Sessions up to the limit, then a refusal with the status for it.
  Client second(good(false)), third(good(false));
  // Three sessions are open (session, second and third), so a fourth reaches the limit of 3.
  try {
    Client fourth(good(false));
    ADD_FAILURE() << "a session beyond the limit";
  } catch (const LinkError& e) {
    EXPECT_NE(
        std::string(e.what()).find("refused the session: all available sessions are in use (status 15)"),
        std::string::npos)
        << e.what();
  }
  EXPECT_EQ(session.Exchange(kFrame).frame, kReply);
  EXPECT_EQ(third.Exchange(kFrame).frame, kReply);
  // A closed session frees its place. The server learns of the closed
  // connections when it next reads them; until then a new one may find
  // the connections at their limit and be closed, so it tries again.
  second.Close();
  // With the half-open sockets gone and one session closed, there is room again. The server may
  // not have noticed either yet, hence the retries.
  half_open.clear();
  std::unique_ptr<Client> over_tcp;
  // Up to 20 attempts 50 ms apart, about 1 s in all.
  for (int attempt = 0; attempt < 20 && !over_tcp; ++attempt) {
    try {
      over_tcp = std::make_unique<Client>(good(true));
    } catch (const LinkError&) {
      std::this_thread::sleep_for(50ms);
    }
  }
  ASSERT_TRUE(over_tcp);
  EXPECT_EQ(over_tcp->Exchange(kFrame).frame, kReply);
  for (Client* c : {&session, &third, over_tcp.get()}) c->Close();
}

// ---------------------------------------------------------------------------
// Session initiates as other clients send them: raw bytes over a socket to
// the real servers, versions 1 to 3, and the status and version of the
// response (a server answers a higher version with its own and status 14).

// One request's bytes out and the response's bytes back (nothing after 2 s).
std::optional<Bytes> Raw(int fd, bool tcp, const Bytes& request) {
  // A send that takes only part of the request counts as failure.
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
    return std::nullopt;
  Bytes got;
  std::vector<std::uint8_t> buffer(kMaxMessage);
  // One 2 s deadline covers every read of this response.
  const auto deadline = Clock::now() + 2s;
  while (WaitReadable(fd, deadline)) {
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) return std::nullopt;
    got.insert(got.end(), buffer.begin(), buffer.begin() + n);
    // A UDP datagram is a whole message, so the first read is the answer.
    if (!tcp) return got;
    // Bytes 6 and 7 hold the big-endian byte count. Over TCP, reading goes on until at least that
    // many bytes have arrived.
    if (got.size() >= kHeaderSize && got.size() >= static_cast<std::size_t>(got[6] << 8 | got[7])) return got;
  }
  return std::nullopt;
}

// Built by hand, not by Encode, so any version byte can be sent. Byte count 13, master type 1,
// 30000 ms; apart from the version it is the same initiate as in the codec test.
Bytes RawInitiate(std::uint8_t version, std::uint16_t sequence) {
  Bytes b{version, 0,  0, 0, static_cast<std::uint8_t>(sequence >> 8), static_cast<std::uint8_t>(sequence),
          0,       13, 1};
  for (std::uint8_t x : {0x00, 0x00, 0x75, 0x30}) b.push_back(x);  // 30 000 ms
  return b;
}

TEST(HartIpServer, AnswersInitiatesOfEveryVersionAsTheProtocolSays) {
  const tls::Key key(16, 0x42);
  device::ServerOptions o;
  o.listen = Endpoint{{127, 0, 0, 1}, 0};
  auto echo = [](std::span<const std::uint8_t> f) -> std::optional<Bytes> { return Echo(f); };
  device::Server plain(o, echo);
  device::SecureOptions so;
  so.keys = {{"alice", key}};
  device::SecureServer guarded(o, std::move(so), echo);
  // Both servers' Run loops watch the same read end, and one write below ends them.
  int stop[2] = {-1, -1};
  ASSERT_EQ(::pipe(stop), 0);
  std::thread serve_plain([&] { plain.Run(stop[0]); });
  std::thread serve_guarded([&] { guarded.Run(stop[0]); });

  // The plain server speaks version 1 and answers 2 or 3 with its own version and
  // kVersionNotSupported. The secure server answers version 1 with kAccessRestricted, 2 with
  // success, and 3 with version 2 and kVersionNotSupported.
  const struct {
    bool secure;
    std::uint8_t asked;
    std::uint8_t version, status;  // of the response
  } cases[] = {
      {false, 1, 1, status::kSuccess},
      {false, 2, 1, status::kVersionNotSupported},
      {false, 3, 1, status::kVersionNotSupported},
      {true, 1, 1, status::kAccessRestricted},
      {true, 2, 2, status::kSuccess},
      {true, 3, 2, status::kVersionNotSupported},
  };
  // Every case uses a new socket; connecting even the UDP socket lets Raw use plain send and recv.
  for (const bool tcp : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(tcp ? "tcp" : "udp") + (c.secure ? " secure" : " plain") + ", version " +
                   std::to_string(c.asked));
      Fd fd(::socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0));
      const sockaddr_in to = (c.secure ? guarded.endpoint() : plain.endpoint()).Sockaddr();
      ASSERT_EQ(::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
      const auto got = Raw(fd.get(), tcp, RawInitiate(c.asked, 0x0102));
      ASSERT_TRUE(got);
      ASSERT_GE(got->size(), kHeaderSize);
      EXPECT_EQ((*got)[0], c.version);
      EXPECT_EQ((*got)[1], static_cast<std::uint8_t>(MessageType::Response));
      EXPECT_EQ((*got)[2], static_cast<std::uint8_t>(MessageId::SessionInitiate));
      EXPECT_EQ((*got)[3], c.status);
      // Bytes 4 and 5 must hold the request's sequence, 0x0102.
      EXPECT_EQ((*got)[4], 0x01);
      EXPECT_EQ((*got)[5], 0x02);
      // Only the plain server's session is taken further with a pass-through.
      if (c.secure) continue;
      // The session goes on in version 1: a pass-through carries a frame.
      Bytes pass{1, 0, 3, 0, 0x01, 0x03, 0, static_cast<std::uint8_t>(kHeaderSize + kFrame.size())};
      pass.insert(pass.end(), kFrame.begin(), kFrame.end());
      const auto answer = Raw(fd.get(), tcp, pass);
      ASSERT_TRUE(answer);
      const Parsed p = Parse(*answer);
      ASSERT_TRUE(p.message) << p.error;
      EXPECT_EQ(p.message->header.status, status::kSuccess);
      EXPECT_EQ(p.message->body, kReply);
    }
  }
  (void)::write(stop[1], "x", 1);
  serve_plain.join();
  serve_guarded.join();
  ::close(stop[0]);
  ::close(stop[1]);
}

// The client's lines for answers to its session initiate that no server of
// ours sends: a NAK, a response without a body, another version; and the
// keep-alives for a server that asks for a tiny inactivity time.
TEST(HartIpClient, SaysWhatTheSessionInitiateGot) {
  // Each case answers the initiate in a way the client must refuse. It must throw LinkError with a
  // line naming what it got.
  const struct {
    std::string name;
    bool tcp;
    ScriptedServer::Script script;
    std::string line;  // part of the LinkError
  } cases[] = {
      {"a NAK of status 0", false,
       [](ScriptedServer& s, const Message& m, int) {
         s.Send(Encode({{.type = MessageType::Nak, .id = m.header.id, .sequence = m.header.sequence}, {}}));
       },
       "refused the session with a NAK (status 0)"},
      {"an error message", true,
       [](ScriptedServer& s, const Message& m, int) {
         s.Send(Encode({{.type = MessageType::Error,
                         .id = m.header.id,
                         .status = status::kAccessRestricted,
                         .sequence = m.header.sequence},
                        {}}));
       },
       "refused the session with an error message (status 16: access restricted)"},
      {"a response without a body", false, [](ScriptedServer& s, const Message& m, int) { s.Answer(m, {}); },
       "answered the session initiate without the master type and inactivity close time (0 bytes of body "
       "where they take 5): no session"},
      {"a response of version 2 (udp)", false,
       [](ScriptedServer& s, const Message& m, int) {
         // Encodes a version 1 response and then overwrites the version byte, so everything else
         // in the header stays valid.
         Bytes b = Encode(Response(m, m.body, status::kVersionNotSupported));
         b[0] = kSecureVersion;
         s.Send(b);
       },
       "answered in HART-IP version 2, not 1: this client speaks version 1 only (version not supported, "
       "status 14)"},
      {"a response of version 2 (tcp)", true,
       [](ScriptedServer& s, const Message& m, int) {
         Bytes b = Encode(Response(m, m.body));
         b[0] = kSecureVersion;
         s.Send(b);
       },
       "answered in HART-IP version 2, not 1: this client speaks version 1 only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.tcp, c.script);
    try {
      Client client(Fast(server, c.tcp));
      ADD_FAILURE() << "a session opened";
    } catch (const LinkError& e) {
      EXPECT_NE(std::string(e.what()).find(c.line), std::string::npos) << e.what();
    }
  }
  // TCP sends the initiate once and says how long it waited.
  ScriptedServer silent(true, [](ScriptedServer&, const Message&, int) {});
  // The timeout and tries come from Fast: 3 × 300 ms, the 900 ms the line must name.
  try {
    Client client(Fast(silent, true));
    ADD_FAILURE() << "a session opened";
  } catch (const LinkError& e) {
    EXPECT_NE(std::string(e.what()).find("no response to the session initiate within 900 ms"),
              std::string::npos)
        << e.what();
  }
}

// The server sets a 1 ms timer. The client reports that value, but must not send keep-alives that
// often.
TEST(HartIpClient, KeepAlivesNoMoreOftenThanTheFloor) {
  std::atomic<int> keep_alives = 0;
  ScriptedServer server(true, [&](ScriptedServer& s, const Message& m, int) {
    if (m.header.id == MessageId::SessionInitiate)
      return s.Answer(m, InitiateBody(1, 1), status::kSetToNearest);
    if (m.header.id == MessageId::KeepAlive) ++keep_alives;
    s.Default(m);
  });
  Client client(Fast(server, true));
  EXPECT_EQ(client.inactivity_ms(), 1u);
  const auto start = Clock::now();
  std::this_thread::sleep_for(300ms);
  client.Close();
  // With a floor of 100 ms, about 300 ms allows 300 / 100 + 1 = 4 keep-alives at most.
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  // Every 1 ms would be hundreds; the floor allows one per 100 ms.
  EXPECT_LE(keep_alives.load(), elapsed / kKeepAliveFloor + 1);
}

}  // namespace
}  // namespace kvx::hart::ip
