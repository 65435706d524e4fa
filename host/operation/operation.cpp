/*
 * Carries out each operation a front end asks of the device, over one session and one link.
 * Operation builds its runner, transcript, editor and on-demand reads over the same link, and
 * Start or Begin must come first so that the source of the device's values (offline file, reads on
 * demand, or full upload) is in place before reads, edits, runs or downloads. Begin snapshots the
 * host's values into before_, and Changed compares the current values against that snapshot. A
 * download goes PlanDownload then Download, with the plan's checks run under ReadAhead, and
 * Conclude wraps the whole work and writes the capture.
 */
#include "host/operation/operation.h"

#include <algorithm>
#include <chrono>

#include "hart/bytes.h"
#include "host/link/device_fit.h"
#include "host/link/value_check.h"
#include "host/operation/offline.h"

namespace kvx::host {

// A method in the component model passes at once. Any other item of that name gives an error
// naming its kind, with a hint for variables; no item at all gives "unknown method".
void RequireMethod(Session& session, const std::string& name) {
  if (session.component_model().items()->Find(name, ItemKind::Method)) return;
  if (auto item = session.Find(name)) {
    throw InputError(QuoteInput(name) + " is a " + std::string(KindName(item->ref()->kind())) +
                     ", not a method" +
                     (item->ref()->kind() == ItemKind::Variable ? " (edit or read it)" : ""));
  }
  throw InputError("unknown method " + QuoteInput(name));
}

// Members are built in declaration order. lang_ and offline_ come before runner_, transcript_,
// editor_ and reads_, which take the link, the runner or the language, so that order must hold if
// members are moved.
Operation::Operation(Session& session, HartLink& link, DeviceConnection& device, Operator& op,
                     std::string lang)
    : session_(session),
      link_(link),
      device_(device),
      lang_(std::move(lang)),
      offline_(device.offline() != nullptr),
      runner_(session, link_, op, lang_),
      transcript_(link_, runner_),
      editor_(link_, runner_, transcript_, lang_),
      reads_(link_, runner_) {
  // reads_ is declared after editor_, so the editor gets its address here in the body rather than
  // in its constructor.
  editor_.SetReads(&reads_);
  editor_.SetOffline(offline_);
}

// Offline, an empty report makes every value the host's, since the configuration holds them.
// Without on-demand reads the full upload is kept in upload_ so that upload() and UploadJson can
// report it.
void Operation::Start(bool on_demand) {
  if (offline_) {
    reads_.Uploaded({});
  } else if (on_demand) {
    reads_.Start();
  } else {
    upload_ = Upload(link_, runner_, lang_);
    reads_.Uploaded(upload_);
  }
  transcript_.Skip();
}

void Operation::StartReads() { reads_.Start(); }

void Operation::Begin(const std::vector<Assignment>& sets, bool on_demand) {
  Start(on_demand);
  // Checked after Start, so a link lost during command 0 or the upload stops the operation before
  // any set is applied.
  if (!link_.lost().empty()) throw LinkFailure(link_.lost());
  for (const auto& a : sets) {
    // Held first, so a later read on demand keeps the value the command set instead of overwriting
    // it with the device's.
    reads_.Hold(a.name);
    session_.values()[a.name] = a.value;
  }
  // Taken after the sets, so the sets do not count as changes on their own; only what differs from
  // them later does.
  before_ = session_.values();
  // The write count is captured at Begin. On a variable's first device value, an operation read
  // arriving after a write of this operation, or a value the host no longer holds, drops the name
  // from before_, so Changed reports it if a value is held now. Otherwise the device's answer
  // becomes its starting value. For example, the refresh read after an edit brings X for the first
  // time, so X is erased from before_ and listed as changed.
  reads_.OnFirstValue([this, writes = link_.writes()](const std::string& name) {
    auto it = session_.values().find(name);
    if ((link_.writes() > writes && !link_.in_host_reads()) || it == session_.values().end()) {
      before_.erase(name);
    } else {
      before_[name] = it->second;
    }
  });
}

void Operation::NoteReads() {
  // Only refused and unanswered reads raise the trouble; NotSent failures leave it as it is.
  for (const auto& f : reads_.failures()) {
    if (f.failure == OnDemand::Failure::Refused) transcript_.Note(Trouble::Refused);
    if (f.failure == OnDemand::Failure::NoAnswer) transcript_.Note(Trouble::NoAnswer);
  }
}

// Walks the session's items in registration order and looks only at variables. A name counts when
// it gained or lost a value since Begin, or when both values exist and SameValue says they differ.
std::vector<std::string> Operation::Changed() {
  std::vector<std::string> names;
  const auto& now = session_.values();
  for (const auto& item : session_.items()) {
    if (item->ref()->kind() != ItemKind::Variable) continue;
    const std::string& name = item->name();
    auto a = before_.find(name);
    auto b = now.find(name);
    const bool had = a != before_.end(), has = b != now.end();
    if (had != has || (had && has && !SameValue(a->second, b->second))) names.push_back(name);
  }
  return names;
}

Json Operation::ChangedJson() {
  Json values = Json::object();
  for (const auto& name : Changed()) {
    auto it = session_.values().find(name);
    // A value the host dropped since Begin is reported as null.
    values[name] = it == session_.values().end() ? Json(nullptr) : TaggedJson(it->second);
  }
  return values;
}

// Keeps the runner's ops whose host_read flag matches; result, answer and status are written only
// when present.
Json Operation::OpsJson(bool host_read) const {
  Json ops = Json::array();
  for (const RuntimeOp& op : runner_.ops()) {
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

Json Operation::FramesJson(bool host_read) const { return ExchangesJson(link_.exchanges(), host_read); }

Json Operation::UploadJson() const {
  Json doc = Json::object();
  doc["frames"] = FramesJson(true);
  doc["ops"] = OpsJson(true);
  return doc;
}

Json Operation::AbortJson() const {
  Json doc = Json::object();
  // An empty abort reason is written as null rather than "".
  doc["abortReason"] = transcript_.abort_reason().empty() ? Json(nullptr) : Json(transcript_.abort_reason());
  doc["abortMethods"] = transcript_.abort_methods();
  return doc;
}

std::string Operation::Shown(const std::string& name) {
  return ShownValue(descriptions(), session_.values(), name, lang_);
}

// On a fitting device the result is nullopt. A change is always refused on a misfit. A read is
// refused only when its transaction is one MayReadUnfitted rejects; names with no read route pass,
// and the misfit line is returned for the caller to show.
std::optional<std::string> Operation::Unfitted(bool changes, const std::vector<std::string>& reads) {
  const auto& misfit = device_.misfit();
  if (!misfit) return std::nullopt;
  if (changes) throw InputError(*misfit);
  for (const auto& name : reads) {
    auto route = FindRoute(descriptions(), name, Direction::Read);
    if (route && !MayReadUnfitted(descriptions(), route->command)) throw InputError(*misfit);
  }
  return misfit;
}

MenuTree Operation::Menu(std::string_view name, std::optional<int> depth) {
  return BuildMenuTree(session_, name, lang_, depth);
}

DeviceInfo Operation::Info() { return ReadInfo(link_, device_, lang_); }

namespace {

// Offline: a parameter the configuration holds (to read, also the
// identity), or bad input.
void RequireInConfiguration(DeviceConnection& device, const std::string& name, bool to_edit) {
  // Online (no configuration) or a name the file holds passes. Identity variables pass for reading
  // only, since editing one could not be saved to the file.
  const Configuration* offline = device.offline();
  if (!offline || offline->Find(name)) return;
  const auto& identity = IdentityVariables();
  if (!to_edit && std::find(identity.begin(), identity.end(), name) != identity.end()) return;
  throw InputError(QuoteInput(name) + " is not a parameter of the configuration " +
                   QuoteInput(device.offline_file()) +
                   (to_edit ? ": nothing written" : " (it holds the upload set and the identity)"));
}

}  // namespace

Route Operation::ReadRoute(const std::string& name) {
  RequireVariable(session_, name);
  RequireInConfiguration(device_, name, false);
  // Offline the empty Route is never sent: Read takes its offline branch first.
  if (offline_) return Route{};
  auto route = FindRoute(descriptions(), name, Direction::Read);
  if (!route) throw InputError("no command of the device reads " + QuoteInput(name));
  return *route;
}

ReadValue Operation::Read(const std::string& name, const Route& route) {
  // The transcript's length before the read, so that on failure the first line added since then is
  // the one that says how the device answered.
  const std::size_t mark = transcript_.lines().size();
  ReadValue r;
  r.name = name;
  // Offline the configuration's value counts as read.
  r.ok = offline_;
  if (offline_) {
  } else if (const std::string* sent = reads_.Sent(route)) {
    r.ok = sent->empty();
    transcript_.Line("read " + name + ": " + RouteText(route) + ": " + (r.ok ? "read already" : *sent));
  } else {
    r.ok = editor_.ReadThrough(name, route);
  }
  if (r.ok) {
    auto it = session_.values().find(name);
    if (it != session_.values().end()) r.value = it->second;
    r.text = ValueWithUnit(descriptions(), session_.values(), name, lang_);
  } else {
    // The line that says how the device answered.
    r.error = transcript_.lines()[mark];
  }
  return r;
}

void Operation::CheckEdit(const std::string& name) {
  RequireVariable(session_, name);
  RequireInConfiguration(device_, name, true);
}

Editor::Result Operation::Edit(const std::string& name, const Tagged& value,
                               const std::optional<std::vector<std::string>>& changed) {
  // Offline the file is saved only when the edit wrote and was not aborted; with no `changed`
  // list, every name Changed() reports is saved.
  const Editor::Result result = editor_.Edit(name, value);
  // Offline the configuration file takes what the edit changed.
  if (offline_ && result.written && !result.aborted) SaveOffline(changed ? *changed : Changed());
  return result;
}

MethodRunner::Outcome Operation::Run(const std::string& method) {
  auto outcome = runner_.Run(method);
  transcript_.Transcribe();
  transcript_.Aborted(outcome);
  return outcome;
}

DeviceConfiguration Operation::TakeConfiguration(const std::vector<Assignment>& sets,
                                                 const Progress& progress) {
  // A misfit refuses the whole upload before anything is read.
  if (device_.misfit()) throw InputError(*device_.misfit());
  DeviceConfiguration taken;
  if (!offline_) {
    const ReadReport report = ReadVariables(editor_, UploadSet(session_), progress);
    taken.transactions = report.transactions;
    if (!link_.lost().empty()) throw LinkFailure(link_.lost());
    // Any unread value leaves config empty, so a partial configuration is never built.
    if (!report.unread.empty()) {
      taken.unread = report.unread;
      return taken;
    }
  }
  // The sets are laid over the values just read, so they override the device's values in the
  // configuration taken.
  for (const auto& a : sets) session_.values()[a.name] = a.value;
  taken.config = host::TakeConfiguration(session_, descriptions(), session_.values(), lang_, device_.name(),
                                         std::chrono::system_clock::now());
  return taken;
}

DownloadRun Operation::PlanDownload(Configuration config, const std::vector<std::string>& only,
                                    const std::vector<Assignment>& sets) {
  if (device_.misfit()) throw InputError(*device_.misfit());
  DownloadRun run;
  Descriptions& d = descriptions();
  transcript_.Skip();
  // Exchanges up to this count came before the checks; DownloadJson lists frames only from here
  // on.
  run.own_frames = link_.exchanges().size();
  OnDemand* reads = editor_.reads();
  // The read count before the checks; the difference after them gives upload_transactions.
  const std::size_t reads_before = reads ? reads->reads() : 0;
  for (const auto& a : sets) {
    // Held before the checks, so reads on demand during them keep the values set here.
    if (reads) reads->Hold(a.name);
    session_.values()[a.name] = a.value;
  }
  // The checks read the device's values they use (offline: the file's).
  ReadAhead(reads, [&] {
    WantValues(session_, IdentityVariables());
    run.device = IdentityOf(d, session_.values(), lang_);
    // A configuration of another device ends planning with InputError before anything is planned.
    if (auto mismatch = IdentityMismatch(config.device, run.device)) throw InputError(*mismatch);
    run.other = OtherDevice(config.device, run.device);
    run.config = config;
    run.config.language = lang_;
    DescribeEntries(session_, d, run.config, session_.values());
    run.plan = host::PlanDownload(editor_, run.config, only);
  });
  if (!link_.lost().empty()) throw LinkFailure(link_.lost());
  if (reads) run.upload_transactions = reads->reads() - reads_before;
  // Refusals are joined in step order, e.g. "A: reason; B: reason".
  for (const auto& step : run.plan.steps) {
    if (step.result == StepResult::Refused)
      run.refusals += (run.refusals.empty() ? "" : "; ") + step.name + ": " + step.reason;
  }
  return run;
}

void Operation::Download(DownloadRun& run) {
  // Refuses before RunDownload, so a plan with any refused step writes nothing.
  if (!run.refusals.empty()) throw InputError(RefusedLine(run));
  RunDownload(editor_, run.plan);
  // Offline the configuration file takes what was written.
  if (offline_) {
    std::vector<std::string> written;
    for (const auto& step : run.plan.steps) {
      // Only steps that reached Written are saved back to the file.
      if (step.result == StepResult::Written) written.push_back(step.name);
    }
    if (!written.empty()) SaveOffline(written);
  }
}

void Operation::SaveOffline(const std::vector<std::string>& changed) {
  Configuration* config = device_.offline();
  // Online there is no configuration file and nothing is saved.
  if (!config) return;
  host::SaveOffline(session_, descriptions(), *config, device_.offline_file(), device_.name(), changed);
}

int Operation::Conclude(const std::function<int()>& work,
                        const std::function<void(const std::string&)>& note) {
  int status = 0;
  // Bad input closes the session without a capture. Any other exception still writes the capture;
  // if that write itself fails with InputError, the failure is passed to `note` and the original
  // exception goes on. Work that ends normally writes the capture, then reports a lost link.
  try {
    status = work();
  } catch (const InputError&) {
    // Bad input: no capture is left (the upload only read).
    device_.Finish(link_, false);
    throw;
  } catch (...) {
    // Whatever was exchanged goes into the capture, however the work ends.
    try {
      device_.Finish(link_, true);
    } catch (const InputError& e) {
      note(e.what());
    }
    throw;
  }
  device_.Finish(link_, true);
  if (!link_.lost().empty()) throw LinkFailure(link_.lost());
  return status;
}

std::vector<Difference> Differences(Session& session, Descriptions& descriptions, Configuration& a,
                                    Configuration& b, const std::string& lang) {
  // Both configurations are changed in place: their language is set and their entries are
  // described before they are compared.
  for (auto* c : {&a, &b}) {
    c->language = lang;
    DescribeEntries(session, descriptions, *c, session.values());
  }
  const auto type_of = [&descriptions](std::string_view name) { return descriptions.TypeOf(name); };
  return Compare(a, b, type_of);
}

std::optional<std::string> DifferentTypes(const Configuration& a, const Configuration& b,
                                          const std::string& name_a, const std::string& name_b) {
  auto type = [](const Configuration& c) {
    return "manufacturer " + hart::HexNumber(static_cast<std::uint64_t>(c.device.manufacturer), 2) +
           ", expanded device type " +
           hart::HexNumber(static_cast<std::uint64_t>(c.device.expanded_device_type), 4);
  };
  // Only the manufacturer and the expanded device type decide the kind; both are printed in hex in
  // the refusal.
  if (a.device.manufacturer == b.device.manufacturer &&
      a.device.expanded_device_type == b.device.expanded_device_type)
    return std::nullopt;
  return "the configurations are of different device types and do not compare: " + QuoteInput(name_a) +
         " is of " + type(a) + ", " + QuoteInput(name_b) + " of " + type(b);
}

Json DifferencesJson(const std::vector<Difference>& differences) {
  Json doc = Json::object();
  doc["equal"] = differences.empty();
  Json list = Json::array();
  auto side = [](const std::optional<ConfigurationEntry>& e) -> Json {
    if (!e) return nullptr;
    Json j = Json::object();
    j["value"] = TaggedJson(e->value);
    j["text"] = e->text;
    j["unit"] = e->unit;
    return j;
  };
  for (const auto& d : differences) {
    Json j = Json::object();
    j["name"] = d.name;
    // The label comes from side a, or from b when a lacks the parameter.
    j["label"] = d.a ? d.a->label : d.b->label;
    j["a"] = side(d.a);
    j["b"] = side(d.b);
    list.push_back(std::move(j));
  }
  doc["differences"] = std::move(list);
  return doc;
}

std::string RefusedLine(const DownloadRun& run) {
  return "download refused, nothing written: " + run.refusals;
}

std::optional<std::string> StoppedLine(const DownloadPlan& plan) {
  // The first refused or unanswered step is where the download stopped. The written list covers
  // every step the plan marks Written, and the last count is how many were never reached.
  for (const auto& step : plan.steps) {
    if (step.result != StepResult::Refused && step.result != StepResult::Unanswered) continue;
    std::string written;
    for (const auto& s : plan.steps) {
      if (s.result == StepResult::Written) written += (written.empty() ? "" : ", ") + s.name;
    }
    return "the download stopped at " + step.name + " (" + step.reason +
           "); written before it: " + (written.empty() ? "nothing" : written) + "; " +
           std::to_string(plan.Count(StepResult::NotReached)) + " not reached";
  }
  return std::nullopt;
}

namespace {

Json StepJson(const DownloadStep& step, const ConfigurationEntry& entry) {
  Json j = Json::object();
  j["name"] = step.name;
  j["label"] = entry.label;
  j["value"] = TaggedJson(entry.value);
  j["text"] = entry.text;
  j["unit"] = entry.unit;
  j["result"] = std::string(ResultName(step.result));
  j["reason"] = step.reason.empty() ? Json(nullptr) : Json(step.reason);
  j["command"] = step.route ? Json(step.route->command) : Json(nullptr);
  j["transaction"] = step.route ? Json(step.route->transaction) : Json(nullptr);
  // Index is null when the route has no index variable; command and transaction are null when the
  // step has no route.
  j["index"] = step.route && !step.route->index_variable.empty() ? Json(step.route->index) : Json(nullptr);
  j["after"] = step.after;
  j["comparedAgain"] = step.compared_again;
  return j;
}

}  // namespace

Json DownloadJson(const DownloadRun& run, const HartLink& link, const std::string& file, bool dry_run) {
  Json doc = Json::object();
  doc["file"] = file;
  doc["device"] = DeviceJson(run.device);
  doc["otherDevice"] = run.other ? Json(*run.other) : Json(nullptr);
  doc["dryRun"] = dry_run;
  Json steps = Json::array();
  // Each step's label, text and unit come from run.config, which PlanDownload described in the
  // operation's language.
  for (const auto& step : run.plan.steps) steps.push_back(StepJson(step, *run.config.Find(step.name)));
  doc["parameters"] = std::move(steps);
  Json counts = Json::object();
  // All seven results are counted, including zeros, so each key is always present.
  for (auto r : {StepResult::Write, StepResult::Written, StepResult::Unchanged, StepResult::Skipped,
                 StepResult::Refused, StepResult::Unanswered, StepResult::NotReached}) {
    counts[std::string(ResultName(r))] = run.plan.Count(r);
  }
  doc["counts"] = std::move(counts);
  doc["upload"] = Json::object({{"transactions", run.upload_transactions}});
  // The download's own frames: the writes and what they ran, not the reads
  // of the values the checks used.
  Json frames = Json::array();
  // Host reads from own_frames on are skipped as well, so reads on demand made during the writes
  // stay out of the download's frames.
  for (std::size_t i = run.own_frames; i < link.exchanges().size(); ++i) {
    if (link.exchanges()[i].host_read) continue;
    for (auto& f : ExchangesJson(link.exchanges(), i, i + 1)) frames.push_back(std::move(f));
  }
  doc["frames"] = std::move(frames);
  return doc;
}

// The device's identity, the host's current value of each planned name (null when none is held),
// and each step as a [name, value, result] triple, dumped to text so that a confirm can compare it
// with the plan it showed.
std::string DownloadFingerprint(Session& session, const DownloadRun& run) {
  Json j = Json::object();
  j["device"] = DeviceJson(run.device);
  Json values = Json::object();
  // The device's values the download compared: those it read.
  for (const auto& step : run.plan.steps) {
    const std::string& name = step.name;
    auto it = session.values().find(name);
    values[name] = it == session.values().end() ? Json(nullptr) : TaggedJson(it->second);
  }
  j["values"] = std::move(values);
  Json steps = Json::array();
  for (const auto& step : run.plan.steps)
    steps.push_back({step.name, TaggedJson(step.value), std::string(ResultName(step.result))});
  j["steps"] = std::move(steps);
  return j.dump();
}

}  // namespace kvx::host
