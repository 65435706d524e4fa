// The servers under hostile peers and long uptimes: idle and half-open TCP
// connections, a state file that cannot be written and the temporary files
// of earlier runs, trend streams beyond their limit beside half-sent
// requests, and the frame record of a view that writes no capture.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ddhost/connection.h"
#include "ddhost/web.h"
#include "ddhost_process.h"
#include "device/device.h"
#include "device/hartip_server.h"
#include "hart/hartip_client.h"
#include "serve_device.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;
namespace ip = hart::ip;
using namespace std::chrono_literals;

const std::vector<std::uint8_t> kFrame{0x82, 0xA6, 0x4E, 0x0B, 0x0C, 0x0D, 0x00, 0x00, 0x25};

hart::Fd Connect(const hart::Endpoint& to) {
  hart::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in a = to.Sockaddr();
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) ADD_FAILURE() << "connect";
  return fd;
}

// The server closed the connection: it reads as its end (waits up to 5 s
// for it to arrive).
bool ClosedByServer(const hart::Fd& fd, bool wait) {
  if (!hart::WaitReadable(fd.get(), hart::Clock::now() + (wait ? 5s : 0s))) return false;
  char byte = 0;
  return ::recv(fd.get(), &byte, 1, MSG_DONTWAIT) <= 0;
}

// The version 1 server in a thread, with a clock the test drives.
class DrivenServer {
 public:
  explicit DrivenServer(device::ServerOptions o) {
    o.listen = {{127, 0, 0, 1}, 0};
    o.clock = [this] { return hart::Clock::time_point(std::chrono::milliseconds(now_ms_.load())); };
    server_.emplace(o, [](std::span<const std::uint8_t> f) {
      return std::optional(std::vector<std::uint8_t>(f.begin(), f.end()));
    });
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    stop_read_ = hart::Fd(fds[0]);
    stop_write_ = hart::Fd(fds[1]);
    thread_ = std::thread([this] { server_->Run(stop_read_.get()); });
  }
  ~DrivenServer() {
    [[maybe_unused]] auto n = ::write(stop_write_.get(), "x", 1);
    thread_.join();
  }
  hart::Endpoint endpoint() const { return server_->endpoint(); }
  // Moves the clock on and wakes the server (a stray datagram, which it
  // drops) so that it sees the new time.
  void Advance(std::chrono::milliseconds by) {
    now_ms_ += by.count();
    hart::Fd udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const sockaddr_in a = endpoint().Sockaddr();
    const std::uint8_t junk[] = {0};
    (void)::sendto(udp.get(), junk, sizeof junk, 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  }

 private:
  std::atomic<std::int64_t> now_ms_{1'000'000};
  std::optional<device::Server> server_;
  hart::Fd stop_read_, stop_write_;
  std::thread thread_;
};

// Connections that send nothing or half a header are pending, apart from
// the sessions: of more than max_pending the oldest are closed, the rest
// when their time to initiate runs out, and a client that initiates at
// once gets its session among them, every time.
TEST(HostilePeers, IdleAndHalfOpenConnectionsNeverTakeASessionsPlace) {
  device::ServerOptions o;
  o.max_sessions = 2;
  o.max_pending = 4;
  DrivenServer server(o);
  std::vector<hart::Fd> idle;
  for (int i = 0; i < 12; ++i) {
    idle.push_back(Connect(server.endpoint()));
    if (i % 2 == 1) {
      const std::uint8_t half_header[] = {ip::kVersion, 0};
      (void)::send(idle.back().get(), half_header, sizeof half_header, MSG_NOSIGNAL);
    }
  }
  ip::ClientOptions c;
  c.server = server.endpoint();
  c.tcp = true;
  ip::Client first(c), second(c);
  EXPECT_EQ(first.Exchange(kFrame).frame, kFrame);
  EXPECT_EQ(second.Exchange(kFrame).frame, kFrame);
  // The oldest eight went when the later ones came (a ninth when a
  // client's connection came before its initiate); the newest are held.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(ClosedByServer(idle[static_cast<std::size_t>(i)], true)) << i;
  for (int i = 9; i < 12; ++i) EXPECT_FALSE(ClosedByServer(idle[static_cast<std::size_t>(i)], false)) << i;
  // Their time to initiate runs out; the sessions go on.
  server.Advance(o.initiate_timeout);
  for (int i = 8; i < 12; ++i) EXPECT_TRUE(ClosedByServer(idle[static_cast<std::size_t>(i)], true)) << i;
  EXPECT_EQ(first.Exchange(kFrame).frame, kFrame);
  EXPECT_EQ(second.Exchange(kFrame).frame, kFrame);
}

// serve-device --state-file: a file that cannot be written is refused at
// start with one line and exit status 1, and nothing is created; the
// temporary files that killed runs left beside it (and only those) are
// removed at start.
TEST(HostilePeers, AStateFileThatCannotBeWrittenIsRefusedAtStart) {
  TempDir dir;
  dir.Write("plain", "not a folder");
  struct Case {
    std::string path, reason;
  };
  const Case cases[] = {
      {"missing/x.json", "No such file or directory"},
      {"plain/x.json", "Not a directory"},
  };
  auto listing = [&] {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) names.insert(e.path().string());
    return names;
  };
  const auto before = listing();
  for (const auto& c : cases) {
    const std::string path = (dir.path() / c.path).string();
    ServeDevice serve({"--state-file", path});
    EXPECT_EQ(serve.port(), "") << c.path;
    EXPECT_EQ(serve.Stop(), 1) << c.path;
    EXPECT_EQ(serve.err(), "ddhost: cannot write state file '" + path + "': " + c.reason + "\n");
    EXPECT_EQ(listing(), before) << c.path;
  }

  // Temporary files of earlier runs: ".x.json." and six characters.
  dir.Write(".x.json.A1b2C3", "{}");
  dir.Write(".x.json.zzzzzz", "{}");
  dir.Write(".x.json.keep", "not ours");
  dir.Write(".y.json.A1b2C3", "another file's");
  {
    ServeDevice serve({"--state-file", (dir.path() / "x.json").string()});
    ASSERT_NE(serve.port(), "") << serve.err();
  }
  EXPECT_FALSE(fs::exists(dir.path() / ".x.json.A1b2C3"));
  EXPECT_FALSE(fs::exists(dir.path() / ".x.json.zzzzzz"));
  EXPECT_TRUE(fs::exists(dir.path() / ".x.json.keep"));
  EXPECT_TRUE(fs::exists(dir.path() / ".y.json.A1b2C3"));
  EXPECT_FALSE(fs::exists(dir.path() / "x.json"));  // nothing was written to the device
}

// `ddhost web` in-process over the simulated device.
class WebUnderLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
    host::Values state = device::DefaultState();
    const host::Values settings = device::TakeDeviceSettings(state);
    device_ = std::make_unique<device::Device>(*session_, state, settings);
    connection_ = std::make_unique<ddhost::Connection>(std::make_unique<device::InProcess>(*device_),
                                                       ddhost::LinkOptions{});
    link_ = std::make_unique<host::HartLink>(*session_, connection_->transport());
    connection_->Prepare(*link_, "en", nullptr);
    server_ =
        std::make_unique<ddhost::WebServer>(*session_, *connection_, *link_, "127.0.0.1:0", "en", false);
    host_ = "127.0.0.1:" + std::to_string(server_->port());
  }
  void TearDown() override { server_->Stop(); }

  // A raw connection that sent `text`.
  hart::Fd Send(const std::string& text) {
    hart::Fd fd = Connect({{127, 0, 0, 1}, static_cast<std::uint16_t>(server_->port())});
    (void)::send(fd.get(), text.data(), text.size(), MSG_NOSIGNAL);
    return fd;
  }
  // The response head on a raw connection (up to its blank line).
  static std::string Head(const hart::Fd& fd) {
    std::string head;
    char c = 0;
    while (head.find("\r\n\r\n") == std::string::npos &&
           hart::WaitReadable(fd.get(), hart::Clock::now() + 5s) && ::recv(fd.get(), &c, 1, 0) == 1)
      head += c;
    return head;
  }
  httplib::Result Get(const std::string& path) {
    httplib::Client client("127.0.0.1", server_->port());
    client.set_read_timeout(10s);
    return client.Get(path.c_str());
  }

  std::unique_ptr<host::Session> session_;
  std::unique_ptr<device::Device> device_;
  std::unique_ptr<ddhost::Connection> connection_;
  std::unique_ptr<host::HartLink> link_;
  std::unique_ptr<ddhost::WebServer> server_;
  std::string host_;
};

// Half-sent requests and trend streams up to their limit: a stream beyond
// it is refused with 503 and Retry-After, and requests are still answered.
TEST_F(WebUnderLoad, StreamsBeyondTheLimitAreRefusedAndRequestsNeverWaitBehindThem) {
  std::vector<hart::Fd> half;
  for (int i = 0; i < 16; ++i) half.push_back(Send("GET /api/device HTTP/1.1\r\nHo"));
  const std::string trend = "GET /api/trend HTTP/1.1\r\nHost: " + host_ + "\r\n\r\n";
  std::vector<hart::Fd> streams;
  for (int i = 0; i < 4; ++i) {
    streams.push_back(Send(trend));
    EXPECT_EQ(Head(streams.back()).rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << i;
  }
  const hart::Fd fifth = Send(trend);
  const std::string head = Head(fifth);
  EXPECT_EQ(head.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("Retry-After: 5\r\n"), std::string::npos) << head;
  for (int i = 0; i < 4; ++i) {
    auto res = Get("/api/device");
    ASSERT_TRUE(res) << i;
    EXPECT_EQ(res->status, 200);
  }
}

// A request sent a byte at a time, each well within the read time-out, is
// cut off when the time for its whole header (or body) is up; a header of
// endless lines when it passes its size. Requests are answered beside.
TEST_F(WebUnderLoad, AHeaderAndABodyHaveATimeOfTheirOwn) {
  server_->Stop();
  ddhost::WebTimes times;
  times.header_deadline = 300ms;
  times.body_deadline = 300ms;
  server_ =
      std::make_unique<ddhost::WebServer>(*session_, *connection_, *link_, "127.0.0.1:0", "en", false, times);
  host_ = "127.0.0.1:" + std::to_string(server_->port());
  const std::string header = "POST /api/edit HTTP/1.1\r\nHost: " + host_ + "\r\nOrigin: http://" + host_ +
                             "\r\nContent-Type: application/json\r\nContent-Length: 200\r\n";
  struct Case {
    std::string name, at_once, dripped;
  };
  const std::vector<Case> cases = {
      {"header", "GET /api/device HTTP/1.1\r\nHost: " + host_ + "\r\nX-Slow: ", std::string(200, 'a')},
      {"body", header + "\r\n", std::string(200, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const hart::Fd fd = Send(c.at_once);
    // A byte every 20 ms: all of them would take 4 s, each read waits 20 ms.
    std::size_t sent = 0;
    while (sent < c.dripped.size() && !hart::WaitReadable(fd.get(), hart::Clock::now())) {
      if (::send(fd.get(), &c.dripped[sent], 1, MSG_NOSIGNAL) != 1) break;
      ++sent;
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_LT(sent, c.dripped.size());
    const std::string head = Head(fd);
    EXPECT_TRUE(head.empty() || head.rfind("HTTP/1.1 400", 0) == 0) << head;
  }
  // Header lines without end, each short: refused once the header passes
  // 64 KiB (the library's bound is one line's length).
  const hart::Fd endless = Send("GET /api/device HTTP/1.1\r\nHost: " + host_ + "\r\n");
  const std::string line = "X-More: " + std::string(1000, 'b') + "\r\n";
  for (int i = 0; i < 100; ++i) {
    if (::send(endless.get(), line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
      break;
  }
  (void)::send(endless.get(), "\r\n", 2, MSG_NOSIGNAL);
  const std::string head = Head(endless);
  EXPECT_NE(head.rfind("HTTP/1.1 200", 0), 0u) << head;
  auto res = Get("/api/device");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

// A stop right after the start ends: the server may not have begun to
// listen yet when the stop comes (a signal at once, a short test).
TEST_F(WebUnderLoad, AStopRightAfterTheStartEnds) {
  server_->Stop();
  for (int i = 0; i < 200; ++i) {
    ddhost::WebServer server(*session_, *connection_, *link_, "127.0.0.1:0", "en", false, ddhost::WebTimes{});
    server.Stop();
  }
}

// The frame record: kept for a capture, forgotten turn by turn without one.
TEST_F(WebUnderLoad, WithoutACaptureTheFrameRecordDoesNotGrow) {
  link_->set_recording(false);
  ASSERT_EQ(Get("/api/device")->status, 200);
  const std::size_t one_turn = link_->exchanges().size();
  ASSERT_GT(one_turn, 0u);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Get("/api/device")->status, 200);
  EXPECT_EQ(link_->exchanges().size(), one_turn);

  // With a capture asked for, every frame stays for it.
  link_->set_recording(true);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Get("/api/device")->status, 200);
  EXPECT_GT(link_->exchanges().size(), 10 * one_turn);
}

}  // namespace
}  // namespace kvx::test
