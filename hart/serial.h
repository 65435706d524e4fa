// HART over a serial port, as USB and RS-232 HART modems present it: the
// port set up with termios for 1200 bit/s, 8 data bits, odd parity, 1 stop
// bit, raw, with parity and framing errors marked in-band; the master's
// transport over it; and a pseudo-terminal on which a simulated device can
// stand in for a modem.
//
// The master's policy (docs/serial.md tells it in full):
// - A request goes out with the preambles the device asked for in its reply
//   to command 0 (or 11 or 21), at least 5 and at most 20; 5 until then.
// - Before each send the input the port holds is discarded. RTS is raised
//   while the request goes out (RS-232 modems key their carrier with it)
//   and dropped once the port has sent the last bit.
// - The reply must begin within RT1 after the request left (the port has
//   sent it, and its bytes had the time they take at 1200 bit/s): 41
//   character times (376 ms) for a primary master, 33 (303 ms) for a
//   secondary one. Once bytes arrive, the wait is stretched while they keep
//   coming, each within RT2 (8 character times, 73 ms) of the one before,
//   but never past the time the longest frame takes.
// - Bytes before the preambles, frames of other stations (requests, the
//   modem's echo of our own request, burst frames, replies to the other
//   master or another device) are ignored. A reply with a parity or framing
//   error or a wrong checksum counts as no reply.
// - A transaction without a usable reply is sent again, 3 times at most,
//   once the line has been quiet for RT2; then the transport gives up with
//   one line: a time-out (no reply) or a time-out naming the damage seen.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "hart/serial_frames.h"
#include "hart/transport.h"

namespace kvx::hart {

// A serial port or pseudo-terminal that cannot be opened, set up, read or
// written: the message is one line.
class SerialError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class MasterKind : std::uint8_t { Primary, Secondary };

// An open serial line. Reads give line bytes with the port's error marks
// undone.
class SerialLine {
 public:
  // Opens a serial port (a tty) and sets it up for HART.
  static SerialLine Open(const std::string& path);
  // Takes an open descriptor; `marks_errors`: whether the line discipline
  // marks parity errors (a tty set up by Configure), not so for the master
  // side of a pseudo-terminal.
  SerialLine(int fd, std::string name, bool marks_errors);
  SerialLine(SerialLine&& other) noexcept;
  SerialLine& operator=(SerialLine&& other) noexcept;
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;
  ~SerialLine();

  // termios: 1200 bit/s, 8 data bits, odd parity, 1 stop bit, receiver on,
  // modem lines ignored, no flow control, raw, parity checked and errors
  // marked (PARMRK), reads return at once.
  static void Configure(int fd, const std::string& name);

  const std::string& name() const { return name_; }
  int fd() const { return fd_; }

  // Writes all bytes; `drain`: waits until the port has sent them. Throws
  // SerialError when the line fails or takes no byte for a second.
  void Write(std::span<const std::uint8_t> bytes, bool drain);
  // What arrives within `wait` (at once what is already there); empty when
  // nothing came. Throws SerialError when the line fails or hangs up.
  std::vector<LineByte> Read(std::chrono::microseconds wait);
  // Discards what the port received and has not been read.
  void DiscardInput();
  // Raises or drops RTS; a port without modem lines (a pseudo-terminal,
  // many USB modems) ignores it.
  void SetRts(bool on);

 private:
  int fd_ = -1;
  std::string name_;
  bool marks_errors_ = false;
  PortDecoder decoder_;
};

struct SerialTiming {
  std::chrono::microseconds response_timeout;  // RT1
  std::chrono::microseconds character_gap;     // RT2: the longest pause inside a reply
  int retries = kMasterRetries;

  static SerialTiming For(MasterKind master);
};

class SerialTransport final : public Transport {
 public:
  SerialTransport(SerialLine line, MasterKind master, SerialTiming timing);
  SerialTransport(SerialLine line, MasterKind master)
      : SerialTransport(std::move(line), master, SerialTiming::For(master)) {}

  // Sends the request (its master bit set for this master) and waits for
  // the device's reply, with the retries above.
  Reply Exchange(std::span<const std::uint8_t> request) override;
  int tries() const override { return timing_.retries + 1; }

  // How often a transaction without a usable reply is sent again from now
  // on (the protocol's kMasterRetries by default).
  void SetRetries(int retries) { timing_.retries = retries < 0 ? 0 : retries; }

  // Preambles the next request goes out with.
  std::size_t preambles() const { return preambles_; }
  // Attempts the last exchange took (1 when the first one was answered).
  int attempts() const { return attempts_; }

 private:
  enum class Outcome { Answered, Silent, Damaged };
  // Waits for the reply to `request`, which left at `sent`.
  Outcome Await(std::span<const std::uint8_t> request, std::chrono::steady_clock::time_point sent,
                std::vector<std::uint8_t>& reply, std::string& damage);
  void LearnPreambles(std::span<const std::uint8_t> reply);

  SerialLine line_;
  MasterKind master_;
  SerialTiming timing_;
  std::size_t preambles_ = kLeastRequestPreambles;
  int attempts_ = 0;
};

// The transport of `--device serial:PATH`.
std::unique_ptr<Transport> OpenSerial(const std::string& path, MasterKind master = MasterKind::Primary);

// A pseudo-terminal: the master side for the one who plays the modem's
// far end, the path of the slave side for the one who opens it as a port.
// The slave side is held open as well, set up like a HART port, so that
// the master side stays usable while no one else has the path open.
struct PseudoTerminal {
  SerialLine master;
  std::string path;
  int held_slave = -1;

  PseudoTerminal(SerialLine m, std::string p, int held)
      : master(std::move(m)), path(std::move(p)), held_slave(held) {}
  PseudoTerminal(PseudoTerminal&& other) noexcept;
  PseudoTerminal& operator=(PseudoTerminal&&) = delete;
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal();
};
PseudoTerminal OpenPseudoTerminal();

// The master bit of a frame's address set for `master`, the checksum made
// to fit again.
std::vector<std::uint8_t> ForMaster(std::span<const std::uint8_t> frame, MasterKind master);
// Whether `reply` is the acknowledge of `request`: a reply of the same
// address form, the same device and master, the same command.
bool Answers(std::span<const std::uint8_t> reply, std::span<const std::uint8_t> request);

}  // namespace kvx::hart
