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
#include "ddhost/connection.h"
#include "ddhost/output_file.h"
#include "host/configuration/configuration.h"
#include "host/core/atomic_file.h"
#include "host/core/session.h"
#include "host/core/values.h"
#include "host/link/hart_link.h"
#include "host/methods/runtime.h"
#include "host/operation/download.h"
#include "host/operation/edit.h"
#include "host/presentation/json.h"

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

// The differences of two configurations, each described in `lang` first
// (label, display text and unit as the description gives them).
std::vector<host::Difference> Differences(host::Session& session, host::Descriptions& descriptions,
                                          host::Configuration& a, host::Configuration& b,
                                          const std::string& lang);
// {"equal", "differences": [{"name", "label", "a", "b"}]}, each side
// {"value", "text", "unit"} or null where it lacks the parameter.
host::Json DifferencesJson(const std::vector<host::Difference>& differences);

// A download against the device: the file's configuration (described in
// the language), the device's identity, the plan, and what it took.
struct DownloadRun {
  host::Configuration config;
  host::DeviceIdentity device;
  std::optional<std::string> other;  // taken from another device of the same kind
  host::DownloadPlan plan;
  std::size_t upload_transactions = 0;  // the reads of the device's values before the writes
  std::size_t own_frames = 0;           // the exchanges before the checks
  std::string refusals;                 // "NAME: why; ..." of the refused steps
};

// Reads on demand what the checks use of the device (the editor's reads;
// offline the file's values), lays `sets` over them, refuses a
// configuration of another device (InputError), and plans the download of
// `config` (only the names of `only`, when given). Nothing is written.
DownloadRun PlanDeviceDownload(host::Editor& editor, host::MethodRunner& runner, host::Transcript& transcript,
                               host::Session& session, Connection& connection, host::HartLink& link,
                               host::Configuration config, const std::vector<std::string>& only,
                               const std::vector<host::Assignment>& sets, const std::string& lang);
// Writes the plan; refuses with one line, writing nothing, when a step was
// refused. Offline the configuration file takes what was written.
void WriteDeviceDownload(host::Editor& editor, host::Session& session, Connection& connection,
                         host::HartLink& link, DownloadRun& run);
// Where a download that stopped stopped, and what it had written; nothing
// when it did not stop.
std::optional<std::string> StoppedLine(const host::DownloadPlan& plan);
// The download as `ddhost download --json` prints it.
host::Json DownloadJson(const DownloadRun& run, const host::HartLink& link, const std::string& file,
                        bool dry_run);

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

// The command against the device of `connection`, over `link`, which
// Connection::Prepare made ready. `capture` (null for none) receives every
// frame exchanged, however the command ends, except after bad input.
int RunConfigCommand(host::Session& session, ConfigOptions& opt, Connection& connection, host::HartLink& link,
                     const std::vector<host::Assignment>& sets, const std::string& lang, OutputFile* capture,
                     std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace kvx::ddhost
