// Over a link ddhost reads what a command shows and uses, as it uses it:
// `ddhost --device hartip+tcp://...` against `serve-device` shows what the
// in-process device (uploaded whole) shows, for several device states, with
// no more transactions than the fewest that carry what the command needs;
// and a value the device refuses, or a device that stops answering, is
// shown as unreadable with the reason, never as a made-up value.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ddhost/connection.h"
#include "ddhost/device_commands.h"
#include "ddhost/info.h"
#include "ddhost/menu.h"
#include "device/device.h"
#include "device/state_file.h"
#include "hart/frame.h"
#include "hart/hartip.h"
#include "hart/socket.h"
#include "host/core/universal.h"
#include "host/link/access.h"
#include "host/methods/runtime.h"
#include "host/operation/on_demand.h"
#include "host/operation/upload.h"
#include "tests/command_bench.h"
#include "tests/ddhost_process.h"
#include "tests/serve_device.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The fewest transactions (command 0 included) that carry every device
// value the command needs: the values a run against the in-process device,
// with every value read first, used (host::LeastReads).
std::size_t Least(host::Values state, const std::vector<std::string>& command) {
  auto session = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  const host::Values settings = device::TakeDeviceSettings(state);
  device::Device device(*session, state, settings);
  CLI::App app;
  ddhost::DeviceOptions options;
  ddhost::MenuOptions menu;
  ddhost::AddDeviceCommands(app, options);
  CLI::App* menu_command = ddhost::AddMenuCommand(app, menu);
  // --set NAME=VALUE before the command.
  std::vector<host::Assignment> sets;
  std::vector<const char*> argv{"ddhost"};
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (command[i] == "--set") {
      sets.push_back(host::ParseAssignment(command[++i]));
    } else {
      argv.push_back(command[i].c_str());
    }
  }
  app.parse(static_cast<int>(argv.size()), argv.data());
  options.on_demand = false;
  std::set<std::string, std::less<>> used;
  options.inspect = [&used](const host::OnDemand& reads) { used = reads.used(); };
  CommandBench bench(*session, std::make_unique<device::InProcess>(device), sets);
  ddhost::RunDeviceCommand(
      options, bench.context, [&](host::Operation& op) { return ddhost::RunMenu(op, menu, bench.out); },
      menu_command->parsed());
  return host::LeastReads(bench.link.descriptions(), used).size();
}

// The variables that the refresh relations triggered by `variable` name.
std::set<std::string> Refreshed(const std::string& variable) {
  auto session = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  host::Descriptions descriptions(*session, session->kernel());
  std::set<std::string> names;
  for (const auto& ref : session->relation_list().entries()) {
    auto relation = descriptions.RelationRecord(ref->name());
    const auto& triggers = relation->state().triggers;
    const auto& refreshed = relation->state().refreshed;
    if (!triggers || !*triggers || !refreshed || !*refreshed) continue;
    for (const auto& trigger : (*triggers)->entries()) {
      if (trigger->name() != variable) continue;
      for (const auto& r : (*refreshed)->entries()) names.insert(r->name());
    }
  }
  return names;
}

TEST(OnDemand, TheHostKeepsACommandsDescriptionUntilAValueItReadChanges) {
  auto session = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  host::Descriptions descriptions(*session, session->kernel());
  // The element of command 174's reply follows the index variable.
  auto element = [](const host::Command& command) {
    const auto& reply = (*command.transactions()->entries().front()->state().reply)->entries();
    return (*reply.back()->state().ref)->name();
  };
  session->values()["varIdx11"] = Tagged::I32(618);
  auto first = descriptions.CommandRecord("read_member_of_array");
  EXPECT_EQ(element(*first), "MEASVARVOLFLOW");
  EXPECT_EQ(descriptions.CommandRecord("read_member_of_array"), first);
  session->values()["TOTSUM"] = Tagged::F64(1);  // a value it did not read
  EXPECT_EQ(descriptions.CommandRecord("read_member_of_array"), first);
  session->values()["varIdx11"] = Tagged::I32(2917);
  auto second = descriptions.CommandRecord("read_member_of_array");
  EXPECT_NE(second, first);
  EXPECT_EQ(element(*second), "CURROUTPSPAN");
}

// The HART transactions of a capture: its pass-through requests.
std::size_t Transactions(const fs::path& capture) {
  std::size_t n = 0;
  for (const auto& [type, id] : CaptureMessages(Slurp(capture))) {
    if (type == static_cast<int>(hart::ip::MessageType::Request) &&
        id == static_cast<int>(hart::ip::MessageId::PassThrough))
      ++n;
  }
  return n;
}

TEST(OnDemand, NetworkCommandsShowWhatTheInProcessDeviceShowsWithTheFewestReads) {
  const std::vector<std::pair<std::string, std::string>> states = {
      {"default", "{}"},
      // A descriptor a made-up value would not match; a flow at half the
      // span; a device that reports a malfunction.
      {"flow, descriptor, malfunction",
       R"({"descriptor": "PUMP HOUSE 3", "MEASVARVOLFLOW": 25.0, "device_status": 128})"},
      // Fewer items valid, and every block parameter write protected.
      {"locked, blocks not fitted",
       R"({"HMISTATELOCKING": 0, "HWBLOCKTABLEENTRY2": 255, "HWBLOCKTABLEENTRY3": 255})"},
  };
  // In order, against one device: the edits change it for what follows.
  const std::vector<std::vector<std::string>> steps = {
      {"menu", "--json"},
      // A block opened first: its parameters' validity reads the block's own
      // selector while the route to it is being found.
      {"menu", "currOutpBlock7_Menu", "--json"},
      // The host's own value stays over what a read on demand (command 13
      // for the tag) brings.
      {"--set", "descriptor=\"SET BY HOST\"", "menu", "--json"},
      {"read", "tag", "descriptor", "date", "CURROUTPSPAN", "MEASVARVOLFLOW", "CURROUTPNOMINALCURR",
       "HMILCDCONTRAST"},
      // The values held in the unit are converted by the device and read
      // again through the refresh relation.
      {"edit", "SYSUNITVOLFLOW=l/s", "--json"},
      {"menu", "--json"},
      // Command 18 writes the tag with the descriptor and the date, which
      // the host reads first.
      {"edit", "tag=\"FT-9\"", "--json"},
      {"read", "tag", "descriptor", "date"},
  };
  TempDir dir;
  for (const auto& [name, state] : states) {
    SCOPED_TRACE(name);
    const std::string local = dir.Write("local.json", state).string();
    const std::string remote = dir.Write("remote.json", state).string();
    // The served device stands still as the in-process one does.
    ServeDevice server({"--tcp", "--state-file", remote, "--process", "off"});
    ASSERT_FALSE(server.port().empty()) << server.err();
    for (const auto& step : steps) {
      SCOPED_TRACE(step[0] + " " + step[1]);
      host::Values now = device::DefaultState();
      for (const auto& [variable, value] : device::LoadState(local)) now[variable] = value;
      const std::size_t least = Least(now, step);
      std::vector<std::string> in_process = {"--device", "sim:" + local};
      in_process.insert(in_process.end(), step.begin(), step.end());
      const fs::path capture = dir.path() / "link.pcap";
      std::vector<std::string> linked = {"--device", server.Uri(true), "--pcap", capture.string()};
      linked.insert(linked.end(), step.begin(), step.end());
      const Result want = Ddhost(in_process);
      const Result got = Ddhost(linked);
      EXPECT_EQ(got.status, want.status) << got.err;
      EXPECT_EQ(got.err, want.err);
      const std::size_t sent = Transactions(capture);
      EXPECT_GT(sent, 1u);
      if (step[0] != "edit") {
        EXPECT_EQ(WithoutUpload(got.out), WithoutUpload(want.out));
        EXPECT_LE(sent, least);
      } else {
        json linked_edit = json::parse(got.out), in_process_edit = json::parse(want.out);
        // Every value the edit changed is listed; so is a value that the host
        // had not read before and re-read after the write (it cannot tell
        // whether that one changed).
        const json changed = linked_edit["values"];
        for (const auto& [variable, value] : in_process_edit["values"].items())
          EXPECT_EQ(changed[variable], value);
        const std::set<std::string> refreshed = Refreshed(step[1].substr(0, step[1].find('=')));
        for (const auto& [variable, value] : changed.items()) {
          EXPECT_TRUE(in_process_edit["values"].contains(variable) || refreshed.contains(variable))
              << variable;
        }
        for (json* doc : {&linked_edit, &in_process_edit}) doc->erase("values");
        EXPECT_EQ(WithoutUpload(linked_edit.dump()), WithoutUpload(in_process_edit.dump()));
        // Command 0 and the reads on demand, then the edit's own write and
        // the reads after it: nothing else.
        const json transcript = json::parse(got.out);
        const std::size_t reads = 1 + transcript["upload"]["frames"].size();
        EXPECT_LE(reads, least);
        EXPECT_EQ(sent, reads + transcript["frames"].size());
      }
    }
    EXPECT_EQ(server.Stop(), 0);
  }
}

// A HART-IP proxy on 127.0.0.1 between ddhost and serve-device (UDP): it
// passes every message on, answers the HART requests that `refuse` picks
// with response code 2 of its own, and passes no pass-through request on
// after the first `answered` (a device that stops answering).
class Proxy {
 public:
  Proxy(std::uint16_t server, std::function<bool(const hart::Frame&)> refuse, int answered = -1)
      : refuse_(std::move(refuse)), answered_(answered) {
    const sockaddr_in any = hart::Endpoint{{127, 0, 0, 1}, 0}.Sockaddr();
    const sockaddr_in to = hart::Endpoint{{127, 0, 0, 1}, server}.Sockaddr();
    client_ = hart::Fd(::socket(AF_INET, SOCK_DGRAM, 0));
    server_ = hart::Fd(::socket(AF_INET, SOCK_DGRAM, 0));
    ::bind(client_.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any);
    ::connect(server_.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(client_.get(), reinterpret_cast<sockaddr*>(&a), &len);
    port_ = hart::Endpoint::Of(a).port;
    thread_ = std::thread([this] { Run(); });
  }
  ~Proxy() {
    stop_ = true;
    thread_.join();
  }
  std::string Uri() const { return "hartip://127.0.0.1:" + std::to_string(port_); }

 private:
  void Run() {
    std::vector<std::uint8_t> buffer(hart::ip::kMaxMessage);
    sockaddr_in peer{};
    std::set<std::uint16_t> refused;  // the sequence numbers of requests to refuse
    int passed = 0;
    while (!stop_) {
      pollfd fds[2] = {{client_.get(), POLLIN, 0}, {server_.get(), POLLIN, 0}};
      if (::poll(fds, 2, 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        socklen_t len = sizeof peer;
        const ssize_t n = ::recvfrom(client_.get(), buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&peer), &len);
        if (n <= 0) continue;
        auto parsed = hart::ip::Parse(std::span(buffer.data(), static_cast<std::size_t>(n)));
        if (parsed.message && parsed.message->header.id == hart::ip::MessageId::PassThrough) {
          if (answered_ >= 0 && passed++ >= answered_) continue;
          auto frame = hart::Decode(parsed.message->body);
          if (frame.frame && refuse_(*frame.frame)) refused.insert(parsed.message->header.sequence);
        }
        (void)::send(server_.get(), buffer.data(), static_cast<std::size_t>(n), 0);
      }
      if (fds[1].revents & POLLIN) {
        const ssize_t n = ::recv(server_.get(), buffer.data(), buffer.size(), 0);
        if (n <= 0) continue;
        std::vector<std::uint8_t> out(buffer.begin(), buffer.begin() + n);
        auto parsed = hart::ip::Parse(out);
        if (parsed.message && refused.contains(parsed.message->header.sequence)) {
          if (auto frame = hart::Decode(parsed.message->body); frame.frame && frame.frame->data.size() >= 2) {
            constexpr std::uint8_t kInvalidSelection = 2;
            frame.frame->data = {kInvalidSelection, frame.frame->data[1]};
            parsed.message->body = hart::Encode(*frame.frame);
            out = hart::ip::Encode(*parsed.message);
          }
        }
        (void)::sendto(client_.get(), out.data(), out.size(), 0, reinterpret_cast<const sockaddr*>(&peer),
                       sizeof peer);
      }
    }
  }

  std::function<bool(const hart::Frame&)> refuse_;
  int answered_;
  hart::Fd client_, server_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// The value of a variable the menu tree shows, as its JSON node.
const json* Node(const json& node, const std::string& name) {
  if (node["name"] == name) return &node;
  for (const auto& child : node["children"]) {
    if (const json* found = Node(child, name)) return found;
  }
  return nullptr;
}

TEST(OnDemand, AValueTheDeviceRefusesIsShownUnreadableWithTheReason) {
  ServeDevice server({"--udp", "--process", "constant:12.5"});
  ASSERT_FALSE(server.port().empty()) << server.err();
  // The block parameter's read through command 174 is refused.
  auto session = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  host::Descriptions descriptions(*session, session->kernel());
  const auto route = host::FindRoute(descriptions, "HMILCDCONTRAST", host::Direction::Read);
  ASSERT_TRUE(route && !route->index_variable.empty());
  Proxy proxy(static_cast<std::uint16_t>(std::stoi(server.port())), [&](const hart::Frame& f) {
    return f.command == route->command && f.data.size() >= 2 && (f.data[0] << 8 | f.data[1]) == route->index;
  });
  const Result menu = Ddhost({"--device", proxy.Uri(), "menu", "--json"});
  EXPECT_EQ(menu.status, 3) << menu.err;
  const json tree = json::parse(menu.out);
  const json* contrast = Node(tree, "HMILCDCONTRAST");
  ASSERT_NE(contrast, nullptr);
  EXPECT_TRUE((*contrast)["value"].is_null());
  EXPECT_TRUE((*contrast)["raw"].is_null());
  EXPECT_EQ((*contrast)["unreadable"], "response code 2 \"Invalid selection\"");
  // The other values are the device's.
  const json* flow = Node(tree, "MEASVARVOLFLOW");
  ASSERT_NE(flow, nullptr);
  EXPECT_EQ((*flow)["value"], "12.500000");
  EXPECT_FALSE(flow->contains("unreadable"));
  EXPECT_NE(menu.err.find("gave no value, the first: command 174 transaction 1"), std::string::npos)
      << menu.err;

  const Result text = Ddhost({"--device", proxy.Uri(), "--lang", "de", "menu"});
  EXPECT_NE(text.out.find("nicht lesbar: response code 2 \"Ungültige Auswahl\""), std::string::npos)
      << text.out;
}

TEST(OnDemand, ADeviceThatStopsAnsweringLeavesTheRestUnreadable) {
  ServeDevice server({"--udp"});
  ASSERT_FALSE(server.port().empty()) << server.err();
  // Command 0 and four reads, then silence.
  Proxy proxy(
      static_cast<std::uint16_t>(std::stoi(server.port())), [](const hart::Frame&) { return false; }, 5);
  const auto started = std::chrono::steady_clock::now();
  const Result menu =
      Ddhost({"--device", proxy.Uri(), "--timeout", "200", "--retries", "0", "menu", "--json"});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_EQ(menu.status, 4) << menu.err;
  // One read went unanswered; nothing more was sent, the rest is unreadable.
  std::set<std::string> unanswered, not_sent;
  std::function<void(const json&)> collect = [&](const json& node) {
    if (node.contains("unreadable")) {
      EXPECT_TRUE(node["value"].is_null());
      const std::string why = node["unreadable"].get<std::string>();
      if (why.starts_with("no usable reply: ")) {
        unanswered.insert(node["name"].get<std::string>());
      } else {
        EXPECT_TRUE(why.starts_with("not read after an earlier read got no answer (no usable reply: "))
            << why;
        not_sent.insert(node["name"].get<std::string>());
      }
    }
    for (const auto& child : node["children"]) collect(child);
  };
  collect(json::parse(menu.out));
  EXPECT_EQ(unanswered.size(), 1u);
  EXPECT_GT(not_sent.size(), 20u);
  EXPECT_NE(menu.err.find("1 read of the device's values gave no value"), std::string::npos) << menu.err;
}

// A device whose reply to one command lacks values the host asked for: the
// transaction goes out once, and what its reply did not carry is not read,
// however often the host wants it.
TEST(OnDemand, AValueTheReplyDidNotCarryIsNotAskedForAgain) {
  // The reply keeps only its first `keep` data bytes (the two status bytes,
  // or all but the last byte).
  class Omitting final : public hart::Transport {
   public:
    Omitting(device::Device& d, std::int32_t command, std::size_t cut)
        : inner_(d), command_(command), cut_(cut) {}
    hart::Reply Exchange(std::span<const std::uint8_t> request) override {
      auto frame = hart::Decode(request);
      hart::Reply reply = inner_.Exchange(request);
      if (!frame.frame || frame.frame->command != command_) return reply;
      ++sent_;
      auto answer = hart::Decode(reply.frame);
      if (reply.status != hart::Reply::Status::Answered || !answer.frame) return reply;
      auto& data = answer.frame->data;
      data.resize(cut_ == 0 ? 2 : data.size() - cut_);
      reply.frame = hart::Encode(*answer.frame);
      return reply;
    }
    int sent() const { return sent_; }

   private:
    device::InProcess inner_;
    std::int32_t command_;
    std::size_t cut_;
    int sent_ = 0;
  };
  const struct {
    const char* name;
    std::size_t cut;  // 0: the status bytes only
    bool both_unread;
    bool failed;  // a reply that carried some of its values is no failed transaction
  } cases[] = {{"only the status bytes", 0, true, true}, {"the last byte cut off", 1, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
    device::Device dev(*session, session->device_state());
    host::Descriptions descriptions(*session, session->kernel());
    // A universal read that carries several values: the last two of them.
    std::optional<host::PlannedRead> read;
    std::vector<std::string> carried;
    for (const auto& planned : host::UploadPlan(descriptions)) {
      if (!planned.route.index_variable.empty() || planned.route.command == 0) continue;
      carried.clear();
      for (const auto& name : planned.carries) {
        if (name != host::kResponseCode && name != host::kDeviceStatus) carried.push_back(name);
      }
      if (carried.size() >= 3) {
        read = planned;
        break;
      }
    }
    ASSERT_TRUE(read);
    const std::string last = carried.back(), before = carried[carried.size() - 2];
    Omitting transport(dev, read->route.command, c.cut);
    host::HartLink link(*session, transport);
    ASSERT_TRUE(link.Connect(0).answered());
    host::ScriptedOperator op({});
    host::MethodRunner runner(*session, link, op, "en");
    host::OnDemand reads(link, runner);
    reads.Start();
    for (const auto& name : {last, before, last, before}) reads.Want(name);
    EXPECT_EQ(transport.sent(), 1) << "command " << read->route.command << " for " << last << ", " << before;
    ASSERT_TRUE(reads.Unreadable(last)) << last;
    EXPECT_FALSE(reads.Unreadable(last)->empty());
    if (c.both_unread) {
      EXPECT_TRUE(reads.Unreadable(before)) << before;
    }
    if (!c.failed) {
      EXPECT_NE(reads.Unreadable(last)->find(host::kNotSent), std::string::npos) << *reads.Unreadable(last);
      EXPECT_TRUE(reads.failures().empty());
      continue;
    }
    ASSERT_EQ(reads.failures().size(), 1u);
    EXPECT_EQ(reads.failures()[0].where, host::RouteText(read->route));
  }
}

// `info` over a link reads what it shows: its own reads (command 0 of the
// connection, then 0, 13, 12, 2, the primary value and 48) and, on demand,
// the values its records compute with (the units its values follow), not
// the upload; it shows what the in-process device, uploaded whole, shows.
TEST(OnDemand, InfoReadsWhatItShows) {
  // The values the view's records use, with every value known.
  auto session = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  device::Device device(*session, device::DefaultState());
  CLI::App app;
  ddhost::DeviceOptions options;
  ddhost::AddDeviceCommands(app, options);
  const char* argv[] = {"ddhost"};
  app.parse(1, argv);
  options.on_demand = false;
  std::set<std::string, std::less<>> used;
  options.inspect = [&used](const host::OnDemand& reads) { used = reads.used(); };
  CommandBench bench(*session, std::make_unique<device::InProcess>(device));
  ddhost::RunDeviceCommand(
      options, bench.context,
      [&](host::Operation& op) { return ddhost::ShowInfo(op.Info(), false, bench.out); }, true);
  constexpr std::size_t kOwnReads = 7;
  // LeastReads counts command 0, which is one of the view's own.
  const std::size_t most = kOwnReads + host::LeastReads(bench.link.descriptions(), used).size() - 1;

  TempDir dir;
  ServeDevice server({"--tcp", "--process", "off"});
  ASSERT_FALSE(server.port().empty()) << server.err();
  const fs::path capture = dir.path() / "info.pcap";
  const Result got = Ddhost({"--device", server.Uri(true), "--pcap", capture.string(), "info"});
  const Result want = Ddhost({"info"});
  EXPECT_EQ(got.status, 0) << got.err;
  std::string shown = got.out;
  const std::string address = "polling address       0\n";
  ASSERT_NE(shown.find(address), std::string::npos) << shown;
  shown.erase(shown.find(address), address.size());
  EXPECT_EQ(shown, want.out);
  EXPECT_LE(Transactions(capture), most);
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace kvx::test
