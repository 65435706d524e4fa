// Running the real ddhost binary from a test: no shell involved, both output
// streams captured, standard input from a text or /dev/null.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace kvx::test {

// The global header of a capture file, before its first record.
inline constexpr std::uintmax_t kPcapHeader = 24;

struct Result {
  int status = -1;
  std::string out, err;
};

inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A scratch folder that goes away with the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ddhost_test_XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path Write(const std::string& name, const std::string& content) const {
    std::ofstream(path_ / name, std::ios::binary) << content;
    return path_ / name;
  }

 private:
  std::filesystem::path path_;
};

// Runs ddhost with `args`; `input`, when given, is its standard input;
// `stdout_path`, when given, is where its standard output goes instead of
// a file the result reads back.
inline Result Ddhost(const std::vector<std::string>& args,
                     const std::optional<std::string>& input = std::nullopt,
                     const std::optional<std::string>& stdout_path = std::nullopt) {
  TempDir dir;
  const std::filesystem::path in = input ? dir.Write("in", *input) : std::filesystem::path("/dev/null");
  const std::filesystem::path out = stdout_path ? std::filesystem::path(*stdout_path) : dir.path() / "out";
  const std::filesystem::path err = dir.path() / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string program = KVX_DDHOST_PATH;
  std::vector<std::string> copies = args;
  std::vector<char*> argv{program.data()};
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  Result r;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (!stdout_path) r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

}  // namespace kvx::test
