/*
 * Runs method bodies for the host and tracks what each execution changed. The constructor hooks
 * Provide into the component model, so each GetMethodRuntime call a body makes finds its Execution
 * by context number. Run registers a fresh Execution, calls ExecuteMethodBody, and on every exit
 * puts back the variables the body assigned but no reply confirmed. Assign records the earlier
 * value once per variable, Confirm forgets it, and Add stamps each reported operation with the
 * link's host-read state.
 */
#include "host/methods/runtime.h"

#include "host/core/input.h"
#include "host/core/values.h"

namespace kvx::host {

MethodRunner::MethodRunner(Session& session, HartLink& link, Operator& op, std::string lang)
    : session_(session), link_(link), operator_(op), lang_(std::move(lang)) {
  // The lambda captures this; the destructor clears the provider so the component model never
  // calls into a destroyed runner.
  session_.component_model().set_runtime_provider(
      [this](std::int32_t obj, std::string_view name) { return Provide(obj, name); });
}

MethodRunner::~MethodRunner() { session_.component_model().set_runtime_provider(nullptr); }

Ptr<HostMethodRuntime> MethodRunner::Provide(std::int32_t obj, std::string_view name) {
  auto it = executions_.find(obj);
  if (it == executions_.end()) {
    throw HostError(
        kErrInvalidArg, "HostComponentModel.GetMethodRuntime",
        "no method execution with context " + std::to_string(obj) + " (method " + std::string(name) + ")");
  }
  Execution& e = *it->second;
  // Post-increment: the call that finds runtimes at 0 gets the execution's own runtime; a later
  // call with the same context, such as an abort method's, gets top false and its name is noted.
  const bool top = e.runtimes++ == 0;
  // A runtime asked for under another name, within an execution: an abort
  // method that runs.
  if (!top) e.abort_methods.emplace_back(name);
  return MakeMethodRuntime(*this, e, top);
}

RuntimeOp& MethodRunner::Add(RuntimeOp op) {
  op.host_read = link_.in_host_reads();
  ops_.push_back(std::move(op));
  return ops_.back();
}

void MethodRunner::Require(std::string_view variable, std::string_view operation) const {
  if (!session_.component_model().items()->Find(variable, ItemKind::Variable)) {
    throw HostError(kErrNotFound, "HostMethodRuntime." + std::string(operation),
                    "no variable named " + std::string(variable));
  }
}

Tagged MethodRunner::Value(std::string_view variable, std::string_view operation) {
  Require(variable, operation);
  session_.kernel().Want(variable);
  auto it = session_.values().find(variable);
  return it == session_.values().end() ? Tagged() : it->second;
}

void MethodRunner::Assign(Execution& e, std::string_view variable, const Tagged& value,
                          std::string_view operation) {
  Require(variable, operation);
  Values& values = session_.values();
  // Only the first assignment in an execution records the earlier value: with x at 1, assigning 2
  // then 3 keeps 1, which Finish puts back.
  if (!e.unsaved.contains(variable)) {
    auto it = values.find(variable);
    e.unsaved.emplace(std::string(variable),
                      it == values.end() ? std::nullopt : std::optional<Tagged>(it->second));
  }
  // A variable the value source holds is noted unread, so Finish releases it when its assignment
  // is discarded.
  if (auto* source = session_.kernel().source(); source && source->Hold(variable)) e.unread.emplace(variable);
  values[std::string(variable)] = HostValue(link_.descriptions().TypeOf(variable), value);
}

// The names a reply brought hold the device's value now: dropping them keeps that value at Finish
// and skips the release.
void MethodRunner::Confirm(Execution& e, const std::vector<std::string>& updated) {
  for (const auto& name : updated) {
    e.unsaved.erase(name);
    e.unread.erase(name);
  }
}

MethodRunner::Outcome MethodRunner::Run(std::string_view method, std::string_view action_variable,
                                        bool mark) {
  if (!session_.component_model().items()->Find(method, ItemKind::Method))
    throw InputError("unknown method " + QuoteInput(method));
  if (mark) {
    RuntimeOp begin;
    begin.op = "begin";
    begin.args = Json::array({method});
    Add(std::move(begin));
  }
  Execution e;
  e.obj = next_obj_++;
  e.action_variable = std::string(action_variable);
  // The map holds the address of the local e; finish is declared after e, so its destructor erases
  // the entry before e is destroyed.
  executions_[e.obj] = &e;
  // However the body ends, its unsaved assignments are discarded.
  struct Finish {
    MethodRunner& runner;
    Execution& e;
    ~Finish() {
      Values& values = runner.session_.values();
      for (auto& [name, before] : e.unsaved) {
        if (before) {
          values[name] = *before;
        } else {
          values.erase(name);
        }
        if (auto* source = runner.session_.kernel().source(); source && e.unread.contains(name))
          source->Release(name);
      }
      runner.executions_.erase(e.obj);
    }
  } finish{*this, e};
  Truth in_abort = kFalse;
  try {
    session_.model().ExecuteMethodBody(session_.kernel(), session_.component_model(), method, e.obj,
                                       in_abort);
  } catch (const HostError& error) {
    // finish still runs as this exception leaves Run, so a failing body's assignments are
    // discarded too.
    throw RequestFailed("ExecuteMethodBody(" + std::string(method) + ")", error);
  }
  Outcome outcome{e.aborted, {}, {}, e.no_reply};
  if (e.aborted) {
    outcome.abort_reason = e.abort_reason.empty() ? "the method asked to abort" : e.abort_reason;
    outcome.abort_methods = e.abort_methods;
  }
  return outcome;
}

}  // namespace kvx::host
