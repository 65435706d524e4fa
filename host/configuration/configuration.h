// A device's configuration as a file: the values of the parameters that
// the description puts in its upload set (the entries of the menu
// `upload_variables`), with the device's identity, the description's
// version, when and from what it was taken, and for people each
// parameter's label, display text and unit. docs/configurations.md gives
// the format with an example.
//
// The file is one UTF-8 JSON document written with two-blank indentation,
// one parameter per object, in the description's order: two files diff
// well with ordinary tools. Reading it checks everything before anything
// uses it; a file that is not what this host writes is refused with one
// line (InputError).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/values.h"
#include "host/link/descriptions.h"
#include "host/link/hart_items.h"

namespace kvx::host {

// What identifies the document, the version of its format this host writes
// and reads (a later version is refused), and the limits of what it reads.
inline constexpr std::string_view kConfigurationFormat = "ddhost-configuration";
inline constexpr std::int64_t kConfigurationFormatVersion = 1;
inline constexpr std::size_t kMaxConfigurationBytes = 1 << 20;
inline constexpr std::size_t kMaxConfigurationText = 1024;
inline constexpr std::size_t kMaxConfigurationDepth = 8;

// The device a configuration belongs to: what command 0 and the tag tell.
struct DeviceIdentity {
  std::int64_t manufacturer = 0;          // manufacturer code
  std::string manufacturer_name;          // for people
  std::int64_t expanded_device_type = 0;  // manufacturer code << 8 | device type
  std::int64_t device_revision = 0;       // transmitter_revision
  std::int64_t device_id = 0;
  std::string tag;
};

struct ConfigurationEntry {
  std::string name;
  Tagged value;
  // For people, in the configuration's language; not read back.
  std::string label, text, unit;
};

struct Configuration {
  DeviceIdentity device;
  std::string description_device;   // KernelInformation's DeviceName
  std::string description_version;  // KernelInformation's GetLocalVersion
  std::string taken;                // when: UTC, "YYYY-MM-DDTHH:MM:SSZ"
  std::string from;                 // from what: the device as --device names it
  std::string language = "en";      // of label, text and unit
  std::vector<ConfigurationEntry> parameters;

  const ConfigurationEntry* Find(std::string_view name) const;
};

// The parameters of the upload set, in the description's order.
std::vector<std::string> UploadSet(Session& session);

// The variables that hold the identity (command 0 and the tag).
const std::vector<std::string>& IdentityVariables();

// The identity that the host's values hold.
DeviceIdentity IdentityOf(Descriptions& descriptions, const Values& values, std::string_view lang);
// Lays an identity into values as the device's reply would.
void PutIdentity(Descriptions& descriptions, const DeviceIdentity& identity, Values& values);

// {"manufacturer": 17, "manufacturerName": "Brantell", "expandedDeviceType":
// 4419, "deviceRevision": 3, "deviceId": 4820, "tag": "FT-101"}
nlohmann::ordered_json DeviceJson(const DeviceIdentity& identity);

// "manufacturer Brantell (17), expanded device type 0x1143, device
// revision 3, device id 0x0012d4, tag 'FT-101'"
std::string IdentityText(const DeviceIdentity& identity);

// The line that says why a configuration of `file` does not belong to the
// device `device` (another manufacturer, expanded device type or device
// revision), or nothing.
std::optional<std::string> IdentityMismatch(const DeviceIdentity& file, const DeviceIdentity& device);
// The line that says that the configuration was taken from another device
// of the same kind (device id, tag), or nothing.
std::optional<std::string> OtherDevice(const DeviceIdentity& file, const DeviceIdentity& device);

// The configuration that the host's values hold, each parameter of the
// upload set with its texts.
Configuration TakeConfiguration(Session& session, Descriptions& descriptions, const Values& values,
                                std::string_view lang, std::string from,
                                std::chrono::system_clock::time_point when);

// Label, display text and unit of every entry as the description gives
// them with the configuration's own values laid over `values`.
void DescribeEntries(Session& session, Descriptions& descriptions, Configuration& config,
                     const Values& values);

// The file's text (a trailing line break included).
std::string ConfigurationText(const Configuration& config);

// What a reader needs of the description: the upload set and the wire form
// of each parameter's type (the kind of value it takes).
struct ConfigurationSchema {
  std::vector<std::string> upload_set;
  std::function<WireType(std::string_view)> type_of;
};
ConfigurationSchema SchemaOf(Session& session, Descriptions& descriptions);

// Reads a configuration; throws InputError with one line that says what is
// wrong: not UTF-8, not JSON, too large or too deep, another document or a
// later format version, a missing or unknown key, a value of the wrong
// kind, a name that is not a parameter of the upload set, a name twice.
Configuration ParseConfiguration(std::string_view text, const ConfigurationSchema& schema);
// The same from a file (at most kMaxConfigurationBytes are read); the
// line names the file.
Configuration ReadConfiguration(const std::string& path, const ConfigurationSchema& schema);

// Whether two values of a variable are the same setting: the same bytes on
// the wire where its type has a wire form (a float as the single-precision
// number it travels as, a packed text in upper case), else the same value.
bool SameSetting(const WireType& type, const Tagged& a, const Tagged& b);

// A parameter that two configurations hold differently (or one lacks).
struct Difference {
  std::string name, label;
  std::optional<ConfigurationEntry> a, b;  // nothing where that side lacks it
};
// The differences, in the order of `a` then the names only `b` has.
std::vector<Difference> Compare(const Configuration& a, const Configuration& b,
                                const std::function<WireType(std::string_view)>& type_of);

// UTC time as "YYYY-MM-DDTHH:MM:SSZ".
std::string UtcText(std::chrono::system_clock::time_point when);

}  // namespace kvx::host
