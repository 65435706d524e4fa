// The JSON API of `ddhost web`, in-process on 127.0.0.1 at a free port,
// driven by an HTTP client: bad requests are refused with their status and
// one line, and never reach the device; edits at the same time are
// serialised on the wire; a second client sees the first one's edit.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ddhost/connection.h"
#include "ddhost/web.h"
#include "device/device.h"
#include "device/state_file.h"
#include "hart/frame.h"

namespace kvx::test {
namespace {

using nlohmann::json;

// The in-process device, noting which thread sent each request and whether
// two exchanges were ever under way at once.
class Recording final : public hart::Transport {
 public:
  // Wraps the device in an in-process transport and keeps a reference to it, so the device must
  // outlive this recorder.
  explicit Recording(device::Device& device) : inner_(device) {}
  // fetch_add returns the count from before this call, so a value above zero means another
  // Exchange is between its own add and sub right now; overlapped_ then latches true and is never
  // reset.
  hart::Reply Exchange(std::span<const std::uint8_t> request) override {
    if (in_flight_.fetch_add(1) > 0) overlapped_ = true;
    {
      // A number of the thread's own (the ids of ended threads come back).
      static std::atomic<int> threads{0};
      // The static counter is shared by every Recording in the process and keeps growing across
      // tests, so only whether two entries are equal matters, never their value; each thread takes
      // its number on its first exchange.
      thread_local const int me = ++threads;
      // The lock only covers the append, so count() and senders() on the test thread never race
      // with a server thread pushing a sender.
      std::lock_guard lock(m_);
      senders_.push_back(me);
    }
    // Room for another exchange to come in between, were it allowed to.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Runs outside m_, so the recorder itself does not put exchanges in turn; if the lock were
    // held here, overlapped() could never become true and the serialisation test would pass
    // whatever the server did.
    auto reply = inner_.Exchange(request);
    // Decremented only after the reply, so the window counted as in flight covers both the sleep
    // and the device's own exchange.
    in_flight_.fetch_sub(1);
    return reply;
  }
  // The number of frames sent so far; tests take it before a request and compare afterwards to
  // show that nothing reached the device.
  std::size_t count() {
    std::lock_guard lock(m_);
    return senders_.size();
  }
  // Returns a copy made under the lock, so the caller can walk it while server threads keep
  // appending.
  std::vector<int> senders() {
    std::lock_guard lock(m_);
    return senders_;
  }
  bool overlapped() const { return overlapped_; }

 private:
  device::InProcess inner_;
  std::mutex m_;
  std::vector<int> senders_;
  std::atomic<int> in_flight_{0};
  std::atomic<bool> overlapped_{false};
};

// Builds the whole host stack over the recorder and serves it on a local port; each test calls
// Start itself so that it can choose whether a token is required.
class WebApi : public ::testing::Test {
 protected:
  // The order follows the references: the device is built on the session, state and settings; the
  // recorder wraps the device; the connection takes ownership of the recorder; the link uses the
  // connection's transport; and the server uses all of them.
  void Start(bool token) {
    session_ = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
    state_ = device::DefaultState();
    settings_ = device::TakeDeviceSettings(state_);
    device_ = std::make_unique<device::Device>(*session_, state_, settings_);
    auto recording = std::make_unique<Recording>(*device_);
    // The raw pointer is taken before the unique_ptr is moved into the Connection; the object
    // keeps its address and stays valid while connection_ owns it.
    wire_ = recording.get();
    connection_ = std::make_unique<ddhost::Connection>(std::move(recording), ddhost::LinkOptions{});
    link_ = std::make_unique<host::HartLink>(*session_, connection_->transport());
    connection_->Prepare(*link_, "en", nullptr);
    // Port 0 lets the operating system choose a free port; port() then reports the one actually
    // bound, which Client() and origin_ use.
    server_ =
        std::make_unique<ddhost::WebServer>(*session_, *connection_, *link_, "127.0.0.1:0", "en", token);
    // Built from the bound port, so Same() sends exactly the origin the served page has.
    origin_ = "http://127.0.0.1:" + std::to_string(server_->port());
  }
  // Only the server is stopped here; the members are then destroyed in reverse order of
  // declaration, so the server goes before the link, connection and device it refers to.
  void TearDown() override {
    if (server_) server_->Stop();
  }

  // The ten-second read timeout makes a server that hangs fail the request instead of stalling the
  // test.
  httplib::Client Client() {
    httplib::Client c("127.0.0.1", server_->port());
    c.set_read_timeout(std::chrono::seconds(10));
    return c;
  }
  httplib::Headers Same() { return {{"Origin", origin_}}; }

  std::unique_ptr<host::Session> session_;
  host::Values state_, settings_;
  std::unique_ptr<device::Device> device_;
  // Not owning; it points into connection_.
  Recording* wire_ = nullptr;
  std::unique_ptr<ddhost::Connection> connection_;
  std::unique_ptr<host::HartLink> link_;
  std::unique_ptr<ddhost::WebServer> server_;
  std::string origin_;
};

struct Bad {
  const char* what;
  const char* method;  // GET or POST
  std::string path, body;
  httplib::Headers headers;  // besides Origin (when `same_origin`) and the content type
  // When true, the loop adds the page's own Origin; rows that bring a foreign Origin set this to
  // false so only one Origin is sent.
  bool same_origin;
  // The HTTP status the refusal must carry.
  int status;
  const char* says;  // a part of the one line
};

TEST_F(WebApi, BadRequestsAreRefusedWithTheirStatusAndReachNoDevice) {
  Start(false);
  // About 32 KiB of value inside an edit body, which /api/edit must refuse with 413.
  const std::string huge = R"({"name": "tag", "value": ")" + std::string(32 * 1024, 'x') + R"("})";
  // A configuration file may be larger than an edit, up to its own limit.
  const std::string large_file = std::string(40 * 1024, ' ') + "[]";
  // 2 MiB is beyond the configuration limit and gets 413, whereas the 40 KiB file passes the size
  // check and fails only as JSON whose top level is an array, giving 400.
  const std::string too_large_file = std::string(2 * 1024 * 1024, ' ') + "{}";
  // Each row names a request, the status it must get and a piece of its error line; together the
  // rows cover parsing, body shape, name lookup, size, Origin and Host, content type, plan
  // numbers, duplicate keys and routing.
  const std::vector<Bad> cases = {
      {"malformed JSON", "POST", "/api/edit", R"({"name": "tag", )", {}, true, 400, "not well-formed JSON"},
      {"not an object", "POST", "/api/edit", R"(["tag", "X"])", {}, true, 400, "must be a JSON object"},
      {"a field missing", "POST", "/api/edit", R"({"name": "tag"})", {}, true, 400, "\"value\" is missing"},
      {"an unknown field",
       "POST",
       "/api/edit",
       R"({"name": "tag", "value": "1", "x": 1})",
       {},
       true,
       400,
       "unknown field"},
      {"a value of the wrong type",
       "POST",
       "/api/edit",
       R"({"name": "tag", "value": {"a": 1}})",
       {},
       true,
       400,
       "must be a text or a number"},
      {"an unknown variable",
       "POST",
       "/api/edit",
       R"({"name": "NO_SUCH_ONE", "value": "1"})",
       {},
       true,
       404,
       "unknown variable"},
      {"a menu named as a variable",
       "POST",
       "/api/edit",
       R"({"name": "root_menu", "value": "1"})",
       {},
       true,
       404,
       "unknown variable"},
      {"a name that is no name",
       "POST",
       "/api/edit",
       R"({"name": "../etc", "value": "1"})",
       {},
       true,
       404,
       "unknown name"},
      {"a name longer than a name can be",
       "POST",
       "/api/edit",
       R"({"name": ")" + std::string(65, 'A') + R"(", "value": "1"})",
       {},
       true,
       400,
       "the name is too long"},
      {"a huge body", "POST", "/api/edit", huge, {}, true, 413, "too large"},
      {"no Origin", "POST", "/api/edit", R"({"name": "tag", "value": "\"X\""})", {}, false, 403, "Origin"},
      {"a foreign Origin",
       "POST",
       "/api/edit",
       R"({"name": "tag", "value": "\"X\""})",
       {{"Origin", "http://evil.example"}},
       false,
       403,
       "is not this page's"},
      {"not JSON",
       "POST",
       "/api/edit",
       "name=tag&value=X",
       {{"Content-Type", "text/plain"}},
       true,
       415,
       "application/json"},
      {"a foreign Host", "GET", "/api/device", "", {{"Host", "evil.example:80"}}, false, 403, "Host"},
      {"an unknown menu", "GET", "/api/menu?name=NO_SUCH_MENU", "", {}, false, 404, "unknown menu"},
      {"an unknown language",
       "GET",
       "/api/menu?name=root_menu&lang=xx",
       "",
       {},
       false,
       400,
       "unknown language"},
      {"an unknown variable read",
       "GET",
       "/api/variable/NO_SUCH_ONE",
       "",
       {},
       false,
       404,
       "unknown variable"},
      {"an unknown method",
       "POST",
       "/api/method/start",
       R"({"name": "tag"})",
       {},
       true,
       404,
       "unknown method"},
      {"no such task",
       "POST",
       "/api/task/99/answer",
       R"({"answer": "ok"})",
       {},
       true,
       404,
       "no method or edit"},
      {"a malformed configuration",
       "POST",
       "/api/configuration/compare",
       R"({"format": )",
       {},
       true,
       400,
       "not valid JSON"},
      {"a configuration file that is no configuration",
       "POST",
       "/api/configuration/plan",
       R"({"format": "other"})",
       {},
       true,
       400,
       "not a ddhost configuration"},
      {"a file larger than an edit, within its limit",
       "POST",
       "/api/configuration/compare",
       large_file,
       {},
       true,
       400,
       "top level must be a JSON object"},
      {"a file beyond its limit",
       "POST",
       "/api/configuration/plan",
       too_large_file,
       {},
       true,
       413,
       "too large"},
      {"a file without the page's Origin", "POST", "/api/configuration/plan", "{}", {}, false, 403, "Origin"},
      {"a confirm of no plan",
       "POST",
       "/api/configuration/download",
       R"({"plan": 7})",
       {},
       true,
       409,
       "review the download again"},
      {"a plan that is no number",
       "POST",
       "/api/configuration/download",
       R"({"plan": "x"})",
       {},
       true,
       400,
       "plan's number"},
      {"a body with a key twice",
       "POST",
       "/api/edit",
       R"({"name": "tag", "value": "\"A\"", "name": "descriptor"})",
       {},
       true,
       400,
       "the key 'name' appears twice in the top-level object"},
      {"a file with a key twice",
       "POST",
       "/api/configuration/compare",
       R"({"format": "x", "device": {"tag": "A", "tag": "B"}})",
       {},
       true,
       400,
       "the key 'tag' appears twice in the object at '/device'"},
      {"no such API", "GET", "/api/nothing", "", {}, false, 404, "no such"},
      {"no such file", "GET", "/../etc/passwd", "", {}, false, 404, "no such"},
  };
  // One client is reused for every row, so the refusals also show that the connection remains
  // usable.
  auto client = Client();
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.what);
    httplib::Headers headers = c.headers;
    if (c.same_origin) headers.emplace("Origin", origin_);
    // Snapshot of the frame count, so that each row is checked on its own.
    const std::size_t sent = wire_->count();
    // A Content-Type entry in the row only chooses which type is passed to Post; for example, the
    // "not JSON" row sends text/plain and expects 415, and every other POST goes out as
    // application/json.
    httplib::Result r = std::string(c.method) == "GET"
                            ? client.Get(c.path.c_str(), headers)
                            : client.Post(c.path.c_str(), headers, c.body,
                                          headers.count("Content-Type") ? "text/plain" : "application/json");
    // A transport failure stops this row with httplib's error text, since there is no response to
    // check.
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, c.status) << r->body;
    // Parsing without exceptions turns a body that is not JSON into a discarded value, which is
    // not an object, so the next assertion fails with the body shown instead of throwing.
    const json body = json::parse(r->body, nullptr, false);
    ASSERT_TRUE(body.is_object() && body["error"].is_string()) << r->body;
    EXPECT_NE(body["error"].get<std::string>().find(c.says), std::string::npos) << r->body;
    // The error must be a single line, with no newline anywhere in it.
    EXPECT_EQ(body["error"].get<std::string>().find('\n'), std::string::npos) << "one line";
    // Every refusal must also forbid caching.
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(wire_->count(), sent) << "a frame went to the device";
  }
}

TEST_F(WebApi, AValueOutOfRangeIsRefusedAndNotWritten) {
  Start(false);
  auto client = Client();
  // Frames sent during the range check are counted from here.
  const std::size_t sent = wire_->count();
  auto r = client.Post("/api/edit", Same(), R"({"name": "CURROUTPTIMECONST", "value": "100000"})",
                       "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 422) << r->body;
  const json body = json::parse(r->body);
  EXPECT_NE(body["error"].get<std::string>().find("nothing sent"), std::string::npos) << r->body;
  // What the check read it may have read; nothing was written.
  const auto frames = link_->exchanges();
  // Pairs the frames counted on the wire with the newest entries in the link's record: if the
  // check sent two frames, the last two entries are tested and each must be a host read; if it
  // sent none, the loop is empty.
  for (std::size_t i = frames.size() - (wire_->count() - sent); i < frames.size(); ++i)
    EXPECT_TRUE(frames[i].host_read) << "command " << frames[i].command << " was not a read of the host";
  // The value is still 1.0, the default state's value, which the configuration test also reads
  // from a fresh file.
  EXPECT_EQ(device_->values().at("CURROUTPTIMECONST").as_double(), 1.0);
}

TEST_F(WebApi, TheTokenIsNeededWhereTheServerAsksForIt) {
  Start(true);
  // The server's token has 32 characters.
  ASSERT_EQ(server_->token().size(), 32u);
  auto client = Client();
  const std::size_t sent = wire_->count();
  auto none = client.Get("/api/device");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 403);
  // A token of the right length that is not the server's is refused just like a missing one.
  auto wrong = client.Get("/api/device", {{"X-Ddhost-Token", std::string(32, '0')}});
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 403);
  // Neither refused request sent any frame.
  EXPECT_EQ(wire_->count(), sent) << "a frame went to the device";
  // With the token a change needs no Origin.
  auto edit = client.Post("/api/edit", {{"X-Ddhost-Token", server_->token()}},
                          R"({"name": "tag", "value": "\"TK-1\""})", "application/json");
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->status, 200) << edit->body;
  EXPECT_EQ(device_->values().at("tag").text(), "TK-1");
  // The page itself needs no token: only what it asks.
  auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // The page is served with a Content-Security-Policy that starts from denying everything.
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
}

TEST_F(WebApi, EditsAtTheSameTimeTakeTurnsOnTheWire) {
  Start(false);
  // Frames sent before the edits, such as those from Prepare in Start, are left out of both the
  // count and the runs below.
  const std::size_t before = wire_->count();
  // Each thread writes only its own slot, and the slots are read after join, so the vector needs
  // no lock.
  std::vector<int> statuses(2);
  std::vector<std::thread> clients;
  for (int i = 0; i < 2; ++i) {
    // i is captured by value, so the two threads write the values 2 and 3, each through a client
    // of its own.
    clients.emplace_back([&, i] {
      auto client = Client();
      const std::string body =
          R"({"name": "CURROUTPTIMECONST", "value": ")" + std::to_string(2 + i) + R"("})";
      auto r = client.Post("/api/edit", Same(), body, "application/json");
      // -1 marks a request that got no response at all.
      statuses[i] = r ? r->status : -1;
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(statuses, (std::vector<int>{200, 200}));
  EXPECT_FALSE(wire_->overlapped());
  // Each edit's frames come from its own thread, one edit after the other.
  const auto senders = wire_->senders();
  // Collapses consecutive frames from the same thread into one run; for example, senders 5,5,5,6,6
  // give runs 5,6 (two runs), while an interleaving such as 5,6,5,6 gives four runs.
  std::vector<int> runs;
  for (std::size_t i = before; i < senders.size(); ++i) {
    if (runs.empty() || runs.back() != senders[i]) runs.push_back(senders[i]);
  }
  EXPECT_EQ(runs.size(), 2u) << "the frames of the two edits interleaved";
  const double kept = device_->values().at("CURROUTPTIMECONST").as_double();
  // Which edit finishes last decides the value kept, so either 2 or 3 is accepted.
  EXPECT_TRUE(kept == 2.0 || kept == 3.0) << kept;
  // A second client reads what the edits left.
  auto read = Client().Get("/api/variable/CURROUTPTIMECONST");
  ASSERT_TRUE(read);
  EXPECT_EQ(json::parse(read->body)["raw"]["f64"].get<double>(), kept);
}

// The configuration panel's path: the file taken, a parameter changed on
// the device, the file compared, its download planned (nothing written) and
// confirmed; the device holds the file's value again.
TEST_F(WebApi, AFileIsComparedPlannedAndWrittenOnConfirm) {
  Start(false);
  auto client = Client();
  // The file is taken before the edit, so it holds the default value of 1.0.
  auto file = client.Get("/api/configuration");
  ASSERT_TRUE(file && file->status == 200);
  auto edit =
      client.Post("/api/edit", Same(), R"({"name": "CURROUTPTIMECONST", "value": "5"})", "application/json");
  ASSERT_TRUE(edit && edit->status == 200) << (edit ? edit->body : "");
  ASSERT_EQ(device_->values().at("CURROUTPTIMECONST").as_double(), 5.0);

  // The difference's "a" side is the file's value (1.0) and its "b" side is the device's value
  // (5.0), together with the unit.
  auto compare = client.Post("/api/configuration/compare", Same(), file->body, "application/json");
  ASSERT_TRUE(compare);
  ASSERT_EQ(compare->status, 200) << compare->body;
  json diff = json::parse(compare->body);
  EXPECT_FALSE(diff["equal"].get<bool>());
  ASSERT_EQ(diff["differences"].size(), 1u) << diff.dump();
  const json& d = diff["differences"][0];
  EXPECT_EQ(d["name"], "CURROUTPTIMECONST");
  EXPECT_FALSE(d["label"].get<std::string>().empty());
  EXPECT_EQ(d["a"]["value"]["f64"].get<double>(), 1.0);
  EXPECT_EQ(d["b"]["value"]["f64"].get<double>(), 5.0);
  EXPECT_EQ(d["b"]["unit"], "s");

  // Planning reports one pending write and no refusals, and the device still holds 5.0 afterwards.
  auto plan = client.Post("/api/configuration/plan", Same(), file->body, "application/json");
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->status, 200) << plan->body;
  const json planned = json::parse(plan->body);
  EXPECT_EQ(planned["state"], "done");
  const json& result = planned["result"];
  EXPECT_EQ(result["counts"]["write"], 1) << result["counts"].dump();
  EXPECT_EQ(result["refusals"], nullptr);
  EXPECT_EQ(device_->values().at("CURROUTPTIMECONST").as_double(), 5.0) << "the plan wrote";

  // The confirm names the plan by the number that the plan's result returned.
  auto confirm = client.Post("/api/configuration/download", Same(), json{{"plan", result["plan"]}}.dump(),
                             "application/json");
  ASSERT_TRUE(confirm);
  ASSERT_EQ(confirm->status, 200) << confirm->body;
  const json done = json::parse(confirm->body)["result"];
  EXPECT_EQ(done["counts"]["written"], 1) << done["counts"].dump();
  EXPECT_EQ(done["stopped"], nullptr);
  EXPECT_EQ(device_->values().at("CURROUTPTIMECONST").as_double(), 1.0);

  // After the download the file and the device compare equal.
  auto again = client.Post("/api/configuration/compare", Same(), file->body, "application/json");
  ASSERT_TRUE(again && again->status == 200);
  EXPECT_TRUE(json::parse(again->body)["equal"].get<bool>()) << again->body;
}

// What is not written: a plan confirmed after the device changed, a plan
// confirmed twice, a file of another kind of device.
TEST_F(WebApi, AStalePlanOrAnotherDevicesFileWritesNothing) {
  Start(false);
  auto client = Client();
  auto file = client.Get("/api/configuration");
  ASSERT_TRUE(file && file->status == 200);
  // Each edit must succeed; a failure stops the test from inside the lambda.
  auto edit = [&](const char* value) {
    auto r = client.Post("/api/edit", Same(),
                         std::string(R"({"name": "CURROUTPTIMECONST", "value": ")") + value + R"("})",
                         "application/json");
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "");
  };
  auto plan = [&](const std::string& body) {
    auto r = client.Post("/api/configuration/plan", Same(), body, "application/json");
    EXPECT_TRUE(r);
    // Returns null JSON when there is no response, so the lookups that follow still run.
    return r ? json::parse(r->body) : json();
  };
  auto confirm = [&](const json& id) {
    return client.Post("/api/configuration/download", Same(), json{{"plan", id}}.dump(), "application/json");
  };

  edit("5");
  const json stale = plan(file->body);
  // The plan was made while the device held 5; confirming it now is refused with 409 and nothing
  // is written, so the device keeps 7.
  edit("7");  // the device changed after the plan was shown
  auto refused = confirm(stale["result"]["plan"]);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 409) << refused->body;
  EXPECT_NE(json::parse(refused->body)["error"].get<std::string>().find("nothing written"),
            std::string::npos);
  EXPECT_EQ(device_->values().at("CURROUTPTIMECONST").as_double(), 7.0);

  const json fresh = plan(file->body);
  const json id = fresh["result"]["plan"];
  // A new plan gets a number different from the stale one.
  EXPECT_NE(id, stale["result"]["plan"]);
  auto first = confirm(id);
  ASSERT_TRUE(first && first->status == 200) << (first ? first->body : "");
  EXPECT_EQ(device_->values().at("CURROUTPTIMECONST").as_double(), 1.0);
  // After the plan has been used once, the device is changed to 9 and the same number is confirmed
  // again; the 409 shows that a plan is written at most once, and the device keeps 9.
  edit("9");
  auto twice = confirm(id);
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->status, 409);
  EXPECT_EQ(device_->values().at("CURROUTPTIMECONST").as_double(), 9.0);

  json other = json::parse(file->body);
  // A device revision different from the file's makes the file one of another kind of device,
  // which is refused with 422.
  other["device"]["deviceRevision"] = 99;
  const std::size_t frames = link_->exchanges().size();
  auto r = client.Post("/api/configuration/plan", Same(), other.dump(), "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 422) << r->body;
  EXPECT_NE(json::parse(r->body)["error"].get<std::string>().find("another kind of device"),
            std::string::npos);
  // Any frames the refusal sent must be host reads only.
  for (std::size_t i = frames; i < link_->exchanges().size(); ++i)
    EXPECT_TRUE(link_->exchanges()[i].host_read) << "command " << link_->exchanges()[i].command;
}

}  // namespace
}  // namespace kvx::test
