// What a script can rely on: one exit status per situation, standard
// output empty or the complete transcript, and nothing sent to the device
// when the status is 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/ddhost_process.h"

namespace kvx {
namespace {

using test::Ddhost;
using test::kPcapHeader;
using test::Result;
using test::TempDir;
namespace fs = std::filesystem;
using nlohmann::json;

// A classic pcap file with no record is its 24-byte header.

enum class Out { Empty, Transcript };

// A table of invocations. Each one runs with a capture file prepended, and each case states the
// exit status it expects and whether standard output is empty or a transcript. The case's text is
// then looked for in standard error or standard output accordingly.
TEST(DdhostExitStatus, OneStatusPerSituation) {
  TempDir dir;
  const std::string cancel = dir.Write("cancel.txt", "ok\nok\ncancel\nok\n").string();
  const std::string refused = dir.Write("refused.txt", "ok\nok\nthirty\nok\n").string();
  const std::string protect = dir.Write("protect.json", R"({"write_protect": 1})").string();
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int status;
    Out out;
    std::string part;  // in standard output (a transcript) or in the error line
  };
  const Case cases[] = {
      {"everything done", {"read", "CURROUTPSPAN"}, 0, Out::Transcript, "CURROUTPSPAN = "},
      {"unknown command", {"frobnicate"}, 1, Out::Empty, "unknown command 'frobnicate'"},
      {"global option after the command",
       {"read", "CURROUTPSPAN", "--lang", "de"},
       1,
       Out::Empty,
       "the global option --lang comes before the command"},
      {"number out of range", {"--fail-call", "0", "items"}, 1, Out::Empty, "a whole number from 1 to"},
      {"unknown item", {"read", "NOSUCH"}, 1, Out::Empty, "unknown variable 'NOSUCH'"},
      {"a variable is not a method",
       {"run", "CURROUTPSPAN"},
       1,
       Out::Empty,
       "'CURROUTPSPAN' is a variable, not a method"},
      {"value outside the type", {"edit", "HMILCDCONTRAST=5"}, 1, Out::Empty, "below the minimum 10"},
      {"in-process device measuring a process",
       {"--process", "default", "read", "CURROUTPSPAN"},
       0,
       Out::Transcript,
       "CURROUTPSPAN = "},
      {"no flow profile",
       {"--process", "square:1", "read", "tag"},
       1,
       Out::Empty,
       "--process 'square:1': a profile is constant, ramp, sine, steps, noise or default"},
      {"process of a device elsewhere",
       {"--process", "default", "--device", "hartip://127.0.0.1:9", "read", "tag"},
       1,
       Out::Empty,
       "--process drives the in-process device (sim, sim:FILE)"},
      {"error line quotes 80 characters, escaped",
       {"read", std::string(100, 'A') + "\x01\xff"},
       1,
       Out::Empty,
       "unknown variable '" + std::string(80, 'A') + "\u2026' (102 characters)"},
      {"request that cannot be built",
       {"--set", "tag=\"MUCH TOO LONG\"", "edit", "descriptor=\"LINE\""},
       1,
       Out::Empty,
       "cannot be built"},
      {"request of the component failed",
       {"--fail-call", "1", "describe", "CURROUTPSPAN"},
       2,
       Out::Empty,
       "failed: error"},
      {"device refused a write",
       {"--state", protect, "edit", "HMILCDCONTRAST=60"},
       3,
       Out::Transcript,
       "response code 7"},
      {"method aborted by the operator",
       {"--set", "CURROUTPADJSEL=1", "run", "TrimmCurrOutp1", "--answers", cancel},
       3,
       Out::Transcript,
       "abort methods run: return_to_normal"},
      {"method aborted by a refused answer",
       {"--set", "CURROUTPADJSEL=1", "run", "TrimmCurrOutp1", "--answers", refused},
       3,
       Out::Transcript,
       "abort reason: the answer 'thirty' to the prompt"},
      {"method aborted by a device status",
       {"--state", protect, "run", "reset_config_change_flag"},
       3,
       Out::Transcript,
       "aborted: yes"},
      {"device did not answer",
       {"--set", "device_id=7", "read", "CURROUTPSPAN"},
       4,
       Out::Transcript,
       "the device did not answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pcap = dir.path() / "frames.pcap";
    // Removing the capture left by the previous case makes "no capture" in the status-1 check
    // below mean this run wrote none.
    fs::remove(pcap);
    std::vector<std::string> args = {"--pcap", pcap.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = Ddhost(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.out == Out::Empty) {
      EXPECT_TRUE(r.out.empty()) << r.out;
      ASSERT_FALSE(r.err.empty());
      // The first newline must be the last character, so the error is exactly one line.
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
      EXPECT_NE(r.err.find(c.part), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.out.find(c.part), std::string::npos) << r.out;
      EXPECT_GT(fs::file_size(pcap), kPcapHeader);  // the capture is written however it ends
    }
    if (c.status == 1) {
      // Nothing sent: no capture, or one without a frame.
      EXPECT_TRUE(!fs::exists(pcap) || fs::file_size(pcap) == kPcapHeader);
    }
  }
}

// Each case must end with status 1 and name the output it could not write. The cases are a capture
// path in a missing folder, a folder, a FIFO, and a standard output of /dev/full, where every
// write fails.
TEST(DdhostExitStatus, OutputsThatCannotBeWrittenAreErrors) {
  TempDir dir;
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::optional<std::string> stdout_path;
    std::string part;
  };
  const Case cases[] = {
      {"unwritable capture path",
       {"--pcap", (dir.path() / "no" / "f.pcap").string(), "read", "tag"},
       std::nullopt,
       "cannot write --pcap"},
      {"capture folder", {"--pcap", dir.path().string(), "read", "tag"}, std::nullopt, "is a directory"},
      {"capture to a FIFO",
       {"--pcap", fifo, "read", "tag"},
       std::nullopt,
       "it is a FIFO, not a regular file"},
      {"full standard output", {"items"}, "/dev/full", "cannot write to standard output"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The third argument redirects the child's standard output to the given path; no input is
    // given.
    Result r = Ddhost(c.args, std::nullopt, c.stdout_path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.part), std::string::npos) << r.err;
  }
}

// "help exit-status" must list all five statuses 0 to 4 with their meaning. Every command's own
// --help must contain an example.
TEST(DdhostExitStatus, HelpNamesTheStatusesAndGivesAnExamplePerCommand) {
  Result r = Ddhost({"help", "exit-status"});
  ASSERT_EQ(r.status, 0);
  for (const char* status : {"  0  success", "  1  bad usage", "  2  a request", "  3  the device refused",
                             "  4  the device did not answer"})
    EXPECT_NE(r.out.find(status), std::string::npos) << status;
  EXPECT_NE(Ddhost({"--help"}).out.find("4  the device did not answer"), std::string::npos);
  for (const char* command : {"identity", "items", "describe", "dump", "menu", "read", "edit", "run",
                              "upload", "diff", "download"}) {
    Result h = Ddhost({command, "--help"});
    EXPECT_NE(h.out.find("Example: "), std::string::npos) << command << "\n" << h.out;
  }
}

// ddhost with a pseudo-terminal as its standard input and error (where the
// dialogs are asked), `typed` written to the terminal; its standard output
// and everything the terminal showed.
struct TerminalRun {
  // Stays -1 when the spawn failed, when the child ended by a signal, or when it was killed at the
  // deadline.
  int status = -1;
  std::string out, shown;
};

// Opens a pseudo-terminal master and gives its slave to the child as fds 0 and 2, with fd 1 going
// to a file. It writes all typed input up front, then reads the master until the child has exited
// and no more output is pending. After 30 seconds the child is killed.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, const std::string& typed) {
  TerminalRun run;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  // Without a usable pseudo-terminal, the result is status -1 with empty output and empty terminal
  // text.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  const std::string slave = ptsname(master);
  TempDir dir;
  const fs::path out = dir.path() / "out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), O_RDWR | O_NOCTTY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, slave.c_str(), O_RDWR | O_NOCTTY, 0);
  // The child must not inherit the master. An open master in the child would keep the terminal
  // alive after this side stops reading.
  posix_spawn_file_actions_addclose(&actions, master);
  std::string program = KVX_DDHOST_PATH;
  // posix_spawn wants mutable char pointers, so the arguments are copied and their buffers are
  // pointed at.
  std::vector<std::string> copies = args;
  std::vector<char*> argv{program.data()};
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (spawned) {
    // Typed ahead: the terminal keeps the lines until they are read.
    (void)!::write(master, typed.data(), typed.size());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0 && (p.revents & POLLIN) != 0) {
        char buf[4096];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) {
          run.shown.append(buf, static_cast<std::size_t>(n));
          // While data keeps arriving, waitpid is skipped and the next poll happens at once.
          continue;
        }
      }
      if (exited) break;
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
      }
    }
    // Reached only at the deadline. SIGKILL and a blocking wait avoid leaving a zombie or a
    // running child behind.
    if (!exited) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  ::close(master);
  // The output file is read only after the child is gone, so its content is complete.
  run.out = test::Slurp(out);
  return run;
}

// "OK" and " ok " check that case and surrounding spaces are accepted. "thirty" is refused and
// asked again, and "cancel" then aborts the method, which gives status 3 and runs the abort method
// return_to_normal.
TEST(DdhostDialogs, OnATerminalARefusedAnswerIsAskedAgainAndCancelRunsTheAbortMethods) {
  TerminalRun r =
      RunOnTerminal({"--set", "CURROUTPADJSEL=1", "run", "TrimmCurrOutp1"}, "OK\n ok \nthirty\ncancel\nok\n");
  EXPECT_EQ(r.status, 3) << r.out << r.shown;
  EXPECT_NE(r.shown.find("(ok to confirm, cancel to cancel)"), std::string::npos) << r.shown;
  EXPECT_NE(r.shown.find("(a number from 0 to 25 mA; ok keeps 4, cancel cancels)"), std::string::npos)
      << r.shown;
  EXPECT_NE(r.shown.find("refused: 'thirty' is no value of this type"), std::string::npos) << r.shown;
  EXPECT_NE(r.out.find("abort reason: the operator cancelled the prompt"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("abort methods run: return_to_normal\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("shown: NOTE-Loop may be returned to automatic control"), std::string::npos) << r.out;
}

// From an answers file, a refused answer is not asked again: the fourth line "ok" is never used,
// and the method aborts with the refused text as its reason.
TEST(DdhostDialogs, FromAnswersARefusedAnswerCancelsThroughTheAbortProtocol) {
  TempDir dir;
  const fs::path pcap = dir.path() / "frames.pcap";
  const std::string answers = dir.Write("answers.txt", "ok\nok\nthirty\nok\n").string();
  Result r = Ddhost({"--pcap", pcap.string(), "--set", "CURROUTPADJSEL=1", "run", "TrimmCurrOutp1",
                     "--answers", answers, "--json"});
  ASSERT_EQ(r.status, 3) << r.err;
  const json doc = json::parse(r.out);
  EXPECT_EQ(doc["aborted"], true);
  EXPECT_EQ(doc["abortMethods"], json::array({"return_to_normal"}));
  EXPECT_NE(doc["abortReason"].get<std::string>().find("'thirty'"), std::string::npos);
  // return_to_normal showed its note; nothing was written; the capture holds the read.
  bool note = false;
  for (const auto& op : doc["ops"]) {
    if (op["op"] == "Acknowledge" && op["args"][0] == "NOTE-Loop may be returned to automatic control")
      note = true;
  }
  EXPECT_TRUE(note);
  // Exactly one frame, the read, since the aborted method wrote nothing.
  EXPECT_EQ(doc["frames"].size(), 1u);
  EXPECT_GT(fs::file_size(pcap), kPcapHeader);
}

TEST(DdhostInput, EnumeratedByEntryTextJsonReadsAndComponentWithoutExtension) {
  // An entry text in any language, quoted or not, case aside.
  for (const char* value : {"SYSUNITVOLFLOW=l/s", "SYSUNITVOLFLOW=\"L/S\""}) {
    Result r = Ddhost({"edit", value, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The unquoted lower-case and the quoted upper-case entry texts both select the same
    // enumeration value, stored as u8 16.
    EXPECT_EQ(json::parse(r.out)["values"]["SYSUNITVOLFLOW"], json::parse(R"({"u8": 16})")) << r.out;
  }
  Result read = Ddhost({"read", "CURROUTPSPAN", "tag", "--json"});
  ASSERT_EQ(read.status, 0) << read.err;
  const json doc = json::parse(read.out);
  ASSERT_EQ(doc["values"].size(), 2u);
  EXPECT_EQ(doc["values"][1]["name"], "tag");
  EXPECT_EQ(doc["values"][1]["value"], json::parse(R"({"text": "FT-101"})"));
  // The component by its path with the extension taken off.
  const std::string component = KVX_COMPONENT_PATH;
  ASSERT_TRUE(component.ends_with(".so"));
  // Taking the 3 characters of ".so" off the component path must still find the component.
  EXPECT_EQ(Ddhost({"--component", component.substr(0, component.size() - 3), "items"}).status, 0);
  // The display's own words follow --lang.
  EXPECT_NE(Ddhost({"--lang", "de", "menu"}).out.find("schreibgeschützt"), std::string::npos);
}

}  // namespace
}  // namespace kvx
