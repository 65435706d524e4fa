// `ddhost serve-device` and `ddhost --device hartip://...`: the real
// programs, the server on 127.0.0.1 on a port it chose, stopped by the test.
#include "tests/serve_device.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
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
      // A fresh device for each command, as the in-process one is.
      ServeDevice server({});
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
