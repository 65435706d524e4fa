/*
 * Builds the table through which each Compute operation of IDDDataModel is dispatched, with
 * helpers that pick and create the records it fills. Row turns an interface, a member pointer and
 * an item kind into an entry. The entry's bind downcasts a HostObject record to that interface
 * once. Its call invokes the member on the bound pointer and passes on a Truth answer or gives
 * kTrue. RecordOperations picks the adjacent rows that compute a record of one kind, and NewRecord
 * makes the empty record they fill through Factory::Make, so nothing is journaled.
 */
#include "host/core/compute_table.h"

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>

namespace kvx::host {
namespace {

using M = IDDDataModel;

template <class Interface, std::int32_t Kind>
ComputeRecord Bind(const Ptr<HostObject>& record, std::string_view name) {
  if constexpr (std::is_same_v<Interface, HostObject>) {
    return record;
  } else {
    Ptr<Interface> typed = std::dynamic_pointer_cast<Interface>(record);
    // A null record binds to a null pointer of the interface; only a non-null record that does not
    // implement the interface throws.
    if (record && !typed) {
      throw HostError(kErrInvalidArg, "host",
                      "the record of " + std::string(name) + " is not a " +
                          std::string(NameOf(ItemKind::kNames, Kind, "unknown")) + " record");
    }
    return typed;
  }
}

template <class Interface, auto Op>
Truth Call(const IDDDataModel& m, HostKernel& k, HostComponentModel& cm, std::string_view name,
           ComputeRecord& record) {
  // std::get throws std::bad_variant_access if the variant holds another interface, so the record
  // must come from the bind of a row with the same Interface.
  Ptr<Interface>& obj = std::get<Ptr<Interface>>(record);
  // Chosen at compile time from the member's return type, the same test Row uses for the validity
  // flag, so validity rows pass their answer on and the rest answer kTrue.
  if constexpr (std::is_same_v<decltype((m.*Op)(k, cm, name, obj)), Truth>) {
    return (m.*Op)(k, cm, name, obj);
  } else {
    (void)(m.*Op)(k, cm, name, obj);
    return kTrue;
  }
}

template <class Interface, auto Op, std::int32_t Kind>
constexpr ComputeOperation Row(std::string_view name, bool computes_record) {
  return {name,
          Kind,
          computes_record,
          std::is_same_v<decltype((std::declval<const M&>().*Op)(std::declval<HostKernel&>(),
                                                                 std::declval<HostComponentModel&>(), name,
                                                                 std::declval<Ptr<Interface>&>())),
                         Truth>,
          &Bind<Interface, Kind>,
          &Call<Interface, Op>};
}

}  // namespace

// RecordOperations reads the rows of one kind with computes_record as one adjacent run, so those
// rows must stay next to each other in their order: a method gives ComputeMethodAttrs then
// ComputeMethodValidity.
const std::array<ComputeOperation, 13> kComputeOperations = {
    Row<HostVariable, &M::ComputeVarAttrs, ItemKind::Variable>("ComputeVarAttrs", true),
    Row<HostVariable, &M::ComputeVarType, ItemKind::Variable>("ComputeVarType", false),
    Row<HostVariable, &M::ComputeVarValidity, ItemKind::Variable>("ComputeVarValidity", false),
    Row<HostMenu, &M::ComputeMenuAttrs, ItemKind::Menu>("ComputeMenuAttrs", true),
    Row<HostMethod, &M::ComputeMethodAttrs, ItemKind::Method>("ComputeMethodAttrs", true),
    Row<HostMethod, &M::ComputeMethodValidity, ItemKind::Method>("ComputeMethodValidity", true),
    Row<HostObject, &M::ComputeEditDisplayAttrs, ItemKind::EditDisplay>("ComputeEditDisplayAttrs", true),
    Row<HostItemArray, &M::ComputeArrayAttrs, ItemKind::Array>("ComputeArrayAttrs", true),
    Row<HostCollection, &M::ComputeCollectionAttrs, ItemKind::Collection>("ComputeCollectionAttrs", true),
    Row<HostCommand, &M::ComputeCmdAttrs, ItemKind::Command>("ComputeCmdAttrs", true),
    Row<HostRelation, &M::ComputeRefreshSpecifier, ItemKind::Relation>("ComputeRefreshSpecifier", true),
    Row<HostObject, &M::ComputeUnitSpecifier, -1>("ComputeUnitSpecifier", false),
    Row<HostObject, &M::ComputeWriteAsOneSpecifier, -1>("ComputeWriteAsOneSpecifier", false),
};

std::span<const ComputeOperation> RecordOperations(std::int32_t kind) {
  auto of = [](std::int32_t k) {
    return [k](const ComputeOperation& op) { return op.computes_record && op.kind == k; };
  };
  auto first = std::find_if(kComputeOperations.begin(), kComputeOperations.end(), of(kind));
  if (first == kComputeOperations.end())
    first = std::find_if(kComputeOperations.begin(), kComputeOperations.end(), of(ItemKind::EditDisplay));
  // The run ends at the first row that is not a record row of the found kind: for a method, first
  // is ComputeMethodAttrs and last is ComputeEditDisplayAttrs, a span of two rows.
  const auto last = std::find_if_not(first, kComputeOperations.end(), of(first->kind));
  return {first, last};
}

Ptr<ItemRecord> NewRecord(const Factory& f, std::int32_t kind) {
  switch (kind) {
    case ItemKind::Variable:
      return f.Make<Variable>();
    case ItemKind::Menu:
      return f.Make<Menu>();
    case ItemKind::Method:
      return f.Make<Method>();
    case ItemKind::Array:
      return f.Make<ItemArray>();
    case ItemKind::Collection:
      return f.Make<Collection>();
    case ItemKind::Command:
      return f.Make<Command>();
    case ItemKind::Relation:
      return f.Make<Relation>();
    // Edit displays, the specifiers' -1 and any unknown kind get no record.
    default:
      return nullptr;
  }
}

}  // namespace kvx::host
