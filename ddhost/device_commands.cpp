#include "ddhost/device_commands.h"

#include <memory>
#include <optional>
#include <set>

#include "ddhost/cli.h"
#include "ddhost/output_file.h"
#include "device/device.h"
#include "host/access.h"
#include "host/device_fit.h"
#include "host/display_text.h"
#include "host/hart_link.h"
#include "host/json.h"
#include "host/runtime.h"
#include "host/upload.h"
#include "host/value_check.h"

namespace kvx::ddhost {

namespace {

using host::Json;

constexpr std::string_view kResponseCode = "response_code";

// Everything one command works with: the device, the link to it, the
// operator and the method runner, and what it has told so far.
class Bench {
 public:
  Bench(host::Session& session, host::HartLink& link, std::unique_ptr<host::Operator> op, const std::string& lang)
      : session_(session),
        link_(link),
        operator_(std::move(op)),
        runner_(session, link_, *operator_, lang),
        lang_(lang) {}

  // The upload every command starts with, then the --set values over the
  // host's values; what the command changes is counted from here.
  void Begin(const std::vector<host::Assignment>& sets) {
    upload_ = host::Upload(link_, runner_);
    if (!link_.lost().empty()) throw LinkFailure(link_.lost());
    ops_shown_ = upload_.end_op;
    frames_shown_ = upload_.end_exchange;
    for (const auto& a : sets) session_.values()[a.name] = a.value;
    before_ = session_.values();
    if (ready_) ready_();
  }
  void OnReady(std::function<void()> ready) { ready_ = std::move(ready); }
  const host::UploadReport& upload() const { return upload_; }
  Json UploadJson() const {
    Json doc = Json::object();
    doc["frames"] = FramesJson(upload_.first_exchange, upload_.end_exchange);
    doc["ops"] = OpsJson(upload_.first_op, upload_.end_op);
    return doc;
  }

  host::Session& session() { return session_; }
  host::HartLink& link() { return link_; }
  host::Descriptions& descriptions() { return link_.descriptions(); }
  host::MethodRunner& runner() { return runner_; }
  const std::string& lang() const { return lang_; }
  std::vector<std::string>& lines() { return lines_; }

  void Line(std::string line) { lines_.push_back(std::move(line)); }

  // The exit status the command has earned so far: the worst of what
  // happened (0, then 3 for a refusal or an abort, 4 for no answer).
  int status() const { return status_; }
  void Earn(int status) {
    if (status_ == kExitOk || (status == kExitNoAnswer && status_ != kExitNoAnswer)) status_ = status;
  }
  // A method that ended in an abort: why, and which abort methods ran.
  void Aborted(const host::MethodRunner::Outcome& outcome) {
    if (!outcome.aborted) return;
    if (abort_reason_.empty()) abort_reason_ = outcome.abort_reason;
    abort_methods_.insert(abort_methods_.end(), outcome.abort_methods.begin(), outcome.abort_methods.end());
    Earn(outcome.no_reply ? kExitNoAnswer : kExitRefused);
  }
  // The lines that end a transcript of a method or an edit.
  void Summary(std::ostream& out, bool aborted);
  void AbortJson(Json& doc) const {
    doc["abortReason"] = abort_reason_.empty() ? Json(nullptr) : Json(abort_reason_);
    doc["abortMethods"] = abort_methods_;
  }

  // The operations and frames since the last call, for people.
  void Transcribe();

  // A variable's current value as a person reads it, with its unit.
  std::string Shown(const std::string& name);

  // The host's values that changed since the command began, in
  // registration order.
  std::vector<std::string> Changed();
  Json ChangedJson();
  // The command's own operations and frames (the upload's apart), or those
  // of a range.
  Json OpsJson() const { return OpsJson(upload_.end_op, runner_.ops().size()); }
  Json FramesJson() const { return FramesJson(upload_.end_exchange, link_.exchanges().size()); }
  Json OpsJson(std::size_t from, std::size_t to) const;
  Json FramesJson(std::size_t from, std::size_t to) const;

 private:
  host::Session& session_;
  host::HartLink& link_;
  std::unique_ptr<host::Operator> operator_;
  host::MethodRunner runner_;
  std::string lang_;
  host::Values before_;
  host::UploadReport upload_;
  std::function<void()> ready_;
  std::vector<std::string> lines_;
  std::size_t ops_shown_ = 0;
  std::size_t frames_shown_ = 0;
  int status_ = kExitOk;
  std::string abort_reason_;
  std::vector<std::string> abort_methods_;
};

void Bench::Summary(std::ostream& out, bool aborted) {
  out << "upload: " << upload_.transactions << " transactions, "
      << upload_.end_op - upload_.first_op << " operations of post-read actions\n";
  for (const auto& u : upload_.unread) out << "  not read: " << u << '\n';
  for (const auto& line : lines_) out << line << '\n';
  out << "aborted: " << (aborted ? "yes" : "no") << '\n';
  if (aborted) {
    if (!abort_reason_.empty()) out << "abort reason: " << abort_reason_ << '\n';
    out << "abort methods run:";
    for (const auto& m : abort_methods_) out << ' ' << m;
    out << (abort_methods_.empty() ? " none\n" : "\n");
  }
  const auto changed = Changed();
  out << "values changed:" << (changed.empty() ? " none" : "") << '\n';
  for (const auto& name : changed) out << "  " << Shown(name) << '\n';
}

// A JSON value on one line, for a transcript.
std::string Compact(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string FrameLine(const host::FrameExchange& e) {
  std::string line = "frame " + std::to_string(e.command) + ": > ";
  auto request = host::FrameData(e.request);
  line += request ? hart::Hex(*request) : "(malformed)";
  line += "  < ";
  if (e.reply.empty()) return line + "(no reply)";
  auto reply = host::FrameData(e.reply);
  return line + (reply ? hart::Hex(*reply) : "(malformed)");
}

void Bench::Transcribe() {
  const auto& ops = runner_.ops();
  const auto& exchanges = link_.exchanges();
  for (; ops_shown_ < ops.size(); ++ops_shown_) {
    const host::RuntimeOp& op = ops[ops_shown_];
    if (op.op == "begin") continue;
    // Frames the host exchanged on its own before this operation.
    for (std::size_t i = frames_shown_; !op.exchanges.empty() && i < op.exchanges.front(); ++i) {
      Line(FrameLine(exchanges[i]));
    }
    std::string line = "  " + op.op + "(";
    for (std::size_t i = 0; i < op.args.size(); ++i) line += (i ? ", " : "") + Compact(op.args[i]);
    line += ")";
    if (op.result) line += " -> " + Compact(*op.result);
    Line(line);
    for (const auto& note : op.notes) Line("    " + note);
    if (op.answer) Line("    answer: " + *op.answer);
    if (op.status) Line("    status bytes: " + Compact(*op.status));
    for (auto i : op.exchanges) {
      Line("    " + FrameLine(exchanges[i]));
      frames_shown_ = i + 1;
    }
  }
  for (; frames_shown_ < exchanges.size(); ++frames_shown_) Line("  " + FrameLine(exchanges[frames_shown_]));
}

std::string Bench::Shown(const std::string& name) {
  auto it = session_.values().find(name);
  const Tagged value = it == session_.values().end() ? Tagged() : it->second;
  auto record = descriptions().VariableRecord(name);
  std::string text = name + " = " + host::ValueText(*record, value, lang_);
  if (record->state().constant_unit) {
    const std::string unit = host::ReadableText(*record->state().constant_unit, lang_);
    if (!unit.empty()) text += " " + unit;
  }
  return text;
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

Json Bench::OpsJson(std::size_t from, std::size_t to) const {
  Json ops = Json::array();
  for (std::size_t i = from; i < to; ++i) {
    const host::RuntimeOp& op = runner_.ops()[i];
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

Json Bench::FramesJson(std::size_t from, std::size_t to) const {
  Json frames = Json::array();
  for (std::size_t i = from; i < to; ++i) {
    const host::FrameExchange& e = link_.exchanges()[i];
    Json f = Json::object();
    f["command"] = e.command;
    auto request = host::FrameData(e.request);
    f["request"] = request ? Json(hart::Hex(*request)) : Json(nullptr);
    auto reply = e.reply.empty() ? std::nullopt : host::FrameData(e.reply);
    f["reply"] = reply ? Json(hart::Hex(*reply)) : Json(nullptr);
    frames.push_back(std::move(f));
  }
  return frames;
}

bool Refused(const host::SendResult& r);

// A registered variable, or bad input naming what the name is.
void RequireVariable(host::Session& session, const std::string& name) {
  if (session.component_model().items()->Find(name, ItemKind::Variable)) return;
  if (auto item = session.Find(name)) {
    throw host::InputError(host::QuoteInput(name) + " is a " + std::string(host::KindName(item->ref()->kind())) +
                           ", not a variable");
  }
  throw host::InputError("unknown variable " + host::QuoteInput(name));
}

// A registered method, or bad input naming what the name is.
void RequireMethod(host::Session& session, const std::string& name) {
  if (session.component_model().items()->Find(name, ItemKind::Method)) return;
  if (auto item = session.Find(name)) {
    throw host::InputError(host::QuoteInput(name) + " is a " + std::string(host::KindName(item->ref()->kind())) +
                           ", not a method" +
                           (item->ref()->kind() == ItemKind::Variable ? " (edit or read it)" : ""));
  }
  throw host::InputError("unknown method " + host::QuoteInput(name));
}

// The exit status that a send earned.
int StatusOf(const host::SendResult& r) {
  if (!r.answered()) return kExitNoAnswer;
  return Refused(r) ? kExitRefused : kExitOk;
}

// Whether a reply refuses: an error of the command's list, or a code the
// list does not have.
bool Refused(const host::SendResult& r) {
  if (r.response_type < 0) return r.response_code != 0;
  return r.response_type >= ResponseType::DataEntryError;
}

// How the device answered, for people.
std::string Outcome(Bench& bench, const host::SendResult& r) {
  if (!r.answered()) return "no usable reply: " + r.failure;
  std::string text = "response code " + std::to_string(r.response_code);
  auto record = bench.descriptions().CommandRecord(r.command_name);
  if (auto rc = host::Descriptions::FindResponseCode(*record, r.response_code); rc && rc->state().description)
    text += " \"" + host::ReadableText(*rc->state().description, bench.lang()) + "\"";
  return text;
}

// Runs the actions of a list on behalf of a variable; false when one of
// them ended in an abort (the rest do not run).
bool RunActions(Bench& bench, const std::optional<Ptr<host::RefList>>& list, const std::string& variable,
                std::string_view kind) {
  if (!list || !*list) return true;
  for (const auto& ref : (*list)->entries()) {
    bench.Line(std::string(kind) + " action " + ref->name() + " of " + variable);
    auto outcome = bench.runner().Run(ref->name(), variable, true);
    bench.Transcribe();
    bench.Aborted(outcome);
    if (outcome.aborted) {
      bench.Line("aborted by " + ref->name());
      return false;
    }
  }
  return true;
}

// Sends the transaction of a route (SendRoute). A request the host cannot
// build from its values is refused: nothing was sent.
host::SendResult SendThrough(Bench& bench, const host::Route& route, std::string& how) {
  host::SendResult r = host::SendRoute(bench.link(), route, &how);
  if (r.not_built) throw host::InputError(r.failure + ": nothing sent");
  return r;
}

// Reads a variable through its route and runs the post-read actions of
// every variable the reply brought. False when nothing usable came back.
bool ReadThrough(Bench& bench, const std::string& name, const host::Route& route) {
  std::string how = "read " + name;
  host::SendResult r = SendThrough(bench, route, how);
  bench.Line(how + ": " + Outcome(bench, r));
  bench.Transcribe();
  bench.Earn(StatusOf(r));
  if (!r.answered() || Refused(r)) return false;
  for (const auto& updated : r.updated) {
    if (updated == kResponseCode) continue;
    auto record = bench.descriptions().VariableRecord(updated);
    RunActions(bench, record->state().post_read, updated, "post-read");
  }
  return true;
}

int Read(Bench& bench, const DeviceOptions& opt, const std::vector<host::Assignment>& sets, std::ostream& out) {
  std::vector<std::pair<std::string, host::Route>> plan;
  for (const auto& name : opt.names) {
    RequireVariable(bench.session(), name);
    auto route = host::FindRoute(bench.descriptions(), name, host::Direction::Read);
    if (!route) throw host::InputError("no command of the device reads " + host::QuoteInput(name));
    plan.emplace_back(name, *route);
  }
  bench.Begin(sets);
  Json values = Json::array();
  for (const auto& [name, route] : plan) {
    const std::size_t mark = bench.lines().size();
    const bool ok = ReadThrough(bench, name, route);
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
    out << host::DumpJson(doc) << '\n';
  }
  return bench.status();
}

int Run(Bench& bench, const DeviceOptions& opt, const std::vector<host::Assignment>& sets, std::ostream& out) {
  RequireMethod(bench.session(), opt.method);
  bench.Begin(sets);
  bench.Line("run " + opt.method);
  auto outcome = bench.runner().Run(opt.method);
  bench.Transcribe();
  bench.Aborted(outcome);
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

int Edit(Bench& bench, const DeviceOptions& opt, const std::vector<host::Assignment>& sets, std::ostream& out) {
  host::Session& session = bench.session();
  const auto eq = opt.assignment.find('=');
  if (eq == std::string::npos)
    throw host::InputError("edit needs NAME=VALUE, not " + host::QuoteInput(opt.assignment));
  const std::string name = opt.assignment.substr(0, eq);
  RequireVariable(session, name);
  const std::string_view text = std::string_view(opt.assignment).substr(eq + 1);
  // An enumerated variable also takes the text of one of its entries, in
  // any language, quoted or not.
  auto entry = [&]() -> std::optional<Tagged> {
    auto record = bench.descriptions().VariableRecord(name);
    if (record->type()->state().code.value_or(-1) != TypeCode::Enumerated) return std::nullopt;
    std::string_view t = text;
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    return host::EnumEntryByText(*record, t);
  };
  Tagged literal;
  try {
    literal = host::ParseValueLiteral(text);
  } catch (const host::InputError&) {
    auto by_text = entry();
    if (!by_text) throw;
    literal = *by_text;
  }
  if (literal.kind() == TagKind::Text) {
    if (auto by_text = entry()) literal = *by_text;
  }

  // What can be refused before anything runs: a variable that is not valid
  // or not writable, or that no command writes.
  auto refusable = [&](const Ptr<host::Variable>& record) {
    if (!record->state().valid)
      throw host::InputError(host::QuoteInput(name) + " is not valid in the current configuration: nothing sent");
    const auto& handling = record->state().handling;
    if (handling && !(*handling)[kvx::Handling::Write])
      throw host::InputError(host::QuoteInput(name) + " is read only: nothing sent");
  };
  // What the checks read is what the device holds, with the --set values.
  bench.Begin(sets);
  auto record = bench.descriptions().VariableRecord(name);
  refusable(record);
  const bool local = record->class_flags()->flags()[VarClass::Local];
  std::optional<host::Route> route;
  if (!local) {
    route = host::FindRoute(bench.descriptions(), name, host::Direction::Write);
    if (!route) throw host::InputError("no command of the device writes " + host::QuoteInput(name) + ": nothing sent");
  }

  bench.Line("edit " + name + " = " + host::ShowValue(literal));
  bool aborted = !RunActions(bench, record->state().pre_edit, name, "pre-edit");
  bool written = false;
  if (!aborted) {
    // The pre-edit actions prepare what the type offers: check against it now.
    record = bench.descriptions().VariableRecord(name);
    refusable(record);
    auto checked = host::CheckValue(*record, bench.descriptions().TypeOf(name), literal);
    if (!checked.value) throw host::InputError(host::QuoteInput(name) + ": " + checked.refusal + ": nothing sent");
    auto& values = session.values();
    const auto it = values.find(name);
    const std::optional<Tagged> old = it == values.end() ? std::nullopt : std::optional<Tagged>(it->second);
    auto restore = [&] {
      if (old) {
        values[name] = *old;
      } else {
        values.erase(name);
      }
    };
    values[name] = *checked.value;
    aborted = !RunActions(bench, record->state().post_edit, name, "post-edit");
    if (aborted) {
      restore();
    } else if (local) {
      bench.Line("keep " + name + ": a local variable of the host, nothing to write");
      written = true;
    } else {
      std::string how = "write " + name;
      values[name] = *checked.value;
      host::SendResult r = SendThrough(bench, *route, how);
      bench.Line(how + ": " + Outcome(bench, r));
      bench.Transcribe();
      bench.Earn(StatusOf(r));
      written = r.answered() && !Refused(r);
      if (!written) {
        restore();
        bench.Line("not written: the host keeps " + name + " as it was");
      }
    }
    if (written && !aborted) {
      if (!local) aborted = !RunActions(bench, record->state().post_write, name, "post-write");
      // What the refresh relations name after a change of the variable.
      std::vector<std::string> refresh;
      std::set<std::string> seen;
      for (const auto& ref : session.relation_list().entries()) {
        auto relation = bench.descriptions().RelationRecord(ref->name());
        const auto& triggers = relation->state().triggers;
        const auto& refreshed = relation->state().refreshed;
        if (!triggers || !*triggers || !refreshed || !*refreshed) continue;
        bool triggered = false;
        for (const auto& t : (*triggers)->entries()) triggered = triggered || t->name() == name;
        if (!triggered) continue;
        for (const auto& r : (*refreshed)->entries()) {
          if (seen.insert(r->name()).second) refresh.push_back(r->name());
        }
      }
      for (const auto& variable : refresh) {
        auto read = host::FindRoute(bench.descriptions(), variable, host::Direction::Read);
        if (!read) {
          bench.Line("refresh " + variable + ": no command of the device reads it");
          continue;
        }
        if (ReadThrough(bench, variable, *read)) bench.Line("refreshed " + bench.Shown(variable));
      }
    }
  }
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
  opt.run->footer("Example: printf 'ok\\nok\\n4.02\\n' | ddhost --set CURROUTPADJSEL=1 run TrimmCurrOutp1 --answers -");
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
                     const std::function<void()>& ready, const std::function<int()>& other) {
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
  int status = 0;
  try {
    if (const auto& misfit = connection.misfit()) {
      // Reads through universal and common-practice commands only; the line
      // says why everything else is refused.
      if (opt.edit->parsed() || opt.run->parsed()) throw host::InputError(*misfit);
      for (const auto& name : opt.names) {
        auto route = opt.read->parsed() ? host::FindRoute(link.descriptions(), name, host::Direction::Read)
                                        : std::nullopt;
        if (route && !host::MayReadUnfitted(link.descriptions(), route->command)) throw host::InputError(*misfit);
      }
      shown << "ddhost: " << *misfit << '\n';
    }
    if (!device_command) {
      bench.Begin(sets);
      status = other();
    } else if (opt.read->parsed()) {
      status = Read(bench, opt, sets, out);
    } else if (opt.edit->parsed()) {
      status = Edit(bench, opt, sets, out);
    } else {
      status = Run(bench, opt, sets, out);
    }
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
