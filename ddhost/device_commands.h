// `ddhost read`, `edit` and `run`: the commands that talk to the simulated
// device over HART frames and run the component's methods.
#pragma once

#include <CLI/CLI.hpp>
#include <istream>
#include <ostream>
#include <stdexcept>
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

// The link to the device failed or no device answers: one line, exit
// status 4.
class LinkFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs the one that was given against the device of `connection`.
// `pcap`: the capture file, empty for none. Bad input throws
// host::InputError, a failing request of the component host::RequestFailed,
// a link that fails LinkFailure.
int RunDeviceCommand(host::Session& session, const DeviceOptions& opt, Connection& connection,
                     const std::string& lang, const std::string& pcap, std::istream& in, std::ostream& out,
                     std::ostream& shown);

// Only makes sure a device answers (command 0 where the link needs it) and
// ends the link; LinkFailure when none does.
int GreetDevice(host::Session& session, Connection& connection, const std::string& pcap);

}  // namespace kvx::ddhost
