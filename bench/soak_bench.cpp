// Soak: `serve-device`'s server and the browser view's server for an hour
// of simulated time under mixed load, with the process's resident memory at
// the start and at the end (counters rss_start_kb, rss_end_kb, growth_kb).
// scripts/bench.sh --benchmark_filter=Soak; docs/performance.md.
//
// serve-device: its clock is driven, one simulated second per step, 3600
// steps. Each step a UDP session opens, carries a transaction and closes; a
// burst of malformed datagrams; two TCP connections that never send
// anything and one that sends half a header (the server closes them); a TCP
// session that lives for five simulated minutes carries a transaction.
// The secure server (secure:1) the same, each session with its handshake
// (DTLS, the lasting one TLS), and each step one clear initiate more whose
// handshake never comes.
//
// The browser view: the trend's clock is compressed, one millisecond for a
// second (samples every millisecond, kept for 600 ms as 10 minutes are),
// 3600 samples. Beside them: two trend streams read to the end, a stream
// beyond the limit now and then, half-sent requests, and a page's requests
// (the header data, a menu).
//
// Memory (the resident set) is read once the server is up (rss_first_kb),
// after a warm-up of 15 simulated minutes (rss_start_kb: the allocator's
// and the caches' first growth, the workers' stacks), and at the end of the
// simulated hour that follows (rss_end_kb); growth_kb is the hour's.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "ddhost/connection.h"
#include "ddhost/web.h"
#include "device/device.h"
#include "device/hartip_server.h"
#include "device/secure_server.h"
#include "hart/hartip.h"
#include "hart/hartip_client.h"
#include "hart/tls.h"

namespace kvx::bench {
namespace {

using namespace std::chrono_literals;

// The resident set of this process, in KiB.
long RssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

constexpr int kHour = 3600;
constexpr int kWarmUp = 900;

hart::Fd Tcp(const hart::Endpoint& to) {
  hart::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in a = to.Sockaddr();
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return {};
  return fd;
}

void Datagram(const hart::Fd& udp, const hart::Endpoint& to, std::span<const std::uint8_t> bytes) {
  const sockaddr_in a = to.Sockaddr();
  (void)::sendto(udp.get(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

void Report(benchmark::State& state, long first, long start, long end) {
  state.counters["rss_first_kb"] = static_cast<double>(first);
  state.counters["rss_start_kb"] = static_cast<double>(start);
  state.counters["rss_end_kb"] = static_cast<double>(end);
  state.counters["growth_kb"] = static_cast<double>(end - start);
}

// serve-device's server, version 1 (range 0) or secure (range 1: each
// session a DTLS handshake, the lasting one TLS, and beside them clear
// initiates whose handshake never comes).
void BM_SoakServeDevice(benchmark::State& state) {
  const bool secure = state.range(0) != 0;
  for (auto _ : state) {
    auto session = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
    device::Device device(*session, session->device_state());
    std::atomic<std::int64_t> now_ms{1'000'000};
    device::ServerOptions o;
    o.listen = {{127, 0, 0, 1}, 0};
    o.clock = [&] { return hart::Clock::time_point(std::chrono::milliseconds(now_ms.load())); };
    const device::FrameHandler handler = [&](std::span<const std::uint8_t> f) { return device.Handle(f); };
    const hart::tls::Key key(16, 0x5A);
    std::optional<device::Server> plain;
    std::optional<device::SecureServer> tls;
    if (secure) {
      device::SecureOptions so;
      so.keys = {{"soak", key}};
      so.log = [](const std::string&) {};
      tls.emplace(o, std::move(so), handler);
    } else {
      plain.emplace(o, handler);
    }
    int stop[2];
    if (::pipe(stop) != 0) std::abort();
    std::thread serving([&] { secure ? tls->Run(stop[0]) : plain->Run(stop[0]); });

    const hart::Endpoint at = secure ? tls->endpoint() : plain->endpoint();
    auto client_options = [&](bool tcp) {
      hart::ip::ClientOptions c;
      c.server = at;
      c.tcp = tcp;
      if (secure) {
        hart::tls::Settings t;
        t.datagram = !tcp;
        t.identity = "soak";
        t.key = key;
        c.secure = std::move(t);
      }
      return c;
    };
    hart::Fd flood(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    // Command 0 as a short frame to polling address 0, which the device
    // answers (a long frame must carry the device's own address, else the
    // device stays silent and every exchange waits out its tries).
    const std::vector<std::uint8_t> command0{0x02, 0x80, 0x00, 0x00, 0x82};
    std::int64_t answered = 0, exchanges = 0;
    auto exchange = [&](hart::ip::Client& client) {
      ++exchanges;
      if (client.Exchange(command0).status == hart::Reply::Status::Answered) ++answered;
    };
    // A clear session initiate of the server's version, with no handshake
    // after it.
    hart::ip::Message initiate;
    initiate.header.version = hart::ip::kSecureVersion;
    initiate.header.id = hart::ip::MessageId::SessionInitiate;
    initiate.body = {hart::ip::kPrimaryMasterType, 0, 0, 0x75, 0x30};
    const std::vector<std::uint8_t> initiate_bytes = hart::ip::Encode(initiate);
    std::deque<hart::Fd> idle;
    std::unique_ptr<hart::ip::Client> lasting;
    int lasting_since = 0;
    std::uint32_t seed = 1;
    const long first = RssKb();
    long start = 0;
    for (int second = 0; second < kWarmUp + kHour; ++second) {
      if (second == kWarmUp) start = RssKb();
      {
        hart::ip::Client once(client_options(false));
        exchange(once);
        once.Close();
      }
      for (int i = 0; i < 5; ++i) {
        std::vector<std::uint8_t> junk(static_cast<std::size_t>(i * 7 % 40));
        for (auto& b : junk) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
        if (!junk.empty()) junk[0] = hart::ip::kVersion;
        Datagram(flood, at, junk);
      }
      if (secure) {
        // A clear initiate from a port of its own; the handshake never comes.
        hart::Fd abandoned(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        Datagram(abandoned, at, initiate_bytes);
      }
      idle.push_back(Tcp(at));
      idle.push_back(Tcp(at));
      idle.push_back(Tcp(at));
      const std::uint8_t half_header[] = {hart::ip::kVersion, 0};
      (void)::send(idle.back().get(), half_header, sizeof half_header, MSG_NOSIGNAL);
      while (idle.size() > 60) idle.pop_front();
      if (!lasting || second - lasting_since >= 300) {
        if (lasting) lasting->Close();
        lasting = std::make_unique<hart::ip::Client>(client_options(true));
        lasting_since = second;
      }
      exchange(*lasting);
      now_ms += 1000;
      Datagram(flood, at, std::vector<std::uint8_t>{0});  // wakes the server for the new time
    }
    lasting->Close();
    lasting.reset();
    idle.clear();
    const long end = RssKb();
    (void)::write(stop[1], "x", 1);
    serving.join();
    ::close(stop[0]);
    ::close(stop[1]);
    Report(state, first, start, end);
    state.counters["answered"] = static_cast<double>(answered);
    if (answered != exchanges) state.SkipWithError("the device did not answer every exchange");
  }
}
BENCHMARK(BM_SoakServeDevice)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("secure")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_SoakWebView(benchmark::State& state) {
  for (auto _ : state) {
    auto session = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
    host::Values values = device::DefaultState();
    const host::Values settings = device::TakeDeviceSettings(values);
    device::Device device(*session, values, settings);
    ddhost::Connection connection(std::make_unique<device::InProcess>(device), ddhost::LinkOptions{});
    host::HartLink link(*session, connection.transport());
    connection.Prepare(link, "en", nullptr);
    link.set_recording(false);  // no capture asked for
    ddhost::WebTimes times;
    times.trend_period = 1ms;
    times.trend_span = 600ms;
    ddhost::WebServer server(*session, connection, link, "127.0.0.1:0", "en", false, times);
    const hart::Endpoint at{{127, 0, 0, 1}, static_cast<std::uint16_t>(server.port())};
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    auto request = [&](const std::string& path) {
      return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
    };
    // Two streams read in threads of their own, each to its end.
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i) {
      readers.emplace_back([&] {
        hart::Fd fd = Tcp(at);
        const std::string get = request("/api/trend");
        (void)::send(fd.get(), get.data(), get.size(), MSG_NOSIGNAL);
        char buffer[4096];
        while (!done && ::recv(fd.get(), buffer, sizeof buffer, 0) > 0) {
        }
      });
    }
    auto ask = [&](const std::string& path) {
      hart::Fd fd = Tcp(at);
      const std::string get = request(path);
      (void)::send(fd.get(), get.data(), get.size(), MSG_NOSIGNAL);
      char buffer[4096];
      while (hart::WaitReadable(fd.get(), hart::Clock::now() + 5s) &&
             ::recv(fd.get(), buffer, sizeof buffer, 0) > 0) {
      }
    };
    std::deque<hart::Fd> half;
    std::uint64_t seen = 0;
    std::int64_t samples = 0;
    const long first = RssKb();
    long start = 0;
    for (int second = 0; second < kWarmUp + kHour; ++second) {
      if (second == kWarmUp) start = RssKb();
      // The sampler's next sample is the next second.
      if (server.device().NextSample(seen, 1000ms)) ++samples;
      if (second % 10 == 0) {
        half.push_back(Tcp(at));
        const std::string part = "GET /api/device HTTP/1.1\r\nHo";
        (void)::send(half.back().get(), part.data(), part.size(), MSG_NOSIGNAL);
        while (half.size() > 8) half.pop_front();
      }
      if (second % 30 == 0) ask("/api/device");
      if (second % 60 == 0) ask("/api/menu?name=root_menu");
      if (second % 120 == 0) {
        // Streams beyond the limit: two more than it allows are refused.
        std::vector<hart::Fd> extra;
        for (int i = 0; i < 4; ++i) {
          extra.push_back(Tcp(at));
          const std::string get = request("/api/trend");
          (void)::send(extra.back().get(), get.data(), get.size(), MSG_NOSIGNAL);
        }
      }
    }
    const long end = RssKb();
    done = true;
    half.clear();
    server.Stop();
    for (auto& r : readers) r.join();
    Report(state, first, start, end);
    state.counters["samples"] = static_cast<double>(samples);
  }
}
BENCHMARK(BM_SoakWebView)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace kvx::bench
