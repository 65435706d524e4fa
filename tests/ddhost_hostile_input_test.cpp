// ddhost under hostile and careless input: output paths that are no regular
// file, captures over earlier files, endless inputs, JSON with a key twice,
// values that would break an error line. Each row ends in its exit status
// and line, and nothing in the scratch folder changes but what the row
// names (and what changes is checked).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hart/pcap.h"
#include "tests/ddhost_process.h"
#include "tests/serve_device.h"

namespace kvx {
namespace {

using test::Ddhost;
using test::kPcapHeader;
using test::Result;
using test::Slurp;
using test::TempDir;
namespace fs = std::filesystem;

// What a folder holds: each entry's type, and a regular file's content or
// a link's target (a FIFO is never opened).
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  // Keys are paths relative to the folder. symlink_status describes a link itself rather than its
  // target, so a link to target.txt stays "link:" plus its target and is never read through.
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const fs::file_status st = fs::symlink_status(e.path());
    std::string what;
    switch (st.type()) {
      case fs::file_type::regular:
        what = "file:" + Slurp(e.path());
        break;
      case fs::file_type::symlink:
        what = "link:" + fs::read_symlink(e.path()).string();
        break;
      case fs::file_type::directory:
        what = "dir";
        break;
      case fs::file_type::fifo:
        what = "fifo";
        break;
      case fs::file_type::character:
        what = "char";
        break;
      default:
        what = "other";
    }
    entries[fs::relative(e.path(), dir).string()] = what;
  }
  return entries;
}

// ddhost with the size of the files it writes limited to `bytes` (a full
// disk as the writer sees it: a write beyond fails with EFBIG).
Result DdhostWithFileLimit(const std::vector<std::string>& args, rlim_t bytes) {
  // The file-size limit and the SIGXFSZ disposition are set on this test process just before the
  // spawn, so the child inherits them, and both are restored afterwards. Without the ignored
  // signal, the child would be killed at the limit instead of seeing a failed write.
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit limited = old;
  limited.rlim_cur = bytes;
  // Ignored, the signal stays ignored in the child: the write fails instead.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  ::setrlimit(RLIMIT_FSIZE, &limited);
  Result r = Ddhost(args);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::sigaction(SIGXFSZ, &previous, nullptr);
  return r;
}

// A UDP port on 127.0.0.1 where nothing listens.
int ClosedUdpPort() {
  // Binding port 0 lets the kernel pick a free loopback port, which is read back and released.
  // Nothing is bound there afterwards, though another process could take it in the meantime.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Replaces the nth occurrence of `what`, counted from the start. Each search after the first
// starts one character past the previous match, so nth=2 for "{\"name\": " changes the second
// object carrying that key. If it is not found, a failure is recorded and the text is returned
// unchanged.
std::string Replaced(std::string text, const std::string& what, const std::string& with, int nth = 1) {
  std::size_t at = std::string::npos;
  for (int i = 0; i < nth; ++i) at = text.find(what, at == std::string::npos ? 0 : at + 1);
  EXPECT_NE(at, std::string::npos) << what;
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

class DdhostHostileInput : public ::testing::Test {
 protected:
  // Uploads the simulated device's configuration, then derives damaged copies from it and lays out
  // the files, links, folders, FIFO and node that the rows aim at. RunRows snapshots this folder
  // around each row.
  void SetUp() override {
    const fs::path d = dir_.path();
    // A configuration of the simulated device, and files made from it.
    Result up = Ddhost({"upload", "-o", Path("device.json")});
    ASSERT_EQ(up.status, 0) << up.err;
    const std::string config = Slurp(d / "device.json");
    dir_.Write("other-type.json",
               Replaced(config, "\"expandedDeviceType\": 4419", "\"expandedDeviceType\": 4420"));
    dir_.Write("twice-device.json", Replaced(config, "\"device\": {", "\"device\": {\"deviceId\": 1, "));
    dir_.Write("twice-parameter.json", Replaced(config, "{\"name\": ", "{\"label\": \"x\", \"name\": ", 2));
    dir_.Write("twice-state.json", R"({"tag": {"text": "A"}, "tag": {"text": "B"}})");
    dir_.Write("nul-state.json", R"({"ta\u0000g": 1})");
    // 2 << 20 is 2097152 characters, twice the 1048576-byte state-file limit.
    dir_.Write("big-state.json", "{\"tag\": \"" + std::string(2 << 20, 'x') + "\"}");
    dir_.Write("earlier.pcap", "EARLIER");
    dir_.Write("target.txt", "PRECIOUS");
    dir_.Write("config.json", "OLD");
    dir_.Write("earlier.keys", "EARLIER KEYS");
    dir_.Write("key", "00112233445566778899aabbccddeeff\n");
    // The key file is given owner read and write only, mode 0600.
    fs::permissions(d / "key", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(d / "target.txt", d / "link");
    fs::create_symlink(d / "device.json", d / "config-link");
    fs::create_directory(d / "folder");
    fs::create_directory(d / "icons");
    fs::create_symlink(d / "target.txt", d / "icons" / "device-101.png");
    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
    // A device node of our own (never one of the system's): where nodes may
    // be made.
    node_ = ::mknod((d / "node").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  }

  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }

  TempDir dir_;
  bool node_ = false;
};

struct Row {
  std::string name;
  std::vector<std::string> args;
  std::optional<std::string> input;
  int status;
  // When whole_line is true, standard error must be exactly "ddhost: " + line + "\n", and an empty
  // line means standard error is empty. When it is false, line need only appear somewhere in
  // standard error.
  std::string line;  // the whole error line (without "ddhost: "), or a part of stderr
  bool whole_line = true;
  std::set<std::string> changes = {};                                         // entries the row may change
  std::function<void(const std::string&)> check = [](const std::string&) {};  // each changed entry
  // When set, the row runs under a file-size limit of this many bytes, and `input` is not passed.
  std::optional<rlim_t> file_limit = std::nullopt;
  bool needs_node = false;
};

// For each row, the folder is snapshotted before and after. An entry outside `changes` must keep
// its type and content, and a new entry must be listed in `changes`. `check` then runs for every
// listed entry, including one the row did not create.
void RunRows(const fs::path& dir, bool node, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.needs_node && !node) continue;
    const auto before = Snapshot(dir);
    Result r = row.file_limit ? DdhostWithFileLimit(row.args, *row.file_limit) : Ddhost(row.args, row.input);
    EXPECT_EQ(r.status, row.status) << r.err;
    if (row.whole_line) {
      EXPECT_EQ(r.err, row.line.empty() ? "" : "ddhost: " + row.line + "\n");
    } else {
      EXPECT_NE(r.err.find(row.line), std::string::npos) << r.err;
    }
    // Every line stays one line, free of raw control bytes but the break.
    for (char c : r.err) {
      const auto b = static_cast<unsigned char>(c);
      // Rejects every byte below 0x20 except the newline, and DEL (0x7F), so an error line cannot
      // carry terminal controls.
      EXPECT_FALSE((b < 0x20 && c != '\n') || b == 0x7F) << "raw byte " << int(b);
    }
    const auto after = Snapshot(dir);
    for (const auto& [entry, what] : before) {
      if (row.changes.count(entry) > 0) continue;
      auto it = after.find(entry);
      EXPECT_TRUE(it != after.end() && it->second == what) << entry << " changed";
    }
    for (const auto& [entry, what] : after) {
      if (before.count(entry) == 0 && row.changes.count(entry) == 0) ADD_FAILURE() << entry << " appeared";
    }
    for (const auto& entry : row.changes) row.check(entry);
  }
}

TEST_F(DdhostHostileInput, OutputFilesAreRegularFilesReplacedWholeOrLeftAsTheyWere) {
  // The port has no listener, so HART-IP sessions to it fail while opening and end with status 4.
  const std::string port = std::to_string(ClosedUdpPort());
  // The first four bytes must be the little-endian pcap magic, proving a new capture replaced the
  // file that held "EARLIER".
  auto replaced_capture = [this](const std::string& entry) {
    ASSERT_TRUE(fs::is_regular_file(dir_.path() / entry));
    EXPECT_GT(fs::file_size(dir_.path() / entry), kPcapHeader);
    EXPECT_EQ(Slurp(dir_.path() / entry).substr(0, 4), "\xd4\xc3\xb2\xa1");  // pcap, not "EARLIER"
  };
  // Refused outputs leave the folder untouched. Only "upload over a regular file" replaces
  // config.json, and only the failed-session rows replace earlier.pcap. The full-disk rows use
  // limits of 2048 and 4096 bytes: a new file is then not created at all, and an earlier capture
  // keeps its old content.
  const std::vector<Row> rows = {
      // upload -o
      {"upload to a FIFO",
       {"upload", "-o", Path("fifo")},
       {},
       1,
       "cannot write the configuration '" + Path("fifo") + "': it is a FIFO, not a regular file"},
      {"upload through a symbolic link",
       {"upload", "-o", Path("link")},
       {},
       1,
       "cannot write the configuration '" + Path("link") + "': it is a symbolic link, not a regular file"},
      {"upload to a device node",
       {"upload", "-o", Path("node")},
       {},
       1,
       "cannot write the configuration '" + Path("node") + "': it is a character device, not a regular file",
       true,
       {},
       {},
       std::nullopt,
       true},
      {"upload to a folder",
       {"upload", "-o", Path("folder")},
       {},
       1,
       "cannot write the configuration '" + Path("folder") + "': it is a directory, not a regular file"},
      {"upload over a regular file",
       {"upload", "-o", Path("config.json")},
       {},
       0,
       "",
       true,
       {"config.json"},
       [this](const std::string& entry) {
         // "\"format\"" must appear, so the old content "OLD" was replaced by a configuration.
         EXPECT_NE(Slurp(dir_.path() / entry).find("\"format\""), std::string::npos);
       }},
      {"upload on a full disk, no file before",
       {"upload", "-o", Path("new.json")},
       {},
       1,
       "cannot write the configuration '" + Path("new.json") +
           "': write failed: File too large (nothing was written)",
       true,
       {},
       {},
       rlim_t{2048}},
      {"icons, one through a symbolic link",
       {"identity", "--icons", Path("icons")},
       {},
       1,
       "cannot write the icons to '" + Path("icons") + "': cannot write the icon '" + Path("icons") +
           "/device-101.png': it is a symbolic link, not a regular file"},
      // --pcap
      {"capture over an earlier file, then bad input",
       {"--pcap", Path("earlier.pcap"), "read", "NOSUCHVAR"},
       {},
       1,
       "unknown variable 'NOSUCHVAR'"},
      {"capture through a symbolic link",
       {"--pcap", Path("link"), "read", "tag"},
       {},
       1,
       "cannot write --pcap '" + Path("link") + "': it is a symbolic link, not a regular file"},
      {"capture to a FIFO",
       {"--pcap", Path("fifo"), "read", "tag"},
       {},
       1,
       "cannot write --pcap '" + Path("fifo") + "': it is a FIFO, not a regular file"},
      {"capture to a device node (as /dev/full)",
       {"--pcap", Path("node"), "read", "tag"},
       {},
       1,
       "cannot write --pcap '" + Path("node") + "': it is a character device, not a regular file",
       true,
       {},
       {},
       std::nullopt,
       true},
      {"capture on a full disk over an earlier file",
       {"--pcap", Path("earlier.pcap"), "read", "tag"},
       {},
       1,
       "cannot write --pcap '" + Path("earlier.pcap") +
           "': write failed: File too large (the old file stays as it was)",
       false,
       {},
       {},
       rlim_t{4096}},
      {"capture of a session that failed as it opened",
       {"--pcap", Path("earlier.pcap"), "--timeout", "300", "--retries", "0", "--device",
        "hartip://127.0.0.1:" + port, "read", "tag"},
       {},
       4,
       "HART-IP server 127.0.0.1:" + port,
       false,
       {"earlier.pcap"},
       replaced_capture},
      {"keys through a symbolic link",
       {"--pcap", Path("keys.pcap"), "--device", "hartips://127.0.0.1:" + port, "--psk-identity", "id",
        "--psk-key-file", Path("key"), "--pcap-keys", Path("link"), "read", "tag"},
       {},
       1,
       "cannot write --pcap-keys '" + Path("link") + "': it is a symbolic link, not a regular file"},
      {"keys to a FIFO",
       {"--pcap", Path("keys.pcap"), "--device", "hartips://127.0.0.1:" + port, "--psk-identity", "id",
        "--psk-key-file", Path("key"), "--pcap-keys", Path("fifo"), "read", "tag"},
       {},
       1,
       "cannot write --pcap-keys '" + Path("fifo") + "': it is a FIFO, not a regular file"},
      {"keys over an earlier file, a handshake that failed before its keys",
       {"--pcap", Path("earlier.pcap"), "--timeout", "300", "--retries", "0", "--device",
        "hartips://127.0.0.1:" + port, "--psk-identity", "id", "--psk-key-file", Path("key"), "--pcap-keys",
        Path("earlier.keys"), "read", "tag"},
       {},
       4,
       "HART-IP server 127.0.0.1:" + port,
       false,
       {"earlier.pcap"},
       replaced_capture},
      // offline:FILE, written back by edit, download and web: refused at
      // start when it could not be, nothing done.
      {"offline edit of a FIFO",
       {"--device", "offline:" + Path("fifo"), "edit", "HMILCDCONTRAST=20"},
       {},
       1,
       "cannot write the configuration '" + Path("fifo") + "': it is a FIFO, not a regular file"},
      {"offline view through a symbolic link",
       {"--device", "offline:" + Path("config-link"), "web", "--listen", "127.0.0.1:0"},
       {},
       1,
       "cannot write the configuration '" + Path("config-link") +
           "': it is a symbolic link, not a regular file"},
      {"offline download to a device node",
       {"--device", "offline:" + Path("node"), "download", Path("device.json")},
       {},
       1,
       "cannot write the configuration '" + Path("node") + "': it is a character device, not a regular file",
       true,
       {},
       {},
       std::nullopt,
       true},
      {"offline edit of a file that is not there",
       {"--device", "offline:" + Path("none.json"), "edit", "HMILCDCONTRAST=20"},
       {},
       1,
       "cannot read the configuration '" + Path("none.json") + "'"},
  };
  // Rows that need a device node are skipped when SetUp could not make one.
  RunRows(dir_.path(), node_, rows);
}

// The TLS secrets (--pcap-keys) go with the capture: written whole when it
// is, and only when the sessions gave any; an earlier file is replaced by
// them or stays as it was.
TEST_F(DdhostHostileInput, TheKeyLogIsWrittenWithTheCaptureOrNotAtAll) {
  // The server's key file outside the folder the rows watch.
  const TempDir server_dir;
  // The server's key file lives in its own folder, so it is outside the snapshots and adds no
  // entry.
  const auto psk_file = server_dir.Write("psk", "alice 00112233445566778899aabbccddeeff\n");
  fs::permissions(psk_file, fs::perms::owner_read | fs::perms::owner_write);
  // An empty port means the secure server did not start; its standard error then explains why.
  test::ServeDevice secure({"--secure", "--psk-file", psk_file.string()});
  ASSERT_FALSE(secure.port().empty()) << secure.err();
  const std::vector<std::string> link = {"--device",       "hartips+tcp://127.0.0.1:" + secure.port(),
                                         "--psk-identity", "alice",
                                         "--psk-key-file", Path("key")};
  auto with = [&link](const std::vector<std::string>& more) {
    std::vector<std::string> args = link;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // earlier.keys must now be a regular file starting with "CLIENT_RANDOM ", the key-log line
  // format, and its permissions must be exactly owner read and write. Any other changed entry must
  // be a pcap capture.
  auto check = [this](const std::string& entry) {
    const fs::path p = dir_.path() / entry;
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(p))) << entry;
    if (entry == "earlier.keys") {
      EXPECT_EQ(Slurp(p).rfind("CLIENT_RANDOM ", 0), 0u) << Slurp(p);
      EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    } else {
      EXPECT_EQ(Slurp(p).substr(0, 4), "\xd4\xc3\xb2\xa1");
    }
  };
  // The first row opens a real session but then fails on a contrast of 5, below the minimum of 10;
  // neither the capture nor the key log may change. The second row succeeds, writes a new s.pcap,
  // and replaces earlier.keys.
  const std::vector<Row> rows = {
      {"a session, then bad input: neither file written",
       with(
           {"--pcap", Path("earlier.pcap"), "--pcap-keys", Path("earlier.keys"), "edit", "HMILCDCONTRAST=5"}),
       {},
       1,
       "below the minimum 10",
       false},
      {"a session that ends well: the capture and its secrets",
       with({"--pcap", Path("s.pcap"), "--pcap-keys", Path("earlier.keys"), "read", "tag"}),
       {},
       0,
       "",
       true,
       {"s.pcap", "earlier.keys"},
       check},
  };
  RunRows(dir_.path(), node_, rows);
}

TEST_F(DdhostHostileInput, EveryInputHasALimitCheckedWhileReading) {
  std::string endless_ok;
  // 40000 lines of "ok\n" make 120000 bytes, past the 65536-byte answers limit.
  for (int i = 0; i < 40000; ++i) endless_ok += "ok\n";
  std::string wrong = "ok\nok\n";
  // After the two "ok" lines, 1000 refused answers follow, far beyond the 5 refused answers that
  // end the interaction.
  for (int i = 0; i < 1000; ++i) wrong += "thirty\n";
  const std::vector<std::string> trim = {"--set", "CURROUTPADJSEL=1", "run", "TrimmCurrOutp1"};
  auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // Each input stops at its limit while it is being read: /dev/zero never ends, and a 100000-byte
  // line passes the 4096-byte answer limit. The last two rows type at standard input instead of an
  // answers file and end with status 3.
  const std::vector<Row> rows = {
      {"--state from /dev/zero",
       {"--state", "/dev/zero", "read", "tag"},
       {},
       1,
       "state file '/dev/zero' is larger than 1048576 bytes"},
      {"sim:FILE larger than the limit",
       {"--device", "sim:" + Path("big-state.json"), "read", "tag"},
       {},
       1,
       "state file '" + Path("big-state.json") + "' is larger than 1048576 bytes"},
      {"sim:FILE a device node",
       {"--device", "sim:" + Path("node"), "read", "tag"},
       {},
       1,
       "cannot write state file '" + Path("node") + "': it is a character device, not a regular file",
       true,
       {},
       {},
       std::nullopt,
       true},
      {"serve-device --state-file larger than the limit",
       {"serve-device", "--listen", "127.0.0.1:0", "--state-file", Path("big-state.json")},
       {},
       1,
       "state file '" + Path("big-state.json") + "' is larger than 1048576 bytes"},
      {"answers from an endless pipe", with(trim, {"--answers", "-"}), endless_ok, 1,
       "answers file '-' is larger than 65536 bytes"},
      {"answers from /dev/zero",
       with(trim, {"--answers", "/dev/zero"}),
       {},
       1,
       "answers file '/dev/zero' is larger than 65536 bytes"},
      {"endless wrong answers at the terminal", trim, wrong, 3,
       "no answer taken after 5 refused answers: the interaction is cancelled", false},
      {"an endless line at the terminal", trim, "ok\nok\n" + std::string(100000, 'x'), 3,
       "refused: an answer longer than 4096 bytes: the interaction is cancelled", false},
  };
  RunRows(dir_.path(), node_, rows);
}

// Each duplicate key is reported together with its place: the top-level object, the JSON pointer
// "/device", or "/parameters/1", the second parameter object that Replaced edited.
TEST_F(DdhostHostileInput, JsonWithAKeyTwiceIsRefusedWithTheKeyAndWhereItIs) {
  const std::vector<Row> rows = {
      {"state file",
       {"--state", Path("twice-state.json"), "read", "tag"},
       {},
       1,
       "state file '" + Path("twice-state.json") + "': the key 'tag' appears twice in the top-level object"},
      {"configuration, in the device",
       {"download", Path("twice-device.json"), "--dry-run"},
       {},
       1,
       "configuration '" + Path("twice-device.json") +
           "': the key 'deviceId' appears twice in the object at '/device'"},
      {"configuration, in a parameter",
       {"diff", Path("twice-parameter.json"), Path("device.json")},
       {},
       1,
       "configuration '" + Path("twice-parameter.json") +
           "': the key 'label' appears twice in the object at '/parameters/1'"},
  };
  RunRows(dir_.path(), node_, rows);
}

// An outside value is quoted with its first 80 characters followed by an ellipsis and its full
// length. Control bytes are written as \xNN, so NUL, tab, DEL and escape never reach the terminal
// raw.
TEST_F(DdhostHostileInput, ErrorLinesQuoteOutsideTextEscapedAndCut) {
  const std::vector<Row> rows = {
      {"a value of 100000 characters",
       {"read", std::string(100000, 'A')},
       {},
       1,
       "unknown variable '" + std::string(80, 'A') + "\u2026' (100000 characters)"},
      {"a NUL in a name",
       {"--state", Path("nul-state.json"), "read", "tag"},
       {},
       1,
       "state file '" + Path("nul-state.json") + "': 'ta\\x00g' is not a variable name"},
      {"a tab and DEL",
       {"--set", "ta\tg\x7f=1", "read", "tag"},
       {},
       1,
       "malformed --set 'ta\\x09g\\x7F=1': 'ta\\x09g\\x7F' is not a name"},
      {"a terminal's escape in a path the line does not quote",
       {"--device", "serial:" + Path("no\x1b[31mport"), "read", "tag"},
       {},
       4,
       "no\\x1B[31mport",
       false},
      {"configurations of different device types",
       {"diff", Path("device.json"), Path("other-type.json")},
       {},
       1,
       "the configurations are of different device types and do not compare: '" + Path("device.json") +
           "' is of manufacturer 0x11, expanded device type 0x1143, '" + Path("other-type.json") +
           "' of manufacturer 0x11, expanded device type 0x1144"},
  };
  RunRows(dir_.path(), node_, rows);
}

// A message larger than one IPv4 packet: over TCP as many segments as its
// bytes need, over UDP its start with its length; every packet's IP and
// UDP lengths say what the record holds.
TEST(CaptureFile, AMessageLargerThanAnIpPacketKeepsEveryLengthTrue) {
  // 70000 bytes is more than the 65535 bytes an IPv4 total length can express.
  const std::vector<std::uint8_t> big(70000, 0x5A);
  for (const auto carrier : {hart::pcap::Carrier::Tcp, hart::pcap::Carrier::Udp}) {
    SCOPED_TRACE(carrier == hart::pcap::Carrier::Tcp ? "tcp" : "udp");
    hart::pcap::Link link;
    link.carrier = carrier;
    const std::vector<hart::pcap::Record> records = {{hart::pcap::Now(), true, big}};
    const std::vector<std::uint8_t> file = hart::pcap::File(link, records);
    std::size_t at = kPcapHeader, payload = 0, packets = 0;
    // Reads a 32-bit little-endian field of a record header.
    auto u32 = [&](std::size_t i) {
      return std::uint32_t{file[i]} | std::uint32_t{file[i + 1]} << 8 | std::uint32_t{file[i + 2]} << 16 |
             std::uint32_t{file[i + 3]} << 24;
    };
    // Every pcap record header is 16 bytes, with the captured length at offset 8 and the original
    // length at offset 12. The IPv4 packet follows directly.
    while (at + 16 <= file.size()) {
      const std::uint32_t caplen = u32(at + 8), len = u32(at + 12);
      const std::size_t ip = at + 16;
      ASSERT_LE(ip + caplen, file.size());
      // The IPv4 total length sits big-endian in bytes 2 and 3, and must equal the captured
      // length.
      const std::size_t total = std::size_t{file[ip + 2]} << 8 | file[ip + 3];
      EXPECT_EQ(total, caplen);
      EXPECT_LE(caplen, 65535u);
      // 40 is a 20-byte IPv4 header plus a 20-byte TCP header; 28 is the IPv4 header plus an
      // 8-byte UDP header.
      const std::size_t header = carrier == hart::pcap::Carrier::Tcp ? 40 : 28;
      if (carrier == hart::pcap::Carrier::Udp) {
        // The UDP length field sits 4 bytes into the UDP header, at ip + 24, and counts the UDP
        // header and payload without the 20-byte IP header.
        EXPECT_EQ(std::size_t{file[ip + 24]} << 8 | file[ip + 25], caplen - 20);  // the UDP length
        // The UDP record is cut, but its original length stays the full 70028 bytes that would
        // have been on the wire.
        EXPECT_EQ(len, big.size() + header);                                      // the length on the wire
      } else {
        EXPECT_EQ(len, caplen);
      }
      payload += caplen - header;
      ++packets;
      at = ip + caplen;
    }
    EXPECT_EQ(at, file.size());
    // TCP carries the 70000 bytes in two segments with nothing lost. UDP keeps one packet holding
    // 65535 - 28 = 65507 payload bytes.
    if (carrier == hart::pcap::Carrier::Tcp) {
      EXPECT_EQ(packets, 2u);
      EXPECT_EQ(payload, big.size());
    } else {
      EXPECT_EQ(packets, 1u);
      EXPECT_EQ(payload, 65535u - 28);
    }
  }
}

}  // namespace
}  // namespace kvx
