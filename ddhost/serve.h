// `ddhost serve-device`: the simulated device as a HART-IP server, or on a
// serial line (a port, or a pseudo-terminal that stands in for a modem),
// until SIGINT or SIGTERM.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "ddhost/cli_fwd.h"
#include "host/core/session.h"
#include "host/core/values.h"

namespace kvx::ddhost {

struct ServeOptions {
  std::string listen = "127.0.0.1:5094";
  bool udp = false, tcp = false;
  std::string state_file;
  std::size_t max_sessions = 8;
  std::string serial;  // --serial PATH
  bool pty = false;    // --pty
  // Secure HART-IP (version 2 only): the PSK file, lines `identity hexkey`.
  bool secure = false;
  std::string psk_file;
  std::string process;  // --process SPEC
  // Several devices behind the one server: --devices N (at the polling
  // addresses 0 to N-1) or one --device-at ADDRESS[:STATEFILE] each.
  int devices = 0;
  std::vector<std::string> device_at;
  CLI::App* command = nullptr;
};

void AddServeCommand(CLI::App& app, ServeOptions& opt);

// Serves until a signal ends it; prints the address it listens on first.
// `settings`: the device settings of the state.
int Serve(host::Session& session, const ServeOptions& opt, const host::Values& settings, std::ostream& out,
          std::ostream& err);

}  // namespace kvx::ddhost
