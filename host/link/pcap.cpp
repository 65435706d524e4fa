/*
 * Turns the frames exchanged with the device into capture records, wrapping each frame as an
 * encoded HART-IP pass-through message, and then into a whole capture file.
 */
#include "host/link/pcap.h"

#include "hart/hartip.h"

namespace kvx::host {

std::vector<hart::pcap::Record> PcapRecords(std::span<const FrameExchange> exchanges) {
  namespace ip = hart::ip;
  std::vector<hart::pcap::Record> records;
  std::uint16_t sequence = 0;
  auto message = [&](ip::MessageType type, const std::vector<std::uint8_t>& frame) {
    return ip::Encode({{.type = type, .id = ip::MessageId::PassThrough, .sequence = sequence}, frame});
  };
  for (const auto& e : exchanges) {
    // The sequence is raised before anything is encoded, so the first exchange carries 1. The
    // lambda captures it by reference, so a request and its reply get the same number.
    ++sequence;
    records.push_back({e.time, true, message(ip::MessageType::Request, e.request)});
    if (!e.reply.empty()) {
      records.push_back({e.reply_time.value_or(e.time + std::chrono::milliseconds(1)), false,
                         message(ip::MessageType::Response, e.reply)});
    }
  }
  return records;
}

std::vector<std::uint8_t> PcapFile(std::span<const FrameExchange> exchanges) {
  return hart::pcap::File(hart::pcap::Link{}, PcapRecords(exchanges));
}

}  // namespace kvx::host
