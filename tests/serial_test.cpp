// HART on a serial line: the scanner that finds frames in what a port
// receives, and the master's transport against a scripted device on the
// far side of a pseudo-terminal (noise, damaged replies, parity errors,
// silence, replies that answer someone else).
#include "hart/serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "hart/frame.h"
#include "hart/serial_frames.h"

namespace kvx::hart {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view hex) { return FromHex(hex).value(); }

std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// What a port set up with PARMRK delivers for bytes received sound: every
// 0xFF doubled.
std::vector<std::uint8_t> Marked(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> out;
  for (auto b : bytes) {
    out.push_back(b);
    if (b == 0xFF) out.push_back(0xFF);
  }
  return out;
}

// A byte received with a parity error, as the port marks it.
std::vector<std::uint8_t> ParityError(std::uint8_t b) { return {0xFF, 0x00, b}; }

// A frame after 5 preambles as the port delivers it, byte `damaged` of the
// frame received with a parity error.
std::vector<std::uint8_t> WithParityError(const std::vector<std::uint8_t>& frame, std::size_t damaged) {
  std::vector<std::uint8_t> out = Marked(std::vector<std::uint8_t>(5, 0xFF));
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const auto part = i == damaged ? ParityError(frame[i]) : Marked({frame[i]});
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

const Address kDevice = LongAddress(17, 67, 0x0012D4);

std::vector<std::uint8_t> ReplyTo(std::uint8_t command, std::vector<std::uint8_t> data,
                                  const Address& address = kDevice) {
  return Encode(Frame{FrameKind::Reply, address, command, std::move(data)});
}

// ---------------------------------------------------------------------------
// Scanner

TEST(SerialScanner, FindsFramesAfterPreamblesAndReportsDamage) {
  const auto request = Encode(Frame{FrameKind::Request, kDevice, 1, {}});
  const auto reply = ReplyTo(1, {0x00, 0x00, 0x20, 0x41, 0x48, 0x00, 0x00});
  auto bad_sum = reply;
  bad_sum.back() ^= 0x01;
  // A data byte 0xFF inside the frame (doubled by the port).
  const auto with_ff = ReplyTo(13, {0x00, 0x00, 0xFF, 0x12});

  struct Case {
    const char* name;
    std::vector<std::uint8_t> raw;
    std::vector<std::pair<std::vector<std::uint8_t>, bool>> frames;  // bytes, sound
  };
  const Case cases[] = {
      {"five preambles", Marked(WithPreambles(request, 5)), {{request, true}}},
      {"noise before the preambles",
       Concat({Bytes("0086008213"), Marked(WithPreambles(reply, 5))}),
       {{reply, true}}},
      {"two preambles are enough", Marked(WithPreambles(reply, 2)), {{reply, true}}},
      {"one preamble is not", Marked(WithPreambles(reply, 1)), {}},
      {"a delimiter without preambles", reply, {}},
      {"a 0xFF data byte", Marked(WithPreambles(with_ff, 5)), {{with_ff, true}}},
      {"two frames in one read",
       Marked(Concat({WithPreambles(request, 5), WithPreambles(reply, 5)})),
       {{request, true}, {reply, true}}},
      {"a bad checksum", Marked(WithPreambles(bad_sum, 5)), {{bad_sum, false}}},
      {"a parity error inside the frame", WithParityError(reply, 9), {{reply, false}}},
      {"a parity error in the byte count", WithParityError(reply, 7), {{reply, false}}},
      {"a parity error among the preambles starts over",
       Concat({Marked(Bytes("ffffff")), ParityError(0xFF), Marked(Bytes("ff")), Marked(reply)}),
       {}},
      {"a frame after a damaged one",
       Concat({Marked(WithPreambles(bad_sum, 5)), Marked(WithPreambles(reply, 5))}),
       {{bad_sum, false}, {reply, true}}},
      {"a short frame with an expansion byte",
       Marked(WithPreambles(Bytes("2280070000a5"), 5)),
       {{Bytes("2280070000a5"), true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = ScanPortBytes(c.raw);
    ASSERT_EQ(found.size(), c.frames.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(Hex(found[i].bytes), Hex(c.frames[i].first));
      EXPECT_EQ(found[i].sound(), c.frames[i].second) << found[i].damage;
    }
  }
}

TEST(SerialScanner, MasterBitAndMatching) {
  const auto request = Encode(Frame{FrameKind::Request, kDevice, 0, {}});
  const auto secondary = ForMaster(request, MasterKind::Secondary);
  EXPECT_EQ(secondary[1], request[1] & 0x7F);
  EXPECT_TRUE(Decode(secondary).frame) << "the checksum follows the master bit";
  EXPECT_EQ(ForMaster(secondary, MasterKind::Primary), request);

  const auto reply = ReplyTo(0, {0, 0});
  auto burst = reply;
  burst[1] |= 0x40;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> reply;
    bool answers;
  };
  const Case cases[] = {
      {"the reply", reply, true},
      {"in burst mode", burst, true},
      {"the request itself (an echo)", request, false},
      {"to the other master", ForMaster(reply, MasterKind::Secondary), false},
      {"another device", ReplyTo(0, {0, 0}, LongAddress(17, 67, 0x0012D5)), false},
      {"another command", ReplyTo(1, {0, 0}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Answers(c.reply, request), c.answers);
  }
}

// ---------------------------------------------------------------------------
// The master's transport against a scripted device

// The far end of a pseudo-terminal: it reads the master's requests (the
// line discipline marks them as a port does) and answers each with the
// next entry of its script, written as a port with PARMRK would deliver it
// to the master (so that parity errors can be played).
class ScriptedDevice {
 public:
  explicit ScriptedDevice(std::vector<std::vector<std::uint8_t>> script)
      : pty_(OpenPseudoTerminal()), script_(std::move(script)) {
    device_fd_ = ::dup(pty_.held_slave);
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptedDevice() {
    stop_ = true;
    thread_.join();
    ::close(device_fd_);
  }

  // The master's side: the pseudo-terminal's master, read as a port with
  // error marks.
  SerialLine MasterLine() { return SerialLine(::dup(pty_.master.fd()), "test line", true); }
  // The requests that came, with their preambles.
  std::vector<ScannedFrame> requests() {
    while (answered_.load() < seen_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return requests_;
  }

 private:
  void Run() {
    SerialLine line(::dup(device_fd_), "device side", true);
    FrameScanner scanner;
    std::size_t next = 0;
    while (!stop_) {
      for (const auto& b : line.Read(std::chrono::milliseconds(10))) {
        auto f = scanner.Put(b);
        if (!f) continue;
        ++seen_;
        requests_.push_back(*f);
        if (next < script_.size() && !script_[next].empty()) line.Write(script_[next], false);
        ++next;
        ++answered_;
      }
    }
  }

  PseudoTerminal pty_;
  int device_fd_ = -1;
  std::vector<std::vector<std::uint8_t>> script_;
  std::vector<ScannedFrame> requests_;
  std::atomic<int> seen_{0}, answered_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Short time-outs, so that the cases with retries run quickly; the policy
// is the same.
const SerialTiming kQuick{std::chrono::milliseconds(60), std::chrono::milliseconds(20), kMasterRetries};

TEST(SerialTransport, RetriesUntilAUsableReplyAndGivesUpAfterThree) {
  const auto request = Encode(Frame{FrameKind::Request, kDevice, 1, {}});
  const auto reply = ReplyTo(1, {0x00, 0x00, 0x20, 0x41, 0x48, 0x00, 0x00});
  auto bad_sum = reply;
  bad_sum.back() ^= 0x01;
  const auto parity = WithParityError(reply, 9);
  const auto good = Marked(WithPreambles(reply, 5));
  const std::vector<std::uint8_t> none;

  struct Case {
    const char* name;
    std::vector<std::vector<std::uint8_t>> script;
    Reply::Status status;
    int attempts;
    const char* reason;  // part of the line when no reply is usable
  };
  const Case cases[] = {
      {"noise before the preambles", {Concat({Bytes("00137f80"), good})}, Reply::Status::Answered, 1, ""},
      {"an echo and a reply to another command before the reply",
       {Concat({Marked(WithPreambles(request, 5)), Marked(WithPreambles(ReplyTo(3, {0, 0}), 5)), good})},
       Reply::Status::Answered,
       1,
       ""},
      {"a bad checksum, then the reply",
       {Marked(WithPreambles(bad_sum, 5)), good},
       Reply::Status::Answered,
       2,
       ""},
      {"a parity error, then the reply", {parity, good}, Reply::Status::Answered, 2, ""},
      {"silence twice, then the reply", {none, none, good}, Reply::Status::Answered, 3, ""},
      {"silence",
       {},
       Reply::Status::TimedOut,
       4,
       "the device did not answer on test line (4 attempts, 60 ms each)"},
      {"damaged every time",
       {parity, parity, Marked(WithPreambles(bad_sum, 5)), parity},
       Reply::Status::TimedOut,
       4,
       "no usable reply on test line (4 attempts, 60 ms each): a byte of the frame came with a parity or "
       "framing "
       "error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDevice device(c.script);
    SerialTransport transport(device.MasterLine(), MasterKind::Primary, kQuick);
    Reply r = transport.Exchange(request);
    EXPECT_EQ(r.status, c.status) << r.reason;
    EXPECT_EQ(transport.attempts(), c.attempts);
    if (c.status == Reply::Status::Answered) {
      EXPECT_EQ(Hex(r.frame), Hex(reply));
    } else {
      EXPECT_EQ(r.reason, c.reason);
    }
    EXPECT_EQ(device.requests().size(), static_cast<std::size_t>(c.attempts));
  }
}

TEST(SerialTransport, PreamblesFromCommandZeroAndTheSecondaryMaster) {
  // Command 0: 254, manufacturer, type, 9 preambles asked, ...
  const auto zero = Encode(Frame{FrameKind::Request, kDevice, 0, {}});
  const auto identity = ForMaster(
      ReplyTo(0, {0x00, 0x00, 0xFE, 0x11, 0x43, 0x09, 0x05, 0x03, 0x04, 0x08, 0x00, 0x00, 0x12, 0xD4}),
      MasterKind::Secondary);
  const auto read = Encode(Frame{FrameKind::Request, kDevice, 1, {}});
  const auto reply = ForMaster(ReplyTo(1, {0x00, 0x00, 0x20, 0x41, 0x48, 0x00, 0x00}), MasterKind::Secondary);
  ScriptedDevice device({Marked(WithPreambles(identity, 5)), Marked(WithPreambles(reply, 5))});
  SerialTransport transport(device.MasterLine(), MasterKind::Secondary, kQuick);
  EXPECT_EQ(transport.preambles(), kLeastRequestPreambles);
  ASSERT_EQ(transport.Exchange(zero).status, Reply::Status::Answered);
  EXPECT_EQ(transport.preambles(), 9u);
  ASSERT_EQ(transport.Exchange(read).status, Reply::Status::Answered);
  const auto requests = device.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].preambles, 5u);
  EXPECT_EQ(requests[1].preambles, 9u);
  EXPECT_EQ(requests[1].bytes[1] & 0x80, 0) << "a secondary master clears the master bit";
  EXPECT_TRUE(requests[1].sound());
}

TEST(SerialTransport, SilenceWithTheDataLinkTimingEndsAfterFourTimesRt1) {
  ScriptedDevice device({});
  SerialTransport transport(device.MasterLine(), MasterKind::Primary);
  const auto start = std::chrono::steady_clock::now();
  Reply r = transport.Exchange(Encode(Frame{FrameKind::Request, kDevice, 0, {}}));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.status, Reply::Status::TimedOut);
  EXPECT_EQ(r.reason, "the device did not answer on test line (4 attempts, 375 ms each)");
  // Not a measure of speed: the exchange must not wait past its time-outs.
  EXPECT_GE(took, 4 * std::chrono::milliseconds(375));
  EXPECT_LT(took, std::chrono::seconds(10));
}

// A pseudo-terminal carries the bytes whatever the settings, so the
// settings are read back from it: those of a HART line, whatever the port
// was set to before. (Linux keeps no parity enable on a pseudo-terminal and
// always 8 data bits: PARENB is not read back; the parity's sense is.)
TEST(SerialLine, OpenSetsTheLineForHart) {
  PseudoTerminal pty = OpenPseudoTerminal();
  {
    // Another program's settings first: 9600 baud, even parity, 2 stop
    // bits, flow control of both kinds, a cooked line.
    const int fd = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(PARODD | CLOCAL)) | CSTOPB | CRTSCTS;
    t.c_iflag = (t.c_iflag & ~static_cast<tcflag_t>(INPCK | PARMRK)) | IXON | IXOFF | ISTRIP | ICRNL;
    t.c_lflag |= ECHO | ICANON | ISIG;
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
    ::close(fd);
  }
  SerialLine line = SerialLine::Open(pty.path);
  termios t{};
  ASSERT_EQ(::tcgetattr(line.fd(), &t), 0);
  const struct {
    const char* setting;
    bool holds;
  } cases[] = {
      {"receives at 1200 baud", ::cfgetispeed(&t) == B1200},
      {"sends at 1200 baud", ::cfgetospeed(&t) == B1200},
      {"8 data bits", (t.c_cflag & CSIZE) == CS8},
      {"odd parity", (t.c_cflag & PARODD) != 0},
      {"parity checked, a damaged byte marked", (t.c_iflag & (INPCK | PARMRK)) == (INPCK | PARMRK)},
      {"damaged bytes not dropped, nothing stripped", (t.c_iflag & (IGNPAR | ISTRIP)) == 0},
      {"1 stop bit", (t.c_cflag & CSTOPB) == 0},
      {"no hardware flow control", (t.c_cflag & CRTSCTS) == 0},
      {"no software flow control", (t.c_iflag & (IXON | IXOFF | IXANY)) == 0},
      {"receiver on, the modem lines ignored", (t.c_cflag & (CREAD | CLOCAL)) == (CREAD | CLOCAL)},
      {"no translation of line ends", (t.c_iflag & (INLCR | IGNCR | ICRNL)) == 0},
      {"raw: no echo, no line editing, no signals", (t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0},
      {"reads return at once", t.c_cc[VMIN] == 0 && t.c_cc[VTIME] == 0},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.holds) << c.setting;
}

TEST(SerialLine, RefusesWhatIsNotAPort) {
  EXPECT_THROW(SerialLine::Open("/nonexistent/ttyUSB9"), SerialError);
  EXPECT_THROW(SerialLine::Open("/dev/null"), SerialError);
}

}  // namespace
}  // namespace kvx::hart
