// `ddhost read`, `edit` and `run`: the commands that talk to the simulated
// device over HART frames and run the component's methods.
#pragma once

#include <CLI/CLI.hpp>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "ddhost/output_file.h"
#include "host/session.h"
#include "host/values.h"

namespace kvx::ddhost {

struct DeviceOptions {
  std::vector<std::string> names;  // read NAME...
  std::string assignment;          // edit NAME=VALUE
  std::string method;              // run METHOD
  std::string answers;             // --answers FILE ("-": standard input)
  bool json = false;
  CLI::App* read = nullptr;
  CLI::App* edit = nullptr;
  CLI::App* run = nullptr;
};

// Adds the three commands to the command line.
void AddDeviceCommands(CLI::App& app, DeviceOptions& opt);

// Whether one of them was given.
bool DeviceCommandParsed(const DeviceOptions& opt);

// Runs the one that was given against a simulated device with the session's
// device state and `settings` (the device settings of the state file).
// `capture`: the capture file (opened already), null for none; it
// receives every frame exchanged, however the command ends. Bad input throws
// host::InputError, a failing request of the component host::RequestFailed.
int RunDeviceCommand(host::Session& session, const DeviceOptions& opt, const host::Values& settings,
                     const std::string& lang, OutputFile* capture, std::istream& in, std::ostream& out,
                     std::ostream& shown);

}  // namespace kvx::ddhost
