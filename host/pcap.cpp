/*
 * Turns a list of frame exchanges into an in-memory classic pcap file. PcapFile writes the global
 * header, then for each exchange Packet wraps the request, and the reply if there is one, in IPv4,
 * UDP and HART-IP headers, and AppendRecord puts a record header in front of it. The HART-IP
 * sequence number advances once per exchange, so a request and its reply share it, while the IP
 * identification advances once per packet. WritePcapFile builds the whole file first and then
 * writes it in one piece, replacing any existing file.
 */
#include "host/pcap.h"

#include <fstream>

namespace kvx::host {

namespace {

// Written little-endian, this magic tells readers the file's byte order and that timestamps are in
// microseconds.
constexpr std::uint32_t kPcapMagic = 0xA1B2C3D4;
constexpr std::uint16_t kPcapMajor = 2, kPcapMinor = 4;
// Only recorded in the header; AppendRecord stores each packet whole, with captured and original
// lengths equal.
constexpr std::uint32_t kSnapLength = 65535;
constexpr std::uint32_t kLinkTypeRaw = 101;  // raw IPv4 packets

constexpr std::uint32_t kLoopback = 0x7F000001;  // 127.0.0.1
constexpr std::uint8_t kUdp = 17;
constexpr std::uint8_t kTtl = 64;
constexpr std::size_t kIpHeader = 20, kUdpHeader = 8, kHartIpHeader = 8;

// HART-IP header fields.
constexpr std::uint8_t kHartIpVersion = 1;
constexpr std::uint8_t kHartIpRequest = 0, kHartIpResponse = 1;
constexpr std::uint8_t kHartIpPassThrough = 3;

// pcap headers are in the writer's byte order: little-endian here.
void Le16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Le16(out, static_cast<std::uint16_t>(v));
  Le16(out, static_cast<std::uint16_t>(v >> 16));
}
// Network headers are big-endian.
void Be16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
void Be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Be16(out, static_cast<std::uint16_t>(v >> 16));
  Be16(out, static_cast<std::uint16_t>(v));
}

// The internet checksum: one's complement of the one's complement sum of
// the 16-bit words.
std::uint16_t InternetChecksum(std::span<const std::uint8_t> bytes, std::uint32_t sum = 0) {
  // Bytes pair up big-endian and an odd last byte gets a zero low byte, e.g. 0x12 0x34 0x56 adds
  // 0x1234 and 0x5600.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) sum += (bytes[i] << 8) | bytes[i + 1];
  if (bytes.size() % 2 != 0) sum += bytes.back() << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  // After the carries are folded back (0x1FFFE becomes 0x0001 + 0xFFFE = 0xFFFF), the complement
  // of the sum is the checksum, here 0.
  return static_cast<std::uint16_t>(~sum);
}

// One IPv4/UDP/HART-IP packet.
std::vector<std::uint8_t> Packet(std::span<const std::uint8_t> pdu, bool to_device, std::uint16_t sequence,
                                 std::uint16_t ip_id) {
  // Lengths nest, e.g. a 10-byte PDU gives a HART-IP message of 18, a UDP datagram of 26 and an
  // IPv4 packet of 46 bytes.
  const std::size_t hart_ip = kHartIpHeader + pdu.size();
  const std::size_t udp = kUdpHeader + hart_ip;
  const std::size_t total = kIpHeader + udp;
  // The ports swap with the direction, so a request and its reply look like one UDP conversation.
  const std::uint16_t source_port = to_device ? kHostPort : kHartIpPort;
  const std::uint16_t destination_port = to_device ? kHartIpPort : kHostPort;

  std::vector<std::uint8_t> p;
  p.reserve(total);
  // IPv4 header, don't-fragment, checksum over the header.
  p.push_back(0x45);
  p.push_back(0);
  Be16(p, static_cast<std::uint16_t>(total));
  Be16(p, ip_id);
  Be16(p, 0x4000);
  p.push_back(kTtl);
  p.push_back(kUdp);
  // The checksum field stays zero while the header checksum is computed, then is patched at bytes
  // 10 and 11.
  Be16(p, 0);
  Be32(p, kLoopback);
  Be32(p, kLoopback);
  const std::uint16_t ip_sum = InternetChecksum(std::span(p).first(kIpHeader));
  p[10] = static_cast<std::uint8_t>(ip_sum >> 8);
  p[11] = static_cast<std::uint8_t>(ip_sum);
  // UDP header; its checksum covers a pseudo header too.
  const std::size_t udp_start = p.size();
  Be16(p, source_port);
  Be16(p, destination_port);
  Be16(p, static_cast<std::uint16_t>(udp));
  // Checksum placeholder, patched at udp_start + 6 once the HART-IP message is in place.
  Be16(p, 0);
  // HART-IP header and the frame.
  p.push_back(kHartIpVersion);
  p.push_back(to_device ? kHartIpRequest : kHartIpResponse);
  p.push_back(kHartIpPassThrough);
  p.push_back(0);  // status
  Be16(p, sequence);
  // The HART-IP length counts its own 8-byte header plus the PDU.
  Be16(p, static_cast<std::uint16_t>(hart_ip));
  p.insert(p.end(), pdu.begin(), pdu.end());
  // The pseudo header's words: both addresses (each loopback, so each 16-bit half is added twice),
  // the protocol and the UDP length, given as the starting sum.
  std::uint32_t pseudo =
      (kLoopback >> 16) * 2 + (kLoopback & 0xFFFF) * 2 + kUdp + static_cast<std::uint32_t>(udp);
  std::uint16_t udp_sum = InternetChecksum(std::span(p).subspan(udp_start), pseudo);
  // A computed zero is sent as 0xFFFF, because a zero UDP checksum means none was computed.
  if (udp_sum == 0) udp_sum = 0xFFFF;
  p[udp_start + 6] = static_cast<std::uint8_t>(udp_sum >> 8);
  p[udp_start + 7] = static_cast<std::uint8_t>(udp_sum);
  return p;
}

void AppendRecord(std::vector<std::uint8_t>& out, std::chrono::system_clock::time_point time,
                  const std::vector<std::uint8_t>& packet) {
  // Seconds and the remaining microseconds since the epoch, each truncated to 32 bits.
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
  Le32(out, static_cast<std::uint32_t>(us / 1000000));
  Le32(out, static_cast<std::uint32_t>(us % 1000000));
  Le32(out, static_cast<std::uint32_t>(packet.size()));
  Le32(out, static_cast<std::uint32_t>(packet.size()));
  out.insert(out.end(), packet.begin(), packet.end());
}

}  // namespace

std::vector<std::uint8_t> PcapFile(std::span<const FrameExchange> exchanges) {
  std::vector<std::uint8_t> out;
  Le32(out, kPcapMagic);
  Le16(out, kPcapMajor);
  Le16(out, kPcapMinor);
  Le32(out, 0);  // time zone
  Le32(out, 0);  // accuracy
  Le32(out, kSnapLength);
  Le32(out, kLinkTypeRaw);
  std::uint16_t sequence = 0;
  std::uint16_t ip_id = 0;
  for (const auto& e : exchanges) {
    // Sequence numbers and IP identifications both start at 1.
    ++sequence;
    AppendRecord(out, e.time, Packet(e.request, true, sequence, ++ip_id));
    // An exchange without reply bytes gets only its request record.
    if (!e.reply.empty())
      AppendRecord(out, e.time + std::chrono::milliseconds(1), Packet(e.reply, false, sequence, ++ip_id));
  }
  return out;
}

bool WritePcapFile(const std::string& path, std::span<const FrameExchange> exchanges, std::string* error) {
  const auto bytes = PcapFile(exchanges);
  // trunc replaces an existing file. The write is skipped when opening fails, and the stream state
  // checked next covers both a failed open and a failed write.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    if (error) *error = "cannot write '" + path + "'";
    return false;
  }
  return true;
}

}  // namespace kvx::host
