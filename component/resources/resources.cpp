/*
 * Builds every fixed resource as a compile-time byte array and hands each out through Find as a
 * span into static storage. Icon groups are whole .ico file images from the icons module, and ICON
 * ids 1 and 2 slice out each file's single image. Interface ids are a length prefix plus Guid
 * bytes, and the manufacturer name is its raw characters with no terminator. The version pairs are
 * sized in one pass and filled in a second. Any type or id not listed gives an empty span.
 */
#include "resources/resources.h"

#include <cstddef>
#include <utility>

#include "resources/icons.h"

namespace kvx::resources {
namespace {

// A named interface-id resource: the length of the identifier (16, as a
// 32-bit little-endian number) followed by its 16 bytes.
constexpr std::array<std::uint8_t, 20> IidBlock(const Guid& g) {
  // The first four bytes spell the length 16 in little-endian order, and the next sixteen are
  // copied from the Guid layout.
  std::array<std::uint8_t, 20> out{16, 0, 0, 0};
  const auto bytes = GuidBytes(g);
  for (std::size_t i = 0; i < bytes.size(); ++i) out[4 + i] = bytes[i];
  return out;
}

constexpr auto kDDDataModelIid = IidBlock(ids::DDDataModelDefault);
constexpr auto kKernelInformationIid = IidBlock(ids::KernelInformationDefault);

template <std::size_t N>
constexpr std::array<std::uint8_t, N> Bytes(std::string_view text) {
  std::array<std::uint8_t, N> out{};
  // Copies exactly N characters and adds no terminator; N comes from the string's own size below,
  // so it never reads past the text.
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint8_t>(text[i]);
  return out;
}

constexpr std::string_view kManufacturer = "BRANTELL";
constexpr auto kManufacturerString = Bytes<kManufacturer.size()>(kManufacturer);

using Pair = std::pair<std::string_view, std::string_view>;
// The order here sets the order in the block; the empty OLESelfRegister value encodes as its key
// followed by two zero bytes.
constexpr std::array<Pair, 7> kVersionPairs{{
    {"FileVersion", kFileVersion},
    {"FileVersionText", kFileVersionText},
    {"ProductVersion", kProductVersion},
    {"ProductName", kProductName},
    {"InternalName", kInternalName},
    {"FileName", kFileName},
    {"OLESelfRegister", ""},
}};

constexpr std::size_t VersionBlockSize() {
  std::size_t n = 0;
  // For example, FileVersion (11 characters) with a 10-character value adds 11 + 1 + 10 + 1 = 23
  // bytes.
  for (const auto& [key, value] : kVersionPairs) n += key.size() + 1 + value.size() + 1;
  return n;
}

constexpr auto MakeVersionBlock() {
  // Sized by VersionBlockSize, so put must count bytes the same way or the fill no longer ends
  // exactly at the array's end.
  std::array<std::uint8_t, VersionBlockSize()> out{};
  std::size_t at = 0;
  auto put = [&](std::string_view s) {
    for (char c : s) out[at++] = static_cast<std::uint8_t>(c);
    out[at++] = 0;
  };
  for (const auto& [key, value] : kVersionPairs) {
    put(key);
    put(value);
  }
  return out;
}

constexpr auto kVersionBlock = MakeVersionBlock();

}  // namespace

std::span<const std::uint8_t> Find(std::string_view type, std::int32_t id) {
  // Types match as exact strings; a known type with an unknown id falls through to the empty
  // result.
  if (type == kTypeIconGroup) {
    if (id == kManufacturerIconGroup) return ManufacturerIconFile();
    if (id == kDeviceIconGroup) return DeviceIconFile();
  } else if (type == kTypeIcon) {
    // ICON ids are 1 and 2, not the group numbers; each gives the slice its .ico directory entry
    // locates, or empty if that entry points outside the file.
    if (id == 1) return IconImagePart(ManufacturerIconFile());
    if (id == 2) return IconImagePart(DeviceIconFile());
  } else if (type == kTypeString) {
    if (id == kManufacturerNameString) return kManufacturerString;
  } else if (type == kTypeVersion) {
    if (id == kVersionId) return kVersionBlock;
  } else if (type == kTypeDDDataModelIid) {
    if (id == 1) return kDDDataModelIid;
  } else if (type == kTypeKernelInformationIid) {
    if (id == 1) return kKernelInformationIid;
  }
  // An empty span is what the exported entry point turns into kErrResourceNotFound.
  return {};
}

}  // namespace kvx::resources
