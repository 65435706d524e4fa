// The component's descriptions as the HART layer needs them: commands,
// arrays, relations and variables, computed anew through the component on
// every request with one set of current values (the host's, or the
// simulated device's own), as a host computes records. These are the
// host's own nested requests: they stay out of the journal.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/kernel.h"
#include "host/core/records.h"
#include "host/core/session.h"
#include "host/link/hart_items.h"

namespace kvx::host {

class Descriptions {
 public:
  // Over the session's items with the values that `kernel` reads.
  Descriptions(Session& session, Kernel& kernel) : session_(session), kernel_(kernel) {}

  // Fresh records. A name that is not a registered item of the kind throws
  // HostError (kErrNotFound); a failing request of the component throws
  // what it threw.
  Ptr<Command> CommandRecord(std::string_view name);
  Ptr<Variable> VariableRecord(std::string_view name);
  Ptr<ItemArray> ArrayRecord(std::string_view name);
  Ptr<Relation> RelationRecord(std::string_view name);

  // The registered command with this number, in the order of the command
  // list, or nothing.
  std::optional<std::string> CommandName(std::int32_t number);
  // The numbers of the registered commands, in the order of the command list.
  const std::map<std::int32_t, std::string>& Commands();

  // The wire form of a variable's type (the type does not depend on current
  // values, so it is computed once per variable).
  WireType TypeOf(std::string_view variable);

  // The transaction of a command with this number, or nothing.
  static Ptr<Transaction> FindTransaction(const Command& command, std::int32_t number);
  // The response code record of a command, or nothing.
  static Ptr<ResponseCode> FindResponseCode(const Command& command, std::int32_t code);

  // The element of an array whose reference names `variable`: its index.
  static std::optional<std::int32_t> IndexOf(const ItemArray& array, std::string_view variable);

  Session& session() { return session_; }
  Kernel& kernel() { return kernel_; }

 private:
  template <class T, class Compute>
  Ptr<T> Fresh(std::string_view name, std::int32_t kind, Compute&& compute);

  Session& session_;
  Kernel& kernel_;
  std::optional<std::map<std::int32_t, std::string>> commands_;
  std::map<std::string, WireType, std::less<>> types_;
};

}  // namespace kvx::host
