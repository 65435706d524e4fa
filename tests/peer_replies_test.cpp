// The host against replies as other devices send them: the replies of an
// independent HART 7 flow device (a device the description does not fit),
// byte for byte as they arrived, replayed by a fake transport; and replies
// built from the protocol that our own device never sends (busy, delayed
// responses, communication errors, not-a-number, identities of older
// universal revisions).
#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ddhost/connection.h"
#include "ddhost/info.h"
#include "ddhost/output_file.h"
#include "ddhost/scan.h"
#include "device/device.h"
#include "hart/bytes.h"
#include "hart/frame.h"
#include "hart/identity.h"
#include "host/core/display_text.h"
#include "host/core/session.h"
#include "host/operation/edit.h"
#include "host/presentation/json.h"
#include "tests/ddhost_process.h"

namespace kvx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Hex(std::string_view text) {
  Bytes out;
  std::string digits;
  for (char c : text)
    if (c != ' ') digits.push_back(c);
  return *hart::FromHex(digits);
}

// The reference flow device: manufacturer 0xF9, expanded device type
// 0xF9FD, device id 0x000001, universal revision 7.
const Bytes kCommand0 =
    Hex("06 c0 00 18 00 93 fe f9 fd 00 07 02 32 4e 00 00 00 01 00 03 00 01 01 00 f9 00 f9 41 8d");
// Its answer at an empty polling address (1): the communication status 0x84.
const Bytes kEmptyAddress = Hex("06 81 00 02 84 00 01");
const std::map<std::uint8_t, Bytes> kReplies = {
    {1, Hex("86 f9 fd 00 00 01 01 07 00 93 4b c2 21 1a a1 05")},
    {2, Hex("86 f9 fd 00 00 01 02 0a 00 93 00 00 00 00 be 2b d8 23 76")},
    {3, Hex("86 f9 fd 00 00 01 03 15 00 93 00 00 00 00 4b c2 21 1a a1 27 c1 ee bd 64 3d 00 00 00 00 f9")},
    {9,
     Hex("86 f9 fd 00 00 01 09 27 00 93 01 00 00 4b c2 21 1a a1 10 01 00 27 c1 ee bd 64 10 02 00 3d 00 00 00 "
         "00 c0 03 00 fa 7f a0 00 00 30 0f 7e af ae 65")},
    {13,
     Hex("86 f9 fd 00 00 01 0d 17 00 93 00 15 09 58 54 09 ff ff ff ff ff ff ff ff ff ff ff ff 0e 0c 7e 6f")},
    {14, Hex("86 f9 fd 00 00 01 0e 12 00 93 65 43 21 4b 46 bb 80 00 00 00 00 00 43 48 00 00 36")},
    {15, Hex("86 f9 fd 00 00 01 0f 14 00 93 fa 00 4b 46 bb 80 00 00 00 00 00 4e ff 40 00 00 fa 00 cc")},
    {48, Hex("86 f9 fd 00 00 01 30 0b 00 93 11 00 00 00 00 00 01 00 00 3b")},
};
const hart::Address kPeerAddress{0xf9, 0xfd, 0x00, 0x00, 0x01};

// The reply of command 20: the long tag "02-fc-00-00-00-01" padded with NUL
// to 32 bytes (the fixture elides the NULs; its checksum is 0x0d).
Bytes Command20() {
  Bytes b = Hex("86 f9 fd 00 00 01 14 22 00 93 30 32 2d 66 63 2d 30 30 2d 30 30 2d 30 30 2d 30 31");
  b.resize(10 + 32, 0);
  std::uint8_t sum = 0;
  for (auto x : b) sum ^= x;
  b.push_back(sum);
  return b;
}

// A reply of the peer built from its parts (replies it was not seen to send).
Bytes PeerReply(std::uint8_t command, Bytes data) {
  return hart::Encode(
      {.kind = hart::FrameKind::Reply, .address = kPeerAddress, .command = command, .data = data});
}

// The peer behind a transport: at polling address 0 the device (`zero`),
// at every other address the communication status (`others`), the fixture
// replies to long frames; `script` replies go first, one per send.
class Peer final : public hart::Transport {
 public:
  // What a short frame to a polling address gets: the device's command 0,
  // the communication status 0x84, busy, or nothing.
  enum class At : std::uint8_t { Device, Garbled, Busy, Silent };
  At zero = At::Device, others = At::Garbled;
  int link_tries = 1;
  std::map<std::uint8_t, std::deque<Bytes>> script;
  std::map<std::uint8_t, Bytes> replies = kReplies;
  std::map<std::uint8_t, int> sends;

  hart::Reply Exchange(std::span<const std::uint8_t> request) override {
    const auto f = hart::Decode(request);
    if (!f.frame) return hart::Reply::Timeout({});
    const std::uint8_t command = f.frame->command;
    ++sends[command];
    if (f.frame->form == hart::AddressForm::Short) {
      const std::uint8_t address = f.frame->address[0] & hart::kMaxPollingAddress;
      const At at = address == 0 ? zero : others;
      if (at == At::Silent) return hart::Reply::Timeout({});
      if (at == At::Device && command == 0) return hart::Reply::Answer(kCommand0);
      return hart::Reply::Answer(
          hart::Encode({.kind = hart::FrameKind::Reply,
                        .address = hart::ShortAddress(address),
                        .command = command,
                        .data = {at == At::Busy ? hart::kBusy : std::uint8_t{0x84}, 0x00},
                        .form = hart::AddressForm::Short}));
    }
    if (!hart::SameDevice(f.frame->address, kPeerAddress)) return hart::Reply::Timeout({});
    if (auto s = script.find(command); s != script.end() && !s->second.empty()) {
      Bytes next = std::move(s->second.front());
      s->second.pop_front();
      return hart::Reply::Answer(std::move(next));
    }
    if (auto r = replies.find(command); r != replies.end()) return hart::Reply::Answer(r->second);
    // Command 0 to its long address: the same identity.
    if (command == 0)
      return hart::Reply::Answer(PeerReply(0, Bytes(kCommand0.begin() + 4, kCommand0.end() - 1)));
    return hart::Reply::Timeout({});
  }
  int tries() const override { return link_tries; }
};

class PeerReplies : public ::testing::Test {
 protected:
  void SetUp() override { session_ = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState()); }

  // The peer with a message of its own (command 12 is not among the
  // fixtures), connected and checked as ddhost does.
  struct Linked {
    Peer* peer;
    std::unique_ptr<ddhost::Connection> connection;
    std::unique_ptr<host::HartLink> link;
    std::vector<std::chrono::milliseconds> pauses;
  };
  std::unique_ptr<Linked> Connect(std::unique_ptr<Peer> peer = std::make_unique<Peer>()) {
    auto l = std::make_unique<Linked>();
    Bytes message = {0x00, 0x93};
    const auto packed = *hart::PackAscii("FLOW DEVICE", 32);
    message.insert(message.end(), packed.begin(), packed.end());
    peer->replies[12] = PeerReply(12, message);
    l->peer = peer.get();
    l->connection = std::make_unique<ddhost::Connection>(std::move(peer), ddhost::LinkOptions{});
    l->link = std::make_unique<host::HartLink>(*session_, l->connection->transport());
    l->link->SetPause([p = l.get()](std::chrono::milliseconds ms) { p->pauses.push_back(ms); });
    l->connection->Prepare(*l->link, "en", nullptr);
    return l;
  }

  std::unique_ptr<host::Session> session_;
};

TEST_F(PeerReplies, TheFixturesAreFramesAsTheProtocolDefinesThem) {
  for (const auto& [command, bytes] : kReplies) {
    const auto d = hart::Decode(bytes);
    ASSERT_TRUE(d.frame) << int(command) << ": " << d.error;
    EXPECT_EQ(d.frame->command, command);
  }
  EXPECT_EQ(Command20().back(), 0x0d);
  EXPECT_TRUE(hart::Decode(kCommand0).frame);
  EXPECT_EQ(hart::Encode({.kind = hart::FrameKind::Reply,
                          .address = hart::ShortAddress(1),
                          .data = {0x84, 0x00},
                          .form = hart::AddressForm::Short}),
            kEmptyAddress);
}

// Identities of universal revisions 5, 6 and 7 (12, 17 and 22 bytes).
TEST(PeerIdentity, EveryUniversalRevision) {
  const struct {
    std::string name;
    Bytes data;  // after the two status bytes
    std::uint16_t manufacturer, expanded;
    std::uint8_t revision, device_revision;
    std::uint32_t id;
  } cases[] = {
      {"HART 5", Hex("fe 26 0c 05 05 02 01 09 00 00 04 d2"), 0x26, 0x260c, 5, 2, 0x4d2},
      {"HART 6", Hex("fe 11 43 05 06 03 04 09 00 00 12 d4 05 04 00 07 00"), 0x11, 0x1143, 6, 3, 0x12d4},
      {"HART 7 (the reference flow device)", Bytes(kCommand0.begin() + 6, kCommand0.end() - 1), 0xF9, 0xF9FD,
       7, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = hart::ParseIdentity(c.data);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->manufacturer, c.manufacturer);
    EXPECT_EQ(id->expanded_device_type, c.expanded);
    EXPECT_EQ(id->universal_revision, c.revision);
    EXPECT_EQ(id->device_revision, c.device_revision);
    EXPECT_EQ(id->device_id, c.id);
  }
}

TEST_F(PeerReplies, InfoShowsWhatTheUniversalCommandsGiveAndExitsZero) {
  auto l = Connect();
  ASSERT_TRUE(l->connection->misfit());
  std::ostringstream out;
  EXPECT_EQ(ddhost::ShowInfo(host::ReadInfo(*l->link, *l->connection, "en"), false, out), 0) << out.str();
  for (const std::string line : {
           "manufacturer          unknown manufacturer 0xF9\n",
           "expanded device type  0xf9fd\n",
           "device revision       2\n",
           "device id             0x000001\n",
           "universal revision    7\n",
           "tag                   @ATIVEPI\n",
           "message               FLOW DEVICE\n",
           "primary value         -40.276 unit code 75 (primary variable)\n",
           "loop current          0.000000 mA\n",
       }) {
    EXPECT_NE(out.str().find(line), std::string::npos) << line << out.str();
  }
  EXPECT_EQ(out.str().find("not read"), std::string::npos) << out.str();

  auto again = Connect();
  const host::Json doc = host::InfoJson(host::ReadInfo(*again->link, *again->connection, "en"));
  EXPECT_EQ(doc["identity"]["manufacturer"], "unknown manufacturer 0xF9");
  EXPECT_EQ(doc["identity"]["manufacturerId"], 0xF9);
  EXPECT_EQ(doc["errors"], host::Json::array());
}

TEST_F(PeerReplies, NotANumberIsShownAsSuch) {
  auto peer = std::make_unique<Peer>();
  peer->replies[1] = PeerReply(1, Hex("00 93 4b 7f a0 00 00"));
  auto l = Connect(std::move(peer));
  std::ostringstream out;
  EXPECT_EQ(ddhost::ShowInfo(host::ReadInfo(*l->link, *l->connection, "en"), false, out), 0);
  EXPECT_NE(out.str().find("primary value         NaN unit code 75"), std::string::npos) << out.str();
  auto again = Connect(std::make_unique<Peer>(*l->peer));
  const host::Json doc = host::InfoJson(host::ReadInfo(*again->link, *again->connection, "en"));
  EXPECT_EQ(doc["primaryValue"]["value"], host::Json::parse(R"({"f64": "NaN"})"));
  EXPECT_EQ(doc["primaryValue"]["text"], "NaN");
  EXPECT_EQ(host::TaggedJson(Tagged::F64(-std::numeric_limits<double>::infinity())),
            host::Json::parse(R"({"f64": "-Infinity"})"));
  EXPECT_EQ(host::FormatNumber(std::numeric_limits<double>::infinity(), "%.2f", false), "Infinity");
  EXPECT_EQ(host::FormatNumber(std::numeric_limits<double>::quiet_NaN(), "%d", true), "NaN");
}

// One send, the replies the device gives in turn, and what the host makes
// of them.
TEST_F(PeerReplies, BusyDelayedCommunicationErrorsAndShortReplies) {
  const Bytes busy = PeerReply(2, {32, 0x93}), initiated = PeerReply(2, {33, 0x93}),
              running = PeerReply(2, {34, 0x93}), garbled = PeerReply(2, {0x90, 0x00});
  const struct {
    std::string name;
    std::deque<Bytes> first;  // before the fixture reply
    int tries;                // the link's retry policy
    bool answered;
    std::uint8_t response_code;
    int sends, pauses;
    std::string line;  // the failure or the give-up line
  } cases[] = {
      {"busy, then the answer", {busy, busy}, 1, true, 0, 3, 2, ""},
      {"a delayed response, then the answer", {initiated, running, running}, 1, true, 0, 4, 3, ""},
      {"busy every time", std::deque<Bytes>(40, busy), 1, true, 32, host::kAskAgainSends,
       host::kAskAgainSends - 1,
       "the device stayed busy: response code 32 (busy) to all 20 sends of command 2"},
      {"running every time", std::deque<Bytes>(40, running), 1, true, 34, host::kAskAgainSends,
       host::kAskAgainSends - 1,
       "the device's delayed response did not complete: response code 34 (delayed response running) to all "
       "20 "
       "sends of command 2"},
      {"a framing error, then the answer", {garbled}, 3, true, 0, 2, 0, ""},
      {"a framing error every time",
       {garbled, garbled, garbled},
       3,
       false,
       0,
       3,
       0,
       "the device reports a framing error in our request (communication status 0x90)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto peer = std::make_unique<Peer>();
    peer->script[2] = c.first;
    peer->link_tries = c.tries;
    auto l = Connect(std::move(peer));
    const host::SendResult r = l->link->Send(2);
    EXPECT_EQ(r.answered(), c.answered) << r.failure;
    EXPECT_EQ(l->peer->sends[2], c.sends);
    if (c.answered) {
      EXPECT_EQ(r.response_code, c.response_code);
      EXPECT_EQ(r.gave_up, c.line);
      EXPECT_EQ(l->pauses.size(), static_cast<std::size_t>(c.pauses));
      for (const auto pause : l->pauses) EXPECT_EQ(pause, host::kAskAgainPause);
    } else {
      EXPECT_EQ(r.failure, c.line);
      EXPECT_EQ(r.communication_status, 0x90);
      // A reply came: the device refused, it did not stay silent.
      EXPECT_EQ(host::TroubleOf(r), host::Trouble::Refused);
    }
  }
  EXPECT_EQ(
      hart::CommunicationStatusText(0xC2),
      "the device reports a parity error and a buffer overflow in our request (communication status 0xc2)");
  EXPECT_EQ(
      hart::CommunicationStatusText(0x84),
      "the device reports a communication error in our request (communication status 0x84, reserved bit "
      "0x04)");

  // Command 48 with 9 data bytes: the items that came, the rest not sent.
  auto l = Connect();
  const host::SendResult r = l->link->Send(48);
  EXPECT_TRUE(r.answered()) << r.failure;
  EXPECT_FALSE(r.not_sent.empty());
  EXPECT_GE(r.updated.size(), 3u);
  // A longer reply (command 0 of universal revision 7 against a layout of
  // 12 bytes) reads the layout and leaves the rest.
  EXPECT_TRUE(l->link->Send(0).answered());
}

// The exit status of a scan by what the addresses answer: 0 with a device
// found, 3 with error replies only (also one at the first address alone: a
// reply of the communication status is a reply), 4 with no reply at all.
TEST_F(PeerReplies, ScanFindsTheDeviceAndSumsUpTheEmptyAddresses) {
  using At = Peer::At;
  const std::string found =
      "address 0: unknown manufacturer 0xF9, expanded device type 0xf9fd, device revision 2, device id "
      "0x000001, tag @ATIVEPI\n";
  const std::string garbled =
      "the device reports a communication error in our request (communication status 0x84, reserved bit "
      "0x04)";
  const struct {
    std::string name;
    At zero, others;
    int status;
    std::string out, err;
  } cases[] = {
      {"the device at 0, errors elsewhere", At::Device, At::Garbled, 0, found,
       "ddhost: polling addresses that answered with errors: 1 to 63: " + garbled + "\n"},
      {"the device at 0, silence elsewhere", At::Device, At::Silent, 0, found, ""},
      {"errors everywhere", At::Garbled, At::Garbled, 3, "",
       "ddhost: polling addresses that answered with errors: 0 to 63: " + garbled + "\n"},
      {"an error at the first address, silence elsewhere", At::Garbled, At::Silent, 3, "",
       "ddhost: the polling address that answered with an error: 0: " + garbled + "\n"},
      {"silence everywhere", At::Silent, At::Silent, 4, "",
       "ddhost: no device answered at the polling addresses 0 to 63 of (given transport)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto peer = std::make_unique<Peer>();
    peer->zero = c.zero;
    peer->others = c.others;
    ddhost::Connection connection(std::move(peer), ddhost::LinkOptions{});
    host::HartLink link(*session_, connection.transport());
    std::ostringstream out, err;
    EXPECT_EQ(ddhost::Scan(connection, link, {}, false, nullptr, out, err), c.status);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), c.err);
  }
}

// The greeting of every command (command 0 to the polling address): a
// device that answers it with an error is there and did not take it
// (exit status 3), only silence is no device (exit status 4).
TEST_F(PeerReplies, AGreetingAnsweredWithAnErrorIsNoSilence) {
  using At = Peer::At;
  const struct {
    std::string name;
    At zero;
    bool replied;
    std::string line;
  } cases[] = {
      {"the communication status", At::Garbled, true,
       "the device at polling address 0 answered command 0 with an error: the device reports a "
       "communication error in our request (communication status 0x84, reserved bit 0x04)"},
      {"busy every time", At::Busy, true,
       "the device at polling address 0 refused command 0 (the device stayed busy: response code 32 (busy) "
       "to "
       "all 20 sends of command 0)"},
      {"silence", At::Silent, false,
       "no device answers at polling address 0 of (given transport): the device did not answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto peer = std::make_unique<Peer>();
    peer->zero = c.zero;
    ddhost::Connection connection(std::move(peer), ddhost::LinkOptions{});
    host::HartLink link(*session_, connection.transport());
    link.SetPause([](std::chrono::milliseconds) {});
    try {
      connection.Prepare(link, "en", nullptr);
      ADD_FAILURE() << "the greeting succeeded";
    } catch (const ddhost::LinkFailure& e) {
      EXPECT_EQ(e.what(), c.line);
      EXPECT_EQ(e.replied(), c.replied);
    }
  }
}

// On a device the description does not fit, info reads the primary value
// by the universal layout of command 1, else 3, through the link like
// every other request: sent again as the tolerance rules say, and in the
// capture.
TEST_F(PeerReplies, InfoReadsCommandsOneAndThreeThroughTheLink) {
  auto peer = std::make_unique<Peer>();
  peer->link_tries = 2;
  // Command 1: a framing error (sent again), then refused; command 3: busy,
  // then the fixture reply.
  peer->script[1] = {PeerReply(1, {0x90, 0x00}), PeerReply(1, {64, 0x93})};
  peer->script[3] = {PeerReply(3, {hart::kBusy, 0x93})};
  auto l = Connect(std::move(peer));
  std::ostringstream out;
  EXPECT_EQ(ddhost::ShowInfo(host::ReadInfo(*l->link, *l->connection, "en"), false, out), 0) << out.str();
  EXPECT_NE(out.str().find("primary value         -40.276 unit code 75 (primary variable)\n"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(l->peer->sends[1], 2);
  EXPECT_EQ(l->peer->sends[3], 2);
  EXPECT_EQ(l->pauses.size(), 1u);

  TempDir dir;
  const auto path = dir.path() / "info.pcap";
  {
    ddhost::OutputFile capture(path.string(), "--pcap");
    l->connection->Finish(*l->link, &capture);
  }
  const std::string file = Slurp(path);
  auto sent = [&file](std::uint8_t command) {
    const Bytes request =
        hart::Encode({.address = hart::LongAddress(0xF9, 0xFD, 1), .command = command, .data = {}});
    const std::string needle(request.begin(), request.end());
    int n = 0;
    for (auto at = file.find(needle); at != std::string::npos; at = file.find(needle, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(sent(1), 2);
  EXPECT_EQ(sent(3), 2);
}

}  // namespace
}  // namespace kvx::test
