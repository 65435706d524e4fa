// `ddhost info`: the connected device at a glance (host/operation/info.h),
// in words or as JSON.
#pragma once

#include <ostream>
#include <string>

#include "ddhost/cli_fwd.h"
#include "host/operation/info.h"

namespace kvx::ddhost {

struct InfoOptions {
  bool json = false;
  CLI::App* command = nullptr;
};

// Adds the command to the command line.
void AddInfoCommand(CLI::App& app, InfoOptions& opt);

// The glance in words: one aligned row per item, what could not be read
// with why in its place.
void PrintInfo(std::ostream& out, const host::DeviceInfo& info);

// Prints the glance (as JSON: the document of `info --json`). Returns the
// exit status: 0, 3 when the device refused a read, 4 when a read got no
// usable reply.
int ShowInfo(const host::DeviceInfo& info, bool json, std::ostream& out);

}  // namespace kvx::ddhost
