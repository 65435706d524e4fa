// `ddhost info`: the connected device at a glance. After the upload every
// command starts with, it reads the device's identity (command 0), tag,
// descriptor and date (13), message (12), loop current and percent of range
// (2), the primary value (the variable that the description's dynamic
// variable PV names, through the command that reads it) and the additional
// status (48), and shows them with the description's words and units in
// the chosen language: enumeration texts, the texts of every set status
// bit, unit texts.
//
// On a device the description does not fit, the primary value is not read
// (only device-specific commands carry it) and the transmitter-specific
// status bits are shown as masks: their words are those of the device the
// description is for.
#pragma once

#include <ostream>
#include <string>

#include "ddhost/cli_fwd.h"
#include "ddhost/connection.h"
#include "host/link/hart_link.h"
#include "host/presentation/json.h"

namespace kvx::ddhost {

struct InfoOptions {
  bool json = false;
  CLI::App* command = nullptr;
};

// Adds the command to the command line.
void AddInfoCommand(CLI::App& app, InfoOptions& opt);

// Reads and prints, after the upload. Returns the exit status: 0, 3 when
// the device refused a read, 4 when a read got no usable reply. On a device
// the description does not fit, commands 1 and 3 (which the description
// need not describe) go through the connection's transport by their
// universal layout.
int ShowInfo(host::HartLink& link, Connection& connection, const std::string& lang, bool json,
             std::ostream& out);
// The same reads; the document that `info --json` prints.
host::Json InfoJson(host::HartLink& link, Connection& connection, const std::string& lang);

}  // namespace kvx::ddhost
