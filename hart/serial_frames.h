// HART frames as they travel on a serial link (an FSK modem at 1200 bit/s,
// 8 data bits, odd parity, 1 stop bit): the bytes a receiver gets from the
// port, turned into whole frames. Pure code, no port: the transport and the
// serial server feed it what they read.
//
// On the line a frame is
//
//   preambles (0xFF, 5 to 20) | delimiter | address (1 or 5) |
//   expansion (0 to 3) | command | byte count | data | checksum
//
// A receiver synchronises on at least two preambles followed by a byte that
// is a delimiter; everything before that (noise, a truncated frame, bytes
// while the carrier settles) is skipped. The delimiter gives the length of
// the header, the byte count the rest. A frame in which a byte came with a
// parity or framing error, or whose checksum does not match, is reported as
// damaged: a master treats it as no reply, a device does not answer it.
//
// The port reports a parity or framing error in-band (termios PARMRK): a
// damaged byte arrives as 0xFF 0x00 BYTE, a received 0xFF as 0xFF 0xFF.
// PortDecoder undoes that marking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvx::hart {

// Timing of a 1200 bit/s FSK link: one character is 11 bits (start, 8 data,
// parity, stop).
inline constexpr int kBitsPerCharacter = 11;
inline constexpr int kBitRate = 1200;
// Microseconds that `characters` characters take on the line.
constexpr long long CharacterTimeMicros(long long characters) {
  return characters * kBitsPerCharacter * 1'000'000LL / kBitRate;
}

// The data-link layer's time-outs, in character times: a device starts
// its reply within STO; a primary master waits RT1 (41 characters) for the
// start of a reply before it counts the transaction as failed, a secondary
// master RT1 of 33 characters; RT2 (8 characters) is the pause that gives
// the other master its turn after a transaction.
inline constexpr int kSlaveTimeOutCharacters = 28;
inline constexpr int kPrimaryRt1Characters = 41;
inline constexpr int kSecondaryRt1Characters = 33;
inline constexpr int kRt2Characters = 8;
// How often a master repeats a transaction that got no (usable) reply.
inline constexpr int kMasterRetries = 3;

// Preambles a master sends: what the device asks for in command 0, never
// fewer than 5, never more than 20.
inline constexpr std::size_t kLeastRequestPreambles = 5;
inline constexpr std::size_t kMostPreambles = 20;
// Preambles a receiver needs before a delimiter to take it as one.
inline constexpr std::size_t kSyncPreambles = 2;

// One byte as the port received it.
struct LineByte {
  std::uint8_t value = 0;
  bool damaged = false;  // a parity or framing error (or a break)
};

// Undoes the port's in-band error marking, byte by byte.
class PortDecoder {
 public:
  // Feeds one byte read from the port; gives the line byte it completes.
  std::optional<LineByte> Put(std::uint8_t raw);

 private:
  enum class State { Plain, Marked, MarkedZero };
  State state_ = State::Plain;
};

// A frame as the scanner found it.
struct ScannedFrame {
  std::vector<std::uint8_t> bytes;  // delimiter to checksum, no preambles
  std::size_t preambles = 0;        // how many preceded it
  // Empty for a sound frame; else why it is damaged (a parity or framing
  // error, a checksum that does not match).
  std::string damage;

  bool sound() const { return damage.empty(); }
};

class FrameScanner {
 public:
  // Feeds one line byte; gives the frame it completes, sound or damaged.
  std::optional<ScannedFrame> Put(LineByte byte);
  // Whether the scanner is inside a frame (after its delimiter).
  bool InFrame() const { return state_ == State::Header || state_ == State::Body; }
  // Forgets a partial frame and waits for preambles again.
  void Reset();

 private:
  enum class State { Hunting, Header, Body };
  std::optional<ScannedFrame> Finish();

  State state_ = State::Hunting;
  std::size_t preambles_ = 0;
  std::vector<std::uint8_t> frame_;
  std::size_t header_size_ = 0;  // delimiter to byte count
  std::size_t total_ = 0;        // the whole frame, once the byte count is known
  bool damaged_ = false;
};

// Whether a byte is a delimiter a receiver accepts: a request (master to
// device), a reply or a burst frame, asynchronous physical layer.
bool IsDelimiter(std::uint8_t byte);
// Bytes from the delimiter up to and including the byte count.
std::size_t HeaderSize(std::uint8_t delimiter);

// The scanner over a run of raw port bytes, for tests and fuzzing: every
// frame found, in order.
std::vector<ScannedFrame> ScanPortBytes(const std::vector<std::uint8_t>& raw);

}  // namespace kvx::hart
