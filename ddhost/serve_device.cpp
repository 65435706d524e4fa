/*
 * Serves one simulated device on a serial port or a new pseudo-terminal until SIGINT or SIGTERM.
 * The signal handlers only set an atomic flag, which the serial server checks between reads.
 * RunServeDevice installs the handlers, opens the line, prints its path and hands each request
 * frame to the device. A serial failure becomes DeviceUnreachable.
 */
#include "ddhost/serve_device.h"

#include <signal.h>

#include <atomic>
#include <optional>

#include "ddhost/connection.h"
#include "device/device.h"
#include "device/serial_server.h"
#include "hart/serial.h"

namespace kvx::ddhost {

namespace {

// Set by SIGINT and SIGTERM; the server looks at it between reads.
std::atomic<bool> stop_requested{false};
// A store from a signal handler is allowed only on a lock-free atomic, so this is checked at
// compile time.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void RequestStop(int) { stop_requested.store(true); }

void CatchStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = RequestStop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

void AddServeDeviceCommand(CLI::App& app, ServeOptions& opt) {
  opt.command = app.add_subcommand("serve-device", "the simulated device on a serial line, until SIGINT or SIGTERM");
  auto* serial =
      opt.command->add_option("--serial", opt.serial, "serve on the serial port PATH (1200 bit/s, 8O1)");
  auto* pty = opt.command->add_flag("--pty", opt.pty, "serve on a new pseudo-terminal and print its path");
  serial->excludes(pty);
}

bool ServeDeviceParsed(const ServeOptions& opt) { return opt.command && opt.command->parsed(); }

int RunServeDevice(host::Session& session, const ServeOptions& opt, const host::Values& settings, std::ostream& out) {
  // One of --pty and --serial is needed; the parser already refuses both together.
  if (!opt.pty && opt.serial.empty()) throw host::InputError("serve-device needs --serial PATH or --pty");
  // Before the path is out: whoever reads it may stop the server at once.
  CatchStopSignals();
  device::Device device(session, session.device_state(), settings);
  std::optional<hart::PseudoTerminal> pty;
  std::optional<hart::SerialLine> port;
  hart::SerialLine* line = nullptr;
  // Only hart::SerialError becomes DeviceUnreachable. Any other exception, including one from the
  // device, passes through unchanged.
  try {
    if (opt.pty) {
      pty.emplace(hart::OpenPseudoTerminal());
      line = &pty->master;
      out << "pty " << pty->path << std::endl;
    } else {
      port.emplace(hart::SerialLine::Open(opt.serial));
      line = &*port;
      out << "serial " << opt.serial << std::endl;
    }
    device::SerialServer server([&device](std::span<const std::uint8_t> request) { return device.Handle(request); },
                                *line);
    server.Serve(stop_requested);
  } catch (const hart::SerialError& e) {
    throw DeviceUnreachable(e.what());
  }
  return 0;
}

}  // namespace kvx::ddhost
