// `ddhost serve-device` and `ddhost --device hartip://...`: the real
// programs, the server on 127.0.0.1 on a port it chose, stopped by the test.
#include "tests/serve_device.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/ddhost_process.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ServeDevice, NetworkCommandsGiveWhatTheInProcessDeviceGives) {
  const std::vector<std::vector<std::string>> commands = {
      {"read", "tag", "CURROUTPSPAN", "MEASVARVOLFLOW"},
      {"menu", "--depth", "2"},
      {"--set", "CURROUTPADJSEL=1", "run", "TrimmCurrOutp1", "--answers", "-", "--json"},
      {"edit", "HMILCDCONTRAST=60", "--json"},
  };
  for (const bool tcp : {false, true}) {
    SCOPED_TRACE(tcp ? "tcp" : "udp");
    for (const auto& command : commands) {
      SCOPED_TRACE(command[0] + " " + command[1]);
      // A fresh device for each command, as the in-process one is, and
      // standing still as the in-process one does.
      ServeDevice server({"--process", "off"});
      ASSERT_FALSE(server.port().empty()) << server.err();
      const bool dialog = command[2] == "run";
      const std::string answers = dialog ? "ok\nok\n4.02\n" : "";
      Result local = Ddhost(command, answers);
      std::vector<std::string> remote_args = {"--device", server.Uri(tcp)};
      remote_args.insert(remote_args.end(), command.begin(), command.end());
      Result remote = Ddhost(remote_args, answers);
      ASSERT_EQ(local.status, 0) << local.err;
      EXPECT_EQ(remote.status, 0) << remote.err;
      // The upload a command starts with depends on the link (a device
      // elsewhere is read through its own commands first); what the command
      // itself did must be the same.
      EXPECT_EQ(WithoutUpload(remote.out), WithoutUpload(local.out));
      EXPECT_EQ(remote.err, local.err);
      EXPECT_EQ(server.Stop(), 0);
    }
  }
}

// A HART-IP master written from the protocol alone: version 1 messages of
// an 8-byte header (version, type, id, status, sequence, byte count) and a
// body, a session initiated for a primary master, then pass-through frames.
class RawMaster {
 public:
  using Bytes = std::vector<std::uint8_t>;
  RawMaster(const std::string& port, bool tcp) : tcp_(tcp) {
    fd_ = ::socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
    timeval wait{2, 0};  // a bound on a lost reply, not a pause
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port)));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  ~RawMaster() { ::close(fd_); }
  // The body of the response to a message, empty when none came or its
  // status was not 0.
  Bytes Ask(std::uint8_t id, const Bytes& body) {
    ++sequence_;
    const auto size = static_cast<std::uint16_t>(8 + body.size());
    Bytes message = {1,
                     0,
                     id,
                     0,
                     static_cast<std::uint8_t>(sequence_ >> 8),
                     static_cast<std::uint8_t>(sequence_),
                     static_cast<std::uint8_t>(size >> 8),
                     static_cast<std::uint8_t>(size)};
    message.insert(message.end(), body.begin(), body.end());
    if (::send(fd_, message.data(), message.size(), 0) != static_cast<ssize_t>(message.size())) return {};
    Bytes in(1024);
    std::size_t got = 0;
    for (;;) {
      const ssize_t n = ::recv(fd_, in.data() + got, in.size() - got, 0);
      if (n <= 0) return {};
      got += static_cast<std::size_t>(n);
      if (!tcp_ || (got >= 8 && got >= static_cast<std::size_t>(in[6] << 8 | in[7]))) break;
    }
    if (got < 8 || in[1] != 1 || in[2] != id || in[3] != 0) return {};
    return Bytes(in.begin() + 8, in.begin() + static_cast<std::ptrdiff_t>(got));
  }
  // A HART long frame to the device with `id` (the default device's without
  // it); the reply frame.
  Bytes Command(std::uint8_t command, std::uint32_t id = 0x12d4) {
    return Frame({0x82, 0x91, 0x43, static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 8),
                  static_cast<std::uint8_t>(id), command, 0});
  }
  // Command 0 as a short frame to a polling address; the reply frame.
  Bytes Poll(std::uint8_t polling_address) {
    return Frame({0x02, static_cast<std::uint8_t>(0x80 | polling_address), 0, 0});
  }

 private:
  // A pass-through message of the frame with its checksum.
  Bytes Frame(Bytes frame) {
    std::uint8_t check = 0;
    for (auto b : frame) check ^= b;
    frame.push_back(check);
    return Ask(3, frame);
  }

  bool tcp_;
  int fd_ = -1;
  std::uint16_t sequence_ = 0;
};

// Every read-only universal command answers with response code 0 over UDP
// and TCP, and commands 1, 2 and 3 agree on the primary variable and the
// loop current.
TEST(ServeDevice, UniversalCommandsForAMasterWrittenFromTheProtocol) {
  // A constant flow: the values do not move between the requests.
  ServeDevice server({"--process", "constant:12.5"});
  ASSERT_FALSE(server.port().empty()) << server.err();
  // Reply data bytes (response code and status included) per command.
  const std::pair<std::uint8_t, std::size_t> commands[] = {{0, 14},  {1, 7},   {2, 10},  {3, 16}, {12, 26},
                                                           {13, 23}, {14, 18}, {15, 19}, {16, 5}, {48, 27}};
  for (const bool tcp : {false, true}) {
    SCOPED_TRACE(tcp ? "tcp" : "udp");
    RawMaster master(server.port(), tcp);
    ASSERT_FALSE(master.Ask(0, {1, 0, 0, 0x75, 0x30}).empty());  // session initiate: primary master, 30 s
    std::map<int, RawMaster::Bytes> replies;
    for (const auto& [command, size] : commands) {
      SCOPED_TRACE(static_cast<int>(command));
      auto reply = master.Command(command);
      ASSERT_EQ(reply.size(), 9 + size);
      EXPECT_EQ(reply[0], 0x86);
      EXPECT_EQ(reply[6], command);
      EXPECT_EQ(reply[7], size);
      EXPECT_EQ(reply[8], 0);  // response code
      replies[command] = RawMaster::Bytes(reply.begin() + 10, reply.end() - 1);
    }
    // 1: unit, value; 2: current, percent; 3: current, unit, value, ...
    EXPECT_EQ(RawMaster::Bytes(replies[1].begin(), replies[1].end()),
              RawMaster::Bytes(replies[3].begin() + 4, replies[3].begin() + 9));
    EXPECT_EQ(RawMaster::Bytes(replies[2].begin(), replies[2].begin() + 4),
              RawMaster::Bytes(replies[3].begin(), replies[3].begin() + 4));
    master.Ask(2, {});  // session close
  }
  EXPECT_EQ(server.Stop(), 0);
}

// Three devices behind one server, as a multiplexer presents them: scan
// finds each at its polling address with a device id and tag of its own;
// one HART-IP session reaches each by its long address; an edit through one
// leaves the others as they were; the devices at addresses other than 0 are
// multidrop devices with their loop current parked at 4 mA.
TEST(ServeDevice, SeveralDevicesBehindOneServer) {
  ServeDevice server({"--devices", "3", "--process", "off"});
  ASSERT_FALSE(server.port().empty()) << server.err();
  const Result scan = Ddhost({"--device", server.Uri(true), "--timeout", "100", "scan"});
  EXPECT_EQ(scan.status, 0) << scan.err;
  EXPECT_EQ(
      scan.out,
      "address 0: Brantell, expanded device type 0x1143, device revision 3, device id 0x0012d4, tag FT-101\n"
      "address 1: Brantell, expanded device type 0x1143, device revision 3, device id 0x0012d5, tag FT-102\n"
      "address 2: Brantell, expanded device type 0x1143, device revision 3, device id 0x0012d6, tag "
      "FT-103\n");

  for (const bool tcp : {false, true}) {
    SCOPED_TRACE(tcp ? "tcp" : "udp");
    RawMaster master(server.port(), tcp);
    ASSERT_FALSE(master.Ask(0, {1, 0, 0, 0x75, 0x30}).empty());  // one session for all
    for (std::uint8_t polling = 0; polling < 3; ++polling) {
      SCOPED_TRACE(static_cast<int>(polling));
      const auto identity = master.Poll(polling);
      ASSERT_EQ(identity.size(), 4 + 14 + 1u);
      EXPECT_EQ(identity[0], 0x06);
      const std::uint32_t id =
          std::uint32_t{identity[15]} << 16 | std::uint32_t{identity[16]} << 8 | identity[17];
      EXPECT_EQ(id, 0x12d4u + polling);
      const auto current = master.Command(2, id);
      ASSERT_EQ(current.size(), 9 + 10u);
      EXPECT_EQ(current[8], 0);  // response code
      // 8 mA (41 00 00 00) at address 0; parked at 4 mA (40 80 00 00), fixed, at the others.
      const RawMaster::Bytes want =
          polling == 0 ? RawMaster::Bytes{0x41, 0, 0, 0} : RawMaster::Bytes{0x40, 0x80, 0, 0};
      EXPECT_EQ(RawMaster::Bytes(current.begin() + 10, current.begin() + 14), want);
      EXPECT_EQ(current[9] & 0x08, polling == 0 ? 0 : 0x08);
    }
    EXPECT_TRUE(master.Command(0, 0x12d7).empty());  // no fourth device
    master.Ask(2, {});
  }

  const Result edit = Ddhost({"--device", server.Uri(false), "--address", "1", "edit", "tag=\"FT-777\""});
  EXPECT_EQ(edit.status, 0) << edit.err;
  const char* tags[] = {"FT-101", "FT-777", "FT-103"};
  for (int polling = 0; polling < 3; ++polling) {
    const Result read =
        Ddhost({"--device", server.Uri(false), "--address", std::to_string(polling), "read", "tag"});
    EXPECT_EQ(read.out, std::string("tag = ") + tags[polling] + "\n") << read.err;
  }
  const Result info = Ddhost({"--device", server.Uri(true), "--address", "2", "info"});
  EXPECT_NE(info.out.find("loop current          4.000000 mA\n"), std::string::npos) << info.out << info.err;
  EXPECT_EQ(server.Stop(), 0);
}

// Each device keeps its own state file: an edit through one goes to its
// file alone and is there after a restart; the device id and tag it was
// given stay with it.
TEST(ServeDevice, EachOfSeveralDevicesKeepsItsStateFileOverARestart) {
  TempDir dir;
  const std::string first = (dir.path() / "first.json").string(),
                    second = (dir.path() / "second.json").string();
  const std::vector<std::string> args = {"--device-at", "0:" + first, "--device-at", "7:" + second};
  {
    ServeDevice server(args);
    ASSERT_FALSE(server.port().empty()) << server.err();
    const Result edit = Ddhost({"--device", server.Uri(false), "--address", "7", "edit", "tag=\"FT-707\""});
    EXPECT_EQ(edit.status, 0) << edit.err;
    EXPECT_EQ(server.Stop(), 0);
  }
  EXPECT_FALSE(fs::exists(first));  // nothing written to the first device
  EXPECT_NE(Slurp(second).find("FT-707"), std::string::npos);
  ServeDevice again(args);
  ASSERT_FALSE(again.port().empty()) << again.err();
  const Result scan = Ddhost({"--device", again.Uri(true), "--timeout", "100", "scan"});
  EXPECT_EQ(
      scan.out,
      "address 0: Brantell, expanded device type 0x1143, device revision 3, device id 0x0012d4, tag FT-101\n"
      "address 7: Brantell, expanded device type 0x1143, device revision 3, device id 0x0012db, tag FT-707\n")
      << scan.err;
  EXPECT_EQ(again.Stop(), 0);
}

TEST(ServeDevice, SeveralDevicesThatCannotBeAreRefused) {
  TempDir dir;
  const std::string one = dir.Write("one.json", R"({"device_id": 77})").string();
  const std::string other = dir.Write("other.json", R"({"device_id": 77})").string();
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--device-at", "16"}, "--device-at '16': the polling address is a number from 0 to 15"},
      {{"--device-at", "x:" + one}, "the polling address is a number from 0 to 15"},
      {{"--device-at", "1:"}, "--device-at '1:': no state file after ':'"},
      {{"--device-at", "1", "--device-at", "1"}, "--device-at: two devices at polling address 1"},
      {{"--device-at", "1:" + one, "--device-at", "2:" + one},
       "--device-at: two devices keep their state in"},
      {{"--device-at", "1:" + one, "--device-at", "2:" + other},
       "the devices at polling addresses 1 and 2 have the same device id 0x00004d: each needs its own"},
      {{"--devices", "2", "--state-file", one}, "excludes"},
      {{"--devices", "2", "--device-at", "3"}, "excludes"},
      {{"--devices", "17"}, "--devices"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ServeDevice server(c.args);
    EXPECT_TRUE(server.port().empty());
    EXPECT_EQ(server.Stop(), 1);
    EXPECT_NE(server.err().find(c.error), std::string::npos) << server.err();
  }
  // Nothing was written to the files.
  EXPECT_EQ(Slurp(one), R"({"device_id": 77})");
}

float FloatAt(const RawMaster::Bytes& frame, std::size_t at) {
  const std::uint32_t bits = std::uint32_t{frame[at]} << 24 | std::uint32_t{frame[at + 1]} << 16 |
                             std::uint32_t{frame[at + 2]} << 8 | frame[at + 3];
  return std::bit_cast<float>(bits);
}

// The served device lives in real time: over four seconds its flow, loop
// current and totalizer move with the default process; with a constant
// flow only the totalizer counts, by the flow and the time. (The one test
// that waits in real time: the served device's clock is the wall's.)
TEST(ServeDevice, TheProcessMovesInRealTime) {
  ServeDevice moving({});
  ServeDevice constant({"--process", "constant:12.5"});
  ASSERT_FALSE(moving.port().empty()) << moving.err();
  ASSERT_FALSE(constant.port().empty()) << constant.err();
  struct Reading {
    RawMaster::Bytes pv, current;
    float total = 0;
    std::chrono::steady_clock::time_point at;
  };
  // Command 3: the loop current, the primary variable (unit, value) and the
  // totalizer (unit, value).
  auto read = [](RawMaster& master) {
    const auto at = std::chrono::steady_clock::now();
    const auto reply = master.Command(3);
    if (reply.size() != 9 + 16u) return Reading{};
    return Reading{.pv = RawMaster::Bytes(reply.begin() + 14, reply.begin() + 19),
                   .current = RawMaster::Bytes(reply.begin() + 10, reply.begin() + 14),
                   .total = FloatAt(reply, 20),
                   .at = at};
  };
  RawMaster a(moving.port(), false), b(constant.port(), false);
  ASSERT_FALSE(a.Ask(0, {1, 0, 0, 0x75, 0x30}).empty());
  ASSERT_FALSE(b.Ask(0, {1, 0, 0, 0x75, 0x30}).empty());
  const Reading a0 = read(a), b0 = read(b);
  ASSERT_FALSE(a0.pv.empty());
  ASSERT_FALSE(b0.pv.empty());
  std::this_thread::sleep_for(4s);
  const Reading a1 = read(a), b1 = read(b);
  EXPECT_NE(a1.pv, a0.pv);
  EXPECT_NE(a1.current, a0.current);
  EXPECT_GT(a1.total, a0.total);
  EXPECT_EQ(b1.pv, b0.pv);
  EXPECT_EQ(b1.current, b0.current);
  // 12.5 m³/h for the time between the readings.
  const double seconds = std::chrono::duration<double>(b1.at - b0.at).count();
  EXPECT_NEAR(b1.total - b0.total, 12.5 / 3600 * seconds, 2e-3);
  a.Ask(2, {});
  b.Ask(2, {});
}

TEST(ServeDevice, AFlowProfileThatIsNoneIsRefused) {
  ServeDevice server({"--process", "sine:1:2"});
  EXPECT_TRUE(server.port().empty());
  EXPECT_EQ(server.Stop(), 1);
  EXPECT_NE(server.err().find("--process 'sine:1:2': expected sine:MEAN:AMPLITUDE:PERIOD"), std::string::npos)
      << server.err();
}

TEST(ServeDevice, AnEditSurvivesARestartWithTheSameStateFile) {
  TempDir dir;
  const std::string state = (dir.path() / "device.json").string();
  {
    ServeDevice server({"--state-file", state});
    ASSERT_FALSE(server.port().empty()) << server.err();
    Result edit = Ddhost({"--device", server.Uri(false), "edit", "tag=\"FT-777\""});
    ASSERT_EQ(edit.status, 0) << edit.err;
    EXPECT_EQ(server.Stop(), 0);
  }
  EXPECT_NE(Slurp(state).find("FT-777"), std::string::npos);
  ServeDevice again({"--state-file", state});
  ASSERT_FALSE(again.port().empty()) << again.err();
  Result read = Ddhost({"--device", again.Uri(true), "read", "tag"});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, "tag = FT-777\n");

  // The same file serves the in-process device too, and keeps its edits.
  Result local = Ddhost({"--device", "sim:" + state, "read", "tag"});
  EXPECT_EQ(local.out, "tag = FT-777\n");
  ASSERT_EQ(Ddhost({"--device", "sim:" + state, "edit", "tag=\"FT-778\""}).status, 0);
  EXPECT_EQ(Ddhost({"--device", "sim:" + state, "read", "tag"}).out, "tag = FT-778\n");
  // A name the description does not know is refused where the file enters.
  const fs::path unknown = dir.Write("unknown.json", "{\"NOSUCHVARIABLE\": 1}");
  Result refused = Ddhost({"--device", "sim:" + unknown.string(), "read", "tag"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("NOSUCHVARIABLE"), std::string::npos) << refused.err;
}

TEST(ServeDevice, AMalformedStateFileIsRefusedAndLeftAsItWas) {
  TempDir dir;
  const fs::path state = dir.Write("device.json", "{\"tag\": ");
  ServeDevice server({"--state-file", state.string()});
  EXPECT_TRUE(server.port().empty());
  EXPECT_EQ(server.Stop(), 1);
  const std::string err = server.err();
  EXPECT_NE(err.find("device.json"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(Slurp(state), "{\"tag\": ");
}

TEST(ServeDevice, ClientsSayInOneLineWhenThereIsNoDevice) {
  std::string port;
  {
    ServeDevice server({});
    port = server.port();
    ASSERT_FALSE(port.empty());
    // Nothing answers at polling address 5.
    Result none = Ddhost({"--device", server.Uri(true), "--address", "5", "--timeout", "500", "read", "tag"});
    EXPECT_EQ(none.status, 4);
    EXPECT_NE(none.err.find("no device answers at polling address 5"), std::string::npos) << none.err;
  }
  // The server is gone.
  for (const std::string scheme : {"hartip", "hartip+tcp"}) {
    Result gone = Ddhost({"--device", scheme + "://127.0.0.1:" + port, "--timeout", "100", "read", "tag"});
    EXPECT_EQ(gone.status, 4);
    EXPECT_NE(gone.err.find("127.0.0.1:" + port), std::string::npos) << gone.err;
    EXPECT_EQ(std::count(gone.err.begin(), gone.err.end(), '\n'), 1) << gone.err;
    EXPECT_TRUE(gone.out.empty());
  }
  const struct {
    std::vector<std::string> args;
    std::string error;
  } bad[] = {
      {{"--device", "modem", "read", "tag"}, "--device 'modem' is none of"},
      {{"--device", "hartip://127.0.0.1:99999", "read", "tag"}, "is not a number from 0 to 65535"},
      {{"--device", "sim:", "read", "tag"}, "needs a file name"},
      {{"--device", "hartip://127.0.0.1", "--state", "x.json", "read", "tag"}, "--state sets the in-process"},
  };
  for (const auto& c : bad) {
    Result r = Ddhost(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
}

TEST(ServeDevice, CaptureHoldsTheSessionMessages) {
  ServeDevice server({});
  ASSERT_FALSE(server.port().empty());
  TempDir dir;
  const fs::path pcap = dir.path() / "link.pcap";
  Result r = Ddhost({"--device", server.Uri(false), "--pcap", pcap.string(), "read", "tag"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Records in order: initiate, its response, command 0, ..., close, its
  // response.
  const std::vector<std::pair<int, int>> messages = CaptureMessages(Slurp(pcap));
  ASSERT_GE(messages.size(), 6u);
  EXPECT_EQ(messages.front(), (std::pair{0, 0}));
  EXPECT_EQ(messages[1], (std::pair{1, 0}));
  EXPECT_EQ(messages[2], (std::pair{0, 3}));
  EXPECT_EQ(messages[messages.size() - 2], (std::pair{0, 1}));
  EXPECT_EQ(messages.back(), (std::pair{1, 1}));
}

}  // namespace
}  // namespace kvx::test
