#include "ddhost/serve.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "device/device.h"
#include "device/hartip_server.h"
#include "device/state_file.h"

namespace kvx::ddhost {

namespace {

// The write end of the pipe that the signal handler writes to.
volatile sig_atomic_t g_stop_fd = -1;

extern "C" void OnStopSignal(int) {
  const int saved = errno;
  if (g_stop_fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(g_stop_fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

void AddServeCommand(CLI::App& app, ServeOptions& opt) {
  opt.command = app.add_subcommand(
      "serve-device", "serve the simulated device over HART-IP (UDP and TCP) until SIGINT or SIGTERM");
  opt.command->add_option("--listen", opt.listen,
                          "HOST:PORT to listen on (default 127.0.0.1:5094; port 0: any free)");
  opt.command->add_flag("--udp", opt.udp, "serve HART-IP over UDP (without --udp and --tcp: both)");
  opt.command->add_flag("--tcp", opt.tcp, "serve HART-IP over TCP (without --udp and --tcp: both)");
  opt.command->add_option("--state-file", opt.state_file,
                          "the device's state: read at start, written after every accepted write");
  opt.command->add_option("--max-sessions", opt.max_sessions, "sessions served at once (default 8)")
      ->check(CLI::Range(1, 64));
}

int Serve(host::Session& session, const ServeOptions& opt, const host::Values& settings, std::ostream& out,
          std::ostream& err) {
  std::string error;
  auto listen = hart::Resolve(opt.listen, hart::ip::kDefaultPort, &error);
  if (!listen) throw host::InputError("--listen '" + opt.listen + "': " + error);

  host::Values state = session.device_state();
  std::unique_ptr<device::Device> plain;
  std::unique_ptr<device::PersistentDevice> kept;
  device::FrameHandler handler;
  if (opt.state_file.empty()) {
    plain = std::make_unique<device::Device>(session, state, settings);
    handler = [&](std::span<const std::uint8_t> frame) { return plain->Handle(frame); };
  } else {
    for (const auto& [name, value] : settings) state[name] = value;
    kept = std::make_unique<device::PersistentDevice>(session, std::move(state), opt.state_file);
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
  o.listen = *listen;
  o.udp = opt.udp || !opt.tcp;
  o.tcp = opt.tcp || !opt.udp;
  o.max_sessions = opt.max_sessions;

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make a pipe");
  hart::Fd stop_read(pipe_fds[0]), stop_write(pipe_fds[1]);

  std::optional<device::Server> server;
  try {
    server.emplace(o, handler);
  } catch (const std::runtime_error& e) {
    throw host::InputError(e.what());
  }
  g_stop_fd = stop_write.get();
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  struct sigaction old_int {
  }, old_term{};
  ::sigaction(SIGINT, &action, &old_int);
  ::sigaction(SIGTERM, &action, &old_term);

  out << "serving the simulated device on " << server->endpoint().Text() << " ("
      << (o.udp && o.tcp ? "udp, tcp"
          : o.udp        ? "udp"
                         : "tcp")
      << ")" << std::endl;
  server->Run(stop_read.get());

  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGTERM, &old_term, nullptr);
  g_stop_fd = -1;
  return 0;
}

}  // namespace kvx::ddhost
