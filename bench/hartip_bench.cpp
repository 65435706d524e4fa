// HART transactions through `serve-device`'s server on loopback with our
// HART-IP client, over UDP and over TCP: the host's link builds each
// request from the component's description of the command, the client
// sends it in a pass-through message, the server hands it to the simulated
// device and the reply comes back and is read into the host's values. One
// transaction per iteration; items per second are transactions per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "bench/requests.h"
#include "device/device.h"
#include "device/hartip_server.h"
#include "hart/hartip_client.h"
#include "host/link/hart_link.h"

namespace kvx::bench {
namespace {

// serve-device's server and its device in a thread of their own, with a
// session of their own, for the life of the object. `process`: the device
// measures the default profile in real time, as serve-device's does
// without --process (else it stands still, as with --process off).
class LoopbackServer {
 public:
  explicit LoopbackServer(bool process)
      : session_(host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState())),
        device_(*session_, session_->device_state()) {
    if (process) device_.Run(device::Profile::Parse(device::Profile::kDefault), clock_);
    device::ServerOptions o;
    o.listen = hart::Endpoint{{127, 0, 0, 1}, 0};
    server_ = std::make_unique<device::Server>(
        o, [this](std::span<const std::uint8_t> f) { return device_.Handle(f); });
    if (::pipe(stop_) != 0) std::abort();
    thread_ = std::thread([this] { server_->Run(stop_[0]); });
  }
  ~LoopbackServer() {
    (void)::write(stop_[1], "x", 1);
    thread_.join();
    ::close(stop_[0]);
    ::close(stop_[1]);
  }
  hart::Endpoint endpoint() const { return server_->endpoint(); }

 private:
  std::unique_ptr<host::Session> session_;
  device::SteadyClock clock_;
  device::Device device_;
  std::unique_ptr<device::Server> server_;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

void BM_HartIpTransaction(benchmark::State& state, bool tcp, std::int32_t command, bool process = false) {
  LoopbackServer server(process);
  hart::ip::ClientOptions o;
  o.server = server.endpoint();
  o.tcp = tcp;
  hart::ip::Client client(o);
  host::Session& s = ReferenceSession();
  host::HartLink link(s, client);
  for (auto _ : state) {
    host::SendResult r = link.Send(command);
    if (!r.answered() || r.response_code != 0) state.SkipWithError("the transaction failed");
  }
  state.SetItemsProcessed(state.iterations());
  client.Close();
}
BENCHMARK_CAPTURE(BM_HartIpTransaction, udp_command_0, false, 0)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_HartIpTransaction, udp_command_48, false, 48)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_HartIpTransaction, udp_command_2, false, 2)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
// The same with the device's process running.
BENCHMARK_CAPTURE(BM_HartIpTransaction, udp_command_0_process, false, 0, true)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_HartIpTransaction, udp_command_48_process, false, 48, true)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_HartIpTransaction, udp_command_2_process, false, 2, true)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_HartIpTransaction, tcp_command_0, true, 0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_HartIpTransaction, tcp_command_48, true, 48)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
}  // namespace kvx::bench
