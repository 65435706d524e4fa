/*
 * Carries values between the host and the device. ReadVariables reads the identity and the asked
 * variables in as few transactions as their routes allow. PlanDownload picks the configuration's
 * parameters, orders them with WriteOrder, which learns dependencies from the reads RecordReads
 * finds in the journal, and checks each one while the session holds the configuration's values and
 * writes are barred; the values and the link's restriction are restored afterwards. RunDownload
 * then writes the accepted steps in order and stops at the first that fails or aborts.
 */
#include "host/operation/download.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "hart/frame.h"
#include "host/link/value_check.h"
#include "host/operation/upload.h"

namespace kvx::host {

namespace {

using hart::kReadUniqueIdentifier;
// RecordReads takes each journal line of the form HostKernel.GetVariable(NAME) as a read of NAME.
constexpr std::string_view kReadsVariable = "HostKernel.GetVariable(";

using RouteKey = std::tuple<std::int32_t, std::int32_t, std::string, std::int32_t>;

// The variables whose current values the component reads while it
// computes the record of `name`.
std::set<std::string> RecordReads(Session& session, const std::string& name) {
  // The journal is on only for the computation and only lines from `from` on are scanned; when it
  // was off before, it is switched off and cleared, and the computation's error is thrown only
  // after that.
  Journal& journal = session.journal();
  const bool was_enabled = journal.enabled();
  const std::size_t from = journal.size();
  journal.Enable(true);
  Outcome o = session.Compute(session.Find(name));
  std::set<std::string> reads;
  for (std::size_t i = from; i < journal.size(); ++i) {
    std::string_view line = journal.lines()[i];
    if (!line.starts_with(kReadsVariable) || !line.ends_with(")")) continue;
    line.remove_prefix(kReadsVariable.size());
    line.remove_suffix(1);
    // A record that reads its own variable is no dependency.
    if (line != name) reads.emplace(line);
  }
  journal.Enable(was_enabled);
  if (!was_enabled) journal.Clear();
  if (o.error) throw RequestFailed(o.operation, *o.error);
  return reads;
}

}  // namespace

ReadReport ReadVariables(Editor& editor, const std::vector<std::string>& names, const Progress& progress) {
  HartLink& link = editor.link();
  std::vector<std::pair<std::string, Route>> plan;
  std::set<RouteKey> planned;
  std::vector<std::string> wanted = IdentityVariables();
  wanted.insert(wanted.end(), names.begin(), names.end());
  ReadReport report;
  for (const auto& name : wanted) {
    auto route = FindRoute(editor.descriptions(), name, Direction::Read);
    if (!route) {
      report.unread.push_back(name + ": no command of the device reads it");
      continue;
    }
    // Command 0 of the connection brought the identity already.
    if (route->command == kReadUniqueIdentifier && link.connect_exchange()) continue;
    // One transaction per command, transaction, index variable and index: when two variables share
    // a key, only the first is planned, and the later one is neither planned nor reported unread.
    if (planned.emplace(route->command, route->transaction, route->index_variable, route->index).second)
      plan.emplace_back(name, *route);
  }
  for (const auto& [name, route] : plan) {
    const std::size_t before = editor.transcript().lines().size();
    // On failure the first transcript line the read added is the reason.
    if (!editor.ReadThrough(name, route))
      report.unread.push_back(name + ": " + editor.transcript().lines()[before]);
    // Failed transactions count too, so progress reaches plan.size() unless the link is lost and
    // the loop stops early.
    ++report.transactions;
    if (progress) progress(report.transactions, plan.size());
    if (!link.lost().empty()) break;
  }
  return report;
}

void WantValues(Session& session, const std::vector<std::string>& names) {
  ValueSource* source = session.kernel().source();
  if (!source) return;
  for (const auto& name : names) source->Want(name);
}

std::string_view ResultName(StepResult result) {
  switch (result) {
    case StepResult::Write:
      return "write";
    case StepResult::Written:
      return "written";
    case StepResult::Unchanged:
      return "unchanged";
    case StepResult::Skipped:
      return "skipped";
    case StepResult::Refused:
      return "refused";
    case StepResult::Unanswered:
      return "unanswered";
    case StepResult::NotReached:
      // NotReached, and any value outside the enumerators, fall through to "not reached".
      break;
  }
  return "not reached";
}

std::size_t DownloadPlan::Count(StepResult result) const {
  return static_cast<std::size_t>(std::count_if(
      steps.begin(), steps.end(), [result](const DownloadStep& s) { return s.result == result; }));
}

// needs[n] holds the members to write before n: those the component reads while computing n's
// record, and n itself for each member that writing n refreshes. Names outside `names` are
// ignored.
std::vector<std::string> WriteOrder(Editor& editor, const std::vector<std::string>& names,
                                    std::map<std::string, std::vector<std::string>>* after) {
  const std::set<std::string> members(names.begin(), names.end());
  std::map<std::string, std::set<std::string>> needs;
  for (const auto& name : names) {
    for (const auto& read : RecordReads(editor.session(), name)) {
      if (members.count(read)) needs[name].insert(read);
    }
    for (const auto& refreshed : editor.Refreshed(name)) {
      if (members.count(refreshed) && refreshed != name) needs[refreshed].insert(name);
    }
  }
  // Stable: the first variable in the description's order whose
  // predecessors are all placed; in a cycle, the first of those left.
  std::vector<std::string> order;
  std::set<std::string> placed;
  std::vector<std::string> left = names;
  while (!left.empty()) {
    auto ready = std::find_if(left.begin(), left.end(), [&](const std::string& n) {
      return std::all_of(needs[n].begin(), needs[n].end(),
                         [&](const std::string& p) { return placed.count(p) > 0; });
    });
    // No member is ready only in a cycle; taking the first left breaks it, and each pass places
    // one name, so the loop ends. For [A, B] where A's record reads B: A waits, B is placed, then
    // A.
    if (ready == left.end()) ready = left.begin();
    placed.insert(*ready);
    order.push_back(*ready);
    left.erase(ready);
  }
  // after[n] lists n's needs placed before it, in write order; a need placed after it, as in a
  // cycle, is left out.
  if (after) {
    for (const auto& name : order) {
      auto& list = (*after)[name];
      for (const auto& earlier : order) {
        if (earlier == name) break;
        if (needs[name].count(earlier)) list.push_back(earlier);
      }
    }
  }
  return order;
}

DownloadPlan PlanDownload(Editor& editor, const Configuration& config, const std::vector<std::string>& only) {
  for (const auto& name : only) {
    if (!config.Find(name)) throw InputError(QuoteInput(name) + " is not a parameter of the configuration");
  }
  std::vector<std::string> names;
  // Steps start in the configuration's parameter order before WriteOrder sorts them; an empty
  // `only` takes all.
  for (const auto& e : config.parameters) {
    if (only.empty() || std::find(only.begin(), only.end(), e.name) != only.end()) names.push_back(e.name);
  }
  // The device's values that the comparison needs.
  WantValues(editor.session(), names);
  std::map<std::string, std::vector<std::string>> after;
  DownloadPlan plan;
  for (const auto& name : WriteOrder(editor, names, &after)) {
    DownloadStep step;
    step.name = name;
    step.value = config.Find(name)->value;
    step.after = after[name];
    plan.steps.push_back(std::move(step));
  }

  // The checks see the device with the configuration in place; no write
  // goes out while the pre-edit actions run.
  Session& session = editor.session();
  HartLink& link = editor.link();
  Descriptions& d = editor.descriptions();
  // Snapshot of the device's values taken after WantValues; the checks compare against it while
  // the session holds the configuration's values, and both exits below put it back.
  const Values device = session.values();
  for (const auto& step : plan.steps) session.values()[step.name] = step.value;
  const auto restriction = link.restricted();
  // An existing restriction is kept; otherwise one is set so no write goes out during the checks.
  // The previous one comes back at the end.
  link.SetRestriction(restriction.value_or("the download checks every value before it writes any"));
  std::set<std::string> refreshed_by_writes;
  try {
    for (auto& step : plan.steps) {
      // A value an earlier planned write refreshes may change, so the snapshot cannot show it
      // unchanged.
      step.compared_again = refreshed_by_writes.count(step.name) > 0;
      auto record = d.VariableRecord(step.name);
      if (step.value.empty()) {
        step.result = StepResult::Skipped;
        step.reason = "the configuration holds no value";
        continue;
      }
      auto held = device.find(step.name);
      const WireType type = d.TypeOf(step.name);
      if (!step.compared_again && held != device.end() && SameSetting(type, held->second, step.value)) {
        step.result = StepResult::Unchanged;
        continue;
      }
      // A run of the checks that wanted a value the host has not read runs
      // again once it is read (ReadAhead): the actions, which may ask the
      // operator, wait for that run.
      if (const OnDemand* reads = editor.reads(); reads && reads->noted()) continue;
      if (!editor.RunActions(record->state().pre_edit, step.name, "pre-edit")) {
        step.result = StepResult::Refused;
        step.reason = "its pre-edit action aborted: " + editor.transcript().abort_reason();
        continue;
      }
      // Fetched again: the pre-edit actions may have changed the record's state, and the handling
      // and checks below go by the new state.
      record = d.VariableRecord(step.name);
      const auto& handling = record->state().handling;
      if (handling && !(*handling)[kvx::Handling::Write]) {
        step.result = StepResult::Refused;
        step.reason = "read only as the device stands";
        continue;
      }
      step.route = FindRoute(d, step.name, Direction::Write);
      if (!step.route) {
        step.result = StepResult::Refused;
        step.reason = "no command of the device writes it";
        continue;
      }
      auto checked = CheckValue(*record, type, step.value);
      if (!checked.value) {
        step.result = StepResult::Refused;
        step.reason = checked.refusal;
        continue;
      }
      // The checked value replaces the configured one, so the write sends what CheckValue
      // returned.
      step.value = *checked.value;
      step.result = StepResult::Write;
      // The device keeps a value that is not valid now for when it is.
      if (!record->state().valid) step.reason = "not valid in this configuration, kept by the device";
      for (const auto& r : editor.Refreshed(step.name)) refreshed_by_writes.insert(r);
    }
  } catch (...) {
    // Any failure restores the session's values and the restriction before rethrowing.
    session.values() = device;
    link.SetRestriction(restriction);
    throw;
  }
  session.values() = device;
  link.SetRestriction(restriction);
  return plan;
}

void RunDownload(Editor& editor, DownloadPlan& plan) {
  Session& session = editor.session();
  bool stopped = false;
  for (auto& step : plan.steps) {
    // After the first stop every later step becomes NotReached, including ones the plan skipped or
    // refused.
    if (stopped) {
      step.result = StepResult::NotReached;
      step.reason.clear();
      continue;
    }
    // Unchanged steps are compared again against the session's current values, which earlier
    // writes in this run may have updated.
    if (step.result != StepResult::Write && step.result != StepResult::Unchanged) continue;
    auto held = session.values().find(step.name);
    if (held != session.values().end() &&
        SameSetting(editor.descriptions().TypeOf(step.name), held->second, step.value)) {
      step.result = StepResult::Unchanged;
      step.reason.clear();
      continue;
    }
    try {
      const Editor::Result r = editor.Edit(step.name, step.value, true);
      // A written value whose post-write action aborts still counts as written, but the run stops.
      if (r.written) {
        step.result = StepResult::Written;
        if (r.aborted) {
          step.reason = "then a post-write action aborted: " + editor.transcript().abort_reason();
          stopped = true;
        }
      } else if (r.aborted) {
        step.result = StepResult::Refused;
        step.reason = "an action aborted: " + editor.transcript().abort_reason();
        stopped = true;
      } else if (r.unanswered) {
        step.result = StepResult::Unanswered;
        step.reason = r.refusal + " (the device may or may not have taken it)";
        stopped = true;
      } else {
        step.result = StepResult::Refused;
        step.reason = "the device refused it: " + r.refusal;
        stopped = true;
      }
    } catch (const InputError& e) {
      step.result = StepResult::Refused;
      step.reason = e.what();
      stopped = true;
    }
  }
}

}  // namespace kvx::host
