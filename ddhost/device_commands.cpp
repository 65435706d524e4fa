/*
 * Runs the read, edit and run commands, or another command passed in as a callback, against the
 * device through one host::Operation, and turns what happened into an exit status.
 * RunDeviceCommand chooses a scripted or a terminal operator, builds the Operation and, inside
 * Conclude, prints any misfit line and decides between reads on demand and the full upload. It
 * then dispatches to Read, Edit, Run or the callback. Each of these calls Begin before it reads,
 * edits or runs, and prints either a plain transcript through Summary or one JSON document. The
 * status each returns is merged with the operation's own trouble through Worse, so the worst
 * outcome wins.
 */
#include "ddhost/device_commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <optional>

#include "ddhost/cli.h"
#include "host/link/access.h"
#include "host/presentation/json.h"

namespace kvx::ddhost {

namespace {

using host::Json;

// The exit status the operation has earned so far: the worst of what
// happened (0, then 3 for a refusal or an abort, 4 for no answer).
int StatusOf(const host::Operation& op) { return ExitStatusOf(op.trouble()); }

// The device's values, the --set values over them, then the command's own
// work starts.
void Begin(host::Operation& op, const CommandContext& context, bool on_demand) {
  // The ready callback runs only after the device's values and the --set values are in place, so
  // whatever it does sees both.
  op.Begin(context.sets, on_demand);
  if (context.ready) context.ready();
}

// The lines that end a transcript of a method or an edit.
void Summary(host::Operation& op, std::ostream& out, bool aborted) {
  // Counts only entries whose host_read flag is set; both counts on the upload line go through
  // this same filter, one over the link's exchanges and one over the runner's operations.
  const auto own = [](const auto& list) {
    return std::count_if(list.begin(), list.end(), [](const auto& e) { return e.host_read; });
  };
  out << "upload: " << own(op.link().exchanges()) << " transactions, " << own(op.runner().ops())
      << " operations of post-read actions\n";
  // Items the upload left unread and reads that failed are both listed under "not read"; a failed
  // read also names where it happened and why.
  for (const auto& u : op.upload().unread) out << "  not read: " << u << '\n';
  for (const auto& u : op.reads().failures()) out << "  not read: " << u.where << ": " << u.reason << '\n';
  for (const auto& line : op.transcript().lines()) out << line << '\n';
  out << "aborted: " << (aborted ? "yes" : "no") << '\n';
  // The abort details appear only on an abort; with no abort methods the line reads "abort methods
  // run: none".
  if (aborted) {
    const auto& reason = op.transcript().abort_reason();
    const auto& methods = op.transcript().abort_methods();
    if (!reason.empty()) out << "abort reason: " << reason << '\n';
    out << "abort methods run:";
    for (const auto& m : methods) out << ' ' << m;
    out << (methods.empty() ? " none\n" : "\n");
  }
  // With nothing changed this prints "values changed: none"; otherwise each changed name gets its
  // own indented line in the form op.Shown gives it.
  const auto changed = op.Changed();
  out << "values changed:" << (changed.empty() ? " none" : "") << '\n';
  for (const auto& name : changed) out << "  " << op.Shown(name) << '\n';
}

// Every route is worked out before Begin, so planning is over before the device values are loaded;
// the reads then run in the order the names were given.
int Read(host::Operation& op, const DeviceOptions& opt, const CommandContext& context, bool on_demand) {
  std::vector<std::pair<std::string, host::Route>> plan;
  for (const auto& name : opt.names) plan.emplace_back(name, op.ReadRoute(name));
  Begin(op, context, on_demand);
  Json values = Json::array();
  for (const auto& [name, route] : plan) {
    const host::ReadValue r = op.Read(name, route);
    if (opt.json) {
      Json v = Json::object();
      v["name"] = name;
      // A read can succeed without a value, in which case "value" is null but "text" is still set;
      // "error" is null exactly when the read succeeded.
      v["value"] = r.ok && r.value ? host::TaggedJson(*r.value) : Json(nullptr);
      if (r.ok) v["text"] = r.text;
      v["error"] = r.ok ? Json(nullptr) : Json(r.error);
      values.push_back(std::move(v));
    } else {
      // Plain output is one line per name: "NAME = text" on success, otherwise the error text
      // alone.
      context.out << (r.ok ? name + " = " + r.text : r.error) << '\n';
    }
  }
  if (opt.json) {
    Json doc = Json::object();
    doc["values"] = std::move(values);
    // Frames and upload are added after the loop, so the document covers the exchanges of every
    // read.
    doc["frames"] = op.FramesJson();
    doc["upload"] = op.UploadJson();
    context.out << host::DumpJson(doc) << '\n';
  }
  return StatusOf(op);
}

// The end of the document of an edit or a method, as --json prints it.
Json TranscriptJson(host::Operation& op) {
  Json doc = Json::object();
  doc["ops"] = op.OpsJson();
  doc["frames"] = op.FramesJson();
  doc["values"] = op.ChangedJson();
  // update merges the abort object's keys into the top level of this document instead of nesting
  // them under a key of their own.
  doc.update(op.AbortJson());
  return doc;
}

int Run(host::Operation& op, const DeviceOptions& opt, const CommandContext& context, bool on_demand) {
  // The method is checked before Begin, so an unknown method is refused before any device value is
  // loaded.
  host::RequireMethod(op.session(), opt.method);
  Begin(op, context, on_demand);
  op.transcript().Line("run " + opt.method);
  const auto outcome = op.Run(opt.method);
  if (opt.json) {
    Json doc = Json::object();
    doc["upload"] = op.UploadJson();
    doc["method"] = opt.method;
    doc["aborted"] = outcome.aborted;
    doc.update(TranscriptJson(op));
    context.out << host::DumpJson(doc) << '\n';
  } else {
    Summary(op, context.out, outcome.aborted);
  }
  return StatusOf(op);
}

int Edit(host::Operation& op, const DeviceOptions& opt, const CommandContext& context, bool on_demand) {
  // Only the first '=' splits: "SYSUNITVOLFLOW=l/s" gives the name SYSUNITVOLFLOW and the text
  // "l/s", and any later '=' stays in the value text.
  const auto eq = opt.assignment.find('=');
  if (eq == std::string::npos)
    throw host::InputError("edit needs NAME=VALUE, not " + host::QuoteInput(opt.assignment));
  const std::string name = opt.assignment.substr(0, eq);
  // The edit check and the parse of the value both come before Begin, so a refused name or
  // malformed value stops the command before the device is read.
  op.CheckEdit(name);
  const Tagged literal = op.editor().ParseValue(name, std::string_view(opt.assignment).substr(eq + 1));
  // What the checks read is what the device holds, with the --set values.
  Begin(op, context, on_demand);
  const host::Editor::Result result = op.Edit(name, literal);
  if (opt.json) {
    Json doc = Json::object();
    doc["upload"] = op.UploadJson();
    // "method" is set to null here, while run's document holds the method name under that key.
    doc["method"] = nullptr;
    doc["variable"] = name;
    doc["value"] = host::TaggedJson(literal);
    doc["aborted"] = result.aborted;
    doc["written"] = result.written;
    doc.update(TranscriptJson(op));
    context.out << host::DumpJson(doc) << '\n';
  } else {
    Summary(op, context.out, result.aborted);
  }
  return StatusOf(op);
}

}  // namespace

int ExitStatusOf(host::Trouble trouble) {
  switch (trouble) {
    case host::Trouble::None:
      return kExitOk;
    case host::Trouble::Refused:
      return kExitRefused;
    case host::Trouble::NoAnswer:
      // NoAnswer breaks out to the return below, which also gives 4 to any value not listed in the
      // switch.
      break;
  }
  return kExitNoAnswer;
}

// Ranks 4 over 3 over 0: Worse(0,3) is 3, Worse(3,4) is 4, Worse(4,3) stays 4, and Worse(3,0)
// stays 3.
int Worse(int a, int b) { return a == kExitOk || (b == kExitNoAnswer && a != kExitNoAnswer) ? b : a; }

int StatusOf(const host::SendResult& r) { return ExitStatusOf(host::TroubleOf(r)); }

void AddDeviceCommands(CLI::App& app, DeviceOptions& opt) {
  // The subcommand pointers stored in opt are what DeviceCommandParsed, CheckDeviceCommand and
  // RunDeviceCommand test later.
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
  // The null checks let this be asked even when AddDeviceCommands was never called.
  return (opt.read && opt.read->parsed()) || (opt.edit && opt.edit->parsed()) ||
         (opt.run && opt.run->parsed());
}

void CheckDeviceCommand(host::Session& session, const DeviceOptions& opt) {
  // The subcommand pointers are dereferenced without a check, so AddDeviceCommands must have run
  // first.
  if (opt.read->parsed()) {
    for (const auto& name : opt.names) RequireVariable(session, name);
  } else if (opt.edit->parsed()) {
    // The same split at the first '=' as in Edit, so a malformed assignment is refused before the
    // device is reached.
    const auto eq = opt.assignment.find('=');
    if (eq == std::string::npos)
      throw host::InputError("edit needs NAME=VALUE, not " + host::QuoteInput(opt.assignment));
    RequireVariable(session, opt.assignment.substr(0, eq));
  } else if (opt.run->parsed()) {
    host::RequireMethod(session, opt.method);
  }
}

int RunDeviceCommand(const DeviceOptions& opt, const CommandContext& context,
                     const std::function<int(host::Operation&)>& other, bool reads_on_demand) {
  std::unique_ptr<host::Operator> oper;
  const bool device_command = DeviceCommandParsed(opt);
  // The operator reads scripted answers only when edit or run was given together with --answers;
  // in every other case a terminal operator works on context.in.
  const bool scripted = device_command && (opt.edit->parsed() || opt.run->parsed()) &&
                        opt.edit->count("--answers") + opt.run->count("--answers") > 0;
  if (scripted) {
    oper = std::make_unique<host::ScriptedOperator>(host::ReadAnswers(opt.answers, context.in));
  } else {
    oper = std::make_unique<host::TerminalOperator>(context.in, context.shown);
  }
  host::Operation op(context.session, context.link, context.connection, *oper, context.lang);
  std::ostream& shown = context.shown;
  return op.Conclude(
      [&] {
        if (const auto misfit = op.Unfitted(opt.edit->parsed() || opt.run->parsed(),
                                            opt.read->parsed() ? opt.names : std::vector<std::string>{}))
          shown << "ddhost: " << *misfit << '\n';
        // The in-process device is uploaded whole; a device behind a link is
        // read as the command uses what it holds (describe and dump, which
        // show every value, take the upload).
        const bool on_demand =
            opt.on_demand.value_or(!op.device().in_process() && (device_command || reads_on_demand));
        int status = kExitOk;
        if (!device_command) {
          Begin(op, context, on_demand);
          status = other(op);
        } else if (opt.read->parsed()) {
          status = Read(op, opt, context, on_demand);
        } else if (opt.edit->parsed()) {
          status = Edit(op, opt, context, on_demand);
        } else {
          status = Run(op, opt, context, on_demand);
        }
        // Reads made during the command are noted before the operation's status is taken, so their
        // trouble counts toward the result.
        op.NoteReads();
        status = Worse(status, StatusOf(op));
        // A command that prints no transcript says on the error stream that
        // the device refused or did not answer reads (the tree shows what
        // they were to bring as unreadable); reads not sent to a device the
        // description does not fit have their line already.
        std::vector<host::OnDemand::Unread> failed;
        for (const auto& f : op.reads().failures()) {
          if (f.failure != host::OnDemand::Failure::NotSent) failed.push_back(f);
        }
        if (!device_command && !failed.empty()) {
          // Example line: "ddhost: 2 reads of the device's values gave no value, the first: WHERE:
          // REASON".
          shown << "ddhost: " << failed.size() << (failed.size() == 1 ? " read" : " reads")
                << " of the device's values gave no value, the first: " << failed.front().where << ": "
                << failed.front().reason << '\n';
        }
        // The inspect hook sees the reads only after the status is settled.
        if (opt.inspect) opt.inspect(op.reads());
        return status;
      },
      [&](const std::string& line) { shown << "ddhost: " << line << '\n'; });
}

}  // namespace kvx::ddhost
