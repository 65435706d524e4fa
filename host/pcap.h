// HART frames as a capture file that standard protocol analysers dissect:
// classic pcap (microsecond timestamps, link type raw IPv4), every frame a
// HART-IP pass-through message (version 1, message 3, token-passing PDU)
// in a UDP datagram between 127.0.0.1 port 49152 (the host) and
// 127.0.0.1 port 5094 (the device). A request and its reply share the
// HART-IP sequence number.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/hart_link.h"

namespace kvx::host {

inline constexpr std::uint16_t kHartIpPort = 5094;
inline constexpr std::uint16_t kHostPort = 49152;

// The whole file: the global header and two records per exchange (one when
// the device did not answer). The reply's timestamp is the request's plus
// one millisecond.
std::vector<std::uint8_t> PcapFile(std::span<const FrameExchange> exchanges);

// Writes the file; false with a line in `error` when it cannot.
bool WritePcapFile(const std::string& path, std::span<const FrameExchange> exchanges, std::string* error);

}  // namespace kvx::host
