// Configurations: upload, diff and download through the real ddhost against
// simulated devices kept in state files, offline editing of a file, the
// order of the writes, a download the device stops answering in the middle
// of, what a download reads of the device, and files that are not what
// ddhost writes.
#include "host/configuration/configuration.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "ddhost/configurations.h"
#include "device/device.h"
#include "host/methods/runtime.h"
#include "host/operation/download.h"
#include "tests/command_bench.h"
#include "tests/ddhost_process.h"
#include "tests/download_needs.h"

namespace kvx::test {
namespace {

using nlohmann::json;

std::string Sim(const std::filesystem::path& state) { return "sim:" + state.string(); }

// `ddhost download FILE` as the command line takes it, ready to run.
struct DownloadCommand {
  DownloadCommand(host::Session& session, const std::filesystem::path& path) {
    ddhost::AddConfigCommands(app, options);
    const std::string p = path.string();
    const char* argv[] = {"ddhost", "download", p.c_str()};
    app.parse(3, argv);
    ddhost::PrepareConfigCommand(session, options);
  }
  CLI::App app;  // the parsed command line, which the options point into
  ddhost::ConfigOptions options;
};

// The parameters of a configuration file by name.
std::map<std::string, json> Parameters(const json& file) {
  std::map<std::string, json> out;
  for (const auto& p : file["parameters"]) out[p["name"].get<std::string>()] = p;
  return out;
}

// A second device that differs in unit (l/s), span and tag (and id).
constexpr const char* kOtherDevice =
    R"({"SYSUNITVOLFLOW": {"u8": 16}, "CURROUTPASSIGNEDVAL20MA": {"f64": 20.0}, "tag": {"text": "FT-202"},
        "COMMHARTTAGNAME": {"text": "FT-202"}, "device_id": 4821})";

TEST(Configuration, RoundTripToADeviceOfAnotherUnitSpanAndTag) {
  TempDir dir;
  const auto a_state = dir.path() / "a.state", b_state = dir.path() / "b.state";
  const auto a_file = dir.path() / "a.json", b_file = dir.path() / "b.json";
  dir.Write("b.state", kOtherDevice);
  ASSERT_EQ(Ddhost({"--device", Sim(a_state), "upload", "-o", a_file.string()}).status, 0);
  Result before = Ddhost({"--device", Sim(b_state), "diff", a_file.string(), "device"});
  EXPECT_EQ(before.status, 1) << before.err;
  EXPECT_NE(before.out.find("3 parameters differ"), std::string::npos) << before.out;

  Result down = Ddhost({"--device", Sim(b_state), "download", a_file.string()});
  ASSERT_EQ(down.status, 0) << down.err << down.out;
  EXPECT_NE(down.out.find("note: the configuration was taken from another device"), std::string::npos);
  // The unit selector goes first; the values in its unit follow it.
  const auto unit = down.out.find("written     SYSUNITVOLFLOW"),
             span = down.out.find("written     CURROUTPASSIGNEDVAL20MA");
  ASSERT_NE(unit, std::string::npos) << down.out;
  ASSERT_NE(span, std::string::npos) << down.out;
  EXPECT_LT(unit, span);

  ASSERT_EQ(Ddhost({"--device", Sim(b_state), "upload", "-o", b_file.string()}).status, 0);
  json a = json::parse(Slurp(a_file)), b = json::parse(Slurp(b_file));
  // The file's unit and the file's values, not a mix.
  EXPECT_EQ(Parameters(b)["SYSUNITVOLFLOW"]["text"], "m³/h");
  EXPECT_EQ(Parameters(b)["CURROUTPASSIGNEDVAL20MA"]["value"], json({{"f64", 50.0}}));
  EXPECT_EQ(Parameters(b)["CURROUTPASSIGNEDVAL20MA"]["unit"], "m³/h");
  EXPECT_NE(a["device"], b["device"]);
  for (auto* f : {&a, &b}) {
    f->erase("device");
    f->erase("taken");
  }
  EXPECT_EQ(a, b);
  Result after = Ddhost({"--device", Sim(b_state), "diff", a_file.string(), "device", "--json"});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(json::parse(after.out)["differences"], json::array());
}

// A file of another kind of device (manufacturer, device type, revision) is
// refused; one of another device of the same kind (its id or its tag) is
// taken with a note.
TEST(Configuration, TheFileIsComparedWithTheDeviceByKindAndByDevice) {
  host::DeviceIdentity device;
  device.manufacturer = 17;
  device.expanded_device_type = 0x1143;
  device.device_revision = 3;
  device.device_id = 0x12d4;
  device.tag = "FT-101";
  const struct {
    const char* what;
    std::function<void(host::DeviceIdentity&)> change;
    bool other_kind, other_device;
  } cases[] = {
      {"the same device", [](host::DeviceIdentity&) {}, false, false},
      {"another device id", [](host::DeviceIdentity& f) { f.device_id = 0x12d5; }, false, true},
      {"another tag", [](host::DeviceIdentity& f) { f.tag = "FT-102"; }, false, true},
      {"another revision", [](host::DeviceIdentity& f) { f.device_revision = 4; }, true, false},
      {"another device type", [](host::DeviceIdentity& f) { f.expanded_device_type = 0x1144; }, true, false},
      {"another manufacturer", [](host::DeviceIdentity& f) { f.manufacturer = 18; }, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::DeviceIdentity file = device;
    c.change(file);
    EXPECT_EQ(host::IdentityMismatch(file, device).has_value(), c.other_kind);
    EXPECT_EQ(host::OtherDevice(file, device).has_value(), c.other_device);
  }
}

// A file that a check refuses: one line, status 1, nothing written. The
// dry run shows the plan with the refusal.
TEST(Configuration, RefusedDownloadWritesNothing) {
  TempDir dir;
  const auto state = dir.path() / "b.state";
  dir.Write("b.state", kOtherDevice);
  ASSERT_EQ(
      Ddhost({"--device", Sim(dir.path() / "a.state"), "upload", "-o", (dir.path() / "a.json").string()})
          .status,
      0);
  json file = json::parse(Slurp(dir.path() / "a.json"));
  for (auto& p : file["parameters"]) {
    if (p["name"] == "HMIDAMPING") p["value"] = {{"f64", 300.0}};
  }
  const auto bad = dir.Write("bad.json", file.dump(2));
  const std::string state_before = Slurp(state);

  Result r = Ddhost({"--device", Sim(state), "download", bad.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("download refused, nothing written: HMIDAMPING: 300 is above the maximum 100"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Slurp(state), state_before);

  Result dry = Ddhost({"--device", Sim(state), "download", bad.string(), "--dry-run", "--json"});
  EXPECT_EQ(dry.status, 1);
  json plan = json::parse(dry.out);
  EXPECT_EQ(plan["counts"]["refused"], 1);
  EXPECT_EQ(plan["frames"], json::array());  // the upload's reads only, reported apart
  EXPECT_EQ(Slurp(state), state_before);
}

// Files that are not what ddhost writes: one clear line, status 1, the
// device untouched.
TEST(Configuration, HostileFilesAreRefusedWithOneLine) {
  TempDir dir;
  const auto state = dir.path() / "b.state";
  dir.Write("b.state", kOtherDevice);
  ASSERT_EQ(Ddhost({"--device", Sim(state), "upload", "-o", (dir.path() / "good.json").string()}).status, 0);
  const std::string good = Slurp(dir.path() / "good.json");
  const json doc = json::parse(good);
  auto with = [&](const std::function<void(json&)>& change) {
    json d = doc;
    change(d);
    return d.dump(1);
  };
  auto param = [](json& d, const std::string& name) -> json& {
    for (auto& p : d["parameters"]) {
      if (p["name"] == name) return p;
    }
    throw std::logic_error("no " + name);
  };
  const struct {
    const char* what;
    std::string text;
    const char* says;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2), "not valid JSON"},
      {"not JSON", "hello", "not valid JSON"},
      {"not UTF-8", "{\"format\": \"\xff\"}", "not UTF-8"},
      {"another document", R"({"format": "something else", "formatVersion": 1})",
       "not a ddhost configuration"},
      {"a future format", with([](json& d) { d["formatVersion"] = 2; }),
       "format version 2 is newer than this ddhost reads (1)"},
      {"format version 0", with([](json& d) { d["formatVersion"] = 0; }),
       "\"formatVersion\" must be a whole number from 1"},
      {"unknown key", with([](json& d) { d["extra"] = 1; }), "unknown key 'extra'"},
      {"wrong type", with([&](json& d) {
         param(d, "HMIDAMPING")["value"] = {{"text", "five"}};
       }),
       "a number is expected"},
      {"plain number", with([&](json& d) { param(d, "HMIDAMPING")["value"] = 5; }), "must be a tagged value"},
      {"unknown name", with([](json& d) { d["parameters"][0]["name"] = "NO_SUCH_THING"; }),
       "is not a parameter of the device's upload set"},
      {"not in the upload set", with([](json& d) { d["parameters"][0]["name"] = "HMIACCESSCODE"; }),
       "'HMIACCESSCODE' is not a parameter of the device's upload set"},
      {"twice", with([](json& d) { d["parameters"].push_back(d["parameters"][0]); }), "is there twice"},
      {"huge text", with([&](json& d) {
         param(d, "COMMHARTTAGNAME")["value"] = {{"text", std::string(5000, 'A')}};
       }),
       "longer than 1024 bytes"},
      {"huge file", std::string(2 << 20, ' '), "larger than 1048576 bytes"},
      {"deep", std::string(100, '[') + std::string(100, ']'), "nested deeper than 8 levels"},
      {"identity out of range", with([](json& d) { d["device"]["deviceId"] = -1; }), "out of range"},
      {"another device", with([](json& d) {
         d["device"]["manufacturer"] = 18;
         d["device"]["expandedDeviceType"] = 0x1243;
       }),
       "the configuration belongs to another kind of device"},
  };
  const std::string state_before = Slurp(state);
  for (const auto& c : cases) {
    const auto file = dir.Write("hostile.json", c.text);
    Result r = Ddhost({"--device", Sim(state), "download", file.string()});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(Slurp(state), state_before) << c.what;
  }
}

TEST(Configuration, OfflineFileIsTheDevice) {
  TempDir dir;
  const auto file = dir.path() / "plant.json";
  ASSERT_EQ(Ddhost({"upload", "-o", file.string()}).status, 0);
  const std::string offline = "offline:" + file.string();

  Result menu = Ddhost({"--device", offline, "menu", "--depth", "0"});
  EXPECT_EQ(menu.status, 0) << menu.err;
  EXPECT_EQ(menu.out, "Offline \u2026\n");
  Result read = Ddhost({"--device", offline, "read", "CURROUTPSPAN", "tag"});
  EXPECT_EQ(read.out, "CURROUTPSPAN = 4-20mA HART\ntag = FT-101\n") << read.err;

  // An edit with every check of a real edit, written back whole.
  const std::string before = Slurp(file);
  Result refused = Ddhost({"--device", offline, "edit", "HMIDAMPING=300"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(Slurp(file), before);
  Result edit =
      Ddhost({"--device", offline, "--pcap", (dir.path() / "p.pcap").string(), "edit", "HMIDAMPING=7"});
  ASSERT_EQ(edit.status, 0) << edit.err;
  EXPECT_EQ(Slurp(dir.path() / "p.pcap").size(), 24u);  // a capture without records: no HART traffic
  auto params = Parameters(json::parse(Slurp(file)));
  EXPECT_EQ(params["HMIDAMPING"]["value"], json({{"f64", 7.0}}));
  EXPECT_EQ(params["HMILCDCONTRAST"]["value"], json({{"f64", 50.0}}));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();

  // A method that needs the device is refused with one line.
  Result run = Ddhost({"--device", offline, "run", "TrimmCurrOutp1", "--answers", "/dev/null"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("is a configuration file, not a device: nothing can send command 174 to it"),
            std::string::npos)
      << run.err;
  // Two files compare without a device.
  Result diff = Ddhost({"diff", file.string(), file.string()});
  EXPECT_EQ(diff.status, 0);
  EXPECT_EQ(diff.out, "");
}

// The order of the writes follows the description: triggers of refresh
// relations and the variables a record reads come first.
TEST(Configuration, WriteOrderComesFromTheDescription) {
  auto session = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  device::Device dev(*session, session->device_state());
  device::InProcess transport(dev);
  host::HartLink link(*session, transport);
  host::ScriptedOperator op({});
  host::MethodRunner runner(*session, link, op, "en");
  host::Transcript transcript(link, runner);
  host::Editor editor(link, runner, transcript, "en");
  // The upload set in reverse, with the access code last: every rule must
  // turn its pair around.
  std::vector<std::string> names = host::UploadSet(*session);
  std::reverse(names.begin(), names.end());
  names.push_back("HMIACCESSCODE");
  const auto order = host::WriteOrder(editor, names);
  auto at = [&](const std::string& n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
  const std::pair<const char*, const char*> first[] = {
      {"SYSUNITVOLFLOW", "HMIHUNDREDPERCENTVAL"},
      {"SYSUNITVOLFLOW", "CURROUTPASSIGNEDVAL20MA"},
      {"SYSUNITVOLFLOW", "SUPERVISIONSIMVAL"},
      {"PROCPARAASSIGNLOWFLOW", "PROCPARALOWFLOWCUTONVAL"},
      {"CURROUTPSIMMODE", "CURROUTPSIMVAL"},
      {"SUPERVISIONASSIGNSYSERROR", "SUPERVISIONCATEGORYSYSERROR"},
      {"HMIACCESSCODE", "TOTFAILSAFEMODE"},
      {"HMIACCESSCODE", "PROCPARALOWFLOWCUTHYST"},
  };
  EXPECT_EQ(order.size(), names.size());
  for (const auto& [before, after] : first) EXPECT_LT(at(before), at(after)) << before << " before " << after;
}

// The device stops answering after two writes: the result says which were
// written, which one is in doubt and which were not reached.
TEST(Configuration, InterruptedDownloadSaysWhatWasWritten) {
  TempDir dir;
  json file = json::parse(Ddhost({"upload"}).out);
  for (auto& p : file["parameters"]) {
    if (p["name"] == "HMIDAMPING") p["value"] = {{"f64", 7.0}};
    if (p["name"] == "HMILCDCONTRAST") p["value"] = {{"f64", 60.0}};
    if (p["name"] == "CURROUTPTIMECONST") p["value"] = {{"f64", 2.0}};
    if (p["name"] == "SUPERVISIONALARMDELAY") p["value"] = {{"f64", 3.0}};
  }
  const auto path = dir.Write("c.json", file.dump());

  auto session = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  device::Device dev(*session, session->device_state());
  // Answers until the third write request, then the line is dead.
  class Stopping final : public hart::Transport {
   public:
    explicit Stopping(device::Device& d) : inner_(d) {}
    hart::Reply Exchange(std::span<const std::uint8_t> request) override {
      auto frame = hart::Decode(request);
      if (frame.frame && frame.frame->command == 175 && ++writes_ > 2)
        return hart::Reply::Failure("the device stopped answering");
      return inner_.Exchange(request);
    }

   private:
    device::InProcess inner_;
    int writes_ = 0;
  };
  DownloadCommand download(*session, path);
  CommandBench bench(*session, std::make_unique<Stopping>(dev));
  EXPECT_THROW(ddhost::RunConfigCommand(download.options, bench.context), ddhost::LinkFailure);
  const std::string text = bench.out.str();
  EXPECT_NE(text.find("written     HMIDAMPING = 7"), std::string::npos) << text;
  EXPECT_NE(text.find("written     HMILCDCONTRAST = 60"), std::string::npos) << text;
  EXPECT_NE(
      text.find("unanswered  CURROUTPTIMECONST = 2.000000 s (no usable reply: the device stopped answering"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("not reached SUPERVISIONALARMDELAY = 3.000000 s"), std::string::npos) << text;
  const std::string shown = bench.err.str();
  EXPECT_NE(shown.find("the download stopped at CURROUTPTIMECONST"), std::string::npos) << shown;
  EXPECT_NE(shown.find("written before it: HMIDAMPING, HMILCDCONTRAST"), std::string::npos) << shown;
  EXPECT_EQ(dev.values().at("HMIDAMPING").as_double(), 7.0);
  EXPECT_NE(dev.values().at("SUPERVISIONALARMDELAY").as_double(), 3.0);
}

// A download reads on demand what it needs of the device, not the whole
// device: ten changes cost at most a tenth more than the fewest
// transactions that carry the values it needs (measured by the same
// download with every value known) plus its writes. The current output's
// assignment, which the checks of the values it scales read, is read; the
// volume flow, which nothing of the download uses, is not.
TEST(Configuration, DownloadReadsWhatItsChecksNeed) {
  TempDir dir;
  json file = json::parse(Ddhost({"upload"}).out);
  const std::map<std::string, json> changes{
      {"HMIDAMPING", {{"f64", 6.0}}},
      {"HMILCDCONTRAST", {{"f64", 60.0}}},
      {"CURROUTPTIMECONST", {{"f64", 2.0}}},
      {"CURROUTPASSIGNEDVAL20MA", {{"f64", 60.0}}},
      {"SUPERVISIONALARMDELAY", {{"f64", 1.0}}},
      {"SYSPARASYSTEMDAMPING", {{"f64", 4.0}}},
      {"SYSPARAINTEGRATIONTIME", {{"f64", 30.0}}},
      {"PROCPARALOWFLOWCUTHYST", {{"f64", 40.0}}},
      {"PROCPARALOWFLOWCUTONVAL", {{"f64", 1.0}}},
      {"COMMHARTTAGDESCRIPTION", {{"text", "LINE 2"}}},
  };
  for (auto& p : file["parameters"]) {
    if (auto c = changes.find(p["name"].get<std::string>()); c != changes.end()) p["value"] = c->second;
  }
  const auto path = dir.Write("ten.json", file.dump());
  // A device whose current output is not assigned and whose volume flow
  // differs from the values the host starts from.
  constexpr std::string_view kNeeded = "CURROUTPASSIGN", kUnneeded = "MEASVARVOLFLOW";
  host::Values state = device::DefaultState();
  state[std::string(kNeeded)] = Tagged::Byte(0);
  state[std::string(kUnneeded)] = Tagged::F64(99.5);

  // What the download needs: the same download with every value known.
  auto known = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  host::Descriptions descriptions(*known, known->kernel());
  const host::Configuration config =
      host::ReadConfiguration(path.string(), host::SchemaOf(*known, descriptions));
  device::Device known_device(*known, state);
  const DownloadNeeds needs =
      NeedsOfDownload(*known, std::make_unique<device::InProcess>(known_device), config);
  ASSERT_EQ(needs.writes, changes.size());
  ASSERT_EQ(needs.values.count(kNeeded), 1u);
  ASSERT_EQ(needs.values.count(kUnneeded), 0u);
  const auto unneeded = host::FindRoute(descriptions, std::string(kUnneeded), host::Direction::Read);
  ASSERT_TRUE(unneeded);
  for (const auto& route : host::LeastReads(descriptions, needs.values))
    ASSERT_FALSE(route.command == unneeded->command && route.index == unneeded->index) << kUnneeded;

  auto session = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  device::Device dev(*session, state);
  class Counting final : public hart::Transport {
   public:
    Counting(device::Device& d, std::size_t& count) : inner_(d), count_(count) {}
    hart::Reply Exchange(std::span<const std::uint8_t> request) override {
      ++count_;
      return inner_.Exchange(request);
    }

   private:
    device::InProcess inner_;
    std::size_t& count_;
  };
  std::size_t transactions = 0;
  DownloadCommand download(*session, path);
  CommandBench bench(*session, std::make_unique<Counting>(dev, transactions));
  EXPECT_EQ(ddhost::RunConfigCommand(download.options, bench.context), 0) << bench.err.str();
  const std::string out = bench.out.str();
  EXPECT_NE(out.find("written     CURROUTPTIMECONST = 2.000000 s (not valid in this configuration, "
                     "kept by the device)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("result: 10 written, "), std::string::npos) << out;
  const std::size_t minimum = needs.Minimum(descriptions);
  EXPECT_LE(transactions * 10, minimum * 11) << transactions << " transactions, the minimum " << minimum;
  EXPECT_EQ(session->values().at(std::string(kNeeded)).as_double(), 0.0);
  EXPECT_EQ(session->values().at(std::string(kUnneeded)).as_double(), 12.5);
  EXPECT_EQ(dev.values().at("HMIDAMPING").as_double(), 6.0);
}

}  // namespace
}  // namespace kvx::test
