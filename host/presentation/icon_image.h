// Icons of a component as a person sees them: decoding of .ico file images
// with 24-bit images, and encoding of the pixels as PNG or BMP files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::host {

// Pixels in top-down rows, four bytes per pixel: red, green, blue, alpha.
// Alpha is 255 where the icon's AND mask is clear and 0 where it is set.
struct RgbaImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// Decodes image `index` of an .ico file image. Only uncompressed 24-bit
// images are accepted; every size and offset is checked against the input.
// On failure returns std::nullopt and, if `error` is given, says why.
std::optional<RgbaImage> DecodeIco(std::span<const std::uint8_t> ico, std::string* error = nullptr,
                                   std::size_t index = 0);

// A PNG file (8-bit RGBA, written by libpng) of the image. Throws
// std::invalid_argument when the pixels do not match the size, and
// std::runtime_error when libpng fails.
std::vector<std::uint8_t> EncodePng(const RgbaImage& image);

// A BMP file (24-bit, bottom-up; alpha is dropped) of the image.
std::vector<std::uint8_t> EncodeBmp(const RgbaImage& image);

// One icon to write: `stem` is a plain file name without extension.
struct IconFile {
  std::string_view stem;
  std::span<const std::uint8_t> ico;
};

// The stems under which `ddhost identity --icons DIR` writes the two icons.
inline constexpr std::string_view kManufacturerIconStem = "manufacturer-100";
inline constexpr std::string_view kDeviceIconStem = "device-101";

// Writes DIR/<stem>.ico (the image as it is) and DIR/<stem>.png (decoded)
// for each icon, creating DIR if needed. Returns the written paths, or
// std::nullopt with `error` set when an icon is malformed, a stem is not a
// plain file name, or a file cannot be written.
std::optional<std::vector<std::filesystem::path>> WriteIconFiles(const std::filesystem::path& dir,
                                                                 std::span<const IconFile> icons,
                                                                 std::string* error = nullptr);

// The usual pair: manufacturer-100.{ico,png} and device-101.{ico,png}.
std::optional<std::vector<std::filesystem::path>> WriteIconFiles(
    const std::filesystem::path& dir, std::span<const std::uint8_t> manufacturer_ico,
    std::span<const std::uint8_t> device_ico, std::string* error = nullptr);

}  // namespace kvx::host
