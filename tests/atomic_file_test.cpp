// Files written whole or not at all: when `write`, `fsync` or `rename`
// fails while the simulated device's state file or a configuration is
// written, the old file stays as it was, no temporary file is left beside
// it, and the error says which file and why. The state file is its
// owner's only.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ddhost/cli.h"
#include "device/device.h"
#include "device/state_file.h"
#include "host/core/file_calls.h"
#include "host/core/session.h"
#include "host/core/values.h"
#include "tests/ddhost_process.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;

// Puts the real calls back however the test ends.
class FailingCall {
 public:
  explicit FailingCall(host::FileCalls calls) : real_(host::SetFileCalls(calls)) {}
  ~FailingCall() { host::SetFileCalls(real_); }
  FailingCall(const FailingCall&) = delete;
  FailingCall& operator=(const FailingCall&) = delete;
  static host::FileCalls Real() {
    const host::FileCalls real = host::SetFileCalls({});
    host::SetFileCalls(real);
    return real;
  }

 private:
  host::FileCalls real_;
};

// ddhost in this process: the exit status and what it printed as errors.
std::pair<int, std::string> RunDdhost(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"ddhost", "--component", KVX_COMPONENT_PATH};
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int status = ddhost::Run(static_cast<int>(argv.size()), argv.data(), out, err);
  return {status, err.str()};
}

TEST(AtomicFile, AFailingCallLeavesTheOldFileAndNoTemporary) {
  struct Call {
    const char* name;
    host::FileCalls calls;
    std::string reason;
  };
  host::FileCalls write = FailingCall::Real(), fsync = write, rename = write;
  write.write = [](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  fsync.fsync = [](int) {
    errno = EIO;
    return -1;
  };
  rename.rename = [](const char*, const char*) {
    errno = EACCES;
    return -1;
  };
  const Call calls[] = {
      {"write", write, std::string("write failed: ") + std::strerror(ENOSPC)},
      {"fsync", fsync, std::string("write failed: ") + std::strerror(EIO)},
      {"rename", rename, std::string("cannot replace it: ") + std::strerror(EACCES)},
  };
  // Each writer writes `path`, which holds an old content; it reports a
  // failure by throwing (in-process) or through ddhost's exit status 1 and
  // its error line.
  struct Writer {
    const char* name;
    std::string what;
    bool owner_only;  // the file holds secrets (the device's access codes)
    std::function<std::string(const fs::path&)> write;
  };
  auto session = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  device::Device device(*session, session->device_state());
  const Writer writers[] = {
      {"the device's state file", "state file", true,
       [&](const fs::path& path) {
         try {
           device::SaveState(path.string(), device);
         } catch (const host::InputError& e) {
           return std::string(e.what());
         }
         return std::string();
       }},
      {"upload -o", "the configuration", false,
       [](const fs::path& path) {
         auto [status, err] = RunDdhost({"upload", "-o", path.string()});
         return status == 1 ? err : std::string();
       }},
      {"an edit of an offline configuration", "the configuration", false,
       [](const fs::path& path) {
         auto [status, err] =
             RunDdhost({"--device", "offline:" + path.string(), "edit", "HMILCDCONTRAST=60"});
         return status == 1 ? err : std::string();
       }},
      // The capture is written when the command ends: the read itself
      // succeeded, the failing write still makes the status 1.
      {"--pcap", "--pcap", false,
       [](const fs::path& path) {
         auto [status, err] = RunDdhost({"--pcap", path.string(), "read", "tag"});
         return status == 1 ? err : std::string();
       }},
  };
  for (const auto& writer : writers) {
    // The old file: what the writer wrote with every call working.
    TempDir dir;
    const fs::path path = dir.path() / "file.json";
    if (writer.what == "the configuration") {
      auto [status, err] = RunDdhost({"upload", "-o", path.string()});
      ASSERT_EQ(status, 0) << err;
    } else {
      ASSERT_EQ(writer.write(path), "");
    }
    const std::string old = Slurp(path);
    ASSERT_FALSE(old.empty());
    if (writer.owner_only) {
      const auto others = fs::perms::group_all | fs::perms::others_all;
      EXPECT_EQ(fs::status(path).permissions() & others, fs::perms::none) << writer.name;
    }
    for (const auto& call : calls) {
      SCOPED_TRACE(std::string(writer.name) + ", " + call.name + " fails");
      std::string error;
      {
        FailingCall failing(call.calls);
        error = writer.write(path);
      }
      EXPECT_NE(error.find("cannot write " + writer.what + " '" + path.string() + "': " + call.reason +
                           " (the old file stays as it was)"),
                std::string::npos)
          << error;
      EXPECT_EQ(Slurp(path), old);
      std::vector<std::string> left;
      for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename());
      EXPECT_EQ(left, std::vector<std::string>{"file.json"});
    }
  }
}

}  // namespace
}  // namespace kvx::test
