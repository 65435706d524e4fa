#include "ddhost/configurations.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>

#include "ddhost/cli.h"
#include "ddhost/device_commands.h"
#include "hart/bytes.h"
#include "host/methods/runtime.h"
#include "host/operation/download.h"
#include "host/operation/edit.h"
#include "host/operation/on_demand.h"
#include "host/operation/upload.h"
#include "host/presentation/json.h"

namespace kvx::ddhost {

namespace {

using host::Json;

// The host's side of one command: the operator, the method runner, the
// transcript, the editor and the reads on demand (a download's).
struct Work {
  Work(host::Session& session, host::HartLink& link, std::unique_ptr<host::Operator> op,
       const std::string& lang)
      : oper(std::move(op)),
        runner(session, link, *oper, lang),
        transcript(link, runner),
        editor(link, runner, transcript, lang),
        reads(link, runner) {
    editor.SetReads(&reads);
  }
  std::unique_ptr<host::Operator> oper;
  host::MethodRunner runner;
  host::Transcript transcript;
  host::Editor editor;
  host::OnDemand reads;
};

bool IsDevice(const std::string& side) { return side == kDeviceSide; }

std::string Padded(std::string_view word, std::size_t width) {
  std::string s(word);
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s + ' ';
}

std::string ValueShown(const host::ConfigurationEntry& e) {
  return e.text + (e.unit.empty() ? "" : " " + e.unit);
}

// The configuration the device holds now: the upload set read with the
// fewest transactions (offline: the file's), then the --set values.
// Nothing when a value could not be read: the lines on `err` say which,
// `status` says how it went.
std::optional<host::Configuration> FromDevice(Work& work, host::Session& session, host::HartLink& link,
                                              Connection& connection,
                                              const std::vector<host::Assignment>& sets,
                                              const std::string& lang, std::ostream& err, int& status,
                                              std::size_t* transactions = nullptr) {
  if (connection.misfit()) throw host::InputError(*connection.misfit());
  if (!connection.uri().offline()) {
    // Progress for a person at a terminal; silent otherwise.
    const bool terminal = ::isatty(STDERR_FILENO) == 1 && &err == &std::cerr;
    host::Progress progress;
    if (terminal) {
      progress = [&err](std::size_t done, std::size_t total) {
        err << "\rupload: " << done << " of " << total << " transactions" << std::flush;
      };
    }
    const host::ReadReport report = host::ReadVariables(work.editor, host::UploadSet(session), progress);
    if (terminal) err << '\n';
    if (transactions) *transactions = report.transactions;
    if (!link.lost().empty()) throw LinkFailure(link.lost());
    if (!report.unread.empty()) {
      for (const auto& u : report.unread) err << "ddhost: not read: " << u << '\n';
      status = std::max(ExitStatusOf(work.transcript.trouble()), kExitRefused);
      return std::nullopt;
    }
  }
  for (const auto& a : sets) session.values()[a.name] = a.value;
  return host::TakeConfiguration(session, link.descriptions(), session.values(), lang, connection.uri().text,
                                 std::chrono::system_clock::now());
}

int Diff(host::Session& session, host::Descriptions& descriptions, const ConfigOptions& opt,
         host::Configuration a, host::Configuration b, const std::string& lang, std::ostream& out) {
  // Parameters of the same name mean the same only on the same kind of
  // device.
  auto type = [](const host::Configuration& c) {
    return "manufacturer " + hart::HexNumber(static_cast<std::uint64_t>(c.device.manufacturer), 2) +
           ", expanded device type " +
           hart::HexNumber(static_cast<std::uint64_t>(c.device.expanded_device_type), 4);
  };
  if (a.device.manufacturer != b.device.manufacturer ||
      a.device.expanded_device_type != b.device.expanded_device_type)
    throw host::InputError(
        "the configurations are of different device types and do not compare: " + host::QuoteInput(opt.a) +
        " is of " + type(a) + ", " + host::QuoteInput(opt.b) + " of " + type(b));
  const auto differences = Differences(session, descriptions, a, b, lang);
  if (opt.json) {
    Json doc = Json::object();
    doc["a"] = opt.a;
    doc["b"] = opt.b;
    doc.update(DifferencesJson(differences));
    out << host::DumpJson(doc) << '\n';
  } else if (!differences.empty()) {
    out << "--- " << opt.a << "\n+++ " << opt.b << '\n';
    for (const auto& d : differences) {
      const std::string& label = d.a ? d.a->label : d.b->label;
      out << d.name << (label.empty() ? "" : " \"" + label + "\"") << '\n';
      out << "  - " << (d.a ? ValueShown(*d.a) : "(not in " + opt.a + ")") << '\n';
      out << "  + " << (d.b ? ValueShown(*d.b) : "(not in " + opt.b + ")") << '\n';
    }
    out << differences.size() << (differences.size() == 1 ? " parameter differs\n" : " parameters differ\n");
  }
  return differences.empty() ? kExitOk : kExitBadInput;
}

int Upload(Work& work, host::Session& session, host::HartLink& link, Connection& connection,
           ConfigOptions& opt, const std::vector<host::Assignment>& sets, const std::string& lang,
           std::ostream& out, std::ostream& err) {
  int status = kExitOk;
  std::size_t transactions = 0;
  auto config = FromDevice(work, session, link, connection, sets, lang, err, status, &transactions);
  if (!config) {
    err << "ddhost: nothing written: the upload needs every value\n";
    return status;
  }
  const std::string text = host::ConfigurationText(*config);
  if (!opt.output_file) {
    out << text;
    return kExitOk;
  }
  opt.output_file->Commit(text);
  out << "upload: " << config->parameters.size() << " parameters in " << transactions << " transactions to "
      << opt.output_file->path() << '\n';
  return kExitOk;
}

Json StepJson(const host::DownloadStep& step, const host::ConfigurationEntry& entry) {
  Json j = Json::object();
  j["name"] = step.name;
  j["label"] = entry.label;
  j["value"] = host::TaggedJson(entry.value);
  j["text"] = entry.text;
  j["unit"] = entry.unit;
  j["result"] = std::string(host::ResultName(step.result));
  j["reason"] = step.reason.empty() ? Json(nullptr) : Json(step.reason);
  j["command"] = step.route ? Json(step.route->command) : Json(nullptr);
  j["transaction"] = step.route ? Json(step.route->transaction) : Json(nullptr);
  j["index"] = step.route && !step.route->index_variable.empty() ? Json(step.route->index) : Json(nullptr);
  j["after"] = step.after;
  j["comparedAgain"] = step.compared_again;
  return j;
}

// One line per step: result, name, value as the file shows it, and why or
// how.
void PrintSteps(std::ostream& out, const host::DownloadPlan& plan, const host::Configuration& config,
                bool dry_run) {
  for (const auto& step : plan.steps) {
    const host::ConfigurationEntry& e = *config.Find(step.name);
    out << Padded(host::ResultName(step.result), 11) << step.name << " = " << ValueShown(e);
    if (dry_run && step.result == host::StepResult::Write && step.route)
      out << "  through " << host::RouteText(*step.route);
    if (!step.after.empty() &&
        (step.result == host::StepResult::Write || step.result == host::StepResult::Written)) {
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
    const std::size_t n = plan.Count(r);
    if (n == 0) continue;
    text += (text.empty() ? "" : ", ") + std::to_string(n) + " " +
            (r == host::StepResult::Write ? std::string("to write") : std::string(host::ResultName(r)));
  }
  return text.empty() ? "nothing" : text;
}

std::string RefusedLine(const DownloadRun& run) {
  return "download refused, nothing written: " + run.refusals;
}

}  // namespace

std::vector<host::Difference> Differences(host::Session& session, host::Descriptions& descriptions,
                                          host::Configuration& a, host::Configuration& b,
                                          const std::string& lang) {
  for (auto* c : {&a, &b}) {
    c->language = lang;
    host::DescribeEntries(session, descriptions, *c, session.values());
  }
  const auto type_of = [&descriptions](std::string_view name) { return descriptions.TypeOf(name); };
  return host::Compare(a, b, type_of);
}

Json DifferencesJson(const std::vector<host::Difference>& differences) {
  Json doc = Json::object();
  doc["equal"] = differences.empty();
  Json list = Json::array();
  auto side = [](const std::optional<host::ConfigurationEntry>& e) -> Json {
    if (!e) return nullptr;
    Json j = Json::object();
    j["value"] = host::TaggedJson(e->value);
    j["text"] = e->text;
    j["unit"] = e->unit;
    return j;
  };
  for (const auto& d : differences) {
    Json j = Json::object();
    j["name"] = d.name;
    j["label"] = d.a ? d.a->label : d.b->label;
    j["a"] = side(d.a);
    j["b"] = side(d.b);
    list.push_back(std::move(j));
  }
  doc["differences"] = std::move(list);
  return doc;
}

DownloadRun PlanDeviceDownload(host::Editor& editor, host::MethodRunner& /*runner*/,
                               host::Transcript& transcript, host::Session& session, Connection& connection,
                               host::HartLink& link, host::Configuration config,
                               const std::vector<std::string>& only,
                               const std::vector<host::Assignment>& sets, const std::string& lang) {
  if (connection.misfit()) throw host::InputError(*connection.misfit());
  DownloadRun run;
  host::Descriptions& d = link.descriptions();
  transcript.Skip();
  run.own_frames = link.exchanges().size();
  host::OnDemand* reads = editor.reads();
  const std::size_t reads_before = reads ? reads->reads() : 0;
  for (const auto& a : sets) {
    if (reads) reads->Hold(a.name);
    session.values()[a.name] = a.value;
  }
  // The checks read the device's values they use (offline: the file's).
  host::ReadAhead(reads, [&] {
    // A device that is gone leaves the checks nothing to compare with.
    if (!link.lost().empty()) throw LinkFailure(link.lost());
    host::WantValues(session, host::IdentityVariables());
    run.device = host::IdentityOf(d, session.values(), lang);
    if (auto mismatch = host::IdentityMismatch(config.device, run.device)) throw host::InputError(*mismatch);
    run.other = host::OtherDevice(config.device, run.device);
    run.config = config;
    run.config.language = lang;
    host::DescribeEntries(session, d, run.config, session.values());
    run.plan = host::PlanDownload(editor, run.config, only);
  });
  if (!link.lost().empty()) throw LinkFailure(link.lost());
  if (reads) run.upload_transactions = reads->reads() - reads_before;
  for (const auto& step : run.plan.steps) {
    if (step.result == host::StepResult::Refused)
      run.refusals += (run.refusals.empty() ? "" : "; ") + step.name + ": " + step.reason;
  }
  return run;
}

void WriteDeviceDownload(host::Editor& editor, host::Session& session, Connection& connection,
                         host::HartLink& link, DownloadRun& run) {
  if (!run.refusals.empty()) throw host::InputError(RefusedLine(run));
  host::RunDownload(editor, run.plan);
  // Offline the configuration file takes what was written.
  if (connection.uri().offline()) {
    std::vector<std::string> written;
    for (const auto& step : run.plan.steps) {
      if (step.result == host::StepResult::Written) written.push_back(step.name);
    }
    if (!written.empty()) connection.SaveOffline(session, link.descriptions(), written);
  }
}

std::optional<std::string> StoppedLine(const host::DownloadPlan& plan) {
  for (const auto& step : plan.steps) {
    if (step.result != host::StepResult::Refused && step.result != host::StepResult::Unanswered) continue;
    std::string written;
    for (const auto& s : plan.steps) {
      if (s.result == host::StepResult::Written) written += (written.empty() ? "" : ", ") + s.name;
    }
    return "the download stopped at " + step.name + " (" + step.reason +
           "); written before it: " + (written.empty() ? "nothing" : written) + "; " +
           std::to_string(plan.Count(host::StepResult::NotReached)) + " not reached";
  }
  return std::nullopt;
}

Json DownloadJson(const DownloadRun& run, const host::HartLink& link, const std::string& file, bool dry_run) {
  Json doc = Json::object();
  doc["file"] = file;
  doc["device"] = host::DeviceJson(run.device);
  doc["otherDevice"] = run.other ? Json(*run.other) : Json(nullptr);
  doc["dryRun"] = dry_run;
  Json steps = Json::array();
  for (const auto& step : run.plan.steps) steps.push_back(StepJson(step, *run.config.Find(step.name)));
  doc["parameters"] = std::move(steps);
  Json counts = Json::object();
  for (auto r : {host::StepResult::Write, host::StepResult::Written, host::StepResult::Unchanged,
                 host::StepResult::Skipped, host::StepResult::Refused, host::StepResult::Unanswered,
                 host::StepResult::NotReached}) {
    counts[std::string(host::ResultName(r))] = run.plan.Count(r);
  }
  doc["counts"] = std::move(counts);
  doc["upload"] = Json::object({{"transactions", run.upload_transactions}});
  // The download's own frames: the writes and what they ran, not the reads
  // of the values the checks used.
  Json frames = Json::array();
  for (std::size_t i = run.own_frames; i < link.exchanges().size(); ++i) {
    if (link.exchanges()[i].host_read) continue;
    for (auto& f : host::ExchangesJson(link.exchanges(), i, i + 1)) frames.push_back(std::move(f));
  }
  doc["frames"] = std::move(frames);
  return doc;
}

namespace {

int Download(Work& work, host::Session& session, host::HartLink& link, Connection& connection,
             ConfigOptions& opt, const std::vector<host::Assignment>& sets, const std::string& lang,
             std::ostream& out, std::ostream& err) {
  if (!connection.uri().offline() && !connection.misfit()) work.reads.Start();
  DownloadRun run = PlanDeviceDownload(work.editor, work.runner, work.transcript, session, connection, link,
                                       *opt.download_config, opt.only, sets, lang);
  const host::DownloadPlan& plan = run.plan;
  if (!opt.dry_run) WriteDeviceDownload(work.editor, session, connection, link, run);

  int status = kExitOk;
  if (plan.Count(host::StepResult::Refused) > 0) status = kExitRefused;
  if (plan.Count(host::StepResult::Unanswered) > 0 || !link.lost().empty()) status = kExitNoAnswer;
  if (opt.json) {
    out << host::DumpJson(DownloadJson(run, link, opt.file, opt.dry_run)) << '\n';
  } else {
    out << (opt.dry_run ? "dry run of the download of " : "download of ") << opt.file << " to "
        << connection.uri().text << (opt.dry_run ? ": nothing is written\n" : "\n");
    if (run.other) out << "note: " << *run.other << '\n';
    PrintSteps(out, plan, run.config, opt.dry_run);
    out << (opt.dry_run ? "plan: " : "result: ") << Counts(plan) << '\n';
  }
  if (opt.dry_run && !run.refusals.empty()) throw host::InputError(RefusedLine(run));
  if (auto stopped = StoppedLine(plan)) err << "ddhost: " << *stopped << '\n';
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
  opt.download->add_option("--only", opt.only, "write only these parameters of the file")->expected(1, -1);
  opt.download->add_option(
      "--answers", opt.answers,
      "the operator's answers to the actions' dialogs, one per line (- for standard input)");
  opt.download->add_flag("--json", opt.json, "JSON output");
  opt.download->footer("Example: ddhost --device sim:spare.json download FT-101.json --dry-run");
}

bool ConfigCommandParsed(const ConfigOptions& opt) {
  return (opt.upload && opt.upload->parsed()) || (opt.diff && opt.diff->parsed()) ||
         (opt.download && opt.download->parsed());
}

bool ConfigNeedsDevice(const ConfigOptions& opt) {
  return opt.upload->parsed() || opt.download->parsed() || IsDevice(opt.a) || IsDevice(opt.b);
}

void PrepareConfigCommand(host::Session& session, ConfigOptions& opt) {
  host::Descriptions descriptions(session, session.kernel());
  const host::ConfigurationSchema schema = host::SchemaOf(session, descriptions);
  if (opt.upload->parsed() && opt.upload->count("--output") > 0)
    opt.output_file = std::make_unique<host::AtomicFile>(opt.output, "the configuration");
  if (opt.diff->parsed()) {
    if (!IsDevice(opt.a)) opt.config_a = host::ReadConfiguration(opt.a, schema);
    if (!IsDevice(opt.b)) opt.config_b = host::ReadConfiguration(opt.b, schema);
  }
  if (opt.download->parsed()) opt.download_config = host::ReadConfiguration(opt.file, schema);
}

int DiffFiles(host::Session& session, const ConfigOptions& opt, const std::string& lang, std::ostream& out) {
  host::Descriptions descriptions(session, session.kernel());
  return Diff(session, descriptions, opt, *opt.config_a, *opt.config_b, lang, out);
}

int RunConfigCommand(host::Session& session, ConfigOptions& opt, Connection& connection, host::HartLink& link,
                     const std::vector<host::Assignment>& sets, const std::string& lang, OutputFile* capture,
                     std::istream& in, std::ostream& out, std::ostream& err) {
  std::unique_ptr<host::Operator> op;
  if (opt.download->parsed() && opt.download->count("--answers") > 0) {
    op = std::make_unique<host::ScriptedOperator>(host::ReadAnswers(opt.answers, in));
  } else {
    op = std::make_unique<host::TerminalOperator>(in, err);
  }
  Work work(session, link, std::move(op), lang);
  work.editor.SetOffline(connection.uri().offline());
  int status = kExitOk;
  try {
    if (opt.upload->parsed()) {
      status = Upload(work, session, link, connection, opt, sets, lang, out, err);
    } else if (opt.download->parsed()) {
      status = Download(work, session, link, connection, opt, sets, lang, out, err);
    } else {
      auto device = FromDevice(work, session, link, connection, sets, lang, err, status);
      if (device) {
        status = Diff(session, link.descriptions(), opt, IsDevice(opt.a) ? *device : *opt.config_a,
                      IsDevice(opt.b) ? *device : *opt.config_b, lang, out);
      }
    }
  } catch (const host::InputError&) {
    connection.Finish(link, nullptr);
    throw;
  } catch (...) {
    // Whatever was exchanged goes into the capture, however the command ends.
    try {
      connection.Finish(link, capture);
    } catch (const host::InputError& e) {
      err << "ddhost: " << e.what() << '\n';
    }
    throw;
  }
  connection.Finish(link, capture);
  if (!link.lost().empty()) throw LinkFailure(link.lost());
  return status;
}

}  // namespace kvx::ddhost
