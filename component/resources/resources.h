// The library's fixed resources, found by type and number:
//
//   "ICON_GROUP" 100, 101          the manufacturer and device icons as .ico file images
//   "ICON" 1, 2                    the single images of those groups (bitmap header, pixels, mask)
//   "STRING" 1000                  "BRANTELL" (UTF-8, no terminator)
//   "_IID_DDDATAMODEL" 1           length 16 (32-bit LE) + the default interface id of _DDDataModel
//   "_IID_KERNELINFORMATION" 1     length 16 (32-bit LE) + the default interface id of _KernelInformation
//   "VERSION" 1                    the version block (see below)
//
// The version block is a sequence of UTF-8 "key\0value\0" pairs, each key
// present once: FileVersion, FileVersionText, ProductVersion, ProductName,
// InternalName, FileName and OLESelfRegister (empty value; its presence marks
// the library as self-registering). Readers ignore keys they do not know.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "model/interfaces.h"

namespace kvx::resources {

inline constexpr std::string_view kTypeIconGroup = "ICON_GROUP";
inline constexpr std::string_view kTypeIcon = "ICON";
inline constexpr std::string_view kTypeString = "STRING";
inline constexpr std::string_view kTypeVersion = "VERSION";
inline constexpr std::string_view kTypeDDDataModelIid = "_IID_DDDATAMODEL";
inline constexpr std::string_view kTypeKernelInformationIid = "_IID_KERNELINFORMATION";

inline constexpr std::int32_t kManufacturerNameString = 1000;
inline constexpr std::int32_t kVersionId = 1;

// The identity of this library as its version block states it.
inline constexpr std::string_view kFileVersion = "1.4.188.39";
inline constexpr std::string_view kFileVersionText = "1.04.0188";
inline constexpr std::string_view kProductVersion = "1.4.188.39";
inline constexpr std::string_view kProductName = "Corvan / 51 / V1.04.0x";
inline constexpr std::string_view kInternalName = "KVXBRN_V11430301";
inline constexpr std::string_view kFileName = "KVXBRN_V11430301.dll";

// A Guid in its usual 16-byte little-endian layout: Data1 (4 bytes LE),
// Data2 (2 bytes LE), Data3 (2 bytes LE), Data4 as is.
constexpr std::array<std::uint8_t, 16> GuidBytes(const Guid& g) {
  return {static_cast<std::uint8_t>(g.data1),
          static_cast<std::uint8_t>(g.data1 >> 8),
          static_cast<std::uint8_t>(g.data1 >> 16),
          static_cast<std::uint8_t>(g.data1 >> 24),
          static_cast<std::uint8_t>(g.data2),
          static_cast<std::uint8_t>(g.data2 >> 8),
          static_cast<std::uint8_t>(g.data3),
          static_cast<std::uint8_t>(g.data3 >> 8),
          g.data4[0],
          g.data4[1],
          g.data4[2],
          g.data4[3],
          g.data4[4],
          g.data4[5],
          g.data4[6],
          g.data4[7]};
}

// The resource `type`/`id`, or an empty span when there is none. The bytes
// live as long as the library.
std::span<const std::uint8_t> Find(std::string_view type, std::int32_t id);

}  // namespace kvx::resources
