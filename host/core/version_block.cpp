/*
 * Decodes a version resource block into VersionInfo. The block is split at every NUL into strings,
 * and these are read as key/value pairs. Known keys fill the named fields, and every pair, known
 * or not, is kept in block order in entries. A failure returns std::nullopt through Malformed,
 * which also writes the reason when an error string is given.
 */
#include "host/core/version_block.h"

#include <charconv>

namespace kvx::host {
namespace {

std::optional<VersionInfo> Malformed(std::string* error, std::string why) {
  if (error) *error = "malformed version block: " + std::move(why);
  return std::nullopt;
}

}  // namespace

std::optional<FourPartVersion> ParseFourPartVersion(std::string_view text) {
  FourPartVersion out{};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i > 0) {
      if (at == end || *at != '.') return std::nullopt;
      ++at;
    }
    // from_chars into uint16_t rejects values above 65535 as out of range, so "1.70000.0.0" fails.
    auto [next, ec] = std::from_chars(at, end, out[i]);
    if (ec != std::errc()) return std::nullopt;
    at = next;
  }
  if (at != end) return std::nullopt;
  return out;
}

std::optional<VersionInfo> ParseVersionBlock(std::span<const std::uint8_t> block, std::string* error) {
  if (block.empty()) return Malformed(error, "empty");
  // Because the final byte is a NUL, the loop below ends with current empty, so no string is left
  // unterminated.
  if (block.back() != 0) return Malformed(error, "does not end in a terminator");

  // Split into NUL-terminated strings.
  std::vector<std::string> strings;
  std::string current;
  for (std::uint8_t b : block) {
    if (b == 0) {
      strings.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(static_cast<char>(b));
    }
  }
  // An odd count means the last key has no value: "A\0x\0B\0" yields three strings and reports key
  // "B".
  if (strings.size() % 2 != 0) return Malformed(error, "key \"" + strings.back() + "\" has no value");

  VersionInfo info;
  for (std::size_t i = 0; i < strings.size(); i += 2) {
    const std::string& key = strings[i];
    const std::string& value = strings[i + 1];
    if (key.empty()) return Malformed(error, "empty key");
    // The search runs over the pairs already kept, so a repeated key is caught whether or not it
    // is a known key.
    for (const auto& seen : info.entries) {
      if (seen.first == key) return Malformed(error, "key \"" + key + "\" repeated");
    }
    if (key == "FileVersion" || key == "ProductVersion") {
      auto number = ParseFourPartVersion(value);
      if (!number) return Malformed(error, key + " \"" + value + "\" is not four numbers");
      if (key == "FileVersion") {
        info.fileVersion = value;
        info.fileVersionNumber = *number;
      } else {
        info.productVersion = value;
        info.productVersionNumber = *number;
      }
    } else if (key == "FileVersionText") {
      info.fileVersionText = value;
    } else if (key == "ProductName") {
      info.productName = value;
    } else if (key == "InternalName") {
      info.internalName = value;
    } else if (key == "FileName") {
      info.fileName = value;
    } else if (key == "OLESelfRegister") {
      // Only the presence of the key matters; its value is still kept in entries.
      info.selfRegistering = true;
    }
    info.entries.emplace_back(key, value);
  }
  return info;
}

}  // namespace kvx::host
