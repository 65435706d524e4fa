// The library's two icons: the manufacturer mark (icon group 100, 32 x 32)
// and the device picture (icon group 101, 48 x 48). Both are drawn and
// encoded at compile time as complete .ico file images with one 24-bit image
// each (BITMAPINFOHEADER with doubled height, bottom-up BGR rows, an all-zero
// AND mask).
#pragma once

#include <cstdint>
#include <span>

#include "model/interfaces.h"

namespace kvx::resources {

inline constexpr std::int32_t kManufacturerIconGroup = 100;
inline constexpr std::int32_t kDeviceIconGroup = 101;

inline constexpr std::int32_t kManufacturerIconSize = 32;
inline constexpr std::int32_t kDeviceIconSize = 48;
inline constexpr std::int32_t kIconBitsPerPixel = 24;

// The .ico file images.
std::span<const std::uint8_t> ManufacturerIconFile();
std::span<const std::uint8_t> DeviceIconFile();

// The first image of an .ico file image as its directory entry locates it
// (bitmap header, pixels and mask); empty if the entry points outside.
std::span<const std::uint8_t> IconImagePart(std::span<const std::uint8_t> ico_file);

// The icons as the identity interface hands them out.
Picture ManufacturerPicture();
Picture DevicePicture();

}  // namespace kvx::resources
