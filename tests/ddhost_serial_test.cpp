// ddhost through a HART modem: `ddhost serve-device --pty` plays the device
// on a pseudo-terminal, `ddhost --device serial:PATH` reaches it as through
// a modem and must give what the in-process device gives. And the
// description that does not fit a device: reads through universal commands
// only, everything else refused, nothing written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // Each command meets the device as it starts.
    PtyDevice device;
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
  PtyDevice device({"--state-file", dir.Write("served.json", "{\"transmitter_revision\": 7}").string()});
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
