// What crossed a HART-IP link as a capture file that standard protocol
// analysers dissect: classic pcap as libpcap writes it (microsecond
// timestamps, link type raw IP), each record one IPv4 packet carrying one HART-IP message in a UDP
// datagram or a TCP segment between the host's and the device's endpoints.
// TCP sequence and acknowledgement numbers count the payload bytes of each
// direction, so that analysers reassemble the stream.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "hart/socket.h"

namespace kvx::hart::pcap {

// The host's port where there is no real one (the in-process device).
inline constexpr std::uint16_t kHostPort = 49152;

enum class Carrier : std::uint8_t { Udp, Tcp };

struct Link {
  Carrier carrier = Carrier::Udp;
  Endpoint host{{127, 0, 0, 1}, kHostPort};
  Endpoint device{{127, 0, 0, 1}, 5094};
};

struct Record {
  std::chrono::system_clock::time_point time{};
  bool from_host = true;
  std::vector<std::uint8_t> payload;  // one HART-IP message
};

// Timestamps for records: wall-clock time that never goes backwards
// within a run.
std::chrono::system_clock::time_point Now();

// The whole file: the global header and one record per message, in order.
std::vector<std::uint8_t> File(const Link& link, std::span<const Record> records);

// Collects the messages of a link as they cross it, and the link's
// endpoints once they are known; safe across threads.
class Recorder {
 public:
  void Add(bool from_host, std::span<const std::uint8_t> payload);
  std::vector<Record> records() const;
  void SetLink(const Link& link);
  Link link() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Record> records_;
  Link link_;
};

}  // namespace kvx::hart::pcap
