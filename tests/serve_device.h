// A serve-device process that a test starts on 127.0.0.1 (a free port)
// and stops (SIGTERM) when it ends.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ddhost_process.h"

namespace kvx::test {

// The HART-IP messages of a capture of ddhost over HART-IP version 1 (one
// message per record, after an IPv4 header and a UDP or TCP header): each
// message's type and id, in order.
inline std::vector<std::pair<int, int>> CaptureMessages(const std::string& file) {
  std::vector<std::pair<int, int>> messages;
  auto byte = [&file](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(file[at]));
  };
  constexpr std::size_t kFileHeader = 24, kRecordHeader = 16, kUdpHeader = 8, kTcp = 6;
  for (std::size_t at = kFileHeader; at + kRecordHeader <= file.size();) {
    const std::size_t length = byte(at + 8) | byte(at + 9) << 8;
    const std::size_t ip = at + kRecordHeader;
    const std::size_t transport = ip + (byte(ip) & 0x0F) * 4;
    const std::size_t message =
        transport + (byte(ip + 9) == kTcp ? (byte(transport + 12) >> 4) * 4 : kUdpHeader);
    if (message + 3 <= file.size()) messages.emplace_back(byte(message + 1), byte(message + 2));
    at += kRecordHeader + length;
  }
  return messages;
}

// A JSON transcript without its `upload` part (the host's own reads, which
// depend on the link); other output as it is.
inline std::string WithoutUpload(const std::string& out) {
  if (out.empty() || out.front() != '{') return out;
  nlohmann::json doc = nlohmann::json::parse(out, nullptr, false);
  if (doc.is_discarded()) return out;
  doc.erase("upload");
  return doc.dump(2);
}

// A serve-device process for the life of the object.
class ServeDevice {
 public:
  explicit ServeDevice(std::vector<std::string> args) {
    out_ = dir_.path() / "out";
    err_ = dir_.path() / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = KVX_DDHOST_PATH;
    std::vector<std::string> all = {"serve-device", "--listen", "127.0.0.1:0"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv{program.data()};
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The first line names the port.
    const std::string marker = "on 127.0.0.1:";
    for (int i = 0; i < 200 && pid_ > 0 && port_.empty(); ++i) {
      const std::string out = Slurp(out_);
      if (auto at = out.find(marker);
          at != std::string::npos && out.find(' ', at + marker.size()) != std::string::npos)
        port_ = out.substr(at + marker.size(), out.find(' ', at + marker.size()) - at - marker.size());
      int status = 0;
      if (port_.empty() && waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        break;
      }
      if (port_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  ~ServeDevice() { Stop(); }

  const std::string& port() const { return port_; }
  std::string Uri(bool tcp) const {
    return std::string(tcp ? "hartip+tcp" : "hartip") + "://127.0.0.1:" + port_;
  }
  std::string err() const { return Slurp(err_); }

  // SIGTERM, then the exit status.
  int Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      if (waitpid(pid_, &status, 0) == pid_) exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
    }
    return exit_status_;
  }

 private:
  TempDir dir_;
  std::filesystem::path out_, err_;
  pid_t pid_ = -1;
  std::string port_;
  int exit_status_ = -1;
};

}  // namespace kvx::test
