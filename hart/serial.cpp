#include "hart/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "hart/frame.h"
#include "hart/quote.h"
#include "hart/socket.h"

namespace kvx::hart {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

constexpr std::uint8_t kReplyType = 6;
// Commands whose reply carries the identity with the preambles the device
// asks for: 0, 11 and 21.
constexpr std::uint8_t kIdentityCommands[] = {0, 11, 21};
constexpr std::size_t kIdentityPreamblesAt =
    5;  // in the data: response code, status, 254, manufacturer, type
// The longest frame on the line: 20 preambles, a long address with three
// expansion bytes, 255 data bytes.
constexpr long long kLongestFrameCharacters = kMostPreambles + 1 + 5 + 3 + 1 + 1 + 255 + 1;
constexpr std::chrono::seconds kWriteStall{1};

std::string Why(const std::string& what, const std::string& name) {
  return what + " " + name + ": " + ErrnoText(errno);
}

int Remaining(Clock::time_point until) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  // Round up, so that a wait of less than a millisecond still waits.
  return left <= 0 ? 0 : static_cast<int>(left) + 1;
}

// Unix 98 pseudo-terminal slaves have the major numbers 136 to 143.
bool IsPseudoTerminal(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned major_number = major(st.st_rdev);
  return major_number >= 136 && major_number <= 143;
}

}  // namespace

// ---------------------------------------------------------------------------
// The line

SerialLine::SerialLine(int fd, std::string name, bool marks_errors)
    : fd_(fd), name_(std::move(name)), marks_errors_(marks_errors) {}

SerialLine::SerialLine(SerialLine&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      marks_errors_(other.marks_errors_),
      decoder_(other.decoder_) {}

SerialLine& SerialLine::operator=(SerialLine&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    marks_errors_ = other.marks_errors_;
    decoder_ = other.decoder_;
  }
  return *this;
}

SerialLine::~SerialLine() {
  if (fd_ >= 0) ::close(fd_);
}

SerialLine SerialLine::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw SerialError(Why("cannot open the serial port", path));
  SerialLine line(fd, path, true);
  if (!::isatty(fd)) throw SerialError(QuoteOutside(path, kErrorQuoteKeep) + " is not a serial port");
  Configure(fd, path);
  return line;
}

void SerialLine::Configure(int fd, const std::string& name) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) throw SerialError(Why("cannot read the settings of", name));
  ::cfmakeraw(&t);
  // Characters: 8 data bits, odd parity, 1 stop bit; receiver on; the
  // modem lines do not gate the port; no hardware flow control.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | PARENB | PARODD | CREAD | CLOCAL;
  // Input: parity checked, a damaged byte marked as 0xFF 0x00 BYTE (and a
  // break as 0xFF 0x00 0x00), nothing stripped or translated, no software
  // flow control.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNPAR | IGNBRK | BRKINT | ISTRIP | IXON | IXOFF | IXANY | INLCR |
                                      IGNCR | ICRNL);
  t.c_iflag |= INPCK | PARMRK;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, B1200);
  ::cfsetospeed(&t, B1200);
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    // A pseudo-terminal carries bytes, not characters on a line: it has no
    // parity to set (Linux clears the bit, and the C library reports the
    // setting as refused). Everything else applies.
    if (!IsPseudoTerminal(fd)) throw SerialError(Why("cannot set up", name));
    t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) throw SerialError(Why("cannot set up", name));
  }
  ::tcflush(fd, TCIOFLUSH);
}

void SerialLine::Write(std::span<const std::uint8_t> bytes, bool drain) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) throw SerialError(Why("cannot write to", name_));
    pollfd p{fd_, POLLOUT, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kWriteStall).count()));
    if (ready == 0) throw SerialError("the serial line " + name_ + " takes no more bytes");
    if (ready < 0 && errno != EINTR) throw SerialError(Why("cannot write to", name_));
  }
  if (drain) ::tcdrain(fd_);
}

std::vector<LineByte> SerialLine::Read(microseconds wait) {
  std::vector<LineByte> out;
  const auto until = Clock::now() + wait;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, Remaining(until));
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw SerialError(Why("cannot read from", name_));
    }
    if (ready == 0) return out;
    if ((p.revents & POLLIN) == 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
      throw SerialError("the serial line " + name_ + " hung up");
    std::uint8_t buf[256];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      if (errno == EIO) throw SerialError("the serial line " + name_ + " hung up");
      throw SerialError(Why("cannot read from", name_));
    }
    if (n == 0) throw SerialError("the serial line " + name_ + " hung up");
    for (ssize_t i = 0; i < n; ++i) {
      if (!marks_errors_) {
        out.push_back({buf[i], false});
      } else if (auto b = decoder_.Put(buf[i])) {
        out.push_back(*b);
      }
    }
    return out;
  }
}

void SerialLine::DiscardInput() {
  ::tcflush(fd_, TCIFLUSH);
  decoder_ = PortDecoder();
}

void SerialLine::SetRts(bool on) {
  int bits = TIOCM_RTS;
  (void)::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);
}

// ---------------------------------------------------------------------------
// Frames and masters

std::vector<std::uint8_t> ForMaster(std::span<const std::uint8_t> frame, MasterKind master) {
  std::vector<std::uint8_t> out(frame.begin(), frame.end());
  if (out.size() < 3) return out;
  const std::uint8_t before = out[1];
  out[1] = static_cast<std::uint8_t>(master == MasterKind::Primary ? before | kPrimaryMaster
                                                                   : before & ~kPrimaryMaster);
  out.back() ^= static_cast<std::uint8_t>(before ^ out[1]);
  return out;
}

bool Answers(std::span<const std::uint8_t> reply, std::span<const std::uint8_t> request) {
  if (reply.empty() || request.empty()) return false;
  if ((reply[0] & kFrameTypeBits) != kReplyType) return false;
  const std::size_t header = HeaderSize(request[0]);
  // The same address form and expansion, so the same header size.
  if (HeaderSize(reply[0]) != header || (reply[0] & 0x80) != (request[0] & 0x80)) return false;
  if (reply.size() < header || request.size() < header) return false;
  const std::size_t address = (request[0] & 0x80) != 0 ? 5 : 1;
  // The device sets the burst bit when it is in burst mode.
  if ((reply[1] & ~kBurstMode) != (request[1] & ~kBurstMode)) return false;
  if (!std::equal(reply.begin() + 2, reply.begin() + 1 + static_cast<std::ptrdiff_t>(address),
                  request.begin() + 2))
    return false;
  // The command is the byte before the byte count.
  return reply[header - 2] == request[header - 2];
}

SerialTiming SerialTiming::For(MasterKind master) {
  const int rt1 = master == MasterKind::Primary ? kPrimaryRt1Characters : kSecondaryRt1Characters;
  return SerialTiming{microseconds(CharacterTimeMicros(rt1)),
                      microseconds(CharacterTimeMicros(kRt2Characters)), kMasterRetries};
}

// ---------------------------------------------------------------------------
// The master's transport

SerialTransport::SerialTransport(SerialLine line, MasterKind master, SerialTiming timing)
    : line_(std::move(line)), master_(master), timing_(timing) {}

Reply SerialTransport::Exchange(std::span<const std::uint8_t> request) {
  const std::vector<std::uint8_t> frame = ForMaster(request, master_);
  std::string damage;
  attempts_ = 0;
  try {
    for (int attempt = 0; attempt <= timing_.retries; ++attempt) {
      ++attempts_;
      line_.DiscardInput();
      const std::vector<std::uint8_t> bytes = WithPreambles(frame, preambles_);
      const auto sent = Clock::now();
      line_.SetRts(true);
      try {
        line_.Write(bytes, true);
      } catch (...) {
        // The line is left to the others to talk on, however the write ended.
        line_.SetRts(false);
        throw;
      }
      line_.SetRts(false);
      // The request has left when the port says so, and not before its
      // bytes had the time they take on the line (a USB port may report
      // them sent while its adapter still holds them).
      const auto left = std::max(
          Clock::now(), sent + microseconds(CharacterTimeMicros(static_cast<long long>(bytes.size()))));
      std::vector<std::uint8_t> reply;
      std::string seen;
      switch (Await(frame, left, reply, seen)) {
        case Outcome::Answered:
          LearnPreambles(reply);
          return Reply::Answer(std::move(reply));
        case Outcome::Damaged:
          damage = seen;
          break;
        case Outcome::Silent:
          break;
      }
    }
  } catch (const SerialError& e) {
    return Reply::Failure(e.what());
  }
  const auto rt1 = std::chrono::duration_cast<std::chrono::milliseconds>(timing_.response_timeout).count();
  const std::string tries = std::to_string(attempts_) + " attempts, " + std::to_string(rt1) + " ms each";
  const std::string why = damage.empty()
                              ? "the device did not answer on " + line_.name() + " (" + tries + ")"
                              : "no usable reply on " + line_.name() + " (" + tries + "): " + damage;
  return Reply::Timeout(why);
}

SerialTransport::Outcome SerialTransport::Await(std::span<const std::uint8_t> request,
                                                Clock::time_point start, std::vector<std::uint8_t>& reply,
                                                std::string& damage) {
  FrameScanner scanner;
  const auto hard_limit =
      start + timing_.response_timeout + microseconds(CharacterTimeMicros(kLongestFrameCharacters));
  auto deadline = start + timing_.response_timeout;
  bool damaged = false;
  while (Clock::now() < deadline) {
    const auto bytes = line_.Read(std::chrono::duration_cast<microseconds>(deadline - Clock::now()));
    if (bytes.empty()) continue;
    // Bytes keep coming: wait while they do, up to the longest frame.
    deadline = std::min(hard_limit, std::max(deadline, Clock::now() + timing_.character_gap));
    for (const LineByte& b : bytes) {
      auto f = scanner.Put(b);
      if (!f) continue;
      if (!f->sound()) {
        // Damaged: it may have been the reply, it may have been noise that
        // looked like a frame. It counts as none; the reply may still come.
        damaged = true;
        damage = f->damage;
        continue;
      }
      if (Answers(f->bytes, request)) {
        reply = std::move(f->bytes);
        return Outcome::Answered;
      }
    }
  }
  // The line has been quiet for RT2 (or the longest frame's time is over).
  return damaged ? Outcome::Damaged : Outcome::Silent;
}

void SerialTransport::LearnPreambles(std::span<const std::uint8_t> reply) {
  const std::size_t header = HeaderSize(reply[0]);
  const std::uint8_t command = reply[header - 2];
  if (std::find(std::begin(kIdentityCommands), std::end(kIdentityCommands), command) ==
      std::end(kIdentityCommands))
    return;
  const auto data = reply.subspan(header, reply.size() - header - 1);
  if (data.size() <= kIdentityPreamblesAt || data[0] != 0 || data[2] != kExpansionCode) return;
  preambles_ = std::clamp<std::size_t>(data[kIdentityPreamblesAt], kLeastRequestPreambles, kMostPreambles);
}

std::unique_ptr<Transport> OpenSerial(const std::string& path, MasterKind master) {
  return std::make_unique<SerialTransport>(SerialLine::Open(path), master);
}

// ---------------------------------------------------------------------------
// Pseudo-terminals

PseudoTerminal::PseudoTerminal(PseudoTerminal&& other) noexcept
    : master(std::move(other.master)),
      path(std::move(other.path)),
      held_slave(std::exchange(other.held_slave, -1)) {}

PseudoTerminal::~PseudoTerminal() {
  if (held_slave >= 0) ::close(held_slave);
}

PseudoTerminal OpenPseudoTerminal() {
  const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw SerialError(Why("cannot open a pseudo-terminal", "(posix_openpt)"));
  SerialLine master(fd, "pseudo-terminal", false);
  char name[128];
  if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0)
    throw SerialError(Why("cannot set up the pseudo-terminal", "(grantpt)"));
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) throw SerialError(Why("cannot open", name));
  PseudoTerminal pty(std::move(master), name, slave);
  // Raw from the start: no echo of what the device sends, no line editing.
  SerialLine::Configure(slave, name);
  return pty;
}

}  // namespace kvx::hart
