// The HART-IP client's keep-alive thread beside request exchanges from two
// threads, against a server in this process on 127.0.0.1 (a port chosen at
// run time, stopped when the test ends). Built with ThreadSanitizer (the
// preset `tsan`), the run must be free of data races.
#include "hart/hartip_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "device/hartip_server.h"
#include "hart/hartip.h"
#include "hart/pcap.h"

namespace kvx::hart::ip {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

const Bytes kFrame{0x82, 0x91, 0x43, 0x00, 0x12, 0xd4, 0x00, 0x00, 0x96};

// The keep-alives the client sent so far.
int KeepAlives(const pcap::Recorder& recorder) {
  int n = 0;
  for (const auto& r : recorder.records()) {
    if (r.from_host && r.payload.size() >= kHeaderSize &&
        r.payload[2] == static_cast<std::uint8_t>(MessageId::KeepAlive))
      ++n;
  }
  return n;
}

// The server's loop in a thread of its own until the object goes.
class Serving {
 public:
  explicit Serving(device::Server& server) {
    if (::pipe(stop_) != 0) std::abort();
    thread_ = std::thread([this, &server] { server.Run(stop_[0]); });
  }
  ~Serving() {
    (void)::write(stop_[1], "x", 1);
    thread_.join();
    ::close(stop_[0]);
    ::close(stop_[1]);
  }
  Serving(const Serving&) = delete;
  Serving& operator=(const Serving&) = delete;

 private:
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

TEST(ConcurrencyHartIp, KeepAlivesBesideExchangesFromTwoThreads) {
  for (const bool tcp : {false, true}) {
    SCOPED_TRACE(tcp ? "tcp" : "udp");
    // A short inactivity time, so that keep-alives go out every 100 ms.
    device::ServerOptions o;
    o.listen = Endpoint{{127, 0, 0, 1}, 0};
    o.min_inactivity_ms = 300;
    device::Server server(o, [](std::span<const std::uint8_t> f) -> std::optional<Bytes> {
      return Bytes(f.rbegin(), f.rend());
    });
    Serving serving(server);
    {
      pcap::Recorder recorder;
      ClientOptions c;
      c.server = server.endpoint();
      c.tcp = tcp;
      c.inactivity_ms = 300;
      c.recorder = &recorder;
      Client client(c);
      // Each thread also changes the time-outs of the pass-throughs.
      auto exchanges = [&client] {
        for (int i = 0; i < 10; ++i) {
          client.SetTiming(std::chrono::milliseconds(800 + i), 2);
          EXPECT_EQ(client.Exchange(kFrame).frame, Bytes(kFrame.rbegin(), kFrame.rend()));
          std::this_thread::sleep_for(20ms);
        }
      };
      std::thread other(exchanges);
      exchanges();
      other.join();
      // Idle until the keep-alive thread has sent twice (at most 2 s), then
      // exchanges again.
      const auto until = std::chrono::steady_clock::now() + 2s;
      while (KeepAlives(recorder) < 2 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(50ms);
      }
      EXPECT_GE(KeepAlives(recorder), 2);
      std::thread last(exchanges);
      last.join();
      client.Close();
    }
  }
}

}  // namespace
}  // namespace kvx::hart::ip
