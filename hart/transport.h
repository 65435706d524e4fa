// The one way the host reaches a device: a request frame goes out, and what
// comes back is the reply frame, a time-out, or a failure with its reason.
// Everything a link needs besides (sessions, keep-alives, retries, the
// polling address) lives behind this interface.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kvx::hart {

struct Reply {
  enum class Status : std::uint8_t {
    Answered,  // `frame` holds the reply frame
    TimedOut,  // no reply came in time (retries included)
    Failed,    // the link failed; `reason` says how, in one line
  };
  Status status = Status::TimedOut;
  std::vector<std::uint8_t> frame;
  std::string reason;

  static Reply Answer(std::vector<std::uint8_t> frame) { return {Status::Answered, std::move(frame), {}}; }
  static Reply Timeout(std::string reason) { return {Status::TimedOut, {}, std::move(reason)}; }
  static Reply Failure(std::string reason) { return {Status::Failed, {}, std::move(reason)}; }
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Sends one request frame (delimiter to checksum, no preambles) and waits
  // for the reply to it.
  virtual Reply Exchange(std::span<const std::uint8_t> request) = 0;
  // How often a request goes out in all when it fails (the link's retry
  // policy): the host sends a request again as often when the device
  // answers that our request reached it garbled (a communication error).
  virtual int tries() const { return 1; }
};

}  // namespace kvx::hart
