// serve-device's handling of whole sessions: the session table of the
// HART-IP server with the simulated device behind it, fed messages from up
// to four peers in any order (session initiate, pass-through, keep-alive,
// close, read audit log, anything), with any bodies and any times between
// them, as datagrams or through a stream reader. Every response is a
// well-formed response to its request (same message id and sequence
// number), the number of sessions never exceeds the limit, a peer without
// a session is never answered but to an initiate, and every pass-through
// response carries a frame that decodes as a reply.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "device/device.h"
#include "device/hartip_server.h"
#include "fuzz/fuzz_host.h"
#include "hart/frame.h"
#include "hart/hartip.h"

namespace kvx::fuzz {
namespace {

namespace ip = hart::ip;

constexpr ip::MessageId kIds[] = {ip::MessageId::SessionInitiate, ip::MessageId::SessionClose,
                                  ip::MessageId::KeepAlive,       ip::MessageId::PassThrough,
                                  ip::MessageId::DirectPdu,       ip::MessageId::ReadAuditLog,
                                  ip::MessageId::Discovery};

void OneInput(FuzzedDataProvider& in) {
  device::Device& device = FreshDevice();
  device::ServerOptions options;
  options.max_sessions = in.ConsumeIntegralInRange<std::size_t>(1, 3);
  device::SessionTable table(options, [&](std::span<const std::uint8_t> f) { return device.Handle(f); });
  auto now = hart::Clock::time_point{};

  const int steps = in.ConsumeIntegralInRange(1, 24);
  for (int step = 0; step < steps && in.remaining_bytes() > 0; ++step) {
    const std::uint64_t peer = in.ConsumeIntegralInRange<std::uint64_t>(0, 3);
    now += std::chrono::milliseconds(in.ConsumeIntegralInRange(0, 4000));
    table.Expire(now);
    std::optional<ip::Message> message;
    if (in.ConsumeBool()) {
      // Any bytes, parsed as a datagram as the server reads one.
      auto raw = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 300));
      message = ip::ParseAsServer(raw, ip::kVersion).message;
    } else {
      ip::Message m;
      m.header.type =
          in.ConsumeIntegralInRange(0, 9) == 0 ? ip::MessageType::Response : ip::MessageType::Request;
      m.header.id = in.PickValueInArray(kIds);
      m.header.sequence = in.ConsumeIntegral<std::uint16_t>();
      if (m.header.id == ip::MessageId::SessionInitiate && in.ConsumeBool()) {
        m.body = ip::InitiateBody(in.ConsumeIntegralInRange<std::uint8_t>(0, 2),
                                  in.ConsumeIntegral<std::uint32_t>());
      } else if (m.header.id == ip::MessageId::PassThrough && in.ConsumeBool()) {
        hart::Frame f;
        f.address =
            in.ConsumeBool() ? device.address() : hart::ShortAddress(in.ConsumeIntegral<std::uint8_t>());
        f.form = f.address[1] == 0 && f.address[2] == 0 ? hart::AddressForm::Short : hart::AddressForm::Long;
        f.command = in.ConsumeIntegral<std::uint8_t>();
        f.data = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 40));
        m.body = hart::Encode(f);
      } else {
        m.body = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 40));
      }
      // Through the stream reader, as a TCP connection gives it.
      ip::StreamReader reader;
      reader.Feed(ip::Encode(m));
      message = reader.Next();
      if (!message) Finding("a well-formed message did not come out of the stream");
    }
    if (!message) continue;
    const bool had_session = table.HasSession(peer);
    auto outcome = table.Handle(peer, *message, now);
    if (table.size() > options.max_sessions) Finding("more sessions than the limit");
    if (!outcome.response) continue;
    if (!had_session && message->header.id != ip::MessageId::SessionInitiate)
      Finding("a peer without a session was answered");
    ip::Parsed p = ip::Parse(*outcome.response);
    if (!p.message) Finding("a malformed response");
    if (p.message->header.id != message->header.id || p.message->header.sequence != message->header.sequence)
      Finding("a response to another request");
    if (p.message->header.id == ip::MessageId::PassThrough &&
        p.message->header.status == ip::status::kSuccess) {
      auto d = hart::Decode(p.message->body);
      if (!d.frame || d.frame->kind != hart::FrameKind::Reply)
        Finding("a pass-through response without a reply frame");
    }
  }
}

}  // namespace
}  // namespace kvx::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kvx::fuzz::SharedSession();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kvx::fuzz::RunInput(data, size, "serve-device session", kvx::fuzz::OneInput);
}
