// The reference host's HART frame layer under arbitrary bytes: the frame
// decoder (a frame that decodes encodes back to the same bytes), the
// decoding of frame data into the items of every command's transactions,
// and the single-value codecs (hart_device_fuzz.cpp puts the simulated
// device behind the decoder). Only the layer's own refusals may come back; anything else that
// escapes, and any sanitizer report, is a finding.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "hart/frame.h"
#include "host/link/descriptions.h"
#include "host/link/hart_items.h"
#include "model/codes.h"

namespace kvx::fuzz {
namespace {

void DecodeRoundTrip(std::span<const std::uint8_t> bytes) {
  const hart::Decoded d = hart::Decode(bytes);
  (void)hart::Hex(bytes);
  if (!d.frame) {
    if (d.error.empty()) Finding("a frame that does not decode gives no reason");
    return;
  }
  if (hart::Encode(*d.frame) != std::vector<std::uint8_t>(bytes.begin(), bytes.end()))
    Finding("a decoded frame does not encode to its bytes");
}

// The request and reply items of every transaction of every command,
// computed once.
const std::vector<host::WireItems>& TransactionItems() {
  static const std::vector<host::WireItems> items = [] {
    host::Session& s = SharedSession();
    host::Descriptions d(s, s.kernel());
    std::vector<host::WireItems> out;
    for (const auto& [number, name] : d.Commands()) {
      auto command = d.CommandRecord(name);
      for (const auto& t : command->transactions()->entries()) {
        for (const auto* list : {&t->state().request, &t->state().reply}) {
          if (!*list || !**list) continue;
          try {
            out.push_back(host::ItemsOf(***list, [&](std::string_view v) { return d.TypeOf(v); }));
          } catch (const host::WireError&) {
          }
        }
      }
    }
    return out;
  }();
  return items;
}

void Codecs(FuzzedDataProvider& in) {
  const std::string text = in.ConsumeRandomLengthString(40);
  const std::size_t chars = 4 * in.ConsumeIntegralInRange<std::size_t>(0, 8);
  if (auto packed = hart::PackAscii(text, chars)) (void)hart::UnpackAscii(*packed);
  (void)hart::Packable(text);
  (void)hart::ParseDate(text);
  if (auto date = hart::DateOfNumber(in.ConsumeIntegral<std::int64_t>())) (void)hart::DateText(*date);
  std::vector<std::uint8_t> bytes = in.ConsumeRemainingBytes<std::uint8_t>();
  (void)hart::UnpackAscii(std::span(bytes.data(), bytes.size() / 3 * 3));
  (void)hart::GetUnsigned(std::span(bytes.data(), std::min<std::size_t>(bytes.size(), 8)));
  if (bytes.size() >= 4)
    (void)hart::FloatAsDouble(hart::GetFloat(std::span<const std::uint8_t, 4>(bytes.data(), 4)));
  // Every wire type the host's descriptions give (as WireTypeOf makes them).
  std::vector<host::WireType> types = {{.code = TypeCode::Float, .width = 4},
                                       {.code = TypeCode::Date, .width = 3}};
  for (std::int32_t code : {TypeCode::Integer, TypeCode::Unsigned, TypeCode::Enumerated,
                            TypeCode::BitEnumerated, TypeCode::Index}) {
    for (std::size_t width = 1; width <= 4; ++width) types.push_back({.code = code, .width = width});
  }
  for (std::size_t chars = 4; chars <= 32; chars += 4) {
    types.push_back({.code = TypeCode::Ascii, .width = chars});
    types.push_back({.code = TypeCode::PackedAscii, .width = chars / 4 * 3, .chars = chars});
  }
  for (const host::WireType& type : types) {
    if (bytes.size() < type.width) continue;
    try {
      (void)host::DecodeValue(type, std::span(bytes.data(), type.width));
    } catch (const host::WireError&) {
    }
  }
}

void OneInput(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: {
      const std::vector<std::uint8_t> bytes = in.ConsumeRemainingBytes<std::uint8_t>();
      DecodeRoundTrip(bytes);
      break;
    }
    case 1: {
      const auto& all = TransactionItems();
      if (all.empty()) break;
      const host::WireItems& items = all[in.ConsumeIntegralInRange<std::size_t>(0, all.size() - 1)];
      const std::vector<std::uint8_t> bytes = in.ConsumeRemainingBytes<std::uint8_t>();
      try {
        std::size_t used = 0;
        (void)host::DecodeItems(items, bytes, &used);
        if (used > bytes.size()) Finding("decoding used more bytes than it had");
      } catch (const host::WireError&) {
      }
      break;
    }
    default:
      Codecs(in);
      break;
  }
}

}  // namespace
}  // namespace kvx::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kvx::fuzz::SharedSession();
  kvx::fuzz::TransactionItems();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  try {
    kvx::fuzz::OneInput(in);
  } catch (const std::exception& e) {
    kvx::fuzz::Unexpected("HART layer", e);
  }
  return 0;
}
