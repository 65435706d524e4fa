/*
 * Plans and runs the upload. UploadPlan walks each read command's transactions in the descriptions
 * and keeps those whose request asks nothing of the host: direct reads first, then one read per
 * array element for indexed ones. Upload sends each planned read through SendRoute, which sets the
 * index variable only for that exchange and then restores it. After each answered reply it runs
 * the post-read actions of the variables that reply updated, each variable's actions at most once
 * per upload through one shared done set. Failed transactions are kept and, once every read is
 * sent, matched to the variables they were to carry that no other reply brought.
 */
#include "host/operation/upload.h"

#include <set>

#include "hart/frame.h"
#include "host/core/universal.h"
#include "host/link/access.h"
#include "host/link/device_fit.h"
#include "host/link/hart_items.h"
#include "host/operation/edit.h"

namespace kvx::host {

using hart::kReadUniqueIdentifier;

// Direct and indexed reads collect in separate lists so that every direct read comes before every
// indexed one, whatever order the commands arrive in; within each list the order is that of
// descriptions.Commands() and of each command's transaction entries.
std::vector<PlannedRead> UploadPlan(Descriptions& descriptions) {
  std::vector<PlannedRead> direct, indexed;
  for (const auto& [number, name] : descriptions.Commands()) {
    auto command = descriptions.CommandRecord(name);
    if (command->state().operation != CmdOperation::Read) continue;
    for (const auto& t : command->transactions()->entries()) {
      // A transaction without a number is treated as transaction 0.
      const std::int32_t transaction = t->state().number.value_or(0);
      const auto* request = ItemsOf(t->state().request);
      // A request item that is neither an index nor a constant asks for a
      // value the host must supply (the tag of command 11): not an upload.
      std::string index_variable;
      bool plain = true;
      if (request) {
        for (const auto& item : *request) {
          const auto& s = item->state();
          // An item without a kind counts as a reference and so disqualifies the transaction; if
          // several request items are indexes, the last one's name is the one kept.
          if (s.is_index) {
            index_variable = RefName(*item);
          } else if (s.kind.value_or(DataItemKind::Reference) != DataItemKind::Constant) {
            plain = false;
          }
        }
      }
      if (!plain) continue;
      if (index_variable.empty()) {
        PlannedRead read{Route{number, transaction, {}, 0}, {}};
        if (const auto* reply = ItemsOf(t->state().reply)) {
          for (const auto& item : *reply) {
            const std::string n = RefName(*item);
            // Reply items without a name, info items, the response code and the device status are
            // not carried values; a direct read left with nothing to carry is dropped.
            if (!n.empty() && !item->state().is_info && n != kResponseCode && n != kDeviceStatus)
              read.carries.push_back(n);
          }
        }
        if (!read.carries.empty()) direct.push_back(std::move(read));
        continue;
      }
      // The index variable's type names the array whose elements enumerate the indexes; with no
      // such array, or no elements, the transaction yields no read.
      auto indexed_array = descriptions.VariableRecord(index_variable)->type()->state().indexed_array;
      if (!indexed_array || !*indexed_array) continue;
      auto array = descriptions.ArrayRecord((*indexed_array)->name());
      const auto& elements = array->state().elements;
      if (!elements || !*elements) continue;
      for (const auto& e : (*elements)->entries()) {
        const auto& s = e->state();
        // Each element with an index and a variable reference becomes one read carrying just that
        // variable, e.g. elements 0 → a and 2 → b give a read with index 0 carrying a and one with
        // index 2 carrying b.
        if (!s.index || !s.ref || !*s.ref || (*s.ref)->kind() != ItemKind::Variable) continue;
        indexed.push_back(
            PlannedRead{Route{number, transaction, index_variable, *s.index}, {(*s.ref)->name()}});
      }
    }
  }
  direct.insert(direct.end(), indexed.begin(), indexed.end());
  return direct;
}

std::string RouteText(const Route& route) {
  std::string text =
      "command " + std::to_string(route.command) + " transaction " + std::to_string(route.transaction);
  if (!route.index_variable.empty())
    text += " (" + route.index_variable + " = " + std::to_string(route.index) + ")";
  return text;
}

SendResult SendRoute(HartLink& link, const Route& route, std::string* how) {
  if (how)
    *how +=
        ": command " + std::to_string(route.command) + " transaction " + std::to_string(route.transaction);
  if (route.index_variable.empty()) return link.Send(route.command, route.transaction);
  if (how) *how += " (" + route.index_variable + " = " + std::to_string(route.index) + ")";
  // The previous value, or its absence, is saved before the index is written, so the session
  // values end as they began whether or not Send succeeds.
  auto& values = link.session().values();
  const auto it = values.find(route.index_variable);
  const std::optional<Tagged> before = it == values.end() ? std::nullopt : std::optional<Tagged>(it->second);
  // The index reaches HostValue as a 32-bit integer tagged with the index variable's declared
  // type.
  values[route.index_variable] =
      HostValue(link.descriptions().TypeOf(route.index_variable), Tagged::I32(route.index));
  SendResult r = link.Send(route.command, route.transaction);
  if (before) {
    values[route.index_variable] = *before;
  } else {
    values.erase(route.index_variable);
  }
  return r;
}

void RunPostReadActions(MethodRunner& runner, const std::vector<std::string>& names,
                        std::set<std::string>& done) {
  for (const auto& name : names) {
    // The response code has no actions to run. insert().second is false for a name already
    // handled, so a variable brought by several replies has its actions run only once per done
    // set.
    if (name == kResponseCode || !done.insert(name).second) continue;
    Ptr<Variable> record;
    {
      // The action lists do not follow current values.
      Kernel::Quiet quiet(runner.session().kernel());
      record = runner.link().descriptions().VariableRecord(name);
    }
    const auto& actions = record->state().post_read;
    if (!actions || !*actions) continue;
    for (const auto& ref : (*actions)->entries()) {
      // An abort stops the rest of this variable's action list only; the next name in `names` is
      // still processed.
      if (runner.Run(ref->name(), name, true).aborted) break;
    }
  }
}

UploadReport Upload(HartLink& link, MethodRunner& runner, std::string_view lang) {
  HartLink::HostReads own(link);
  UploadReport report;
  // with_actions_run is the done set shared by every RunPostReadActions call below; brought
  // gathers every variable any reply updated, so a later reply can still supply a variable an
  // earlier failed transaction was to carry.
  std::set<std::string> with_actions_run, brought, not_sent;
  // The pointers refer into plan, which stays alive and unchanged until the function returns.
  std::vector<std::pair<const PlannedRead*, std::string>> failed;
  const std::vector<PlannedRead> plan = UploadPlan(link.descriptions());
  for (const PlannedRead& read : plan) {
    const Route& route = read.route;
    // Command 0 of the connection brought the identity already.
    if (link.connect_exchange() && route.command == kReadUniqueIdentifier && route.transaction == 0) continue;
    if (link.restricted() && !MayReadUnfitted(link.descriptions(), route.command)) continue;
    // A lost link ends the loop; reads not yet sent appear neither in unread nor, through them, in
    // unreadable.
    if (!link.lost().empty()) break;
    SendResult r = SendRoute(link, route);
    ++report.transactions;
    brought.insert(r.updated.begin(), r.updated.end());
    not_sent.insert(r.not_sent.begin(), r.not_sent.end());
    // A reply that updated two or fewer names is also reported as unread, yet the transaction
    // still counts and, being answered, still has the post-read actions of what it updated run; an
    // unanswered one skips them.
    if (!r.answered() || r.updated.size() <= 2) {
      report.unread.push_back(
          RouteText(route) + ": " +
          (r.answered() ? "response code " + std::to_string(r.response_code) : r.failure));
      failed.emplace_back(&read, ReplyText(link.descriptions(), r, lang));
      if (!r.answered()) continue;
    }
    RunPostReadActions(runner, r.updated, with_actions_run);
  }
  for (const auto& [read, why] : failed) {
    for (const auto& name : read->carries) {
      // emplace keeps the first entry, so a variable gets the reason of the first failed
      // transaction that carried it, and only when no reply brought it at all.
      if (!brought.contains(name)) report.unreadable.emplace(name, why);
    }
  }
  // A shorter reply: what it did not bring is the device's choice.
  for (const auto& name : not_sent) {
    // A variable already given a failure reason keeps it, since emplace does not overwrite it with
    // kNotSent.
    if (!brought.contains(name)) report.unreadable.emplace(name, kNotSent);
  }
  return report;
}

}  // namespace kvx::host
