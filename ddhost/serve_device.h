// `ddhost serve-device`: the simulated device served until SIGINT or
// SIGTERM. On a serial line (`--serial PATH`, a port with a modem or a null
// modem cable) or on a pseudo-terminal (`--pty`) whose path it prints, so
// that `ddhost --device serial:PATH` reaches it as through a modem.
#pragma once

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>

#include "host/session.h"
#include "host/values.h"

namespace kvx::ddhost {

struct ServeOptions {
  std::string serial;  // --serial PATH
  bool pty = false;    // --pty
  CLI::App* command = nullptr;
};

void AddServeDeviceCommand(CLI::App& app, ServeOptions& opt);
bool ServeDeviceParsed(const ServeOptions& opt);

// Serves the device with the session's device state and `settings` until a
// signal ends it (exit status 0). First prints one line: `pty PATH` or
// `serial PATH`. Bad options throw host::InputError; a line that cannot be
// opened or fails throws DeviceUnreachable.
int RunServeDevice(host::Session& session, const ServeOptions& opt, const host::Values& settings, std::ostream& out);

}  // namespace kvx::ddhost
