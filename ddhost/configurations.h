// `ddhost upload`, `diff` and `download`: a device's configuration as a
// file (docs/configurations.md), compared and written back.
#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ddhost/cli_fwd.h"
#include "ddhost/command.h"
#include "ddhost/connection.h"
#include "host/configuration/configuration.h"
#include "host/core/atomic_file.h"
#include "host/core/session.h"
#include "host/core/values.h"
#include "host/operation/operation.h"

namespace kvx::ddhost {

// The word for the connected device where a configuration file can stand.
inline constexpr std::string_view kDeviceSide = "device";

struct ConfigOptions {
  std::string output;             // upload -o FILE
  std::string a, b;               // diff A B
  std::string file;               // download FILE
  std::vector<std::string> only;  // download --only NAME...
  std::string answers;            // download --answers FILE
  bool dry_run = false;
  bool json = false;
  CLI::App* upload = nullptr;
  CLI::App* diff = nullptr;
  CLI::App* download = nullptr;

  // Made ready before the device is reached (Prepare).
  std::unique_ptr<host::AtomicFile> output_file;
  std::optional<host::Configuration> config_a, config_b, download_config;
};

void AddConfigCommands(CLI::App& app, ConfigOptions& opt);

// Whether one of the three was given, and whether it needs the device
// (upload, download, diff with `device`).
bool ConfigCommandParsed(const ConfigOptions& opt);
bool ConfigNeedsDevice(const ConfigOptions& opt);

// What is refused before the device is reached: configuration files that
// cannot be read or are not configurations of this description, an output
// file that cannot be written, --only names. Throws host::InputError.
void PrepareConfigCommand(host::Session& session, ConfigOptions& opt);

// diff of two files: no device.
int DiffFiles(host::Session& session, const ConfigOptions& opt, const std::string& lang, std::ostream& out);

// The command against the device of the context; `ready` first.
int RunConfigCommand(ConfigOptions& opt, const CommandContext& context);

}  // namespace kvx::ddhost
