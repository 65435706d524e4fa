/*
 * Builds description records by checking the name against the component model's registered items,
 * making an empty record that carries its reference, and letting the data model fill it while the
 * journal is suspended. Command records come from the kernel's runtime instead. Two caches sit on
 * top: the number-to-name map of the command list, built once on first use by fetching every
 * command record, and the wire type of each variable asked for. The static finders scan a record's
 * entries in order and return the first match or nothing.
 */
#include "host/link/descriptions.h"

namespace kvx::host {

// The registration check comes first, so an unknown name throws HostError before any record is
// made. The Suspension is created after the reference is set, so only the compute call runs inside
// it.
template <class T, class Compute>
Ptr<T> Descriptions::Fresh(std::string_view name, std::int32_t kind, Compute&& compute) {
  if (!session_.component_model().items()->Find(name, kind)) {
    throw HostError(kErrNotFound, "host",
                    "no " + std::string(KindName(kind)) + " named " + std::string(name));
  }
  auto record = session_.factory().Make<T>();
  record->set_ref(session_.factory().MakeRef(name, kind));
  Journal::Suspension quiet(session_.journal());
  compute(session_.model(), record);
  return record;
}

// Checks registration as Fresh does, but takes the record from the kernel's runtime command rather
// than computing one through the data model.
Ptr<Command> Descriptions::CommandRecord(std::string_view name) {
  if (!session_.component_model().items()->Find(name, ItemKind::Command))
    throw HostError(kErrNotFound, "host", "no command named " + std::string(name));
  return kernel_.RuntimeCommand(name);
}

Ptr<Variable> Descriptions::VariableRecord(std::string_view name) {
  // The callback converts the record pointer to the host type that ComputeVarAttrs fills; `name`
  // is captured by reference, which holds because Fresh calls compute before it returns.
  return Fresh<Variable>(name, ItemKind::Variable, [&](const IDDDataModel& m, const Ptr<Variable>& v) {
    Ptr<HostVariable> obj = v;
    m.ComputeVarAttrs(kernel_, session_.component_model(), name, obj);
  });
}

Ptr<ItemArray> Descriptions::ArrayRecord(std::string_view name) {
  return Fresh<ItemArray>(name, ItemKind::Array, [&](const IDDDataModel& m, const Ptr<ItemArray>& a) {
    Ptr<HostItemArray> obj = a;
    m.ComputeArrayAttrs(kernel_, session_.component_model(), name, obj);
  });
}

Ptr<Relation> Descriptions::RelationRecord(std::string_view name) {
  return Fresh<Relation>(name, ItemKind::Relation, [&](const IDDDataModel& m, const Ptr<Relation>& r) {
    Ptr<HostRelation> obj = r;
    m.ComputeRefreshSpecifier(kernel_, session_.component_model(), name, obj);
  });
}

// Built on the first call and then kept for the life of this object, so a later change to the
// command list is not seen. Commands without a number are left out; emplace keeps the first entry,
// so of two commands with one number the earlier in the command list wins.
const std::map<std::int32_t, std::string>& Descriptions::Commands() {
  if (!commands_) {
    std::map<std::int32_t, std::string> numbers;
    for (const auto& ref : session_.command_list().entries()) {
      auto command = CommandRecord(ref->name());
      if (auto n = command->state().number) numbers.emplace(*n, ref->name());
    }
    commands_ = std::move(numbers);
  }
  return *commands_;
}

// Looks the number up in the cached map; the first call builds it, which computes every command
// record.
std::optional<std::string> Descriptions::CommandName(std::int32_t number) {
  const auto& numbers = Commands();
  auto it = numbers.find(number);
  if (it == numbers.end()) return std::nullopt;
  return it->second;
}

// The transparent comparator lets a string_view find a hit without building a string; on a miss
// the variable record is computed with the kernel quiet for this scope, and its wire type is
// stored.
WireType Descriptions::TypeOf(std::string_view variable) {
  if (auto it = types_.find(variable); it != types_.end()) return it->second;
  Kernel::Quiet quiet(kernel_);
  auto record = VariableRecord(variable);
  auto type = WireTypeOf(*record->type());
  types_.emplace(std::string(variable), type);
  return type;
}

// Compares the transaction's optional number with the int, so a transaction without a number never
// matches.
Ptr<Transaction> Descriptions::FindTransaction(const Command& command, std::int32_t number) {
  for (const auto& t : command.transactions()->entries()) {
    if (t->state().number == number) return t;
  }
  return nullptr;
}

Ptr<ResponseCode> Descriptions::FindResponseCode(const Command& command, std::int32_t code) {
  const auto& list = command.state().response_codes;
  // Nothing when the command has no response code list or the list pointer is empty.
  if (!list || !*list) return nullptr;
  for (const auto& rc : (*list)->entries()) {
    if (rc->state().code == code) return rc;
  }
  return nullptr;
}

std::optional<std::int32_t> Descriptions::IndexOf(const ItemArray& array, std::string_view variable) {
  const auto& elements = array.state().elements;
  if (!elements || !*elements) return std::nullopt;
  for (const auto& e : (*elements)->entries()) {
    const auto& s = e->state();
    // Elements without a reference or without an index are skipped; the first element that names
    // the variable decides.
    if (s.ref && *s.ref && (*s.ref)->name() == variable && s.index) return *s.index;
  }
  return std::nullopt;
}

}  // namespace kvx::host
