// The frames exchanged with the in-process device as a capture file: every
// frame a HART-IP pass-through message (version 1, message 3, token-passing
// PDU) in a UDP datagram between 127.0.0.1 port 49152 (the host) and
// 127.0.0.1 port 5094 (the device). A request and its reply share the
// HART-IP sequence number.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "hart/pcap.h"
#include "host/link/hart_link.h"

namespace kvx::host {

// The records, two per exchange (one when the device did not answer). A
// reply without its own time is given the request's plus one millisecond.
std::vector<hart::pcap::Record> PcapRecords(std::span<const FrameExchange> exchanges);

// The whole file.
std::vector<std::uint8_t> PcapFile(std::span<const FrameExchange> exchanges);

}  // namespace kvx::host
