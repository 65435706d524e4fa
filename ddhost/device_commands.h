// `ddhost read`, `edit` and `run`: the commands that talk to the simulated
// device over HART frames and run the component's methods.
#pragma once

#include <CLI/CLI.hpp>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "ddhost/connection.h"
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

// What can be refused before the device is reached: unknown names, a
// malformed NAME=VALUE (host::InputError).
void CheckDeviceCommand(host::Session& session, const DeviceOptions& opt);

// Runs the one that was given against the device of `connection`, over
// `link`, which Connection::Prepare made ready. `pcap`: the capture file,
// empty for none. Bad input throws host::InputError, a failing request of
// the component host::RequestFailed, a link that fails LinkFailure. On a
// device the description does not fit, edit and run and a read through a
// device-specific command are refused (host::InputError with the line that
// says so); other reads go on after that line on `shown`.
int RunDeviceCommand(host::Session& session, const DeviceOptions& opt, Connection& connection,
                     host::HartLink& link, const std::string& lang, const std::string& pcap, std::istream& in,
                     std::ostream& out, std::ostream& shown);

}  // namespace kvx::ddhost
