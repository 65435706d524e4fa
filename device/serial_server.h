// The simulated device on a serial line: a serial port (a modem or a null
// modem cable to the master) or the master side of a pseudo-terminal whose
// path the master opens like a modem's port. The device answers each sound
// request frame addressed to it, with 5 preambles before its reply, at
// once; damaged frames, replies and frames of other devices get no answer,
// as on a real loop.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "hart/serial.h"

namespace kvx::device {

// Preambles before each reply of the device.
inline constexpr std::size_t kReplyPreambles = 5;

class SerialServer {
 public:
  // One request frame in; the reply frame out, or nothing where the device
  // stays silent (Device::Handle, or a device that keeps its state in a
  // file).
  using Handler = std::function<std::optional<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)>;

  SerialServer(Handler handler, hart::SerialLine& line);

  // Answers requests until `stop_fd` becomes readable (a signal handler
  // writes to it). Throws hart::SerialError when the line fails.
  void Serve(int stop_fd);

  // Feeds bytes as they came from the line; answers what they complete.
  void Receive(const std::vector<hart::LineByte>& bytes);

  std::size_t answered() const { return answered_; }

 private:
  Handler handler_;
  hart::SerialLine& line_;
  hart::FrameScanner scanner_;
  std::size_t answered_ = 0;
};

}  // namespace kvx::device
