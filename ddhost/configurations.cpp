/*
 * Reads, compares and writes back a device's configuration for the upload, diff and download
 * commands. AddConfigCommands registers the three subcommands and keeps their CLI::App pointers in
 * ConfigOptions, which the later calls test with parsed(). PrepareConfigCommand reads the files
 * and opens the output before any device is reached. DiffFiles then serves a diff with no device,
 * and RunConfigCommand serves every case that needs one. That second path builds an Operator and
 * an Operation, dispatches to Upload, Download, or a single device read for diff, and lets
 * Operation::Conclude turn failures into lines on the context's shown stream.
 */
#include "ddhost/configurations.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>

#include "ddhost/cli.h"
#include "ddhost/device_commands.h"
#include "host/presentation/json.h"

namespace kvx::ddhost {

namespace {

using host::Json;

bool IsDevice(const std::string& side) { return side == kDeviceSide; }

// Pads `word` with spaces to `width` and then adds one more space, so a column always has at least
// one space after it: Padded("write", 11) gives "write" followed by seven spaces, twelve
// characters in all.
std::string Padded(std::string_view word, std::size_t width) {
  std::string s(word);
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s + ' ';
}

// Shows the value text, followed by a space and the unit when the entry has one.
std::string ValueShown(const host::ConfigurationEntry& e) {
  return e.text + (e.unit.empty() ? "" : " " + e.unit);
}

// The configuration the device holds now: the upload set read with the
// fewest transactions (offline: the file's), then the --set values.
// Nothing when a value could not be read: the lines on `err` say which,
// `status` says how it went.
std::optional<host::Configuration> FromDevice(host::Operation& op, const std::vector<host::Assignment>& sets,
                                              std::ostream& err, int& status,
                                              std::size_t* transactions = nullptr) {
  // Progress for a person at a terminal; silent otherwise.
  const bool terminal = !op.offline() && ::isatty(STDERR_FILENO) == 1 && &err == &std::cerr;
  // An empty Progress is passed when output is not a terminal, so TakeConfiguration reports
  // nothing.
  host::Progress progress;
  if (terminal) {
    progress = [&err](std::size_t done, std::size_t total) {
      // The carriage return rewrites the same terminal line on each call; the newline after
      // TakeConfiguration ends that line.
      err << "\rupload: " << done << " of " << total << " transactions" << std::flush;
    };
  }
  host::DeviceConfiguration taken = op.TakeConfiguration(sets, progress);
  if (terminal) err << '\n';
  if (transactions) *transactions = taken.transactions;
  if (!taken.unread.empty()) {
    for (const auto& u : taken.unread) err << "ddhost: not read: " << u << '\n';
    // The status is raised to at least kExitRefused, or to the operation's trouble status when
    // that is higher, and is never lowered.
    status = std::max(ExitStatusOf(op.trouble()), kExitRefused);
  }
  return std::move(taken.config);
}

int Diff(host::Session& session, host::Descriptions& descriptions, const ConfigOptions& opt,
         host::Configuration a, host::Configuration b, const std::string& lang, std::ostream& out) {
  // Configurations of different types are refused as bad input before any comparison is made.
  if (auto refused = host::DifferentTypes(a, b, opt.a, opt.b)) throw host::InputError(*refused);
  const auto differences = host::Differences(session, descriptions, a, b, lang);
  if (opt.json) {
    Json doc = Json::object();
    doc["a"] = opt.a;
    doc["b"] = opt.b;
    // The JSON output is an object with the two sides' names under "a" and "b", merged with the
    // members DifferencesJson gives.
    doc.update(host::DifferencesJson(differences));
    out << host::DumpJson(doc) << '\n';
  } else if (!differences.empty()) {
    out << "--- " << opt.a << "\n+++ " << opt.b << '\n';
    for (const auto& d : differences) {
      // Each difference holds its entry on at least one side; the label comes from side a when it
      // is present, otherwise from side b.
      const std::string& label = d.a ? d.a->label : d.b->label;
      out << d.name << (label.empty() ? "" : " \"" + label + "\"") << '\n';
      out << "  - " << (d.a ? ValueShown(*d.a) : "(not in " + opt.a + ")") << '\n';
      out << "  + " << (d.b ? ValueShown(*d.b) : "(not in " + opt.b + ")") << '\n';
    }
    out << differences.size() << (differences.size() == 1 ? " parameter differs\n" : " parameters differ\n");
  }
  // Equal configurations give kExitOk; any difference gives kExitBadInput, in JSON and text output
  // alike, and when the output is text and nothing differs, nothing is printed.
  return differences.empty() ? kExitOk : kExitBadInput;
}

int Upload(host::Operation& op, ConfigOptions& opt, const std::vector<host::Assignment>& sets,
           std::ostream& out, std::ostream& err) {
  int status = kExitOk;
  std::size_t transactions = 0;
  auto config = FromDevice(op, sets, err, status, &transactions);
  // An upload that lacks any value writes no file and no text, so a partial configuration is never
  // saved.
  if (!config) {
    err << "ddhost: nothing written: the upload needs every value\n";
    return status;
  }
  const std::string text = host::ConfigurationText(*config);
  if (!opt.output_file) {
    out << text;
    return kExitOk;
  }
  // The configuration file is written only through the AtomicFile that PrepareConfigCommand opened
  // before the device was reached.
  opt.output_file->Commit(text);
  out << "upload: " << config->parameters.size() << " parameters in " << transactions << " transactions to "
      << opt.output_file->path() << '\n';
  return kExitOk;
}

// One line per step: result, name, value as the file shows it, and why or
// how.
void PrintSteps(std::ostream& out, const host::DownloadPlan& plan, const host::Configuration& config,
                bool dry_run) {
  for (const auto& step : plan.steps) {
    // Every step's name must be found in `config`, because the result of Find is dereferenced
    // without a check.
    const host::ConfigurationEntry& e = *config.Find(step.name);
    out << Padded(host::ResultName(step.result), 11) << step.name << " = " << ValueShown(e);
    // The route is shown only in a dry run and only for steps still to be written.
    if (dry_run && step.result == host::StepResult::Write && step.route)
      out << "  through " << host::RouteText(*step.route);
    if (!step.after.empty() &&
        (step.result == host::StepResult::Write || step.result == host::StepResult::Written)) {
      // The dependencies are listed only for steps that are written or still to be written; the
      // separator differs so that in a dry run the list follows the route clause.
      out << (dry_run ? ", after " : "  after ");
      for (std::size_t i = 0; i < step.after.size(); ++i) out << (i ? ", " : "") << step.after[i];
    }
    if (dry_run && step.compared_again && step.result == host::StepResult::Write)
      out << "; compared with the device again when its turn comes";
    if (!step.reason.empty()) out << " (" << step.reason << ")";
    out << '\n';
  }
}

std::string Counts(const host::DownloadPlan& plan) {
  std::string text;
  for (auto r : {host::StepResult::Write, host::StepResult::Written, host::StepResult::Unchanged,
                 host::StepResult::Skipped, host::StepResult::Refused, host::StepResult::Unanswered,
                 host::StepResult::NotReached}) {
    // Results with no steps are left out. For example, 3 steps to write and 2 unchanged give "3 to
    // write, 2 " followed by the name ResultName gives for Unchanged.
    const std::size_t n = plan.Count(r);
    if (n == 0) continue;
    text += (text.empty() ? "" : ", ") + std::to_string(n) + " " +
            (r == host::StepResult::Write ? std::string("to write") : std::string(host::ResultName(r)));
  }
  return text.empty() ? "nothing" : text;
}

}  // namespace

namespace {

int Download(host::Operation& op, ConfigOptions& opt, const std::vector<host::Assignment>& sets,
             std::ostream& out, std::ostream& err) {
  const host::HartLink& link = op.link();
  // The checks read the device's values they use, on demand.
  if (!op.offline() && !op.device().misfit()) op.StartReads();
  host::DownloadRun run = op.PlanDownload(*opt.download_config, opt.only, sets);
  const host::DownloadPlan& plan = run.plan;
  // A dry run only plans, so the printed plan is everything it does.
  if (!opt.dry_run) op.Download(run);

  int status = kExitOk;
  if (plan.Count(host::StepResult::Refused) > 0) status = kExitRefused;
  // This check comes after the refusal check so that a missing answer or a lost link takes
  // precedence over a refusal.
  if (plan.Count(host::StepResult::Unanswered) > 0 || !link.lost().empty()) status = kExitNoAnswer;
  if (opt.json) {
    out << host::DumpJson(host::DownloadJson(run, link, opt.file, opt.dry_run)) << '\n';
  } else {
    out << (opt.dry_run ? "dry run of the download of " : "download of ") << opt.file << " to "
        << op.device().name() << (opt.dry_run ? ": nothing is written\n" : "\n");
    if (run.other) out << "note: " << *run.other << '\n';
    PrintSteps(out, plan, run.config, opt.dry_run);
    out << (opt.dry_run ? "plan: " : "result: ") << Counts(plan) << '\n';
  }
  // A dry run whose plan has refusals still prints the whole plan first and then fails as bad
  // input.
  if (opt.dry_run && !run.refusals.empty()) throw host::InputError(host::RefusedLine(run));
  // The line saying where the download stopped, when it stopped early, goes to the error stream
  // whatever the output format.
  if (auto stopped = host::StoppedLine(plan)) err << "ddhost: " << *stopped << '\n';
  return status;
}

}  // namespace

void AddConfigCommands(CLI::App& app, ConfigOptions& opt) {
  opt.upload = app.add_subcommand("upload", "read the device's configuration (the upload set) into a file");
  opt.upload->add_option("-o,--output", opt.output, "the configuration file (default: standard output)");
  opt.upload->footer("Example: ddhost --device hartip://127.0.0.1 upload -o FT-101.json");

  opt.diff = app.add_subcommand(
      "diff", "compare two configurations, each a file or `device`; exit 0 equal, 1 different");
  opt.diff->add_option("a", opt.a, "a configuration file, or device")->required();
  opt.diff->add_option("b", opt.b, "a configuration file, or device")->required();
  opt.diff->add_flag("--json", opt.json, "JSON output");
  opt.diff->footer("Example: ddhost --device sim:plant.json diff FT-101.json device");

  opt.download = app.add_subcommand(
      "download",
      "check every value of a configuration against the device, then write it in dependency order");
  opt.download->add_option("file", opt.file, "the configuration file")->required();
  opt.download->add_flag("--dry-run", opt.dry_run,
                         "print the plan (what, in which order, through which command), write nothing");
  // --only takes one or more names; there is no upper limit.
  opt.download->add_option("--only", opt.only, "write only these parameters of the file")->expected(1, -1);
  opt.download->add_option(
      "--answers", opt.answers,
      "the operator's answers to the actions' dialogs, one per line (- for standard input)");
  opt.download->add_flag("--json", opt.json, "JSON output");
  opt.download->footer("Example: ddhost --device sim:spare.json download FT-101.json --dry-run");
}

bool ConfigCommandParsed(const ConfigOptions& opt) {
  // The null checks let this be called even when AddConfigCommands has not registered the
  // subcommands.
  return (opt.upload && opt.upload->parsed()) || (opt.diff && opt.diff->parsed()) ||
         (opt.download && opt.download->parsed());
}

bool ConfigNeedsDevice(const ConfigOptions& opt) {
  // Unlike ConfigCommandParsed, this dereferences all three subcommand pointers, so
  // AddConfigCommands must have run.
  return opt.upload->parsed() || opt.download->parsed() || IsDevice(opt.a) || IsDevice(opt.b);
}

void PrepareConfigCommand(host::Session& session, ConfigOptions& opt) {
  host::Descriptions descriptions(session, session.kernel());
  const host::ConfigurationSchema schema = host::SchemaOf(session, descriptions);
  // Without -o no file is opened, and Upload writes the configuration to the output stream.
  if (opt.upload->parsed() && opt.upload->count("--output") > 0)
    opt.output_file = std::make_unique<host::AtomicFile>(opt.output, "the configuration");
  if (opt.diff->parsed()) {
    // A side named `device` stays empty here and is filled in later from the device by
    // RunConfigCommand.
    if (!IsDevice(opt.a)) opt.config_a = host::ReadConfiguration(opt.a, schema);
    if (!IsDevice(opt.b)) opt.config_b = host::ReadConfiguration(opt.b, schema);
  }
  if (opt.download->parsed()) opt.download_config = host::ReadConfiguration(opt.file, schema);
}

int DiffFiles(host::Session& session, const ConfigOptions& opt, const std::string& lang, std::ostream& out) {
  host::Descriptions descriptions(session, session.kernel());
  // Both configurations must already be read, which means neither side is `device` and
  // PrepareConfigCommand has run.
  return Diff(session, descriptions, opt, *opt.config_a, *opt.config_b, lang, out);
}

int RunConfigCommand(ConfigOptions& opt, const CommandContext& context) {
  if (context.ready) context.ready();
  host::Session& session = context.session;
  host::HartLink& link = context.link;
  const std::vector<host::Assignment>& sets = context.sets;
  const std::string& lang = context.lang;
  std::istream& in = context.in;
  std::ostream& out = context.out;
  std::ostream& err = context.shown;
  // The operator is declared before `work` so that it outlives the Operation that holds a
  // reference to it.
  std::unique_ptr<host::Operator> op;
  // Answers from a file, or from `in` with -, are used only by a download given --answers;
  // otherwise the dialogs go to the terminal.
  if (opt.download->parsed() && opt.download->count("--answers") > 0) {
    op = std::make_unique<host::ScriptedOperator>(host::ReadAnswers(opt.answers, in));
  } else {
    op = std::make_unique<host::TerminalOperator>(in, err);
  }
  host::Operation work(session, link, context.connection, *op, lang);
  return work.Conclude(
      [&] {
        if (opt.upload->parsed()) return Upload(work, opt, sets, out, err);
        if (opt.download->parsed()) return Download(work, opt, sets, out, err);
        int status = kExitOk;
        // One device read serves both sides when both name `device`, so the device is then
        // compared with itself.
        auto device = FromDevice(work, sets, err, status);
        if (device) {
          status = Diff(session, link.descriptions(), opt, IsDevice(opt.a) ? *device : *opt.config_a,
                        IsDevice(opt.b) ? *device : *opt.config_b, lang, out);
        }
        return status;
      },
      [&](const std::string& line) { err << "ddhost: " << line << '\n'; });
}

}  // namespace kvx::ddhost
