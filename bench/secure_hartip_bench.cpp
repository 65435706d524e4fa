// Secure HART-IP next to version 1, in the same run, on loopback: pass-
// through transactions per second with our client against a server in
// another thread (over UDP, TCP, DTLS and TLS), and the time to open a
// session (connect, session initiate, and for version 2 the handshake)
// and close it; and the handshake alone, in memory. The server's device
// answers each frame with the frame itself, so that the figures show the
// link and not the device.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "device/hartip_server.h"
#include "device/secure_server.h"
#include "hart/hartip_client.h"

namespace kvx::bench {
namespace {

enum Link : int { kUdp, kTcp, kDtls, kTls };
const char* const kLinkNames[] = {"udp", "tcp", "dtls", "tls"};
const hart::tls::Key kKey(16, 0x42);
// Command 0 as a short frame: what every session sends first.
const std::vector<std::uint8_t> kFrame{0x02, 0x80, 0x00, 0x00, 0x82};

// A server of either version, serving in a thread until destroyed.
class Serving {
 public:
  explicit Serving(bool secure) {
    device::ServerOptions o;
    o.listen = {{127, 0, 0, 1}, 0};
    o.max_sessions = 64;
    auto echo = [](std::span<const std::uint8_t> frame) {
      return std::optional(std::vector<std::uint8_t>(frame.begin(), frame.end()));
    };
    if (secure) {
      device::SecureOptions s;
      s.keys = {{"bench", kKey}};
      server_.emplace<device::SecureServer>(o, std::move(s), echo);
    } else {
      server_.emplace<device::Server>(o, echo);
    }
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    stop_read_ = hart::Fd(fds[0]);
    stop_write_ = hart::Fd(fds[1]);
    thread_ = std::thread([this] { std::visit([this](auto& s) { Run(s); }, server_); });
  }
  ~Serving() {
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(stop_write_.get(), &byte, 1);
    thread_.join();
  }
  hart::Endpoint endpoint() const {
    return std::visit(
        [](const auto& s) -> hart::Endpoint {
          if constexpr (std::is_same_v<std::decay_t<decltype(s)>, std::monostate>) {
            return {};
          } else {
            return s.endpoint();
          }
        },
        server_);
  }

 private:
  void Run(std::monostate&) {}
  template <typename S>
  void Run(S& s) {
    s.Run(stop_read_.get());
  }
  std::variant<std::monostate, device::Server, device::SecureServer> server_;
  hart::Fd stop_read_, stop_write_;
  std::thread thread_;
};

hart::ip::ClientOptions Options(Link link, const hart::Endpoint& server) {
  hart::ip::ClientOptions o;
  o.server = server;
  o.tcp = link == kTcp || link == kTls;
  if (link == kDtls || link == kTls) {
    hart::tls::Settings s;
    s.datagram = link == kDtls;
    s.identity = "bench";
    s.key = kKey;
    o.secure = std::move(s);
  }
  return o;
}

void BM_LinkTransaction(benchmark::State& state) {
  const Link link = static_cast<Link>(state.range(0));
  state.SetLabel(kLinkNames[link]);
  Serving server(link == kDtls || link == kTls);
  hart::ip::Client client(Options(link, server.endpoint()));
  for (auto _ : state) {
    hart::Reply r = client.Exchange(kFrame);
    if (r.status != hart::Reply::Status::Answered) {
      state.SkipWithError(r.reason.c_str());
      break;
    }
  }
  state.counters["transactions_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LinkTransaction)->DenseRange(kUdp, kTls)->UseRealTime();

void BM_HartIpSessionOpen(benchmark::State& state) {
  const Link link = static_cast<Link>(state.range(0));
  state.SetLabel(kLinkNames[link]);
  Serving server(link == kDtls || link == kTls);
  for (auto _ : state) {
    hart::ip::Client client(Options(link, server.endpoint()));
    client.Close();
  }
}
BENCHMARK(BM_HartIpSessionOpen)->DenseRange(kUdp, kTls)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The handshake alone, in memory: a client's and a server's channel hand
// each other their flights (DTLS with its cookie exchange) until both are
// open; no sockets, no HART-IP. What the PSK handshake itself costs, each
// side's OpenSSL context included.
void BM_SecureHandshake(benchmark::State& state) {
  const Link link = static_cast<Link>(state.range(0));
  state.SetLabel(kLinkNames[link]);
  hart::tls::Settings client = *Options(link, {}).secure;
  hart::tls::Settings server = client;
  server.server = true;
  server.peer = "127.0.0.1:40000";
  server.lookup = [](const std::string&) { return std::optional(kKey); };
  using State = hart::tls::Channel::State;
  for (auto _ : state) {
    hart::tls::Channel c(client), s(server);
    while (c.state() == State::Handshaking || s.state() == State::Handshaking) {
      c.Advance();
      for (const auto& d : c.TakeOutgoing()) s.Feed(d);
      s.Advance();
      for (const auto& d : s.TakeOutgoing()) c.Feed(d);
      if (c.state() == State::Failed || s.state() == State::Failed) {
        state.SkipWithError("the handshake failed");
        return;
      }
    }
  }
}
BENCHMARK(BM_SecureHandshake)->Arg(kDtls)->Arg(kTls)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvx::bench
