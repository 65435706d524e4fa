// Secure HART-IP (version 2): the client against the server over TLS and
// DTLS on loopback, the faults of the network between them (a relay that
// loses, delays, repeats and corrupts what the server sends), the sessions
// refused and dropped, and ddhost with hartips:// against serve-device
// --secure.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "ddhost_process.h"
#include "device/secure_server.h"
#include "fault_relay.h"
#include "hart/hartip_client.h"
#include "hart/tls.h"
#include "serve_device.h"

namespace kvx {
namespace {

namespace ip = hart::ip;
namespace tls = hart::tls;
using namespace std::chrono_literals;
using test::Result;
using test::ServeDevice;
using test::TempDir;

const tls::Key kAliceKey{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                         0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
const std::string kAliceHex = "00112233445566778899aabbccddeeff";
const std::vector<std::uint8_t> kFrame{0x82, 0xA6, 0x4E, 0x0B, 0x0C, 0x0D, 0x00, 0x00, 0x25};

// A secure server in a thread on 127.0.0.1 (a free port): it answers
// every frame with the frame itself and counts what reached the device.
class SecureServerFixture {
 public:
  explicit SecureServerFixture(std::chrono::milliseconds handshake_timeout = 2000ms,
                               std::string cipher_suites = tls::kCipherSuites, std::size_t max_sessions = 8,
                               std::size_t max_handshakes = 16) {
    device::ServerOptions o;
    o.listen = {{127, 0, 0, 1}, 0};
    o.max_sessions = max_sessions;
    device::SecureOptions s;
    s.keys = {{"alice", kAliceKey}};
    s.handshake_timeout = handshake_timeout;
    s.max_handshakes = max_handshakes;
    s.cipher_suites = std::move(cipher_suites);
    s.log = [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      log_.push_back(line);
    };
    server_.emplace(o, std::move(s), [this](std::span<const std::uint8_t> frame) {
      ++frames_;
      return std::optional(std::vector<std::uint8_t>(frame.begin(), frame.end()));
    });
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    stop_read_ = hart::Fd(fds[0]);
    stop_write_ = hart::Fd(fds[1]);
    thread_ = std::thread([this] { server_->Run(stop_read_.get()); });
  }
  ~SecureServerFixture() {
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(stop_write_.get(), &byte, 1);
    thread_.join();
  }
  hart::Endpoint endpoint() const { return server_->endpoint(); }
  int frames() const { return frames_; }
  // The log lines, once `count` of them are there (or two seconds passed).
  std::vector<std::string> Log(std::size_t count = 1) {
    for (int i = 0; i < 400; ++i) {
      {
        std::lock_guard lock(mutex_);
        if (log_.size() >= count) return log_;
      }
      std::this_thread::sleep_for(10ms);
    }
    std::lock_guard lock(mutex_);
    return log_;
  }

 private:
  std::optional<device::SecureServer> server_;
  hart::Fd stop_read_, stop_write_;
  std::thread thread_;
  std::atomic<int> frames_{0};
  std::mutex mutex_;
  std::vector<std::string> log_;
};

ip::ClientOptions Secure(const hart::Endpoint& server, bool tcp, std::string identity, tls::Key key) {
  ip::ClientOptions o;
  o.server = server;
  o.tcp = tcp;
  o.reply_timeout = 300ms;
  o.tries = 2;
  tls::Settings s;
  s.datagram = !tcp;
  s.identity = std::move(identity);
  s.key = std::move(key);
  o.secure = std::move(s);
  return o;
}

class OverBoth : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(Secure, OverBoth, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Tls" : "Dtls"; });

TEST_P(OverBoth, SessionCarriesFramesWithAnAesSuite) {
  SecureServerFixture server;
  hart::pcap::Recorder recorder;
  ip::ClientOptions o = Secure(server.endpoint(), GetParam(), "alice", kAliceKey);
  o.recorder = &recorder;
  std::vector<std::string> keylog;
  o.secure->keylog = [&](const std::string& line) { keylog.push_back(line); };
  {
    ip::Client client(o);
    EXPECT_EQ(client.cipher(), "PSK-AES128-GCM-SHA256");
    for (int i = 0; i < 3; ++i) {
      hart::Reply r = client.Exchange(kFrame);
      ASSERT_EQ(r.status, hart::Reply::Status::Answered) << r.reason;
      EXPECT_EQ(r.frame, kFrame);
    }
  }
  EXPECT_EQ(server.frames(), 3);
  EXPECT_TRUE(server.Log(0).empty());
  // The capture: the initiate in the clear with version 2, then records
  // that never show the frame or the key.
  const auto records = recorder.records();
  ASSERT_GE(records.size(), 4u);
  EXPECT_EQ(records[0].payload[0], ip::kSecureVersion);
  EXPECT_EQ(records[0].payload[2], static_cast<std::uint8_t>(ip::MessageId::SessionInitiate));
  EXPECT_EQ(records[1].payload[0], ip::kSecureVersion);
  for (const auto& r : records) {
    EXPECT_EQ(std::search(r.payload.begin(), r.payload.end(), kFrame.begin(), kFrame.end()), r.payload.end());
    EXPECT_EQ(std::search(r.payload.begin(), r.payload.end(), kAliceKey.begin(), kAliceKey.end()),
              r.payload.end());
  }
  // The key log: NSS format, the TLS 1.2 master secret.
  ASSERT_EQ(keylog.size(), 1u);
  EXPECT_EQ(keylog[0].rfind("CLIENT_RANDOM ", 0), 0u);
}

TEST_P(OverBoth, SeveralSessionsAtOnce) {
  SecureServerFixture server;
  std::vector<std::unique_ptr<ip::Client>> clients;
  for (int i = 0; i < 3; ++i)
    clients.push_back(
        std::make_unique<ip::Client>(Secure(server.endpoint(), GetParam(), "alice", kAliceKey)));
  for (auto& c : clients) EXPECT_EQ(c->Exchange(kFrame).frame, kFrame);
  EXPECT_EQ(server.frames(), 3);
}

// The faults of the network between client and server, over TLS and DTLS:
// what the server sends is lost, late, repeated or corrupted, the session
// is gone on the server's side, or the server stops answering. Over DTLS
// the retry and the replay window cover what UDP does to datagrams; over
// TLS a record that is not the next one intact ends the session. Each ends
// in the documented outcome, with one line when it fails, within the
// client's time-outs.
TEST(SecureHartIp, TransportFaultsEndInTheDocumentedOutcome) {
  using Fault = test::FaultRelay::Fault;
  using Status = hart::Reply::Status;
  struct Case {
    const char* name;
    bool tcp;
    Fault fault;
    Status want;
    std::string reason;  // part of the failure's line
    std::chrono::milliseconds delay{};
  };
  const std::string integrity =
      "the secure session failed: a record failed its integrity check (tampered or corrupted)";
  const Case cases[] = {
      {"dtls: reply lost, the retry answers", false, Fault::Drop, Status::Answered, ""},
      {"dtls: reply late, past the reply time-out", false, Fault::Delay, Status::Answered, "", 400ms},
      {"dtls: reply duplicated, the copy discarded", false, Fault::Duplicate, Status::Answered, ""},
      {"dtls: reply corrupted, discarded, the retry answers", false, Fault::Corrupt, Status::Answered, ""},
      {"dtls: session dropped by the server", false, Fault::Hangup, Status::Failed, "stopped answering"},
      {"dtls: server stops answering", false, Fault::Silence, Status::Failed, "stopped answering"},
      {"tls: reply late", true, Fault::Delay, Status::Answered, "", 150ms},
      {"tls: reply in two pieces", true, Fault::Split, Status::Answered, ""},
      {"tls: a record lost from the stream", true, Fault::Drop, Status::Failed, integrity},
      {"tls: reply duplicated", true, Fault::Duplicate, Status::Failed, integrity},
      {"tls: reply corrupted", true, Fault::Corrupt, Status::Failed, integrity},
      {"tls: session dropped by the server", true, Fault::Hangup, Status::Failed, "(tls) closed the session"},
      {"tls: server stops answering", true, Fault::Silence, Status::Failed, "stopped answering"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SecureServerFixture server;
    test::FaultRelay relay(server.endpoint(), c.tcp);
    const auto start = hart::Clock::now();
    ip::Client client(Secure(relay.endpoint(), c.tcp, "alice", kAliceKey));
    relay.Arm(c.fault, test::FaultRelay::Sealed, c.delay);
    hart::Reply r = client.Exchange(kFrame);
    EXPECT_EQ(r.status, c.want) << r.reason;
    EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
    EXPECT_EQ(r.reason.find('\n'), std::string::npos);
    if (c.want == Status::Answered) {
      EXPECT_EQ(r.frame, kFrame);
      // The link goes on: the next exchange is answered by its own reply.
      EXPECT_EQ(client.Exchange(kFrame).frame, kFrame);
    } else {
      // Every later exchange fails the same way, at once.
      EXPECT_EQ(client.Exchange(kFrame).reason, r.reason);
    }
    EXPECT_TRUE(relay.struck());
    client.Close();
    // Two waits of two tries of 300 ms at the most (the pass-through and
    // the keep-alive that tells a silent device from a gone server).
    EXPECT_LT(hart::Clock::now() - start, 5s);
  }
}

// Each session a client cannot have ends in ddhost with its line and exit
// status, and in the server's log with one line; the device sees nothing.
TEST(SecureHartIp, RefusedSessionsEndWithTheirLineAndExitStatus) {
  TempDir dir;
  const auto key = dir.Write("key", kAliceHex + "\n");
  std::string wrong_hex = kAliceHex;
  wrong_hex.back() = 'e';
  const auto wrong = dir.Write("wrong", wrong_hex + "\n");
  const auto open = dir.Write("open", kAliceHex + "\n");
  ::chmod(key.c_str(), 0600);
  ::chmod(wrong.c_str(), 0600);
  ::chmod(open.c_str(), 0644);
  // Where the client goes: the secure server, a relay to it that loses the
  // server's handshake, a version 1 server, or a port where nothing listens.
  enum class Via : std::uint8_t { Server, SilentRelay, VersionOneServer, Nobody };
  struct Case {
    std::string name;
    bool tcp;
    std::vector<std::string> link;  // after the URI
    int status;
    std::string err;  // ddhost's standard error; @ stands for the address it went to
    std::string log;  // part of the server's one log line; empty: none
    std::string ciphers = tls::kCipherSuites;
    bool secure = true;
    Via via = Via::Server;
  };
  auto as = [&](const std::string& identity, const std::filesystem::path& file) {
    return std::vector<std::string>{"--psk-identity", identity, "--psk-key-file", file.string()};
  };
  std::vector<Case> cases;
  for (const bool tcp : {true, false}) {
    const std::string carrier = tcp ? "tls" : "dtls";
    const std::string failed = "ddhost: HART-IP server @ (" + carrier + "): secure handshake failed: ";
    cases.push_back({carrier + ": unknown identity", tcp, as("bob", key), 4,
                     failed + "the server does not know PSK identity 'bob'",
                     "(" + carrier + ", identity 'bob') dropped: unknown PSK identity 'bob'"});
    // DTLS drops a record that does not decrypt: both sides learn it when
    // the Finished never verifies.
    cases.push_back(
        {carrier + ": wrong key", tcp, as("alice", wrong), 4,
         failed + (tcp ? "wrong key: the handshake did not verify (the two sides hold different keys)"
                       : "no Finished from the server within 600 ms (wrong key: the server could not "
                         "verify ours)"),
         "(" + carrier + ", identity 'alice') dropped: wrong key"});
    cases.push_back(
        {carrier + ": no cipher suite in common", tcp, as("alice", key), 4,
         failed + "no cipher suite in common (offered: PSK-AES128-GCM-SHA256, PSK-AES128-CCM)",
         "(" + carrier + ", no identity) dropped: no cipher suite in common (accepted: PSK-AES256-CBC-SHA)",
         "PSK-AES256-CBC-SHA"});
    cases.push_back(
        {carrier + ": key file readable by others", tcp, as("alice", open), 1,
         "ddhost: --psk-key-file '" + open.string() +
             "' is readable by others (mode 0644): it holds a key; allow only its owner (chmod 600)",
         ""});
    cases.push_back({std::string(tcp ? "tcp" : "udp") + ": a version 1 session initiate",
                     tcp,
                     {},
                     4,
                     std::string("ddhost: HART-IP server @ (") + (tcp ? "tcp" : "udp") +
                         ") refused the session: access restricted (status 16)",
                     "dropped: a HART-IP version 1 session initiate (this server requires version 2)",
                     tls::kCipherSuites,
                     false});
    // The initiate is answered, then the server's handshake never arrives;
    // the server waits longer than the client does.
    cases.push_back({carrier + ": a handshake that never completes", tcp, as("alice", key), 4,
                     failed + "the handshake did not complete within 600 ms",
                     "(" + carrier + ", no identity) dropped: " +
                         (tcp ? "the client closed the connection during the handshake"
                              : "the handshake did not complete within 1500 ms"),
                     tls::kCipherSuites, true, Via::SilentRelay});
    // No fall-back to version 1: a version 1 server answers the version 2
    // initiate with its own version (and status 14).
    cases.push_back({carrier + ": a server of version 1 only", tcp, as("alice", key), 4,
                     "ddhost: HART-IP server @ (" + carrier +
                         ") answers HART-IP version 1 only: no secure session (version 2) is possible",
                     "", tls::kCipherSuites, true, Via::VersionOneServer});
    cases.push_back({carrier + ": no server there", tcp, as("alice", key), 4,
                     tcp ? "ddhost: HART-IP server @ (tls) refused the connection: Connection refused"
                         : "ddhost: HART-IP server @ (dtls): nothing listens there (connection refused)",
                     "", tls::kCipherSuites, true, Via::Nobody});
  }
  ServeDevice version_one({});
  ASSERT_FALSE(version_one.port().empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SecureServerFixture server(c.via == Via::SilentRelay ? 1500ms : 500ms, c.ciphers);
    std::optional<test::FaultRelay> relay;
    hart::Endpoint to = server.endpoint();
    if (c.via == Via::SilentRelay) {
      relay.emplace(to, c.tcp);
      relay->Arm(test::FaultRelay::Fault::Silence, test::FaultRelay::Handshake);
      to = relay->endpoint();
    } else if (c.via == Via::VersionOneServer) {
      to.port = static_cast<std::uint16_t>(std::stoi(version_one.port()));
    } else if (c.via == Via::Nobody) {
      // A port that was free a moment ago.
      test::FaultRelay gone(to, c.tcp);
      to = gone.endpoint();
    }
    const std::string scheme =
        c.secure ? (c.tcp ? "hartips+tcp" : "hartips") : (c.tcp ? "hartip+tcp" : "hartip");
    std::vector<std::string> args = {"--device", scheme + "://" + to.Text(), "--timeout", "300", "--retries",
                                     "1"};
    args.insert(args.end(), c.link.begin(), c.link.end());
    args.insert(args.end(), {"read", "tag"});
    const Result r = test::Ddhost(args);
    if (relay) {
      EXPECT_TRUE(relay->struck());
    }
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, "");
    std::string err = c.err;
    if (const auto at = err.find('@'); at != std::string::npos) err.replace(at, 1, to.Text());
    EXPECT_EQ(r.err, err + "\n");
    EXPECT_EQ(r.err.find(kAliceHex), std::string::npos);
    const auto log = server.Log(c.log.empty() ? 0 : 1);
    if (c.log.empty()) {
      EXPECT_TRUE(log.empty());
    } else {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_NE(log[0].find(c.log), std::string::npos) << log[0];
    }
    EXPECT_EQ(server.frames(), 0);
  }
}

// A hand-driven client: the initiate in the clear, the handshake, then
// records the test can change or send twice.
class RawSecureClient {
 public:
  RawSecureClient(const hart::Endpoint& server, bool tcp, bool handshake = true)
      : fd_(::socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0)) {
    const sockaddr_in a = server.Sockaddr();
    if (::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
      throw std::runtime_error("connect");
    Send(ip::Encode(
        {{.version = ip::kSecureVersion, .id = ip::MessageId::SessionInitiate}, ip::InitiateBody(1, 30000)}));
    if (Receive().empty()) throw std::runtime_error("no initiate response");
    if (!handshake) return;
    tls::Settings s;
    s.datagram = !tcp;
    s.identity = "alice";
    s.key = kAliceKey;
    channel_ = std::make_unique<tls::Channel>(s);
    while (channel_->Advance() == tls::Channel::State::Handshaking) {
      for (const auto& d : channel_->TakeOutgoing()) Send(d);
      auto got = Receive();
      if (got.empty()) throw std::runtime_error("handshake: no answer");
      channel_->Feed(got);
    }
    for (const auto& d : channel_->TakeOutgoing()) Send(d);
  }
  // A pass-through sealed: the bytes (one record) that would go out.
  std::vector<std::uint8_t> Seal(std::uint16_t sequence) {
    channel_->Write(ip::Encode(
        {{.version = ip::kSecureVersion, .id = ip::MessageId::PassThrough, .sequence = sequence}, kFrame}));
    auto out = channel_->TakeOutgoing();
    return out.at(0);
  }
  void Send(const std::vector<std::uint8_t>& bytes) {
    ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // What arrives within 300 ms (empty: nothing, or the connection closed).
  std::vector<std::uint8_t> Receive() {
    std::vector<std::uint8_t> buffer(65536);
    if (!hart::WaitReadable(fd_.get(), hart::Clock::now() + 300ms)) return {};
    const ssize_t n = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
    buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return buffer;
  }
  // The plaintext of what arrives.
  std::vector<std::vector<std::uint8_t>> Open() {
    channel_->Feed(Receive());
    return channel_->Read();
  }

 private:
  hart::Fd fd_;
  std::unique_ptr<tls::Channel> channel_;
};

// Clear initiates without a key take no session's place: a client with
// the key still gets the one session there is; of the handshakes begun,
// only the newest are kept. A clear initiate from the address of an open
// DTLS session leaves that session as it was.
TEST(SecureHartIp, ClearInitiatesTakeNoPlaceAndNeverTouchAnOpenSession) {
  SecureServerFixture server(2000ms, tls::kCipherSuites, /*max_sessions=*/1, /*max_handshakes=*/4);
  const sockaddr_in to = server.endpoint().Sockaddr();
  const auto initiate = ip::Encode(
      {{.version = ip::kSecureVersion, .id = ip::MessageId::SessionInitiate}, ip::InitiateBody(1, 30000)});
  std::vector<hart::Fd> keyless;
  for (int i = 0; i < 8; ++i) {
    keyless.emplace_back(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ::sendto(keyless.back().get(), initiate.data(), initiate.size(), 0,
             reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // Each is answered (success): its session would begin with the handshake.
    std::uint8_t response[64];
    ASSERT_TRUE(hart::WaitReadable(keyless.back().get(), hart::Clock::now() + 5s));
    ASSERT_GE(::recv(keyless.back().get(), response, sizeof response, 0), 8);
    EXPECT_EQ(response[3], ip::status::kSuccess) << i;  // the header's status byte
  }
  // The four oldest handshakes were dropped, each with its line.
  const auto log = server.Log(4);
  ASSERT_EQ(log.size(), 4u);
  for (const auto& line : log)
    EXPECT_NE(line.find("more than 4 handshakes at once"), std::string::npos) << line;

  RawSecureClient client(server.endpoint(), /*tcp=*/false);
  client.Send(client.Seal(1));
  ASSERT_EQ(client.Open().size(), 1u);
  // The same address, in the clear: ignored; the session goes on.
  client.Send(initiate);
  client.Send(client.Seal(2));
  ASSERT_EQ(client.Open().size(), 1u);
  EXPECT_EQ(server.frames(), 2);
  // The one session is in use now.
  try {
    ip::Client beyond(Secure(server.endpoint(), true, "alice", kAliceKey));
    ADD_FAILURE() << "a session beyond the limit";
  } catch (const ip::LinkError& e) {
    EXPECT_NE(std::string(e.what()).find("all available sessions are in use"), std::string::npos) << e.what();
  }
}

// An identity from outside goes into the log escaped, and cut when long.
TEST(SecureHartIp, AnIdentityFromOutsideCannotForgeALogLine) {
  struct Case {
    std::string identity, logged;
  };
  const Case cases[] = {
      {"eve\n\x1B[2J", "identity 'eve\\x0A\\x1B[2J') dropped: unknown PSK identity 'eve\\x0A\\x1B[2J'"},
      {"eve\nddhost serve-device: forged", "identity 'eve\\x0Addhost serve-device: forged')"},
      {std::string(100, 'X'), "identity '" + std::string(32, 'X') + "\u2026' (100 characters))"},
  };
  for (const auto& c : cases) {
    SecureServerFixture server;
    EXPECT_THROW(ip::Client(Secure(server.endpoint(), true, c.identity, kAliceKey)), ip::LinkError);
    const auto log = server.Log(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(c.logged), std::string::npos) << log[0];
    EXPECT_EQ(log[0].find_first_of("\n\r\x1B"), std::string::npos) << log[0];
  }
}

// Records a client forges, sends again or never sends: over TLS the session
// ends (logged once); DTLS discards a record that fails its check or comes
// again, and the session goes on. Nothing but the one genuine record
// reaches the device.
TEST(SecureHartIp, TamperedReplayedAndMissingRecordsNeverReachTheDevice) {
  struct Case {
    std::string name;
    bool tcp;
    std::function<void(RawSecureClient&)> act;
    int frames;       // what reached the device
    std::string log;  // part of the server's one log line; empty: none, and the session goes on
    bool handshake = true;
  };
  auto tampered = [](RawSecureClient& client) {
    auto record = client.Seal(1);
    record.back() ^= 0x01;  // the authentication tag
    client.Send(record);
    EXPECT_TRUE(client.Open().empty());
  };
  auto replayed = [](RawSecureClient& client) {
    const auto record = client.Seal(7);
    client.Send(record);
    ASSERT_EQ(client.Open().size(), 1u);
    client.Send(record);  // the same record again: no second answer
    EXPECT_TRUE(client.Open().empty());
  };
  const std::string integrity = "(tls, identity 'alice') dropped: a record failed its integrity check";
  const std::string late = " no identity) dropped: the handshake did not complete within 300 ms";
  const Case cases[] = {
      {"tls: a tampered record", true, tampered, 0, integrity},
      {"dtls: a tampered record", false, tampered, 0, ""},
      {"tls: a replayed record", true, replayed, 1, integrity},
      {"dtls: a replayed record", false, replayed, 1, ""},
      // A client that initiates and then says nothing more.
      {"tls: a handshake that never completes", true, [](RawSecureClient&) {}, 0, "(tls," + late, false},
      {"dtls: a handshake that never completes", false, [](RawSecureClient&) {}, 0, "(dtls," + late, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SecureServerFixture server(300ms);
    RawSecureClient client(server.endpoint(), c.tcp, c.handshake);
    c.act(client);
    const auto log = server.Log(c.log.empty() ? 0 : 1);
    if (c.log.empty()) {
      EXPECT_TRUE(log.empty());
      // The session is still good.
      client.Send(client.Seal(8));
      EXPECT_EQ(client.Open().size(), 1u);
      EXPECT_EQ(server.frames(), c.frames + 1);
    } else {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_NE(log[0].find(c.log), std::string::npos) << log[0];
      EXPECT_EQ(server.frames(), c.frames);
    }
  }
}

TEST(SecureHartIp, KeyFilesAreReadByTheirOwnerOnly) {
  TempDir dir;
  const auto key = dir.Write("key", kAliceHex + "\n");
  const auto psk = dir.Write("psk", "# who may connect\nalice " + kAliceHex + "\n\nbob 0102\n");
  ::chmod(key.c_str(), 0600);
  ::chmod(psk.c_str(), 0600);
  EXPECT_EQ(tls::ReadKeyFile(key), kAliceKey);
  const auto keys = tls::ReadPskFile(psk);
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys.at("bob"), (tls::Key{1, 2}));
  // serve-device refuses a key file others may read with one line that
  // never shows a key (ddhost's own key file: the refused-session table).
  ::chmod(psk.c_str(), 0640);
  const Result serve =
      test::Ddhost({"serve-device", "--listen", "127.0.0.1:0", "--secure", "--psk-file", psk.string()});
  EXPECT_EQ(serve.status, 1);
  EXPECT_NE(serve.err.find("--psk-file '" + psk.string() + "' is readable by others (mode 0640)"),
            std::string::npos);
  EXPECT_EQ(serve.err.find(kAliceHex), std::string::npos);
  // Malformed contents are named by line, without the key.
  ::chmod(psk.c_str(), 0600);
  dir.Write("psk", "alice " + kAliceHex + "zz\n");
  try {
    tls::ReadPskFile(psk);
    ADD_FAILURE();
  } catch (const tls::KeyError& e) {
    EXPECT_EQ(
        std::string(e.what()),
        "--psk-file '" + psk.string() + "' line 1: hex digits for 1 to 64 bytes expected after the identity");
  }
}

TEST(SecureHartIp, DdhostGivesTheSameResultsAsVersionOne) {
  TempDir dir;
  const auto key = dir.Write("key", kAliceHex + "\n");
  const auto psk = dir.Write("psk", "alice " + kAliceHex + "\n");
  ::chmod(key.c_str(), 0600);
  ::chmod(psk.c_str(), 0600);
  // One device per link: each sees the same commands from the same state,
  // standing still so that what they show is the same.
  ServeDevice plain({"--process", "off"});
  ServeDevice secure({"--secure", "--psk-file", psk.string(), "--process", "off"});
  ServeDevice secure_udp({"--secure", "--psk-file", psk.string(), "--process", "off"});
  ASSERT_FALSE(plain.port().empty());
  ASSERT_FALSE(secure.port().empty());
  ASSERT_FALSE(secure_udp.port().empty());
  const std::vector<std::vector<std::string>> commands = {
      {"read", "CURROUTPSPAN", "CURROUTPFAILSAFEMODE"},
      {"edit", "HMILCDCONTRAST=20"},
      {"read", "HMILCDCONTRAST"},
      {"--set", "CURROUTPADJSEL=1", "run", "TrimmCurrOutp1", "--answers", "-"},
      {"menu", "DeviceData_Menu"},
  };
  const std::vector<std::vector<std::string>> links = {
      {"--device", "hartip+tcp://127.0.0.1:" + plain.port()},
      {"--device", "hartips+tcp://127.0.0.1:" + secure.port(), "--psk-identity", "alice", "--psk-key-file",
       key.string()},
      {"--device", "hartips://127.0.0.1:" + secure_udp.port(), "--psk-identity", "alice", "--psk-key-file",
       key.string()},
  };
  for (const auto& command : commands) {
    std::vector<Result> results;
    for (const auto& link : links) {
      std::vector<std::string> args = link;
      args.insert(args.end(), command.begin(), command.end());
      results.push_back(test::Ddhost(args, "ok\nok\n4.02\n"));
    }
    SCOPED_TRACE(command.front());
    ASSERT_EQ(results[0].status, 0) << results[0].err;
    for (std::size_t i = 1; i < results.size(); ++i) {
      EXPECT_EQ(results[i].status, results[0].status) << results[i].err;
      EXPECT_EQ(results[i].out, results[0].out);
    }
  }
  // With --pcap and --pcap-keys: the capture and the secrets, the key nowhere.
  const auto pcap = dir.path() / "s.pcap", keys = dir.path() / "s.keys";
  std::vector<std::string> args = links[1];
  args.insert(args.end(), {"--pcap", pcap.string(), "--pcap-keys", keys.string(), "read", "CURROUTPSPAN"});
  const Result r = test::Ddhost(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::Slurp(keys).rfind("CLIENT_RANDOM ", 0), 0u);
  struct stat st {};
  ::stat(keys.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string capture = test::Slurp(pcap);
  const std::string raw_key(kAliceKey.begin(), kAliceKey.end());
  EXPECT_EQ(capture.find(raw_key), std::string::npos);
  EXPECT_EQ(secure.err().find(kAliceHex), std::string::npos);
  // A failed handshake: exit status 4 and one line.
  args = links[1];
  args[3] = "mallory";
  args.insert(args.end(), {"read", "CURROUTPSPAN"});
  const Result refused = test::Ddhost(args);
  EXPECT_EQ(refused.status, 4);
  EXPECT_EQ(refused.err,
            "ddhost: HART-IP server 127.0.0.1:" + secure.port() +
                " (tls): secure handshake failed: the server does not know PSK identity 'mallory'\n");
  // No silent fall-back: a secure URI against a version 1 server.
  args = links[1];
  args[1] = "hartips+tcp://127.0.0.1:" + plain.port();
  args.insert(args.end(), {"read", "CURROUTPSPAN"});
  const Result v1 = test::Ddhost(args);
  EXPECT_EQ(v1.status, 4);
  EXPECT_NE(v1.err.find("answers HART-IP version 1 only: no secure session (version 2) is possible"),
            std::string::npos)
      << v1.err;
}

}  // namespace
}  // namespace kvx
