// ddhost through a HART modem: `ddhost serve-device --pty` plays the device
// on a pseudo-terminal, `ddhost --device serial:PATH` reaches it as through
// a modem and must give what the in-process device gives. And the
// description that does not fit a device: reads through universal commands
// only, everything else refused, nothing written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ddhost_process.h"
#include "hart/frame.h"

namespace kvx::test {
namespace {

// `ddhost serve-device --pty`, started by the test and stopped with
// SIGTERM when it ends.
class PtyDevice {
 public:
  // `options`: more options of serve-device.
  explicit PtyDevice(const std::vector<std::string>& options = {}) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::string program = KVX_DDHOST_PATH;
    std::vector<std::string> args = {program, "serve-device", "--pty"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The first line: "serving the simulated device on PATH (pty)".
    std::string line;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fds[0]);
    const std::string head = "serving the simulated device on ", tail = " (pty)";
    if (line.starts_with(head) && line.ends_with(tail))
      path_ = line.substr(head.size(), line.size() - head.size() - tail.size());
  }
  ~PtyDevice() { Stop(); }

  const std::string& path() const { return path_; }
  std::string uri() const { return "serial:" + path_; }

  // Ends the server as an operator would; its exit status.
  int Stop() {
    if (pid_ <= 0) return status_;
    ::kill(pid_, SIGTERM);
    int status = 0;
    if (::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) status_ = WEXITSTATUS(status);
    pid_ = -1;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::string path_;
  int status_ = -1;
};

std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// A transcript for people without the line that counts the upload: over a
// link, command 0 that learnt the address is not sent again.
std::string WithoutUploadLine(const std::string& out) {
  if (!out.starts_with("upload: ")) return out;
  const auto end = out.find('\n');
  return end == std::string::npos ? std::string() : out.substr(end + 1);
}

TEST(DdhostSerial, ReadEditRunAndMenuGiveWhatTheInProcessDeviceGives) {
  const std::vector<std::vector<std::string>> commands = {
      {"read", "CURROUTPSPAN", "tag", "HWBLOCKTABLEENTRY3", "MEASVARVOLFLOW", "TOTSUM"},
      {"menu"},
      {"menu", "--json", "--depth", "2"},
      {"--set", "CURROUTPADJSEL=1", "run", "TrimmCurrOutp1", "--answers", "-"},
      {"edit", "CURROUTPSPAN=2"},
      {"edit", "tag=\"FT-202\"", "--json"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args.back());
    // Each command meets the device as it starts; it stands still as the
    // in-process one does.
    PtyDevice device({"--process", "off"});
    ASSERT_FALSE(device.path().empty());
    const std::string answers = "ok\nok\n4.02\nok\nok\nok\n";
    Result local = Ddhost(args, answers);
    Result remote = Ddhost(With({"--device", device.uri()}, args), answers);
    EXPECT_EQ(local.status, 0) << local.err;
    EXPECT_EQ(remote.status, local.status) << remote.err;
    if (args.back() == "--json") {
      // The same, apart from the upload, which over a link does not send
      // command 0 again.
      auto doc = nlohmann::json::parse(remote.out);
      auto expected = nlohmann::json::parse(local.out);
      ASSERT_TRUE(doc.contains("upload"));
      doc.erase("upload");
      expected.erase("upload");
      EXPECT_EQ(doc, expected);
    } else {
      EXPECT_EQ(WithoutUploadLine(remote.out), WithoutUploadLine(local.out));
    }
    EXPECT_EQ(remote.err, local.err);
    EXPECT_EQ(device.Stop(), 0);
  }
}

// A master on the line written from the protocol alone: each request is
// five preambles (0xFF), the delimiter (0x02 short frame, 0x82 long frame
// from a master), the address (one byte: 0x80 for the primary master with
// the polling address; five bytes: 0x80 with the manufacturer's low six
// bits, the device type, the three bytes of the device id), the command,
// the byte count, the data and the XOR of every byte from the delimiter on.
class LineMaster {
 public:
  using Bytes = std::vector<std::uint8_t>;
  explicit LineMaster(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (fd_ >= 0 && ::tcgetattr(fd_, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(fd_, TCSANOW, &t);
    }
  }
  ~LineMaster() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool open() const { return fd_ >= 0; }

  // The reply frame from its delimiter to its checksum; empty when none
  // came within two seconds (a bound on a lost reply, not a pause).
  Bytes Ask(const Bytes& address, std::uint8_t command) {
    Bytes frame = {static_cast<std::uint8_t>(address.size() == 1 ? 0x02 : 0x82)};
    frame.insert(frame.end(), address.begin(), address.end());
    frame.push_back(command);
    frame.push_back(0);  // no data
    std::uint8_t check = 0;
    for (auto b : frame) check ^= b;
    frame.push_back(check);
    Bytes out(5, 0xFF);
    out.insert(out.end(), frame.begin(), frame.end());
    if (::write(fd_, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return {};
    Bytes in;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
      // Preambles off; then delimiter, address, command, byte count, data, checksum.
      std::size_t at = 0;
      while (at < in.size() && in[at] == 0xFF) ++at;
      if (at < in.size()) {
        const std::size_t address_size = (in[at] & 0x80) != 0 ? 5 : 1;
        const std::size_t count_at = at + 1 + address_size + 1;
        if (in.size() > count_at && in.size() >= count_at + 1 + in[count_at] + 1)
          return Bytes(in.begin() + static_cast<std::ptrdiff_t>(at),
                       in.begin() + static_cast<std::ptrdiff_t>(count_at + 1 + in[count_at] + 1));
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
      std::uint8_t buf[256];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) return {};
      in.insert(in.end(), buf, buf + n);
    }
  }

 private:
  int fd_ = -1;
};

float FloatAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  const std::uint32_t bits = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                             std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
  return std::bit_cast<float>(bits);
}

// Two devices on one line (a multidrop loop): a master finds each with
// command 0 as a short frame at its polling address, learns its long
// address from the reply, and every read-only universal command answers
// with response code 0. The values agree across commands 1, 2 and 3; the
// device at address 1 parks its loop current at 4 mA and says it is fixed.
TEST(DdhostSerial, UniversalCommandsOnAMultidropLineFromAMasterWrittenFromTheProtocol) {
  PtyDevice device({"--devices", "2", "--process", "constant:12.5"});
  ASSERT_FALSE(device.path().empty());
  LineMaster master(device.path());
  ASSERT_TRUE(master.open());
  // Reply data bytes (response code and status included) per command.
  const std::map<std::uint8_t, std::size_t> commands = {{0, 14},  {1, 7},   {2, 10},  {3, 16}, {12, 26},
                                                        {13, 23}, {14, 18}, {15, 19}, {16, 5}, {48, 27}};
  std::vector<std::uint32_t> ids;
  for (std::uint8_t polling = 0; polling < 3; ++polling) {
    SCOPED_TRACE("polling address " + std::to_string(polling));
    const auto identity = master.Ask({static_cast<std::uint8_t>(0x80 | polling)}, 0);
    if (polling == 2) {
      EXPECT_TRUE(identity.empty());  // nobody there
      continue;
    }
    ASSERT_EQ(identity.size(), 1 + 1 + 1 + 1 + 14 + 1u);
    EXPECT_EQ(identity[0], 0x06);  // a short reply frame from the device
    EXPECT_EQ(identity[1] & 0x3F, polling);
    EXPECT_EQ(identity[4], 0);    // response code
    EXPECT_EQ(identity[6], 254);  // command 0's first byte
    // The long address: manufacturer (low six bits), device type, device id.
    const std::vector<std::uint8_t> address = {static_cast<std::uint8_t>(0x80 | (identity[7] & 0x3F)),
                                               identity[8], identity[15], identity[16], identity[17]};
    ids.push_back(std::uint32_t{identity[15]} << 16 | std::uint32_t{identity[16]} << 8 | identity[17]);
    std::map<std::uint8_t, std::vector<std::uint8_t>> data;
    for (const auto& [command, size] : commands) {
      SCOPED_TRACE("command " + std::to_string(command));
      const auto reply = master.Ask(address, command);
      ASSERT_EQ(reply.size(), 1 + 5 + 1 + 1 + size + 1);
      EXPECT_EQ(reply[0], 0x86);
      EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + 2, reply.begin() + 6),
                std::vector<std::uint8_t>(address.begin() + 1, address.end()));
      EXPECT_EQ(reply[6], command);
      EXPECT_EQ(reply[7], size);
      EXPECT_EQ(reply[8], 0);  // response code
      std::uint8_t check = 0;
      for (std::size_t i = 0; i + 1 < reply.size(); ++i) check ^= reply[i];
      EXPECT_EQ(reply.back(), check);
      data[command] = std::vector<std::uint8_t>(reply.begin() + 8, reply.end() - 1);
    }
    // 1: unit, value; 2: current, percent; 3: current, unit, value, ...
    EXPECT_EQ(data[1][2], 19);  // m³/h
    EXPECT_EQ(FloatAt(data[1], 3), 12.5f);
    EXPECT_EQ(std::vector<std::uint8_t>(data[1].begin() + 2, data[1].end()),
              std::vector<std::uint8_t>(data[3].begin() + 6, data[3].begin() + 11));
    EXPECT_EQ(std::vector<std::uint8_t>(data[2].begin() + 2, data[2].begin() + 6),
              std::vector<std::uint8_t>(data[3].begin() + 2, data[3].begin() + 6));
    const float current = FloatAt(data[2], 2), percent = FloatAt(data[2], 6);
    EXPECT_EQ(percent, 25.0f);
    if (polling == 0) {
      EXPECT_NEAR(current, 4 + 0.16 * percent, 1e-4);
      EXPECT_EQ(data[2][1] & 0x08, 0);
    } else {
      EXPECT_EQ(current, 4.0f);            // multidrop
      EXPECT_EQ(data[2][1] & 0x08, 0x08);  // loop current fixed
    }
  }
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_EQ(device.Stop(), 0);
}

TEST(DdhostSerial, AnEditStaysWithTheDeviceBehindTheLine) {
  TempDir dir;
  PtyDevice device;
  ASSERT_FALSE(device.path().empty());
  ASSERT_EQ(Ddhost({"--device", device.uri(), "edit", "CURROUTPSPAN=2"}).status, 0);
  Result after = Ddhost({"--device", device.uri(), "read", "CURROUTPSPAN"});
  Result expected =
      Ddhost({"--state", dir.Write("s.json", "{\"CURROUTPSPAN\": 2}").string(), "read", "CURROUTPSPAN"});
  EXPECT_EQ(after.out, expected.out);
  EXPECT_NE(after.out, Ddhost({"read", "CURROUTPSPAN"}).out);
}

TEST(DdhostSerial, UploadFramesAreReportedApart) {
  PtyDevice device;
  ASSERT_FALSE(device.path().empty());
  Result r = Ddhost({"--device", device.uri(), "edit", "tag=\"FT-7\"", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  const auto& upload = doc.at("upload").at("frames");
  // Command 0 (a short frame, kept apart) learnt the address; the upload
  // read the rest.
  ASSERT_GT(upload.size(), 1u);
  for (const auto& f : upload) EXPECT_NE(f.at("command"), 0);
  // The post-read actions of what the upload brought ran.
  EXPECT_FALSE(doc.at("upload").at("ops").empty());
  ASSERT_EQ(doc.at("frames").size(), 1u);
  EXPECT_EQ(doc.at("frames").front().at("command"), 18);
}

TEST(DdhostSerial, NoDeviceIsOneLineAndStatusFour) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {{"--device", "serial:/nonexistent/ttyUSB7", "read", "tag"},
       "ddhost: cannot open the serial port /nonexistent/ttyUSB7: No such file or directory\n",
       4},
      {{"--device", "serial:/dev/null", "menu"}, "ddhost: '/dev/null' is not a serial port\n", 4},
      {{"--device", "modem", "read", "tag"},
       "ddhost: --device 'modem' is none of sim, sim:FILE, hartip://HOST[:PORT], hartip+tcp://HOST[:PORT], "
       "hartips://HOST[:PORT], hartips+tcp://HOST[:PORT], serial:PATH, offline:FILE\n",
       1},
      {{"--master", "tertiary", "read", "tag"},
       "ddhost: unknown master 'tertiary' (primary, secondary)\n",
       1},
      {{"--device", "serial:/dev/null", "--state", dir.Write("s.json", "{}").string(), "read", "tag"},
       "ddhost: --state sets the in-process device `sim`; --device serial:/dev/null keeps its own state\n",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    Result r = Ddhost(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST(DdhostSerial, AStoppedServerIsStatusFour) {
  PtyDevice device;
  ASSERT_FALSE(device.path().empty());
  // Stopped: the path is gone, or no one answers on it. Holding the line's
  // other end open keeps the kernel from giving its number to a pty that a
  // test running beside this one opens meanwhile.
  const std::string uri = device.uri();
  const int held = ::open(device.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(held, 0);
  ASSERT_EQ(device.Stop(), 0);
  Result r = Ddhost({"--device", uri, "read", "tag"});
  ::close(held);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("ddhost: "), std::string::npos);
}

// ---------------------------------------------------------------------------
// A device the description does not fit

constexpr const char* kMisfit =
    "ddhost: the description does not fit this device: it is Brantell (17), expanded device type 0x1144, "
    "device "
    "revision 3, device id 0x0012d4; the description is for Brantell (17), expanded device type 0x1143, "
    "device "
    "revision 3 to 4\n";

TEST(DdhostFit, ADeviceTheDescriptionDoesNotFitIsOnlyRead) {
  TempDir dir;
  const std::string state = dir.Write("other.json", "{\"device_type\": 68}").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // empty: not compared
  };
  const Case cases[] = {
      {{"read", "tag", "device_type"}, 0, "tag = FT-101\ndevice_type = 68\n"},
      {{"read", "CURROUTPSPAN"}, 1, ""},  // a device-specific command (174)
      {{"edit", "tag=\"X\""}, 1, ""},
      {{"edit", "CURROUTPSPAN=5"}, 1, ""},
      {{"run", "TrimmCurrOutp1", "--answers", "-"}, 1, ""},
      {{"menu", "--depth", "0"}, 0, "Online \u2026\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args[1]);
    Result r = Ddhost(With({"--state", state}, c.args), "ok\n");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, kMisfit);
    if (c.status != 0) {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_EQ(r.out, c.out);
    }
  }
  // The fitting device: no such line.
  Result fits = Ddhost({"read", "tag"});
  EXPECT_EQ(fits.err, "");
}

TEST(DdhostFit, NothingIsWrittenToADeviceTheDescriptionDoesNotFit) {
  TempDir dir;
  // Another device revision: the same long address, another device.
  PtyDevice device({"--state-file", dir.Write("other.json", "{\"transmitter_revision\": 7}").string()});
  ASSERT_FALSE(device.path().empty());
  const std::string pcap = (dir.path() / "upload.pcap").string();
  Result menu = Ddhost({"--device", device.uri(), "--pcap", pcap, "menu", "--depth", "0"});
  EXPECT_EQ(menu.status, 0);
  EXPECT_EQ(
      menu.err,
      "ddhost: the description does not fit this device: it is Brantell (17), expanded device type 0x1143, "
      "device revision 7, device id 0x0012d4; the description is for Brantell (17), expanded device type "
      "0x1143, device revision 3 to 4\n");
  Result edit = Ddhost({"--device", device.uri(), "edit", "tag=\"X\""});
  EXPECT_EQ(edit.status, 1);
  EXPECT_EQ(edit.out, "");
  // The tag is as it was: the edit sent nothing.
  Result read = Ddhost({"--device", device.uri(), "read", "tag"});
  EXPECT_EQ(read.out, "tag = FT-101\n");
  // The upload read through universal and common-practice commands only:
  // every request in the capture has a command number below 128.
  const std::string file = Slurp(pcap);
  ASSERT_GT(file.size(), 24u);
  EXPECT_EQ(file.find(std::string("\x82\x91\x43\x00\x12\xd4\xae", 7)), std::string::npos) << "command 174";
}

// info on a device the description does not fit reads the primary value
// with command 1 by its universal layout, through the link as every other
// request: the capture holds it, in-process and over a serial link.
TEST(DdhostFit, InfoCapturesTheUniversalReadOfThePrimaryValue) {
  TempDir dir;
  const std::string state = dir.Write("other.json", "{\"transmitter_revision\": 7}").string();
  // A still flow: the in-process device's value is the served one's.
  PtyDevice device({"--process", "off", "--state-file",
                    dir.Write("served.json", "{\"transmitter_revision\": 7}").string()});
  ASSERT_FALSE(device.path().empty());
  const struct {
    std::string link;
    std::vector<std::string> args;
  } cases[] = {
      {"in-process", {"--state", state}},
      {"serial", {"--device", device.uri()}},
  };
  const auto request =
      hart::Encode({.address = hart::LongAddress(0x11, 0x43, 0x12d4), .command = 1, .data = {}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string pcap = (dir.path() / (c.link + ".pcap")).string();
    Result r = Ddhost(With(c.args, {"--pcap", pcap, "info"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("primary value         12.5 unit code 19 (primary variable)\n"), std::string::npos)
        << r.out;
    EXPECT_NE(Slurp(pcap).find(std::string(request.begin(), request.end())), std::string::npos);
  }
  EXPECT_EQ(device.Stop(), 0);
}

}  // namespace
}  // namespace kvx::test
