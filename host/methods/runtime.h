// The reference method runtime: how the host runs a method body of the
// component. Every execution gets its own context (the `Obj` the body
// passes to GetMethodRuntime) and every GetMethodRuntime call its own
// runtime, so an abort method that runs inside an execution has a runtime
// of its own with the same context.
//
// Values: an assignment of a body changes the host's current value at once
// (the body and the component's conditions see it) and stays unsaved until
// SaveValues. When the execution ends, normally or by an abort, the host
// discards every unsaved assignment: the variables get back the values they
// had before. A value that a reply of the device brought since the
// assignment is the device's and stays; PutActionFloat sets the value of the
// variable whose action runs the method and is kept at once.
//
// The operator: Acknowledge and GetDeviceVariableValue show their text in
// the session's language, say what they expect, and wait for an answer
// ("ok" confirms a message or the value a prompt shows, a value answers a
// prompt, an enumerated one by its number or its entry text in any
// language, "cancel" cancels; case and blanks around an answer do not
// matter; with no answer left the interaction is cancelled). A cancelled
// interaction makes AbortRequested true. An answer that does not fit is
// refused with its reason: a person at a terminal is asked again, answers
// given in advance cancel the interaction (the method then aborts as if
// the operator had cancelled).
//
// Response handling: after every send the runtime asks the response policy
// (host/methods/response_policy.h) whether the reply aborts the method,
// under the handling the body set; when the device sets "more status
// available" (0x10) the runtime reads command 48 and asks it again.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/session.h"
#include "host/link/hart_link.h"
#include "host/methods/operators.h"
#include "host/presentation/json.h"
#include "model/runtime.h"

namespace kvx::host {

// One operation of a body, as ddhost reports it.
struct RuntimeOp {
  std::string op;
  Json args = Json::array();
  std::optional<Json> result;          // where the body uses what the operation returns
  std::optional<std::string> answer;   // interactions: the operator's answer ("cancel" when none)
  std::optional<Json> status;          // SendWithStatus: the three status bytes stored
  std::vector<std::string> notes;      // for people: what was shown, how a send went
  std::vector<std::size_t> exchanges;  // the frame exchanges it made (positions in the link's list)
  bool host_read = false;              // an operation of a post-read action of the host's own reads
};

class MethodRuntime;

class MethodRunner {
 public:
  // Installs itself as the component model's runtime provider for its life.
  MethodRunner(Session& session, HartLink& link, Operator& op, std::string lang);
  ~MethodRunner();
  MethodRunner(const MethodRunner&) = delete;
  MethodRunner& operator=(const MethodRunner&) = delete;

  struct Outcome {
    bool aborted = false;                    // an abort ended the body before its last step
    std::string abort_reason;                // why, when aborted
    std::vector<std::string> abort_methods;  // the abort methods that ran, in order
    bool no_reply = false;                   // a send got no usable reply
  };
  // Runs one method body through ExecuteMethodBody. `action_variable`
  // names the variable whose action runs it (empty for none); with `mark`
  // the operations begin with {"op": "begin", "args": [METHOD]}. A failing
  // request of the component throws RequestFailed; a bad answer InputError.
  Outcome Run(std::string_view method, std::string_view action_variable = {}, bool mark = false);

  const std::vector<RuntimeOp>& ops() const { return ops_; }
  HartLink& link() { return link_; }
  Session& session() { return session_; }
  const std::string& lang() const { return lang_; }

 private:
  friend class MethodRuntime;
  struct Execution;
  // The runtime of one GetMethodRuntime call within `execution`
  // (host/methods/method_runtime.cpp); `top` for the execution's first.
  friend Ptr<HostMethodRuntime> MakeMethodRuntime(MethodRunner& runner, Execution& execution, bool top);
  struct Execution {
    std::int32_t obj = 0;
    std::string action_variable;
    // Unsaved assignments: the value each variable had before (nothing when
    // it had none).
    std::map<std::string, std::optional<Tagged>, std::less<>> unsaved;
    // Assigned device variables whose value the host had not read yet: read
    // again when used, once their assignment is discarded.
    std::set<std::string, std::less<>> unread;
    int runtimes = 0;
    bool aborted = false;
    std::string abort_reason;  // the first reason an abort was requested
    std::vector<std::string> abort_methods;
    bool no_reply = false;
  };

  Ptr<HostMethodRuntime> Provide(std::int32_t obj, std::string_view name);
  RuntimeOp& Add(RuntimeOp op);
  // HostError for a name that is not a registered variable.
  void Require(std::string_view variable, std::string_view operation) const;
  // The host's current value of a registered variable (read from the
  // device first when the host reads on demand and has not read it yet).
  Tagged Value(std::string_view variable, std::string_view operation);
  void Assign(Execution& e, std::string_view variable, const Tagged& value, std::string_view operation);
  void Confirm(Execution& e, const std::vector<std::string>& updated);

  Session& session_;
  HartLink& link_;
  Operator& operator_;
  std::string lang_;
  std::vector<RuntimeOp> ops_;
  std::map<std::int32_t, Execution*> executions_;
  std::int32_t next_obj_ = 1;
};

}  // namespace kvx::host
