/*
 * Reads device values only when the host first needs them. Installed as the kernel's value source,
 * OnDemand learns from the upload plan which names a device command carries. Want then sends the
 * command that reads a name unless its value is known, held by the host, already reported
 * unreadable, or everything has been uploaded. Each transaction is sent at most once; its outcome
 * in sent_ answers later wants for values it did not carry, and a read with no answer stops all
 * further reads. Values the host holds survive a read, with the device's value set aside until
 * Release.
 */
#include "host/operation/on_demand.h"

#include <algorithm>
#include <exception>

#include "hart/frame.h"
#include "host/core/universal.h"
#include "host/operation/edit.h"

namespace kvx::host {

namespace {

using hart::kReadUniqueIdentifier;

}  // namespace

OnDemand::OnDemand(HartLink& link, MethodRunner& runner) : link_(link), runner_(runner) {}

OnDemand::~OnDemand() {
  if (installed_) link_.session().kernel().set_source(nullptr);
}

// device_ only grows here and in Received; the names it gains are those some planned read carries.
void OnDemand::Install(const std::vector<PlannedRead>& plan) {
  for (const auto& read : plan) device_.insert(read.carries.begin(), read.carries.end());
  link_.session().kernel().set_source(this);
  installed_ = true;
}

// After a full upload Pending is false for every name, so Want no longer sends anything, while the
// unreadable reasons from the upload stay reportable.
void OnDemand::Uploaded(const UploadReport& report) {
  all_read_ = true;
  unreadable_.insert(report.unreadable.begin(), report.unreadable.end());
  Install(UploadPlan(link_.descriptions()));
}

void OnDemand::Start() {
  const std::vector<PlannedRead> plan = UploadPlan(link_.descriptions());
  // Command 0 of the connection: its values are the device's.
  std::vector<std::string> brought;
  // The connection's own command-0 exchange is recorded as sent with an empty reason. A later want
  // for a name it did not carry is then reported as not carried instead of being read again.
  if (link_.connect_exchange()) {
    brought.emplace_back(kDeviceStatus);
    for (const auto& read : plan) {
      if (read.route.command != kReadUniqueIdentifier || read.route.transaction != 0) continue;
      sent_[KeyOf(read.route)] = "";
      brought.insert(brought.end(), read.carries.begin(), read.carries.end());
    }
  }
  known_.insert(brought.begin(), brought.end());
  Install(plan);
  HartLink::HostReads own(link_);
  RunPostReadActions(runner_, brought, actions_run_);
}

// A name is pending only while nothing has settled it: neither known, nor held by the host, nor
// given an unreadable reason.
bool OnDemand::Pending(std::string_view name) const {
  return !all_read_ && device_.contains(name) && !known_.contains(name) && !held_.contains(name) &&
         !unreadable_.contains(name);
}

void OnDemand::Want(std::string_view name) {
  if (!installed_ || !device_.contains(name)) return;
  used_.emplace(name);
  if (!Pending(name)) return;
  // While deferred, each pending name is queued once, in the order first wanted.
  if (!deferred_) {
    Read(std::string(name));
  } else if (std::find(wanted_.begin(), wanted_.end(), name) == wanted_.end()) {
    wanted_.emplace_back(name);
  }
}

bool OnDemand::ReadDeferred() {
  if (wanted_.empty()) return false;
  // The queue is moved out before reading, because each Want may queue nothing new but must not
  // see the names it is handling.
  const std::vector<std::string> wanted = std::move(wanted_);
  wanted_.clear();
  for (const auto& name : wanted) Want(name);
  return true;
}

void ReadAhead(OnDemand* reads, const std::function<void()>& compute) {
  if (!reads || !reads->on_demand()) {
    compute();
    return;
  }
  // Repeats compute until a pass wants no deferred reads. An exception from a pass that did want
  // reads is dropped, since the next pass runs with those values read; only the last pass's
  // exception is rethrown.
  for (;;) {
    std::exception_ptr failed;
    reads->Defer(true);
    try {
      compute();
    } catch (...) {
      failed = std::current_exception();
    }
    reads->Defer(false);
    if (!reads->ReadDeferred()) {
      if (failed) std::rethrow_exception(failed);
      return;
    }
  }
}

void OnDemand::Read(const std::string& name) {
  auto found = routes_.find(name);
  if (found == routes_.end())
    found = routes_.emplace(name, FindRoute(link_.descriptions(), name, Direction::Read)).first;
  if (!found->second) {
    unreadable_.emplace(name, "no command of the device reads it");
    return;
  }
  // Finding the route computes the descriptions of the commands, which can
  // read this very value on demand further down: then it is here already.
  if (!Pending(name)) return;
  const Route route = *found->second;
  const Key key = KeyOf(route);
  // The transaction is under way further up: its reply brings the value.
  if (in_flight_.contains(key)) return;
  // An empty stored reason means the reply came without this value; a non-empty one repeats why
  // that transaction failed.
  if (auto sent = sent_.find(key); sent != sent_.end()) {
    unreadable_.emplace(
        name, sent->second.empty() ? "the reply to " + RouteText(route) + " did not carry it" : sent->second);
    return;
  }
  // After a read got no answer, every later read is refused with that reason instead of being
  // sent.
  if (!stopped_.empty()) {
    unreadable_.emplace(name, stopped_);
    return;
  }
  Send(route, name);
}

void OnDemand::Send(const Route& route, const std::string& name) {
  HartLink::HostReads own(link_);
  const Key key = KeyOf(route);
  Values& values = link_.session().values();
  // What the host set itself stays: a read on demand does not replace it.
  std::vector<std::pair<std::string, Tagged>> mine;
  for (const auto& held : held_) {
    if (auto it = values.find(held); it != values.end()) mine.emplace_back(held, it->second);
  }
  // The transaction is marked in flight and the nesting counter raised before sending, and both
  // are undone on an exception, so Read and Received see the send under way.
  in_flight_.insert(key);
  ++reading_;
  SendResult r;
  try {
    r = SendRoute(link_, route);
  } catch (...) {
    --reading_;
    in_flight_.erase(key);
    throw;
  }
  --reading_;
  in_flight_.erase(key);
  // reads() counts completed sends; BuildMenuTree compares it between passes.
  ++reads_;
  std::vector<std::string> brought;
  for (const auto& updated : r.updated) {
    auto kept = std::find_if(mine.begin(), mine.end(), [&](const auto& m) { return m.first == updated; });
    if (kept == mine.end()) {
      brought.push_back(updated);
      continue;
    }
    // The device's value is kept in aside_ and the host's own value put back, so Release can apply
    // the device's value later.
    aside_[updated] = values[updated];
    values[updated] = kept->second;
  }
  // What a shorter reply did not bring is the device's choice, not a failure.
  for (const auto& missing : r.not_sent) {
    if (Pending(missing)) unreadable_.emplace(missing, kNotSent);
  }
  std::string why;
  Failure failure = Failure::Refused;
  // Only when the wanted name came neither as known nor as unreadable is a reason built. An
  // answered reply that updated more than two names counts as not carrying it; otherwise the reply
  // text explains the failure.
  if (!known_.contains(name) && !unreadable_.contains(name)) {
    const bool restricted = link_.restricted() && r.failure == *link_.restricted();
    failure = r.not_built || restricted                ? Failure::NotSent
              : r.answered() || r.communication_status ? Failure::Refused
                                                       : Failure::NoAnswer;
    why = restricted                             ? "not read from a device the description does not fit"
          : r.answered() && r.updated.size() > 2 ? "the reply to " + RouteText(route) + " did not carry it"
                                                 : ReplyText(link_.descriptions(), r, runner_.lang());
  }
  sent_[key] = why;
  if (!why.empty()) {
    unreadable_.emplace(name, why);
    failures_.push_back(Unread{RouteText(route), why, failure});
    // A NoAnswer failure sets stopped_, which Read checks before every later send.
    if (failure == Failure::NoAnswer) stopped_ = "not read after an earlier read got no answer (" + why + ")";
  }
  RunPostReadActions(runner_, brought, actions_run_);
}

void OnDemand::Received(const std::vector<std::string>& names) {
  for (const auto& name : names) {
    if (name == kResponseCode) continue;
    unreadable_.erase(name);
    if (all_read_) continue;
    const bool mine = held_.contains(name);
    // A read on demand keeps what the host set (Send puts it back).
    if (mine && reading_ > 0) continue;
    held_.erase(name);
    aside_.erase(name);
    device_.insert(name);
    // first_ fires only the first time a name becomes known, and never for a name the host held.
    if (known_.insert(name).second && !mine && first_) first_(name);
  }
}

bool OnDemand::Hold(std::string_view name) {
  if (all_read_ || !installed_) return false;
  held_.emplace(name);
  // True when the device carries the name and has not yet given it, meaning the host's value would
  // otherwise be replaced by a later read.
  return device_.contains(name) && !known_.contains(name);
}

void OnDemand::Release(std::string_view name) {
  auto held = held_.find(name);
  if (held == held_.end()) return;
  held_.erase(held);
  // A read on demand brought the device's value while the host held its own.
  if (auto aside = aside_.find(name); aside != aside_.end()) {
    link_.session().values()[std::string(name)] = aside->second;
    known_.emplace(name);
    aside_.erase(aside);
  }
}

std::optional<std::string> OnDemand::Unreadable(std::string_view name) const {
  auto it = unreadable_.find(name);
  if (it == unreadable_.end()) return std::nullopt;
  return it->second;
}

const std::string* OnDemand::Sent(const Route& route) const {
  auto it = sent_.find(KeyOf(route));
  return it == sent_.end() ? nullptr : &it->second;
}

std::vector<Route> LeastReads(Descriptions& descriptions, const std::set<std::string, std::less<>>& used) {
  // Command 0 always comes first. Each further route is added once per distinct command,
  // transaction, index variable and index, in the sorted order of the used names; names without a
  // read route are skipped.
  std::vector<Route> routes{Route{kReadUniqueIdentifier, 0, {}, 0}};
  std::set<std::tuple<std::int32_t, std::int32_t, std::string, std::int32_t>> seen{
      {kReadUniqueIdentifier, 0, "", 0}};
  for (const auto& name : used) {
    auto route = FindRoute(descriptions, name, Direction::Read);
    if (route && seen.emplace(route->command, route->transaction, route->index_variable, route->index).second)
      routes.push_back(*route);
  }
  return routes;
}

}  // namespace kvx::host
