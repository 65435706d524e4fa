#include "hart/pcap.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "hart/bytes.h"

namespace kvx::hart::pcap {

namespace {

constexpr int kSnapLength = 65535;

constexpr std::uint8_t kUdp = 17, kTcp = 6;
constexpr std::uint8_t kTtl = 64;
constexpr std::size_t kIpHeader = 20, kUdpHeader = 8, kTcpHeader = 20;
constexpr std::uint8_t kTcpPshAck = 0x18;
constexpr std::uint16_t kTcpWindow = 65535;
// An IPv4 packet is at most 65535 bytes, its length field 16 bits.
constexpr std::size_t kMaxPacket = 65535;

// Network headers are big-endian.
void Be16(std::vector<std::uint8_t>& out, std::uint16_t v) { PutUnsigned(v, 2, out); }
void Be32(std::vector<std::uint8_t>& out, std::uint32_t v) { PutUnsigned(v, 4, out); }

// The internet checksum: one's complement of the one's complement sum of
// the 16-bit words.
std::uint16_t InternetChecksum(std::span<const std::uint8_t> bytes, std::uint32_t sum = 0) {
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) sum += (bytes[i] << 8) | bytes[i + 1];
  if (bytes.size() % 2 != 0) sum += bytes.back() << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

std::uint32_t Address(const Endpoint& e) {
  return static_cast<std::uint32_t>(e.ip[0]) << 24 | e.ip[1] << 16 | e.ip[2] << 8 | e.ip[3];
}

// One IPv4 packet with a UDP datagram or a TCP segment carrying `payload`.
std::vector<std::uint8_t> Packet(Carrier carrier, const Endpoint& from, const Endpoint& to,
                                 std::span<const std::uint8_t> payload, std::uint16_t ip_id,
                                 std::uint32_t tcp_seq, std::uint32_t tcp_ack) {
  const bool udp = carrier == Carrier::Udp;
  const std::size_t transport = (udp ? kUdpHeader : kTcpHeader) + payload.size();
  const std::size_t total = kIpHeader + transport;
  if (total > kMaxPacket) throw std::length_error("a captured packet larger than an IPv4 packet");
  const std::uint32_t source = Address(from), destination = Address(to);

  std::vector<std::uint8_t> p;
  p.reserve(total);
  // IPv4 header, don't-fragment, checksum over the header.
  p.push_back(0x45);
  p.push_back(0);
  Be16(p, static_cast<std::uint16_t>(total));
  Be16(p, ip_id);
  Be16(p, 0x4000);
  p.push_back(kTtl);
  p.push_back(udp ? kUdp : kTcp);
  Be16(p, 0);
  Be32(p, source);
  Be32(p, destination);
  const std::uint16_t ip_sum = InternetChecksum(std::span(p).first(kIpHeader));
  p[10] = static_cast<std::uint8_t>(ip_sum >> 8);
  p[11] = static_cast<std::uint8_t>(ip_sum);
  // The UDP or TCP header; its checksum covers a pseudo header too.
  const std::size_t start = p.size();
  Be16(p, from.port);
  Be16(p, to.port);
  std::size_t checksum_at = 0;
  if (udp) {
    Be16(p, static_cast<std::uint16_t>(transport));
    checksum_at = p.size();
    Be16(p, 0);
  } else {
    Be32(p, tcp_seq);
    Be32(p, tcp_ack);
    p.push_back(static_cast<std::uint8_t>((kTcpHeader / 4) << 4));
    p.push_back(kTcpPshAck);
    Be16(p, kTcpWindow);
    checksum_at = p.size();
    Be16(p, 0);
    Be16(p, 0);  // urgent pointer
  }
  p.insert(p.end(), payload.begin(), payload.end());
  const std::uint32_t pseudo = (source >> 16) + (source & 0xFFFF) + (destination >> 16) +
                               (destination & 0xFFFF) + (udp ? kUdp : kTcp) +
                               static_cast<std::uint32_t>(transport);
  std::uint16_t sum = InternetChecksum(std::span(p).subspan(start), pseudo);
  if (udp && sum == 0) sum = 0xFFFF;
  p[checksum_at] = static_cast<std::uint8_t>(sum >> 8);
  p[checksum_at + 1] = static_cast<std::uint8_t>(sum);
  return p;
}

// The capture file as libpcap writes it, into memory: the caller decides
// where the bytes go (an output file opened before the run, written whole).
class Dumper {
 public:
  Dumper() : dead_(pcap_open_dead(DLT_RAW, kSnapLength), pcap_close) {
    FILE* memory = open_memstream(&buffer_, &size_);
    if (!dead_ || !memory) {
      if (memory) std::fclose(memory);
      throw std::runtime_error("no memory for a capture");
    }
    dump_ = pcap_dump_fopen(dead_.get(), memory);  // owns `memory` from here
    if (!dump_) {
      std::fclose(memory);
      throw std::runtime_error(std::string("capture: ") + pcap_geterr(dead_.get()));
    }
  }
  Dumper(const Dumper&) = delete;
  Dumper& operator=(const Dumper&) = delete;
  ~Dumper() {
    if (dump_) pcap_dump_close(dump_);
    std::free(buffer_);
  }

  // `length`: the packet's length on the wire, when only its start is in
  // `packet`.
  void Add(std::chrono::system_clock::time_point time, const std::vector<std::uint8_t>& packet,
           std::size_t length = 0) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    pcap_pkthdr header{};
    header.ts.tv_sec = static_cast<time_t>(us / 1000000);
    header.ts.tv_usec = static_cast<suseconds_t>(us % 1000000);
    header.caplen = static_cast<bpf_u_int32>(packet.size());
    header.len = static_cast<bpf_u_int32>(std::max(length, packet.size()));
    pcap_dump(reinterpret_cast<u_char*>(dump_), &header, packet.data());
  }

  // Everything written; the dumper is done.
  std::vector<std::uint8_t> Finish() {
    pcap_dump_close(dump_);  // flushes and closes the memory stream
    dump_ = nullptr;
    return std::vector<std::uint8_t>(buffer_, buffer_ + size_);
  }

 private:
  std::unique_ptr<pcap_t, void (*)(pcap_t*)> dead_;
  pcap_dumper_t* dump_ = nullptr;
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

std::chrono::system_clock::time_point Now() {
  // A wall-clock reading taken once, advanced by the steady clock: the
  // timestamps of one run never go backwards.
  static const auto base_wall = std::chrono::system_clock::now();
  static const auto base_steady = std::chrono::steady_clock::now();
  return base_wall + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                         std::chrono::steady_clock::now() - base_steady);
}

std::vector<std::uint8_t> File(const Link& link, std::span<const Record> records) {
  Dumper dumper;
  std::uint16_t ip_id = 0;
  // TCP sequence numbers of each direction count the payload bytes.
  std::uint32_t host_seq = 1, device_seq = 1;
  for (const auto& r : records) {
    const Endpoint& from = r.from_host ? link.host : link.device;
    const Endpoint& to = r.from_host ? link.device : link.host;
    std::uint32_t& seq = r.from_host ? host_seq : device_seq;
    const std::uint32_t ack = r.from_host ? device_seq : host_seq;
    const std::span<const std::uint8_t> payload(r.payload);
    if (link.carrier == Carrier::Udp) {
      // A datagram larger than an IPv4 packet never crossed a link: its
      // start is recorded, with its length.
      const std::size_t room = kMaxPacket - kIpHeader - kUdpHeader;
      const auto part = payload.first(std::min(payload.size(), room));
      dumper.Add(r.time, Packet(link.carrier, from, to, part, ++ip_id, seq, ack),
                 kIpHeader + kUdpHeader + payload.size());
      continue;
    }
    // A stream: as many segments as the bytes need.
    const std::size_t room = kMaxPacket - kIpHeader - kTcpHeader;
    for (std::size_t at = 0; at == 0 || at < payload.size(); at += room) {
      const auto part = payload.subspan(at, std::min(room, payload.size() - at));
      dumper.Add(r.time, Packet(link.carrier, from, to, part, ++ip_id, seq, ack));
      seq += static_cast<std::uint32_t>(part.size());
    }
  }
  return dumper.Finish();
}

void Recorder::Add(bool from_host, std::span<const std::uint8_t> payload) {
  std::lock_guard lock(mutex_);
  records_.push_back(Record{Now(), from_host, std::vector<std::uint8_t>(payload.begin(), payload.end())});
}

std::vector<Record> Recorder::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

void Recorder::SetLink(const Link& link) {
  std::lock_guard lock(mutex_);
  link_ = link;
}

Link Recorder::link() const {
  std::lock_guard lock(mutex_);
  return link_;
}

}  // namespace kvx::hart::pcap
