#include "ddhost/device_commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <optional>

#include "ddhost/cli.h"
#include "ddhost/output_file.h"
#include "device/device.h"
#include "host/link/access.h"
#include "host/link/device_fit.h"
#include "host/link/hart_link.h"
#include "host/link/value_check.h"
#include "host/methods/runtime.h"
#include "host/operation/edit.h"
#include "host/operation/on_demand.h"
#include "host/operation/upload.h"
#include "host/presentation/json.h"

namespace kvx::ddhost {

namespace {

using host::Json;

// Everything one command works with: the device, the link to it, the
// operator and the method runner, the editor, the device's values read (all
// at once or on demand), and what it has told so far.
class Bench {
 public:
  Bench(host::Session& session, host::HartLink& link, std::unique_ptr<host::Operator> op,
        const std::string& lang)
      : session_(session),
        link_(link),
        operator_(std::move(op)),
        runner_(session, link_, *operator_, lang),
        transcript_(link_, runner_),
        editor_(link_, runner_, transcript_, lang),
        reads_(link_, runner_),
        lang_(lang) {
    editor_.SetReads(&reads_);
  }

  // The device's values: the full upload, or, with `on_demand`, read as the
  // command uses them (offline the configuration holds them: nothing to
  // read); then the --set values over the host's values. What the command
  // changes is counted from here: a value read for the first time later
  // counts from what the device answered, unless the command's own read
  // brought it after the device took a write of the command (the refresh
  // after an edit): the host cannot tell what it was before, and counts it
  // as changed.
  void Begin(const std::vector<host::Assignment>& sets, bool on_demand) {
    if (editor_.offline()) {
      reads_.Uploaded({});
    } else if (on_demand) {
      reads_.Start();
    } else {
      upload_ = host::Upload(link_, runner_, lang_);
      reads_.Uploaded(upload_);
    }
    if (!link_.lost().empty()) throw LinkFailure(link_.lost());
    transcript_.Skip();
    for (const auto& a : sets) {
      reads_.Hold(a.name);
      session_.values()[a.name] = a.value;
    }
    before_ = session_.values();
    reads_.OnFirstValue([this, writes = link_.writes()](const std::string& name) {
      auto it = session_.values().find(name);
      if ((link_.writes() > writes && !link_.in_host_reads()) || it == session_.values().end()) {
        before_.erase(name);
      } else {
        before_[name] = it->second;
      }
    });
    if (ready_) ready_();
  }
  void OnReady(std::function<void()> ready) { ready_ = std::move(ready); }
  host::OnDemand& reads() { return reads_; }
  // The host's own reads: the upload, or the reads on demand, with the
  // operations of the post-read actions they ran.
  Json UploadJson() const {
    Json doc = Json::object();
    doc["frames"] = FramesJson(true);
    doc["ops"] = OpsJson(true);
    return doc;
  }

  host::Session& session() { return session_; }
  host::HartLink& link() { return link_; }
  host::Descriptions& descriptions() { return link_.descriptions(); }
  host::MethodRunner& runner() { return runner_; }
  host::Transcript& transcript() { return transcript_; }
  host::Editor& editor() { return editor_; }
  const std::string& lang() const { return lang_; }
  const std::vector<std::string>& lines() const { return transcript_.lines(); }

  void Line(std::string line) { transcript_.Line(std::move(line)); }

  // The exit status the command has earned so far: the worst of what
  // happened (0, then 3 for a refusal or an abort, 4 for no answer).
  int status() const { return ExitStatusOf(transcript_.trouble()); }
  // The reads on demand that the device refused or did not answer.
  void NoteReads() {
    for (const auto& f : reads_.failures()) {
      if (f.failure == host::OnDemand::Failure::Refused) transcript_.Note(host::Trouble::Refused);
      if (f.failure == host::OnDemand::Failure::NoAnswer) transcript_.Note(host::Trouble::NoAnswer);
    }
  }
  // The lines that end a transcript of a method or an edit.
  void Summary(std::ostream& out, bool aborted);
  void AbortJson(Json& doc) const {
    doc["abortReason"] =
        transcript_.abort_reason().empty() ? Json(nullptr) : Json(transcript_.abort_reason());
    doc["abortMethods"] = transcript_.abort_methods();
  }

  // A variable's current value as a person reads it, with its unit.
  std::string Shown(const std::string& name) {
    return host::ShownValue(descriptions(), session_.values(), name, lang_);
  }

  // The host's values that changed since the command began, in
  // registration order.
  std::vector<std::string> Changed();
  Json ChangedJson();
  // The command's own operations and frames (false), or the host's own
  // reads' (true).
  Json OpsJson(bool host_read = false) const;
  Json FramesJson(bool host_read = false) const;

 private:
  host::Session& session_;
  host::HartLink& link_;
  std::unique_ptr<host::Operator> operator_;
  host::MethodRunner runner_;
  host::Transcript transcript_;
  host::Editor editor_;
  host::OnDemand reads_;
  std::string lang_;
  host::Values before_;
  host::UploadReport upload_;
  std::function<void()> ready_;
};

void Bench::Summary(std::ostream& out, bool aborted) {
  const auto own = [](const auto& list) {
    return std::count_if(list.begin(), list.end(), [](const auto& e) { return e.host_read; });
  };
  out << "upload: " << own(link_.exchanges()) << " transactions, " << own(runner_.ops())
      << " operations of post-read actions\n";
  for (const auto& u : upload_.unread) out << "  not read: " << u << '\n';
  for (const auto& u : reads_.failures()) out << "  not read: " << u.where << ": " << u.reason << '\n';
  for (const auto& line : lines()) out << line << '\n';
  out << "aborted: " << (aborted ? "yes" : "no") << '\n';
  if (aborted) {
    const auto& reason = transcript_.abort_reason();
    const auto& methods = transcript_.abort_methods();
    if (!reason.empty()) out << "abort reason: " << reason << '\n';
    out << "abort methods run:";
    for (const auto& m : methods) out << ' ' << m;
    out << (methods.empty() ? " none\n" : "\n");
  }
  const auto changed = Changed();
  out << "values changed:" << (changed.empty() ? " none" : "") << '\n';
  for (const auto& name : changed) out << "  " << Shown(name) << '\n';
}

std::vector<std::string> Bench::Changed() {
  std::vector<std::string> names;
  const auto& now = session_.values();
  for (const auto& item : session_.items()) {
    if (item->ref()->kind() != ItemKind::Variable) continue;
    const std::string& name = item->name();
    auto a = before_.find(name);
    auto b = now.find(name);
    const bool had = a != before_.end(), has = b != now.end();
    if (had != has || (had && has && !host::SameValue(a->second, b->second))) names.push_back(name);
  }
  return names;
}

Json Bench::ChangedJson() {
  Json values = Json::object();
  for (const auto& name : Changed()) {
    auto it = session_.values().find(name);
    values[name] = it == session_.values().end() ? Json(nullptr) : host::TaggedJson(it->second);
  }
  return values;
}

Json Bench::OpsJson(bool host_read) const {
  Json ops = Json::array();
  for (const host::RuntimeOp& op : runner_.ops()) {
    if (op.host_read != host_read) continue;
    Json o = Json::object();
    o["op"] = op.op;
    o["args"] = op.args;
    if (op.result) o["result"] = *op.result;
    if (op.answer) o["answer"] = *op.answer;
    if (op.status) o["status"] = *op.status;
    ops.push_back(std::move(o));
  }
  return ops;
}

Json Bench::FramesJson(bool host_read) const { return host::ExchangesJson(link_.exchanges(), host_read); }

using host::RequireVariable;

// A registered method, or bad input naming what the name is.
void RequireMethod(host::Session& session, const std::string& name) {
  if (session.component_model().items()->Find(name, ItemKind::Method)) return;
  if (auto item = session.Find(name)) {
    throw host::InputError(host::QuoteInput(name) + " is a " +
                           std::string(host::KindName(item->ref()->kind())) + ", not a method" +
                           (item->ref()->kind() == ItemKind::Variable ? " (edit or read it)" : ""));
  }
  throw host::InputError("unknown method " + host::QuoteInput(name));
}

// Offline: a parameter the configuration holds (to read, also the
// identity), or bad input.
void RequireInConfiguration(const host::Configuration* offline, const Connection& connection,
                            const std::string& name, bool to_edit) {
  if (!offline || offline->Find(name)) return;
  const auto& identity = host::IdentityVariables();
  if (!to_edit && std::find(identity.begin(), identity.end(), name) != identity.end()) return;
  throw host::InputError(host::QuoteInput(name) + " is not a parameter of the configuration " +
                         host::QuoteInput(connection.uri().file) +
                         (to_edit ? ": nothing written" : " (it holds the upload set and the identity)"));
}

int Read(Bench& bench, const DeviceOptions& opt, const std::vector<host::Assignment>& sets,
         Connection& connection, bool on_demand, std::ostream& out) {
  host::Configuration* offline = connection.offline();
  std::vector<std::pair<std::string, host::Route>> plan;
  for (const auto& name : opt.names) {
    RequireVariable(bench.session(), name);
    RequireInConfiguration(offline, connection, name, false);
    if (offline) {
      plan.emplace_back(name, host::Route{});
      continue;
    }
    auto route = host::FindRoute(bench.descriptions(), name, host::Direction::Read);
    if (!route) throw host::InputError("no command of the device reads " + host::QuoteInput(name));
    plan.emplace_back(name, *route);
  }
  bench.Begin(sets, on_demand);
  Json values = Json::array();
  for (const auto& [name, route] : plan) {
    const std::size_t mark = bench.lines().size();
    // Offline the configuration's value is the device's. A transaction
    // that this command read already (for an earlier name, or on demand) is
    // not sent again.
    bool ok = offline;
    if (offline) {
    } else if (const std::string* sent = bench.reads().Sent(route)) {
      ok = sent->empty();
      bench.Line("read " + name + ": " + host::RouteText(route) + ": " + (ok ? "read already" : *sent));
    } else {
      ok = bench.editor().ReadThrough(name, route);
    }
    if (opt.json) {
      Json v = Json::object();
      v["name"] = name;
      if (ok) {
        auto it = bench.session().values().find(name);
        v["value"] = it == bench.session().values().end() ? Json(nullptr) : host::TaggedJson(it->second);
        v["text"] = bench.Shown(name).substr(name.size() + 3);
        v["error"] = nullptr;
      } else {
        v["value"] = nullptr;
        v["error"] = bench.lines()[mark];
      }
      values.push_back(std::move(v));
    } else if (ok) {
      out << bench.Shown(name) << '\n';
    } else {
      // The line that says how the device answered.
      out << bench.lines()[mark] << '\n';
    }
  }
  if (opt.json) {
    Json doc = Json::object();
    doc["values"] = std::move(values);
    doc["frames"] = bench.FramesJson();
    doc["upload"] = bench.UploadJson();
    out << host::DumpJson(doc) << '\n';
  }
  return bench.status();
}

int Run(Bench& bench, const DeviceOptions& opt, const std::vector<host::Assignment>& sets, bool on_demand,
        std::ostream& out) {
  RequireMethod(bench.session(), opt.method);
  bench.Begin(sets, on_demand);
  bench.Line("run " + opt.method);
  auto outcome = bench.runner().Run(opt.method);
  bench.transcript().Transcribe();
  bench.transcript().Aborted(outcome);
  if (opt.json) {
    Json doc = Json::object();
    doc["upload"] = bench.UploadJson();
    doc["method"] = opt.method;
    doc["aborted"] = outcome.aborted;
    doc["ops"] = bench.OpsJson();
    doc["frames"] = bench.FramesJson();
    doc["values"] = bench.ChangedJson();
    bench.AbortJson(doc);
    out << host::DumpJson(doc) << '\n';
  } else {
    bench.Summary(out, outcome.aborted);
  }
  return bench.status();
}

int Edit(Bench& bench, const DeviceOptions& opt, const std::vector<host::Assignment>& sets,
         Connection& connection, bool on_demand, std::ostream& out) {
  const auto eq = opt.assignment.find('=');
  if (eq == std::string::npos)
    throw host::InputError("edit needs NAME=VALUE, not " + host::QuoteInput(opt.assignment));
  const std::string name = opt.assignment.substr(0, eq);
  RequireVariable(bench.session(), name);
  host::Configuration* offline = connection.offline();
  RequireInConfiguration(offline, connection, name, true);
  const Tagged literal = bench.editor().ParseValue(name, std::string_view(opt.assignment).substr(eq + 1));
  // What the checks read is what the device holds, with the --set values.
  bench.Begin(sets, on_demand);
  const host::Editor::Result result = bench.editor().Edit(name, literal);
  const bool aborted = result.aborted, written = result.written;
  // Offline the configuration file takes what the edit changed.
  if (offline && written && !aborted)
    connection.SaveOffline(bench.session(), bench.descriptions(), bench.Changed());
  if (opt.json) {
    Json doc = Json::object();
    doc["upload"] = bench.UploadJson();
    doc["method"] = nullptr;
    doc["variable"] = name;
    doc["value"] = host::TaggedJson(literal);
    doc["aborted"] = aborted;
    doc["written"] = written;
    doc["ops"] = bench.OpsJson();
    doc["frames"] = bench.FramesJson();
    doc["values"] = bench.ChangedJson();
    bench.AbortJson(doc);
    out << host::DumpJson(doc) << '\n';
  } else {
    bench.Summary(out, aborted);
  }
  return bench.status();
}

}  // namespace

int ExitStatusOf(host::Trouble trouble) {
  switch (trouble) {
    case host::Trouble::None:
      return kExitOk;
    case host::Trouble::Refused:
      return kExitRefused;
    case host::Trouble::NoAnswer:
      break;
  }
  return kExitNoAnswer;
}

int Worse(int a, int b) { return a == kExitOk || (b == kExitNoAnswer && a != kExitNoAnswer) ? b : a; }

int StatusOf(const host::SendResult& r) { return ExitStatusOf(host::TroubleOf(r)); }

std::optional<std::vector<std::uint8_t>> LastReplyData(const host::HartLink& link) {
  constexpr std::size_t kStatusBytes = 2;
  if (link.exchanges().empty()) return std::nullopt;
  auto data = host::FrameData(link.exchanges().back().reply);
  if (!data || data->size() < kStatusBytes) return std::nullopt;
  data->erase(data->begin(), data->begin() + kStatusBytes);
  return data;
}

void AddDeviceCommands(CLI::App& app, DeviceOptions& opt) {
  opt.read = app.add_subcommand("read", "read parameters from the simulated device and print their values");
  opt.read->add_option("names", opt.names, "variable names")->required();
  opt.read->add_flag("--json", opt.json, "JSON output");
  opt.read->footer("Example: ddhost read CURROUTPSPAN MEASVARVOLFLOW");

  opt.edit =
      app.add_subcommand("edit", "edit a parameter as a host does and write it to the simulated device");
  opt.edit->add_option("assignment", opt.assignment, "NAME=VALUE")->required();
  opt.edit->add_option("--answers", opt.answers,
                       "the operator's answers, one per line (- for standard input)");
  opt.edit->add_flag("--json", opt.json, "JSON output");
  opt.edit->footer("Example: ddhost edit SYSUNITVOLFLOW=l/s (an enumerated value by number or entry text)");

  opt.run = app.add_subcommand("run", "run one method body against the simulated device");
  opt.run->add_option("method", opt.method, "method name")->required();
  opt.run->add_option("--answers", opt.answers,
                      "the operator's answers, one per line (- for standard input)");
  opt.run->add_flag("--json", opt.json, "JSON output");
  opt.run->footer(
      "Example: printf 'ok\\nok\\n4.02\\n' | ddhost --set CURROUTPADJSEL=1 run TrimmCurrOutp1 --answers -");
}

bool DeviceCommandParsed(const DeviceOptions& opt) {
  return (opt.read && opt.read->parsed()) || (opt.edit && opt.edit->parsed()) ||
         (opt.run && opt.run->parsed());
}

void CheckDeviceCommand(host::Session& session, const DeviceOptions& opt) {
  if (opt.read->parsed()) {
    for (const auto& name : opt.names) RequireVariable(session, name);
  } else if (opt.edit->parsed()) {
    const auto eq = opt.assignment.find('=');
    if (eq == std::string::npos)
      throw host::InputError("edit needs NAME=VALUE, not " + host::QuoteInput(opt.assignment));
    RequireVariable(session, opt.assignment.substr(0, eq));
  } else if (opt.run->parsed()) {
    RequireMethod(session, opt.method);
  }
}

int RunDeviceCommand(host::Session& session, const DeviceOptions& opt, Connection& connection,
                     host::HartLink& link, const std::vector<host::Assignment>& sets, const std::string& lang,
                     OutputFile* capture, std::istream& in, std::ostream& out, std::ostream& shown,
                     const std::function<void()>& ready, const std::function<int()>& other,
                     bool reads_on_demand) {
  std::unique_ptr<host::Operator> op;
  const bool device_command = DeviceCommandParsed(opt);
  const bool scripted = device_command && (opt.edit->parsed() || opt.run->parsed()) &&
                        opt.edit->count("--answers") + opt.run->count("--answers") > 0;
  if (scripted) {
    op = std::make_unique<host::ScriptedOperator>(host::ReadAnswers(opt.answers, in));
  } else {
    op = std::make_unique<host::TerminalOperator>(in, shown);
  }
  Bench bench(session, link, std::move(op), lang);
  bench.OnReady(ready);
  bench.editor().SetOffline(connection.uri().offline());
  int status = 0;
  try {
    if (const auto& misfit = connection.misfit()) {
      // Reads through universal and common-practice commands only; the line
      // says why everything else is refused.
      if (opt.edit->parsed() || opt.run->parsed()) throw host::InputError(*misfit);
      for (const auto& name : opt.names) {
        auto route = opt.read->parsed() ? host::FindRoute(link.descriptions(), name, host::Direction::Read)
                                        : std::nullopt;
        if (route && !host::MayReadUnfitted(link.descriptions(), route->command))
          throw host::InputError(*misfit);
      }
      shown << "ddhost: " << *misfit << '\n';
    }
    // The in-process device is uploaded whole; a device behind a link is
    // read as the command uses what it holds (describe and dump, which show
    // every value, take the upload).
    const bool on_demand =
        opt.on_demand.value_or(!connection.uri().in_process() && (device_command || reads_on_demand));
    if (!device_command) {
      bench.Begin(sets, on_demand);
      status = other();
    } else if (opt.read->parsed()) {
      status = Read(bench, opt, sets, connection, on_demand, out);
    } else if (opt.edit->parsed()) {
      status = Edit(bench, opt, sets, connection, on_demand, out);
    } else {
      status = Run(bench, opt, sets, on_demand, out);
    }
    bench.NoteReads();
    status = Worse(status, bench.status());
    // A command that prints no transcript says on the error stream that the
    // device refused or did not answer reads (the tree shows what they were
    // to bring as unreadable); reads not sent to a device the description
    // does not fit have their line already.
    std::vector<host::OnDemand::Unread> failed;
    for (const auto& f : bench.reads().failures()) {
      if (f.failure != host::OnDemand::Failure::NotSent) failed.push_back(f);
    }
    if (!device_command && !failed.empty()) {
      shown << "ddhost: " << failed.size() << (failed.size() == 1 ? " read" : " reads")
            << " of the device's values gave no value, the first: " << failed.front().where << ": "
            << failed.front().reason << '\n';
    }
    if (opt.inspect) opt.inspect(bench.reads());
  } catch (const host::InputError&) {
    // Bad input: no capture is left (the upload only read).
    connection.Finish(link, nullptr);
    throw;
  } catch (...) {
    // Whatever was exchanged goes into the capture, however the command ends.
    try {
      connection.Finish(link, capture);
    } catch (const host::InputError& e) {
      shown << "ddhost: " << e.what() << '\n';
    }
    throw;
  }
  connection.Finish(link, capture);
  if (!link.lost().empty()) throw LinkFailure(link.lost());
  return status;
}

}  // namespace kvx::ddhost
