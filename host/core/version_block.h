// Reading of a component's version block (resource "VERSION" 1): a sequence
// of UTF-8 "key\0value\0" pairs. Known keys: FileVersion and ProductVersion
// (four dot-separated numbers 0..65535), FileVersionText, ProductName,
// InternalName, FileName, and OLESelfRegister (presence alone marks a
// self-registering library). Other keys are kept but not interpreted.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvx::host {

using FourPartVersion = std::array<std::uint16_t, 4>;

struct VersionInfo {
  std::string fileVersion;  // e.g. "1.4.188.39"
  FourPartVersion fileVersionNumber{};
  std::string fileVersionText;  // e.g. "1.04.0188"
  std::string productVersion;
  FourPartVersion productVersionNumber{};
  std::string productName;
  std::string internalName;
  std::string fileName;
  bool selfRegistering = false;
  // Every pair in block order, the known ones included.
  std::vector<std::pair<std::string, std::string>> entries;
};

// "a.b.c.d" with each part a decimal number 0..65535.
std::optional<FourPartVersion> ParseFourPartVersion(std::string_view text);

// Parses a version block. Fails (std::nullopt, with the reason in `error` if
// given) when the block is empty, does not end in a terminator, holds a key
// without a value, an empty or repeated key, or a FileVersion/ProductVersion
// that is not four numbers.
std::optional<VersionInfo> ParseVersionBlock(std::span<const std::uint8_t> block,
                                             std::string* error = nullptr);

}  // namespace kvx::host
