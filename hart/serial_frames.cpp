#include "hart/serial_frames.h"

#include "hart/frame.h"

namespace kvx::hart {

namespace {

// PARMRK marks a byte received with a parity error by 0xFF 0x00 before it,
// and a received 0xFF by doubling it.
constexpr std::uint8_t kMarkByte = 0xFF;
constexpr std::uint8_t kBurstFrame = 1, kMasterToDevice = 2, kDeviceToMaster = 6;

}  // namespace

std::optional<LineByte> PortDecoder::Put(std::uint8_t raw) {
  switch (state_) {
    case State::Plain:
      if (raw == kMarkByte) {
        state_ = State::Marked;
        return std::nullopt;
      }
      return LineByte{raw, false};
    case State::Marked:
      if (raw == kMarkByte) {
        state_ = State::Plain;
        return LineByte{kMarkByte, false};
      }
      // 0xFF 0x00 starts an error mark; anything else after a lone 0xFF
      // cannot come from a port set up this way: take the byte as damaged.
      if (raw == 0x00) {
        state_ = State::MarkedZero;
        return std::nullopt;
      }
      state_ = State::Plain;
      return LineByte{raw, true};
    case State::MarkedZero:
      state_ = State::Plain;
      return LineByte{raw, true};
  }
  return std::nullopt;
}

bool IsDelimiter(std::uint8_t byte) {
  if ((byte & kPhysicalLayerBits) != 0) return false;
  const std::uint8_t type = byte & kFrameTypeBits;
  return type == kBurstFrame || type == kMasterToDevice || type == kDeviceToMaster;
}

std::size_t HeaderSize(std::uint8_t delimiter) {
  const std::size_t address = (delimiter & kLongAddressBit) != 0 ? 5 : 1;
  const std::size_t expansion = (delimiter >> kExpansionShift) & kExpansionBits;
  return 1 + address + expansion + 1 + 1;
}

void FrameScanner::Reset() {
  state_ = State::Hunting;
  preambles_ = 0;
  frame_.clear();
  header_size_ = total_ = 0;
  damaged_ = false;
}

std::optional<ScannedFrame> FrameScanner::Put(LineByte byte) {
  switch (state_) {
    case State::Hunting:
      if (byte.damaged) {
        preambles_ = 0;
      } else if (byte.value == kPreamble) {
        ++preambles_;
      } else if (preambles_ >= kSyncPreambles && IsDelimiter(byte.value)) {
        frame_.assign(1, byte.value);
        header_size_ = HeaderSize(byte.value);
        damaged_ = false;
        state_ = State::Header;
      } else {
        preambles_ = 0;
      }
      return std::nullopt;
    case State::Header:
      frame_.push_back(byte.value);
      damaged_ = damaged_ || byte.damaged;
      if (frame_.size() == header_size_) {
        // The byte count itself may be the damaged byte: the frame still
        // ends where the count says (a receiver has nothing better), and is
        // reported as damaged.
        total_ = header_size_ + byte.value + 1;
        state_ = State::Body;
      }
      return std::nullopt;
    case State::Body:
      frame_.push_back(byte.value);
      damaged_ = damaged_ || byte.damaged;
      if (frame_.size() == total_) return Finish();
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<ScannedFrame> FrameScanner::Finish() {
  ScannedFrame f;
  f.preambles = preambles_;
  f.bytes = std::move(frame_);
  if (damaged_) {
    f.damage = "a byte of the frame came with a parity or framing error";
  } else {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i + 1 < f.bytes.size(); ++i) sum ^= f.bytes[i];
    if (sum != f.bytes.back()) f.damage = "the checksum does not match the frame";
  }
  Reset();
  return f;
}

std::vector<ScannedFrame> ScanPortBytes(const std::vector<std::uint8_t>& raw) {
  PortDecoder decoder;
  FrameScanner scanner;
  std::vector<ScannedFrame> frames;
  for (auto b : raw) {
    auto line = decoder.Put(b);
    if (!line) continue;
    if (auto f = scanner.Put(*line)) frames.push_back(std::move(*f));
  }
  return frames;
}

}  // namespace kvx::hart
