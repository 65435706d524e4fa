/*
 * Runs the serve-device command. It builds one or several simulated devices from the session's
 * state, starts each on the process profile, and serves them until a stop signal, either over
 * HART-IP (plain, or TLS and DTLS with a PSK file) or over a serial line. Several devices share
 * one frame handler that offers each frame to each device in turn, and the first reply is sent.
 * Placements come from --devices or --device-at, and each placed device gets its own address,
 * device id and tag. A repeated address, state file or device id is refused before anything is
 * served.
 */
#include "ddhost/serve.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ddhost/connection.h"
#include "ddhost/stop_signals.h"
#include "device/device.h"
#include "device/hartip_server.h"
#include "device/secure_server.h"
#include "device/serial_server.h"
#include "device/state_file.h"
#include "hart/bytes.h"
#include "hart/frame.h"
#include "hart/serial.h"
#include "host/core/atomic_file.h"

namespace kvx::ddhost {

namespace {

// The highest polling address a device of universal revision 5 takes.
constexpr int kMaxServedAddress = 15;

// Where one of several devices stands: its polling address, and the file
// that keeps its state (empty: none).
struct ServedPlacement {
  // Lies from 0 to kMaxServedAddress, which is checked when it is parsed from --device-at.
  int address = 0;
  std::string state_file;
};

// Without --device-at it places opt.devices devices at 0 to N-1 with no state file, so --devices 3
// gives 0, 1 and 2. Otherwise each --device-at text is split at its first colon: '4:a.state' gives
// address 4 with file 'a.state', and '4' gives address 4 with no file.
std::vector<ServedPlacement> ServedPlacements(const ServeOptions& opt) {
  std::vector<ServedPlacement> placements;
  if (opt.device_at.empty()) {
    for (int a = 0; a < opt.devices; ++a) placements.push_back({a, ""});
    return placements;
  }
  for (const std::string& text : opt.device_at) {
    const auto colon = text.find(':');
    const std::string address = text.substr(0, colon);
    ServedPlacement p;
    // from_chars must consume the whole text before the colon, so '4x', ' 4' and an empty address
    // such as ':file' are all refused.
    auto [end, ec] = std::from_chars(address.data(), address.data() + address.size(), p.address);
    if (address.empty() || ec != std::errc() || end != address.data() + address.size() || p.address < 0 ||
        p.address > kMaxServedAddress)
      throw host::InputError("--device-at " + host::QuoteInput(text) +
                             ": the polling address is a number from 0 to 15 (ADDRESS[:STATEFILE])");
    if (colon != std::string::npos) {
      p.state_file = text.substr(colon + 1);
      if (p.state_file.empty())
        throw host::InputError("--device-at " + host::QuoteInput(text) + ": no state file after ':'");
    }
    // Addresses must differ. State files are compared as absolute, lexically normalised paths, so
    // 'a.state' and './a.state' count as the same file.
    for (const auto& other : placements) {
      if (other.address == p.address)
        throw host::InputError("--device-at: two devices at polling address " + std::to_string(p.address));
      if (!p.state_file.empty() && !other.state_file.empty() &&
          std::filesystem::absolute(other.state_file).lexically_normal() ==
              std::filesystem::absolute(p.state_file).lexically_normal())
        throw host::InputError("--device-at: two devices keep their state in " +
                               host::QuoteInput(p.state_file));
    }
    placements.push_back(std::move(p));
  }
  return placements;
}

// The tag of the device at polling address `address` when its state names
// none of its own: a tag that ends in a number counts on by the address
// (FT-101, FT-102, FT-103, ...); another stays as it is.
std::string NumberedTag(const std::string& tag, int address) {
  // A numbered result longer than kTagLength characters keeps the original tag.
  constexpr std::size_t kTagLength = 8;
  std::size_t digits = 0;
  while (digits < tag.size() && std::isdigit(static_cast<unsigned char>(tag[tag.size() - 1 - digits])) != 0)
    ++digits;
  // A tag with no trailing digits, or with more than six, is returned unchanged.
  if (digits == 0 || digits > 6) return tag;
  const std::string head = tag.substr(0, tag.size() - digits);
  // Zero padding is kept: 'FT-007' at address 3 gives 'FT-010', and 'PT99' at address 2 gives
  // 'PT101'.
  std::string number = std::to_string(std::stol(tag.substr(tag.size() - digits)) + address);
  if (number.size() < digits) number.insert(0, digits - number.size(), '0');
  // 'TAGNAME9' at address 1 would need nine characters, so it stays 'TAGNAME9'.
  return head.size() + number.size() <= kTagLength ? head + number : tag;
}

// One served device, with or without a state file.
struct ServedDevice {
  // MakeServed sets exactly one of plain and kept: plain without a state file, kept with one.
  std::unique_ptr<device::Device> plain;
  std::unique_ptr<device::PersistentDevice> kept;
  int address = 0;
  std::string state_file;

  device::Device& device() { return kept ? kept->device() : *plain; }
  std::optional<std::vector<std::uint8_t>> Handle(std::span<const std::uint8_t> frame, std::ostream& err) {
    if (!kept) return plain->Handle(frame);
    // Only an InputError from the persistent device is caught here. It turns into no reply, so the
    // server keeps running.
    try {
      return kept->Handle(frame);
    } catch (const host::InputError& e) {
      // The line says the device's memory did not keep the write; the
      // master gets no reply and tries again or reports it.
      err << "ddhost serve-device: " << e.what() << std::endl;
      return std::nullopt;
    }
  }
};

// The device of `state` (settings included when it keeps a state file).
ServedDevice MakeServed(host::Session& session, host::Values state, const host::Values& settings,
                        const std::string& state_file) {
  ServedDevice s;
  // Without a state file the settings go to the Device constructor. With one, they are merged into
  // the state and override equal names before the persistent device is built.
  if (state_file.empty()) {
    s.plain = std::make_unique<device::Device>(session, std::move(state), settings);
  } else {
    // A state file that cannot be written is refused now, not at the
    // first write a master makes.
    device::PrepareStateFile(state_file);
    for (const auto& [name, value] : settings) state[name] = value;
    s.kept = std::make_unique<device::PersistentDevice>(session, std::move(state), state_file);
  }
  s.state_file = state_file;
  return s;
}

// The devices of --devices or --device-at: each at its polling address,
// with a device id (base + address) and tag of its own unless its state
// file names them, and its state from its file.
std::vector<ServedDevice> MakeServedDevices(host::Session& session, const ServeOptions& opt,
                                            const host::Values& settings) {
  // Every device starts from a copy of the session's state. The lambdas read a number (0 when
  // absent) or a text (empty when absent or not text) from a value map.
  const host::Values& base = session.device_state();
  auto number = [&](const host::Values& v, const char* name) {
    auto it = v.find(name);
    return it == v.end() ? 0.0 : it->second.as_double();
  };
  auto text = [&](const host::Values& v, const char* name) {
    auto it = v.find(name);
    return it == v.end() || it->second.kind() != TagKind::Text ? std::string() : it->second.text();
  };
  const auto base_id = static_cast<std::uint32_t>(number(base, "device_id"));
  std::vector<ServedDevice> served;
  for (const ServedPlacement& p : ServedPlacements(opt)) {
    host::Values state = base;
    // The base id plus the address, masked to its low 24 bits: base 0xFFFFFE at address 3 wraps to
    // 0x000001.
    state["device_id"] =
        Tagged::I32(static_cast<std::int32_t>((base_id + static_cast<std::uint32_t>(p.address)) & 0xFFFFFF));
    state["tag"] = Tagged::Text(NumberedTag(text(base, "tag"), p.address));
    // The state file's own values override the generated id and tag. The path is checked as an
    // output path before it is read.
    if (!p.state_file.empty()) {
      host::CheckOutputPath(p.state_file, "state file");
      for (const auto& [name, value] : device::LoadState(p.state_file)) state[name] = value;
    }
    // The command line places the device, whatever its file says.
    state["polling_address"] = Tagged::I32(p.address);
    state["COMMHARTBUSADDRESS"] = Tagged::I32(p.address);
    ServedDevice s = MakeServed(session, std::move(state), settings, p.state_file);
    s.address = p.address;
    // A state file can bring back an id that another device already has. hart::SameDevice compares
    // the devices' addresses, and any match is refused.
    for (auto& other : served) {
      if (hart::SameDevice(other.device().address(), s.device().address()))
        throw host::InputError(
            "the devices at polling addresses " + std::to_string(other.address) + " and " +
            std::to_string(p.address) + " have the same device id " +
            hart::HexNumber(static_cast<std::uint32_t>(number(s.device().values(), "device_id")), 6) +
            ": each needs its own");
    }
    served.push_back(std::move(s));
  }
  return served;
}

}  // namespace

// Registers serve-device on `app` and writes the parsed values into `opt`.
void AddServeCommand(CLI::App& app, ServeOptions& opt) {
  opt.command = app.add_subcommand("serve-device",
                                   "serve the simulated device (or several: --devices) over HART-IP (UDP and "
                                   "TCP) until SIGINT or SIGTERM");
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
      "the flow (m³/h) the device measures in real time: constant:V, ramp:FROM:TO:SECONDS, "
      "sine:MEAN:AMPLITUDE:PERIOD, steps:V1,V2,...:SECONDS, noise:MEAN:AMPLITUDE[:SEED], parts "
      "joined by '+', default (sine:12.5:2.5:60, the default), or off (the flow stays as the state "
      "has it)");
  auto* devices = opt.command
                      ->add_option("--devices", opt.devices,
                                   "serve N devices (1 to 16) at the polling addresses 0 to N-1, each with "
                                   "a device id and tag of its own (a multidrop loop)")
                      ->check(CLI::Range(1, 16));
  auto* device_at = opt.command->add_option(
      "--device-at", opt.device_at,
      "repeatable: a device at polling ADDRESS (0 to 15), its state kept in STATEFILE if given "
      "(ADDRESS[:STATEFILE])");
  // Conflicting options are declared to CLI11, so Serve only sees consistent sets. --devices and
  // --device-at exclude each other and --state-file. --secure excludes the serial-line options.
  // --serial and --pty exclude the network options and --max-sessions.
  devices->excludes(device_at);
  opt.command->get_option("--state-file")->excludes(devices)->excludes(device_at);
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
  // A serial port or pty needs no address, so a bad --listen is refused only when serving over the
  // network.
  if (!on_line && !listen) throw host::InputError("--listen " + host::QuoteInput(opt.listen) + ": " + error);
  // --secure and --psk-file must be given together or not at all; either one alone is refused.
  if (opt.secure != !opt.psk_file.empty()) throw host::InputError("--secure and --psk-file go together");
  device::SecureOptions secure;
  if (opt.secure) {
    secure.keys = hart::tls::ReadPskFile(opt.psk_file);
    // The log lambda holds `err` by reference, so `err` must outlive the secure server.
    secure.log = [&err](const std::string& line) { err << "ddhost serve-device: " << line << std::endl; };
  }

  // Without --process the device measures the default profile; "off"
  // keeps the flow as the state has it.
  const std::optional<device::Profile> process =
      device::ParseProcess(opt.process.empty() ? std::string(device::Profile::kDefault) : opt.process);
  device::SteadyClock clock;

  // --devices defaults to 0, so several devices are served only when one of the two options was
  // given. Otherwise the single device uses --state-file.
  const bool several = opt.devices > 0 || !opt.device_at.empty();
  std::vector<ServedDevice> served;
  if (several) {
    served = MakeServedDevices(session, opt, settings);
  } else {
    served.push_back(MakeServed(session, session.device_state(), settings, opt.state_file));
  }
  for (auto& s : served) {
    // A device runs a profile only when ParseProcess returned one.
    if (process) s.device().Run(*process, clock);
  }
  // A loop of devices: the one whose address the frame carries answers.
  device::FrameHandler handler = [&](std::span<const std::uint8_t> frame) {
    // Devices are asked in placement order. A device that does not answer gives nullopt, and when
    // none answers the frame gets no reply.
    for (auto& s : served) {
      if (auto reply = s.Handle(frame, err)) return reply;
    }
    return std::optional<std::vector<std::uint8_t>>();
  };
  // The devices, one line each, after the first line.
  std::string listing;
  if (several) {
    for (auto& s : served) {
      const host::Values& v = s.device().values();
      auto it = v.find("tag");
      // A tag that is missing or not text prints as empty.
      listing += "device at polling address " + std::to_string(s.address) + ": device id " +
                 hart::HexNumber(static_cast<std::uint32_t>(v.find("device_id")->second.as_double()), 6) +
                 ", tag " + (it != v.end() && it->second.kind() == TagKind::Text ? it->second.text() : "") +
                 (s.state_file.empty() ? "" : ", state file " + s.state_file) + "\n";
    }
  }

  device::ServerOptions o;
  std::optional<device::Server> server;
  std::optional<device::SecureServer> secure_server;
  std::optional<hart::PseudoTerminal> pty;
  std::optional<hart::SerialLine> port;
  // Only one of pty, port, server and secure_server is set, chosen by the same flags that later
  // pick how to serve.
  if (on_line) {
    if (opt.pty) {
      pty.emplace(hart::OpenPseudoTerminal());
    } else {
      port.emplace(hart::SerialLine::Open(opt.serial));
    }
  } else {
    o.listen = *listen;
    // Neither --udp nor --tcp means both; naming one means only that one.
    o.udp = opt.udp || !opt.tcp;
    o.tcp = opt.tcp || !opt.udp;
    o.max_sessions = opt.max_sessions;
    if (opt.secure) {
      secure_server.emplace(o, std::move(secure), handler);
    } else {
      server.emplace(o, handler);
    }
  }
  // The stop handlers are installed after the line or server exists. They stay until Serve
  // returns, when StopSignals restores the earlier ones.
  const StopSignals signals;

  if (on_line) {
    hart::SerialLine& line = pty ? pty->master : *port;
    out << "serving the simulated device on " << (pty ? pty->path : opt.serial) << " ("
        << (pty ? "pty" : "serial") << ")\n"
        << listing << std::flush;
    device::SerialServer(handler, line).Serve(signals.fd());
  } else {
    const char* udp = opt.secure ? "dtls" : "udp";
    const char* tcp = opt.secure ? "tls" : "tcp";
    // The printed address is the server's endpoint rather than --listen, which may ask for port 0.
    const hart::Endpoint endpoint = server ? server->endpoint() : secure_server->endpoint();
    out << "serving the simulated device on " << endpoint.Text() << " ("
        << (o.udp && o.tcp ? std::string(udp) + ", " + tcp
            : o.udp        ? udp
                           : tcp)
        << ")\n"
        << listing << std::flush;
    if (server) {
      server->Run(signals.fd());
    } else {
      secure_server->Run(signals.fd());
    }
  }
  // Reached when the serve loop returns; errors leave as exceptions.
  return 0;
}

}  // namespace kvx::ddhost
