// What a serial port receives, as arbitrary bytes: the port's error marks
// undone, frames found after their preambles. Every frame found is as
// long as its delimiter and byte count say; a sound one has a matching
// checksum and is found again, the same, when sent anew after two
// preambles.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "hart/frame.h"
#include "hart/serial_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kvx;
  const std::vector<std::uint8_t> raw(data, data + size);
  for (const hart::ScannedFrame& f : hart::ScanPortBytes(raw)) {
    if (f.bytes.empty() || !hart::IsDelimiter(f.bytes[0])) fuzz::Finding("a frame without a delimiter");
    const std::size_t header = hart::HeaderSize(f.bytes[0]);
    if (f.bytes.size() < header + 1 || f.bytes.size() != header + f.bytes[header - 1] + 1)
      fuzz::Finding("a frame whose length does not follow its byte count");
    if (f.preambles < hart::kSyncPreambles) fuzz::Finding("a frame after fewer than two preambles");
    if (!f.sound()) continue;
    std::uint8_t sum = 0;
    for (auto b : f.bytes) sum ^= b;
    if (sum != 0) fuzz::Finding("a sound frame whose checksum does not match");
    std::vector<std::uint8_t> again;
    for (auto b : hart::WithPreambles(f.bytes, hart::kSyncPreambles)) {
      again.push_back(b);
      if (b == 0xFF) again.push_back(0xFF);  // as a port with PARMRK delivers it
    }
    const auto found = hart::ScanPortBytes(again);
    if (found.size() != 1 || found[0].bytes != f.bytes || !found[0].sound())
      fuzz::Finding("a sound frame is not found again");
  }
  return 0;
}
