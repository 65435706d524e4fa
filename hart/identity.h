// Who a device is: what it tells in its reply to command 0, read by the
// universal command's own layout, and the manufacturer's name from the HART
// manufacturer code table (data/hart-manufacturer-codes.tsv, compiled in at
// build time).
//
// The data of the reply to command 0 (and 11), after the response code and
// the device status:
//
//   0      254
//   1, 2   expanded device type (up to universal revision 5 the
//          manufacturer code, then the device type)
//   3      preambles the device asks for in requests
//   4      universal revision
//   5      device revision
//   6      software revision
//   7      hardware revision (bits 7 to 3), physical signalling (bits 2 to 0)
//   8      flags
//   9..11  device id
//   from universal revision 6 on: 12 preambles of the replies, 13 the number
//   of device variables, 14 and 15 the configuration change counter, 16 the
//   extended device status; from revision 7 on: 17 and 18 the manufacturer
//   code, 19 and 20 the private label distributor, 21 the device profile.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kvx::hart {

struct DeviceIdentity {
  std::uint16_t expanded_device_type = 0;
  // Bytes 17 and 18 from universal revision 7 on, else the high byte of
  // the expanded device type.
  std::uint16_t manufacturer = 0;
  std::uint8_t request_preambles = 0;
  std::uint8_t universal_revision = 0;
  std::uint8_t device_revision = 0;
  std::uint8_t software_revision = 0;
  std::uint8_t hardware_revision = 0;
  std::uint32_t device_id = 0;
};

// The identity in the data of a reply to command 0 (after the two status
// bytes); nothing when the data is shorter than 12 bytes or does not begin
// with 254.
std::optional<DeviceIdentity> ParseIdentity(std::span<const std::uint8_t> data);

// The company of a manufacturer code, or nothing for a code the table lacks.
std::optional<std::string_view> ManufacturerName(std::uint32_t code);

// The company's name, or "unknown manufacturer 0xF9" for a code the table
// lacks.
std::string ManufacturerText(std::uint32_t code);

}  // namespace kvx::hart
