// The simulated device behind the HART frame decoder: raw frames, and
// well-formed requests of any command with any data, several in a row so
// that a write's effect meets the next request. The device never answers a
// frame that does not decode, and every reply it gives decodes as a reply.
// Only the host's own refusals may come back; anything else that escapes,
// and any sanitizer report, is a finding.
#include <cstdint>
#include <optional>
#include <vector>

#include "device/device.h"
#include "fuzz/fuzz_host.h"
#include "hart/frame.h"

namespace kvx::fuzz {
namespace {

// Every reply of the device is a well-formed reply frame.
void CheckReply(const std::optional<std::vector<std::uint8_t>>& reply) {
  if (!reply) return;
  const hart::Decoded d = hart::Decode(*reply);
  if (!d.frame) Finding("the device gave a malformed reply");
  if (d.frame->kind != hart::FrameKind::Reply) Finding("the device answered with a request");
}

void OneInput(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 1)) {
    case 1: {
      // Raw bytes: the device stays silent on a frame that does not decode.
      device::Device& device = FreshDevice();
      const std::vector<std::uint8_t> bytes = in.ConsumeRemainingBytes<std::uint8_t>();
      const bool decodes = hart::Decode(bytes).frame.has_value();
      const auto reply = device.Handle(bytes);
      if (!decodes && reply) Finding("the device answered a frame that does not decode");
      CheckReply(reply);
      break;
    }
    default: {
      // A well-formed request to the device, any command, any data; several
      // in a row reach the states that writes leave behind.
      device::Device& device = FreshDevice();
      const int requests = in.ConsumeIntegralInRange(1, 4);
      for (int i = 0; i < requests; ++i) {
        hart::Frame request;
        request.kind = hart::FrameKind::Request;
        request.address = in.ConsumeIntegral<std::uint8_t>() == 0 ? hart::Address{} : device.address();
        request.command = in.ConsumeIntegral<std::uint8_t>();
        request.data =
            in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, hart::kMaxData));
        CheckReply(device.Handle(hart::Encode(request)));
      }
      break;
    }
  }
}

}  // namespace
}  // namespace kvx::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kvx::fuzz::SharedSession();
  return 0;
}

// The device describes its commands through the component.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kvx::fuzz::RunInput(data, size, "simulated device", kvx::fuzz::OneInput);
}
