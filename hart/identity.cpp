/*
 * Reads a device's identity out of the data of a reply to command 0 by fixed byte offsets, and
 * looks up manufacturer codes in the compiled-in table. ParseIdentity fills a DeviceIdentity, and
 * ManufacturerText builds its display line on ManufacturerName.
 */
#include "hart/identity.h"

#include <algorithm>
#include <cstdio>

#include "generated/hart_manufacturer_codes.h"
#include "hart/bytes.h"
#include "hart/frame.h"

namespace kvx::hart {

namespace {

constexpr std::size_t kIdentityBytes = 12;
constexpr std::uint8_t kRevisionWithManufacturer = 7;
constexpr std::size_t kManufacturerAt = 17;

// Big-endian: the bytes 0x12 0x34 give 0x1234. The caller keeps at + 1 inside the data.
std::uint16_t Word(std::span<const std::uint8_t> data, std::size_t at) {
  return static_cast<std::uint16_t>((data[at] << 8) | data[at + 1]);
}

}  // namespace

std::optional<DeviceIdentity> ParseIdentity(std::span<const std::uint8_t> data) {
  if (data.size() < kIdentityBytes || data[0] != kExpansionCode) return std::nullopt;
  DeviceIdentity id;
  id.expanded_device_type = Word(data, 1);
  // The high byte of the expanded device type. It is replaced below only for universal revision 7
  // and up.
  id.manufacturer = data[1];
  id.request_preambles = data[3];
  id.universal_revision = data[4];
  id.device_revision = data[5];
  id.software_revision = data[6];
  // The top five bits: 0x2C shifted right by three gives 5.
  id.hardware_revision = static_cast<std::uint8_t>(data[7] >> 3);
  id.device_id =
      (static_cast<std::uint32_t>(data[9]) << 16) | (static_cast<std::uint32_t>(data[10]) << 8) | data[11];
  // A revision 7 reply too short to reach byte 18 keeps the byte 1 value.
  if (id.universal_revision >= kRevisionWithManufacturer && data.size() >= kManufacturerAt + 2)
    id.manufacturer = Word(data, kManufacturerAt);
  return id;
}

std::optional<std::string_view> ManufacturerName(std::uint32_t code) {
  const auto& table = generated::kManufacturerCodes;
  const auto it = std::find_if(table.begin(), table.end(), [code](const generated::ManufacturerCode& m) {
    // Entries with a negative code never match, and the first matching entry wins.
    return m.code >= 0 && static_cast<std::uint32_t>(m.code) == code;
  });
  if (it == table.end()) return std::nullopt;
  return it->name;
}

std::string ManufacturerText(std::uint32_t code) {
  if (auto name = ManufacturerName(code)) return std::string(*name);
  return "unknown manufacturer " + HexNumber(code, 2, HexCase::Upper);
}

}  // namespace kvx::hart
