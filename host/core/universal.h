// The universal variables the host itself works with, by the names every
// HART description gives them: the identity that command 0 brings, the
// status bytes of every reply, and the tag.
#pragma once

#include <string_view>

namespace kvx::host {

inline constexpr std::string_view kManufacturer = "manufacturer_id";
inline constexpr std::string_view kDeviceType = "device_type";
inline constexpr std::string_view kRevision = "transmitter_revision";
inline constexpr std::string_view kDeviceId = "device_id";
inline constexpr std::string_view kTag = "tag";
// The variable whose enumeration is the table of manufacturer names.
inline constexpr std::string_view kManufacturerTable = "company_identification_code";
// The two status bytes of every reply.
inline constexpr std::string_view kResponseCode = "response_code";
inline constexpr std::string_view kDeviceStatus = "device_status";

}  // namespace kvx::host
