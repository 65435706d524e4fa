// `ddhost read`, `edit` and `run`: the commands that talk to the simulated
// device over HART frames and run the component's methods; and what every
// command that talks to a device judges its replies by.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ddhost/cli_fwd.h"
#include "ddhost/command.h"
#include "ddhost/connection.h"
#include "host/core/session.h"
#include "host/core/values.h"
#include "host/link/hart_link.h"
#include "host/operation/edit.h"
#include "host/operation/on_demand.h"
#include "host/operation/operation.h"

namespace kvx::ddhost {

struct DeviceOptions {
  std::vector<std::string> names;  // read NAME...
  std::string assignment;          // edit NAME=VALUE
  std::string method;              // run METHOD
  std::string answers;             // --answers FILE ("-": standard input)
  bool json = false;
  // For measurements: the full upload (false) or reads on demand (true)
  // whatever the device; and what the reads were, when the command ends.
  std::optional<bool> on_demand;
  std::function<void(const host::OnDemand&)> inspect;
  CLI::App* read = nullptr;
  CLI::App* edit = nullptr;
  CLI::App* run = nullptr;
};

// The exit status of what happened: 0, 3 for a refusal or an abort, 4 for
// no answer.
int ExitStatusOf(host::Trouble trouble);

// Whether a reply refuses: an error of the command's list, or a code the
// list does not have.
using host::Refused;
// The exit status that a send earned: 0, 3 (refused) or 4 (no usable
// reply).
int StatusOf(const host::SendResult& r);
// The exit status of a command that earned `a` and then `b`: the worse of
// the two (4 over 3 over 0).
int Worse(int a, int b);

// The data of the last reply on the link after its response code and
// device status, when a well-formed reply came.
using host::LastReplyData;

// Adds the three commands to the command line.
void AddDeviceCommands(CLI::App& app, DeviceOptions& opt);

// Whether one of them was given.
bool DeviceCommandParsed(const DeviceOptions& opt);

// What can be refused before the device is reached: unknown names, a
// malformed NAME=VALUE (host::InputError).
void CheckDeviceCommand(host::Session& session, const DeviceOptions& opt);

// Runs the command against the device: first the device's values (the
// in-process device: the upload of every value it carries; a device behind
// a link: read on demand as read, edit and run use them, and as `other`
// does when `reads_on_demand`, else uploaded), then the --set values over
// the host's values, then `ready`, then read, edit or run, whichever was
// given, or else `other` (a command that shows the host's values). Reads
// on demand that the device refused or did not answer earn exit status 3
// or 4.
// Bad input throws host::InputError, a failing request of the component
// host::RequestFailed, a link that fails LinkFailure. On a device the
// description does not fit, edit and run and a read through a
// device-specific command are refused (host::InputError with the line that
// says so); other commands go on after that line on `shown`.
int RunDeviceCommand(const DeviceOptions& opt, const CommandContext& context,
                     const std::function<int(host::Operation&)>& other = {}, bool reads_on_demand = false);

}  // namespace kvx::ddhost
