#include "ddhost/serve.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>

#include "ddhost/connection.h"
#include "ddhost/stop_signals.h"
#include "device/device.h"
#include "device/hartip_server.h"
#include "device/secure_server.h"
#include "device/serial_server.h"
#include "device/state_file.h"
#include "hart/serial.h"

namespace kvx::ddhost {

void AddServeCommand(CLI::App& app, ServeOptions& opt) {
  opt.command = app.add_subcommand(
      "serve-device", "serve the simulated device over HART-IP (UDP and TCP) until SIGINT or SIGTERM");
  opt.command->add_option("--listen", opt.listen,
                          "HOST:PORT to listen on (default 127.0.0.1:5094; port 0: any free)");
  opt.command->add_flag("--udp", opt.udp, "serve HART-IP over UDP (without --udp and --tcp: both)");
  opt.command->add_flag("--tcp", opt.tcp, "serve HART-IP over TCP (without --udp and --tcp: both)");
  opt.command->add_option("--state-file", opt.state_file,
                          "the device's state: read at start, written after every accepted write");
  auto* sessions =
      opt.command->add_option("--max-sessions", opt.max_sessions, "sessions served at once (default 8)")
          ->check(CLI::Range(1, 64));
  auto* serial = opt.command->add_option(
      "--serial", opt.serial, "serve on the serial port PATH instead (1200 bit/s, 8 data bits, odd parity)");
  auto* pty =
      opt.command->add_flag("--pty", opt.pty, "serve on a new pseudo-terminal instead and print its path");
  auto* secure =
      opt.command->add_flag("--secure", opt.secure,
                            "secure HART-IP only (version 2): TLS over TCP, DTLS over UDP, on the same port");
  opt.command->add_option("--psk-file", opt.psk_file,
                          "with --secure: FILE of lines `identity hexkey` (readable by its owner only)");
  opt.command->add_option(
      "--process", opt.process,
      "the device measures a moving flow (m³/h) in real time: constant:V, ramp:FROM:TO:SECONDS, "
      "sine:MEAN:AMPLITUDE:PERIOD, steps:V1,V2,...:SECONDS, noise:MEAN:AMPLITUDE[:SEED], parts "
      "joined by '+', or default (sine:12.5:2.5:60); without it the flow stays as the state has "
      "it");
  secure->excludes(serial)->excludes(pty);
  serial->excludes(pty);
  for (auto* line : {serial, pty}) {
    for (const char* network : {"--listen", "--udp", "--tcp"})
      line->excludes(opt.command->get_option(network));
    line->excludes(sessions);
  }
}

int Serve(host::Session& session, const ServeOptions& opt, const host::Values& settings, std::ostream& out,
          std::ostream& err) {
  const bool on_line = opt.pty || !opt.serial.empty();
  std::string error;
  auto listen = hart::Resolve(opt.listen, hart::ip::kDefaultPort, &error);
  if (!on_line && !listen) throw host::InputError("--listen " + host::QuoteInput(opt.listen) + ": " + error);
  if (opt.secure != !opt.psk_file.empty()) throw host::InputError("--secure and --psk-file go together");
  device::SecureOptions secure;
  if (opt.secure) {
    try {
      secure.keys = hart::tls::ReadPskFile(opt.psk_file);
    } catch (const hart::tls::KeyError& e) {
      throw host::InputError(e.what());
    }
    secure.log = [&err](const std::string& line) { err << "ddhost serve-device: " << line << std::endl; };
  }

  std::optional<device::Profile> process;
  if (!opt.process.empty()) process = device::Profile::Parse(opt.process);
  device::SteadyClock clock;

  host::Values state = session.device_state();
  std::unique_ptr<device::Device> plain;
  std::unique_ptr<device::PersistentDevice> kept;
  device::FrameHandler handler;
  if (opt.state_file.empty()) {
    plain = std::make_unique<device::Device>(session, state, settings);
    if (process) plain->Run(*process, clock);
    handler = [&](std::span<const std::uint8_t> frame) { return plain->Handle(frame); };
  } else {
    // A state file that cannot be written is refused now, not at the
    // first write a master makes.
    device::PrepareStateFile(opt.state_file);
    for (const auto& [name, value] : settings) state[name] = value;
    kept = std::make_unique<device::PersistentDevice>(session, std::move(state), opt.state_file);
    if (process) kept->device().Run(*process, clock);
    handler = [&](std::span<const std::uint8_t> frame) -> std::optional<std::vector<std::uint8_t>> {
      try {
        return kept->Handle(frame);
      } catch (const host::InputError& e) {
        // The line says the device's memory did not keep the write; the
        // master gets no reply and tries again or reports it.
        err << "ddhost serve-device: " << e.what() << std::endl;
        return std::nullopt;
      }
    };
  }

  device::ServerOptions o;
  std::optional<device::Server> server;
  std::optional<device::SecureServer> secure_server;
  std::optional<hart::PseudoTerminal> pty;
  std::optional<hart::SerialLine> port;
  if (on_line) {
    try {
      if (opt.pty) {
        pty.emplace(hart::OpenPseudoTerminal());
      } else {
        port.emplace(hart::SerialLine::Open(opt.serial));
      }
    } catch (const hart::SerialError& e) {
      throw LinkFailure(e.what());
    }
  } else {
    o.listen = *listen;
    o.udp = opt.udp || !opt.tcp;
    o.tcp = opt.tcp || !opt.udp;
    o.max_sessions = opt.max_sessions;
    try {
      if (opt.secure) {
        secure_server.emplace(o, std::move(secure), handler);
      } else {
        server.emplace(o, handler);
      }
    } catch (const std::runtime_error& e) {
      throw host::InputError(e.what());
    }
  }
  const StopSignals signals;

  if (on_line) {
    hart::SerialLine& line = pty ? pty->master : *port;
    out << "serving the simulated device on " << (pty ? pty->path : opt.serial) << " ("
        << (pty ? "pty" : "serial") << ")" << std::endl;
    try {
      device::SerialServer(handler, line).Serve(signals.fd());
    } catch (const hart::SerialError& e) {
      throw LinkFailure(e.what());
    }
  } else {
    const char* udp = opt.secure ? "dtls" : "udp";
    const char* tcp = opt.secure ? "tls" : "tcp";
    const hart::Endpoint endpoint = server ? server->endpoint() : secure_server->endpoint();
    out << "serving the simulated device on " << endpoint.Text() << " ("
        << (o.udp && o.tcp ? std::string(udp) + ", " + tcp
            : o.udp        ? udp
                           : tcp)
        << ")" << std::endl;
    if (server) {
      server->Run(signals.fd());
    } else {
      secure_server->Run(signals.fd());
    }
  }
  return 0;
}

}  // namespace kvx::ddhost
