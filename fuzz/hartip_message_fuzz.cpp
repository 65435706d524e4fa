// The HART-IP message reader on raw bytes: a datagram parsed whole, and the
// same bytes as a TCP stream cut into pieces of any size. A message that
// parses encodes back to the same bytes; the stream gives the messages one
// after another whatever the cuts, and holds no more than one message.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "hart/hartip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ip = kvx::hart::ip;
  using kvx::fuzz::Finding;
  FuzzedDataProvider in(data, size);
  const std::size_t piece = in.ConsumeIntegralInRange<std::size_t>(1, 64);
  const std::vector<std::uint8_t> bytes = in.ConsumeRemainingBytes<std::uint8_t>();

  ip::Parsed whole = ip::Parse(bytes);
  if (whole.message) {
    if (ip::Encode(*whole.message) != bytes) Finding("a parsed message does not encode back to its bytes");
    if (!whole.error.empty()) Finding("a message and an error");
    (void)ip::StatusText(whole.message->header.id, whole.message->header.status);
    (void)ip::ParseInitiateBody(whole.message->body);
  } else if (whole.error.empty() || whole.error.find('\n') != std::string::npos) {
    Finding("no message and no one-line error");
  }

  // The stream: pieces of `piece` bytes. Whole messages out, in order; what
  // they take plus what is pending is what went in, until an error.
  ip::StreamReader reader;
  std::size_t taken = 0;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::size_t n = std::min(piece, bytes.size() - at);
    reader.Feed(std::span(bytes).subspan(at, n));
    while (auto m = reader.Next()) {
      const auto again = ip::Encode(*m);
      if (!std::equal(again.begin(), again.end(), bytes.begin() + static_cast<std::ptrdiff_t>(taken)))
        Finding("a stream message is not the bytes it came from");
      taken += again.size();
    }
    if (reader.error().empty() && taken + reader.pending() != at + n) Finding("the stream lost bytes");
    if (reader.pending() > ip::kMaxMessage) Finding("the stream holds more than one message");
  }
  if (whole.message && reader.error().empty() && taken != bytes.size())
    Finding("a whole message did not come out of the stream");
  return 0;
}
