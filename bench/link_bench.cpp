// What the host asks of a device behind a link, counted in HART
// transactions, and what those would take on a 1200 bit/s FSK loop.
//
// - `menu` of the root menu;
// - `read` of the whole `upload_variables` set, in menu order;
// - `upload`: the upload set with the identity into a configuration;
// - `download` of a configuration that changes 10 parameters of the device:
//   the reads on demand of what its checks use, then the writes (each an
//   edit, with its refresh reads).
//
// `menu` and `read` run as `ddhost --device ...` runs them, with the
// argument `reads`: 0 the full upload before the command (every
// transaction that reads a variable, each once: what the host did before
// it read on demand), 1 the reads on demand (what it does now).
//
// Next to each, the minimum, command 0 included: each transaction that
// carries a value the command needs once. For `menu` and `read`, the
// values it shows and those the component's conditions, the actions and
// the requests read, as a run with every value known used them, and, as
// `minimum_shown`, the values shown or read alone; for `upload` the set and
// the identity; for `download` the transactions that carry a value the
// download needs (as a run with every value known used them: the identity,
// each parameter it compares with the device, the values its checks, its
// conditions and its write order read, and those its writes used) plus its
// writes, one per changed parameter (tests/download_needs.h).
//
// Counters (per run): transactions and the minimums; the bytes on the wire
// (each frame with 5 preambles: requests start with 5 until command 0
// tells otherwise, and the simulated device asks for 5 and answers with 5;
// 11 bits per byte at 1200 bit/s); wire_s, the time of those bytes alone;
// bound_s, the same with each transaction's turnarounds at their
// data-link bounds (the device starts its reply within STO, 28 character
// times, and the master waits RT2, 8 character times, before its next
// request); and the same two for the minimum. The time the benchmark
// measures is the host's own work for the run, over the in-process device.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/requests.h"
#include "ddhost/configurations.h"
#include "ddhost/connection.h"
#include "ddhost/device_commands.h"
#include "ddhost/menu.h"
#include "device/device.h"
#include "hart/serial_frames.h"
#include "host/configuration/configuration.h"
#include "host/core/records.h"
#include "host/link/access.h"
#include "host/link/hart_link.h"
#include "host/operation/on_demand.h"
#include "host/operation/upload.h"
#include "tests/download_needs.h"

namespace kvx::bench {
namespace {

struct Count {
  std::size_t transactions = 0, bytes = 0;
};

// The in-process device, counting transactions and the bytes they put on
// a serial line.
class CountingLink final : public hart::Transport {
 public:
  CountingLink(device::Device& device, Count& count) : inner_(device), count_(count) {}
  hart::Reply Exchange(std::span<const std::uint8_t> request) override {
    ++count_.transactions;
    count_.bytes += hart::kLeastRequestPreambles + request.size();
    hart::Reply reply = inner_.Exchange(request);
    if (reply.status == hart::Reply::Status::Answered) count_.bytes += kDevicePreambles + reply.frame.size();
    return reply;
  }

 private:
  static constexpr std::size_t kDevicePreambles = 5;
  device::InProcess inner_;
  Count& count_;
};

// What the fewest transactions that carry every named variable put on the
// wire, measured by sending them (host::LeastReads).
Count MinimumFor(host::Session& session, device::Device& device,
                 const std::set<std::string, std::less<>>& names) {
  Count count;
  CountingLink link(device, count);
  host::HartLink hart_link(session, link);
  hart_link.Connect(0);
  for (const auto& route : host::LeastReads(hart_link.descriptions(), names)) {
    if (route.command != 0) host::SendRoute(hart_link, route);
  }
  return count;
}

void Collect(const ddhost::MenuNode& node, std::set<std::string, std::less<>>& names) {
  if (node.kind == ddhost::MenuNode::Kind::Variable) names.insert(node.name);
  for (const auto& child : node.children) Collect(child, names);
}

std::vector<std::string> UploadVariables(host::Session& session) {
  host::Outcome o = session.Compute(session.Find("upload_variables"));
  std::vector<std::string> names;
  const auto& menu = dynamic_cast<const host::Menu&>(*o.record);
  for (const auto& entry : (*menu.state().items)->entries()) {
    if (entry->state().ref && *entry->state().ref) names.push_back((*entry->state().ref)->name());
  }
  return names;
}

double WireSeconds(std::size_t bytes) {
  return static_cast<double>(hart::CharacterTimeMicros(static_cast<long long>(bytes))) / 1e6;
}
double BoundSeconds(std::size_t bytes, std::size_t transactions) {
  const long long turnaround = hart::kSlaveTimeOutCharacters + hart::kRt2Characters;
  return WireSeconds(bytes) +
         static_cast<double>(hart::CharacterTimeMicros(turnaround * static_cast<long long>(transactions))) /
             1e6;
}

void Report(benchmark::State& state, const Count& run, const Count& least) {
  state.counters["transactions"] = static_cast<double>(run.transactions);
  state.counters["wire_bytes"] = static_cast<double>(run.bytes);
  state.counters["wire_s"] = WireSeconds(run.bytes);
  state.counters["bound_s"] = BoundSeconds(run.bytes, run.transactions);
  state.counters["minimum"] = static_cast<double>(least.transactions);
  state.counters["minimum_wire_s"] = WireSeconds(least.bytes);
  state.counters["minimum_bound_s"] = BoundSeconds(least.bytes, least.transactions);
}

struct Run {
  Count count;
  std::set<std::string, std::less<>> used;  // the device variables the command used
};

// Runs a ddhost command as `ddhost --device ...` runs it: the connection,
// the full upload or the reads on demand, then the command; the link
// counts.
template <class Command>
Count RunCommand(host::Session& session, device::Device& device, Command&& command) {
  Count count;
  ddhost::Connection connection(std::make_unique<CountingLink>(device, count), ddhost::LinkOptions{});
  host::HartLink link(session, connection.transport());
  connection.Prepare(link, "en", nullptr);
  command(connection, link);
  return count;
}
template <class Command>
Run RunCommand(host::Session& session, device::Device& device, ddhost::DeviceOptions& options, bool on_demand,
               Command&& command) {
  Run run;
  options.on_demand = on_demand;
  options.inspect = [&run](const host::OnDemand& reads) { run.used = reads.used(); };
  run.count = RunCommand(session, device, std::forward<Command>(command));
  return run;
}

void BM_LinkMenu(benchmark::State& state) {
  host::Session& session = ReferenceSession();
  device::Device device(session, session.device_state());
  std::set<std::string, std::less<>> shown;
  // No read, edit or run given: the device's values, then the menu.
  CLI::App app;
  ddhost::DeviceOptions options;
  ddhost::AddDeviceCommands(app, options);
  std::istringstream in;
  std::ostringstream out, err;
  auto menu = [&](bool on_demand) {
    return RunCommand(
        session, device, options, on_demand, [&](ddhost::Connection& connection, host::HartLink& link) {
          const ddhost::CommandContext context{
              .session = session, .connection = connection, .link = link, .in = in, .out = out, .shown = err};
          ddhost::RunDeviceCommand(
              options, context,
              [&](host::Operation& op) {
                host::MenuTree tree = op.Menu("root_menu", std::nullopt);
                shown.clear();
                Collect(tree.root, shown);
                return 0;
              },
              true);
        });
  };
  // What the menu needs: a run with every value known.
  const Run known = menu(false);
  std::set<std::string, std::less<>> needed = known.used;
  needed.insert(shown.begin(), shown.end());
  Run run;
  for (auto _ : state) run = menu(state.range(0) != 0);
  Report(state, run.count, MinimumFor(session, device, needed));
  state.counters["minimum_shown"] = static_cast<double>(MinimumFor(session, device, shown).transactions);
  state.counters["variables_shown"] = static_cast<double>(shown.size());
  state.counters["variables_needed"] = static_cast<double>(needed.size());
}
BENCHMARK(BM_LinkMenu)->ArgName("reads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LinkReadUploadVariables(benchmark::State& state) {
  host::Session& session = ReferenceSession();
  device::Device device(session, session.device_state());
  const std::vector<std::string> names = UploadVariables(session);
  CLI::App app;
  ddhost::DeviceOptions options;
  ddhost::AddDeviceCommands(app, options);
  std::vector<std::string> args{"ddhost", "read"};
  args.insert(args.end(), names.begin(), names.end());
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  app.parse(static_cast<int>(argv.size()), argv.data());
  std::istringstream in;
  std::ostringstream out, err;
  auto read = [&](bool on_demand) {
    return RunCommand(
        session, device, options, on_demand, [&](ddhost::Connection& connection, host::HartLink& link) {
          out.str("");
          const ddhost::CommandContext context{
              .session = session, .connection = connection, .link = link, .in = in, .out = out, .shown = err};
          ddhost::RunDeviceCommand(options, context);
        });
  };
  const std::set<std::string, std::less<>> named(names.begin(), names.end());
  std::set<std::string, std::less<>> needed = read(false).used;
  needed.insert(named.begin(), named.end());
  Run run;
  for (auto _ : state) run = read(state.range(0) != 0);
  Report(state, run.count, MinimumFor(session, device, needed));
  state.counters["minimum_shown"] = static_cast<double>(MinimumFor(session, device, named).transactions);
  state.counters["variables"] = static_cast<double>(names.size());
  state.counters["variables_needed"] = static_cast<double>(needed.size());
}
BENCHMARK(BM_LinkReadUploadVariables)->ArgName("reads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The parameters a download changes, and their new values.
const std::vector<std::pair<std::string, Tagged>>& TenChanges() {
  static const std::vector<std::pair<std::string, Tagged>> changes{
      {"HMIDAMPING", Tagged::F64(6)},
      {"HMILCDCONTRAST", Tagged::F64(60)},
      {"CURROUTPTIMECONST", Tagged::F64(2)},
      {"CURROUTPASSIGNEDVAL20MA", Tagged::F64(60)},
      {"SUPERVISIONALARMDELAY", Tagged::F64(1)},
      {"SYSPARASYSTEMDAMPING", Tagged::F64(4)},
      {"SYSPARAINTEGRATIONTIME", Tagged::F64(30)},
      {"PROCPARALOWFLOWCUTHYST", Tagged::F64(40)},
      {"PROCPARALOWFLOWCUTONVAL", Tagged::F64(1)},
      {"COMMHARTTAGDESCRIPTION", Tagged::Text("LINE 2")},
  };
  return changes;
}

// Runs `ddhost upload` or `ddhost download FILE` over a counting link;
// `output` receives what it printed.
Count RunConfig(host::Session& session, device::Device& device, const std::vector<std::string>& args,
                std::string* output = nullptr) {
  CLI::App app;
  ddhost::ConfigOptions options;
  ddhost::AddConfigCommands(app, options);
  std::vector<const char*> argv{"ddhost"};
  for (const auto& a : args) argv.push_back(a.c_str());
  app.parse(static_cast<int>(argv.size()), argv.data());
  ddhost::PrepareConfigCommand(session, options);
  std::istringstream in;
  std::ostringstream out, err;
  Count count = RunCommand(session, device, [&](ddhost::Connection& connection, host::HartLink& link) {
    const ddhost::CommandContext context{
        .session = session, .connection = connection, .link = link, .in = in, .out = out, .shown = err};
    ddhost::RunConfigCommand(options, context);
  });
  if (output) *output = out.str();
  return count;
}

std::set<std::string, std::less<>> UploadSetAndIdentity(host::Session& session) {
  std::set<std::string, std::less<>> names;
  for (const auto& n : host::UploadSet(session)) names.insert(n);
  for (const auto& n : host::IdentityVariables()) names.insert(n);
  return names;
}

void BM_LinkUpload(benchmark::State& state) {
  host::Session& session = ReferenceSession();
  device::Device device(session, session.device_state());
  Count run;
  for (auto _ : state) run = RunConfig(session, device, {"upload"});
  Report(state, run, MinimumFor(session, device, UploadSetAndIdentity(session)));
}
BENCHMARK(BM_LinkUpload)->Unit(benchmark::kMillisecond);

void BM_LinkDownloadTenChanges(benchmark::State& state) {
  host::Session& session = ReferenceSession();
  // The configuration: the device's own, as uploaded, with ten values
  // changed.
  std::string uploaded;
  {
    device::Device device(session, session.device_state());
    RunConfig(session, device, {"upload"}, &uploaded);
  }
  host::Descriptions descriptions(session, session.kernel());
  host::Configuration config = host::ParseConfiguration(uploaded, host::SchemaOf(session, descriptions));
  for (auto& p : config.parameters) {
    for (const auto& [name, value] : TenChanges()) {
      if (p.name == name) p.value = value;
    }
  }
  char path[] = "/tmp/kvx_bench_download_XXXXXX";
  const int fd = ::mkstemp(path);
  const std::string text = host::ConfigurationText(config);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    state.SkipWithError("cannot write the configuration");
    return;
  }
  ::close(fd);
  Count run;
  for (auto _ : state) {
    state.PauseTiming();
    device::Device device(session, session.device_state());
    state.ResumeTiming();
    run = RunConfig(session, device, {"download", path});
  }
  ::unlink(path);
  // The minimum: the transactions that carry a value the download needs,
  // then its writes.
  test::DownloadNeeds needs;
  {
    device::Device device(session, session.device_state());
    Count ignored;
    needs = test::NeedsOfDownload(session, std::make_unique<CountingLink>(device, ignored), config);
  }
  device::Device device(session, session.device_state());
  Count least = MinimumFor(session, device, needs.values);
  Count writes;
  CountingLink link(device, writes);
  host::HartLink hart_link(session, link);
  const host::Values saved = session.values();
  for (const auto& [name, value] : TenChanges()) {
    session.values()[name] = value;
    if (auto route = host::FindRoute(hart_link.descriptions(), name, host::Direction::Write))
      host::SendRoute(hart_link, *route);
  }
  session.values() = saved;
  if (writes.transactions != needs.writes) state.SkipWithError("the download wrote another number of values");
  least.transactions += writes.transactions;
  least.bytes += writes.bytes;
  Report(state, run, least);
  state.counters["variables_needed"] = static_cast<double>(needs.values.size());
}
BENCHMARK(BM_LinkDownloadTenChanges)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvx::bench
