// `ddhost info`: the connected device at a glance (host/operation/info.h),
// in words or as JSON.
#pragma once

#include <ostream>
#include <string>

#include "ddhost/cli_fwd.h"
#include "ddhost/connection.h"
#include "host/link/hart_link.h"
#include "host/operation/info.h"
#include "host/operation/operation.h"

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

// Reads and prints, after the upload. Returns the exit status: 0, 3 when
// the device refused a read, 4 when a read got no usable reply.
int ShowInfo(host::HartLink& link, Connection& connection, const std::string& lang, bool json,
             std::ostream& out);
// The same through the operation.
int ShowInfo(host::Operation& op, bool json, std::ostream& out);
// The same reads; the document that `info --json` prints.
host::Json InfoJson(host::HartLink& link, Connection& connection, const std::string& lang);

}  // namespace kvx::ddhost
