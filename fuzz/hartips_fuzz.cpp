// Secure HART-IP under arbitrary bytes: the version 2 session initiate
// (header and body) as a server reads it in the clear, and the TLS and DTLS
// record layer of a server, both before a handshake and inside a session
// that completed one, with the messages that come out of it read as
// version 2 HART-IP. The first byte chooses the case; the rest is cut into
// chunks (TCP reads or datagrams) at each 0xFF 0xFE pair. Refusals are
// expected; a crash, a sanitizer report or plaintext from a channel that is
// not open is a finding.
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "hart/hartip.h"
#include "hart/tls.h"

namespace kvx::fuzz {
namespace {

namespace ip = hart::ip;
namespace tls = hart::tls;

const tls::Key kKey(16, 0x5A);

std::vector<std::span<const std::uint8_t>> Chunks(std::span<const std::uint8_t> bytes) {
  std::vector<std::span<const std::uint8_t>> chunks;
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xFE) {
      chunks.push_back(bytes.subspan(start, i - start));
      start = i + 2;
      ++i;
    }
  }
  chunks.push_back(bytes.subspan(start));
  return chunks;
}

tls::Settings Side(bool server, bool datagram) {
  tls::Settings s;
  s.server = server;
  s.datagram = datagram;
  s.identity = "fuzz";
  s.key = kKey;
  s.peer = "127.0.0.1:40000";
  s.lookup = [](const std::string& id) -> std::optional<tls::Key> {
    if (id == "fuzz") return kKey;
    return std::nullopt;
  };
  return s;
}

void Initiate(std::span<const std::uint8_t> bytes) {
  ip::Parsed p = ip::Parse(bytes, ip::kSecureVersion);
  if (!p.message) {
    if (p.error.empty()) Finding("a message that does not parse gives no reason");
    return;
  }
  if (p.message->header.version != ip::kSecureVersion) Finding("a version 1 message parsed as version 2");
  (void)ip::ParseInitiateBody(p.message->body);
  ip::StreamReader reader(ip::kSecureVersion);
  for (auto chunk : Chunks(bytes)) reader.Feed(chunk);
  while (reader.Next()) {
  }
}

// The server's side of a channel: plaintext messages out of what came in.
void Serve(tls::Channel& server, std::span<const std::uint8_t> bytes, bool datagram) {
  ip::StreamReader reader(ip::kSecureVersion);
  for (auto chunk : Chunks(bytes)) {
    const bool open = server.state() == tls::Channel::State::Open;
    server.Feed(chunk);
    server.Advance();
    const auto plain = server.Read();
    if (!open && server.state() != tls::Channel::State::Open && !plain.empty())
      Finding("plaintext from a channel that never opened");
    (void)server.TakeOutgoing();
    for (const auto& record : plain) {
      if (datagram) {
        (void)ip::Parse(record, ip::kSecureVersion);
      } else {
        reader.Feed(record);
        while (reader.Next()) {
        }
      }
    }
    if (server.state() == tls::Channel::State::Failed && server.failure().empty())
      Finding("a failed channel gives no reason");
  }
}

// A client and a server channel that completed a handshake in memory.
bool Handshake(tls::Channel& client, tls::Channel& server) {
  for (int round = 0; round < 20; ++round) {
    client.Advance();
    for (const auto& d : client.TakeOutgoing()) server.Feed(d);
    server.Advance();
    for (const auto& d : server.TakeOutgoing()) client.Feed(d);
    if (client.state() == tls::Channel::State::Open && server.state() == tls::Channel::State::Open)
      return true;
  }
  return false;
}

}  // namespace
}  // namespace kvx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kvx::fuzz;
  if (size == 0) return 0;
  const std::uint8_t mode = data[0] % 5;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  const bool datagram = mode % 2 == 1;
  switch (mode) {
    case 0:
      Initiate(rest);
      break;
    case 1:
    case 2: {
      // Bytes in place of a client's handshake.
      tls::Channel server(Side(true, datagram));
      Serve(server, rest, datagram);
      break;
    }
    default: {
      // Records inside a session: a real handshake first.
      tls::Channel client(Side(false, datagram)), server(Side(true, datagram));
      if (!Handshake(client, server)) Finding("an in-memory handshake did not complete");
      Serve(server, rest, datagram);
      break;
    }
  }
  return 0;
}
