/*
 * Hands out run-time records for registered variables, arrays, collections and methods. Each
 * public Get call first calls Note, then checks the reference against the component model's
 * registry, then builds a fresh record through the factory. The attached IDDDataModel fills in the
 * record's attributes through ComputeNested, which keeps those nested calls out of the journal and
 * stops recursion on an item already being computed. Array elements and collection members are
 * resolved back into the same kinds of run-time records.
 */
#include "host/kernel.h"

#include <cmath>

namespace kvx::host {

namespace {

// Error sources read like "HostKernel.GetVariable".
std::string KernelSource(std::string_view op) { return "HostKernel." + std::string(op); }

}  // namespace

void Kernel::CheckRegistered(std::string_view name, std::int32_t kind, std::string_view op,
                             std::string_view what) const {
  if (!cm_.items()->Find(name, kind)) {
    throw HostError(kErrNotFound, KernelSource(op),
                    "no " + std::string(what) + " named " + std::string(name));
  }
}

std::string Kernel::Registered(const Ptr<HostItemRef>& ref, std::int32_t kind, std::string_view op,
                               std::string_view what) const {
  // The reference is taken as the host's own ItemRef, and its name is what gets checked and
  // returned.
  auto own = Own<ItemRef>(ref, false, KernelSource(op));
  CheckRegistered(own->name(), kind, op, what);
  return own->name();
}

template <class Fn>
void Kernel::ComputeNested(std::int32_t kind, std::string_view name, Fn&& compute) {
  if (model_ == nullptr) return;
  auto key = std::make_pair(kind, std::string(name));
  // If the same item is already being computed further up the stack, nothing is computed here. A
  // record requested from inside its own attribute computation therefore comes back without
  // attributes instead of recursing.
  if (!in_progress_.insert(key).second) return;
  // The guard erases the key when the scope ends, also when compute throws, so a failed
  // computation does not block later ones.
  struct Done {
    std::set<std::pair<std::int32_t, std::string>, std::less<>>& set;
    std::pair<std::int32_t, std::string> key;
    ~Done() { set.erase(key); }
  } done{in_progress_, key};
  Journal::Suspension quiet(*journal());
  compute(*model_);
}

Ptr<Variable> Kernel::RuntimeVariable(std::string_view name) {
  CheckRegistered(name, ItemKind::Variable, "GetVariable", "variable");
  auto var = factory_.Make<Variable>();
  var->set_ref(factory_.MakeRef(name, ItemKind::Variable));
  // The current value is set when the record is created; names missing from values_ leave the
  // record's value as it was made.
  if (auto it = values_.find(name); it != values_.end()) var->state().value = it->second;
  // Variable attributes are deferred to first use, unlike those of arrays, collections and
  // methods. The lambda holds the name as a std::string because the string_view need not outlive
  // this call.
  var->DeferAttributes([this, n = std::string(name)](Variable& v) {
    ComputeNested(ItemKind::Variable, n, [&](const IDDDataModel& model) {
      Ptr<HostVariable> obj = v.shared_from_this();
      model.ComputeVarAttrs(*this, cm_, n, obj);
    });
  });
  return var;
}

Ptr<ItemArray> Kernel::RuntimeArray(std::string_view name) {
  CheckRegistered(name, ItemKind::Array, "GetArray", "array");
  auto array = factory_.Make<ItemArray>();
  array->set_ref(factory_.MakeRef(name, ItemKind::Array));
  // Array attributes are computed before the record is returned.
  ComputeNested(ItemKind::Array, name, [&](const IDDDataModel& model) {
    Ptr<HostItemArray> obj = array;
    model.ComputeArrayAttrs(*this, cm_, name, obj);
  });
  return array;
}

Ptr<Collection> Kernel::RuntimeCollection(std::string_view name) {
  CheckRegistered(name, ItemKind::Collection, "GetCollection", "collection");
  auto collection = factory_.Make<Collection>();
  collection->set_ref(factory_.MakeRef(name, ItemKind::Collection));
  ComputeNested(ItemKind::Collection, name, [&](const IDDDataModel& model) {
    Ptr<HostCollection> obj = collection;
    model.ComputeCollectionAttrs(*this, cm_, name, obj);
  });
  return collection;
}

Ptr<Method> Kernel::RuntimeMethod(std::string_view name) {
  CheckRegistered(name, ItemKind::Method, "GetMethod", "method");
  auto method = factory_.Make<Method>();
  method->set_ref(factory_.MakeRef(name, ItemKind::Method));
  ComputeNested(ItemKind::Method, name, [&](const IDDDataModel& model) {
    Ptr<HostMethod> obj = method;
    model.ComputeMethodAttrs(*this, cm_, name, obj);
  });
  return method;
}

Ptr<HostVariable> Kernel::GetVariable(const Ptr<HostItemRef>& ref) {
  Note("GetVariable", ref);
  // Note runs before the registration check, so it also covers lookups that then fail.
  return RuntimeVariable(Registered(ref, ItemKind::Variable, "GetVariable", "variable"));
}

Ptr<HostItemArray> Kernel::GetArray(const Ptr<HostItemRef>& ref) {
  Note("GetArray", ref);
  return RuntimeArray(Registered(ref, ItemKind::Array, "GetArray", "array"));
}

Ptr<HostCollection> Kernel::GetCollection(const Ptr<HostItemRef>& ref) {
  Note("GetCollection", ref);
  return RuntimeCollection(Registered(ref, ItemKind::Collection, "GetCollection", "collection"));
}

Ptr<HostMethod> Kernel::GetMethod(const Ptr<HostItemRef>& ref) {
  Note("GetMethod", ref);
  return RuntimeMethod(Registered(ref, ItemKind::Method, "GetMethod", "method"));
}

Ptr<HostItem> Kernel::Resolve(const std::optional<Ptr<ItemRef>>& ref) {
  // An absent or null reference and an unregistered name both give nullptr rather than an error.
  if (!ref || !*ref) return nullptr;
  const std::string& name = (*ref)->name();
  auto item = cm_.items()->Find(name, (*ref)->kind());
  if (!item) return nullptr;
  // Elements and members come back as run-time records, like those of the
  // other look-ups, so that a collection found in an array has its members.
  switch ((*ref)->kind()) {
    case ItemKind::Variable:
      return RuntimeVariable(name);
    case ItemKind::Array:
      return RuntimeArray(name);
    case ItemKind::Collection:
      return RuntimeCollection(name);
    case ItemKind::Method:
      return RuntimeMethod(name);
    default:
      return item;
  }
}

Ptr<HostItem> Kernel::GetArrayElement(const Ptr<HostArrayView>& array, const Tagged& index) {
  Note("GetArrayElement", array, index);
  auto own = Own<ItemArray>(array, false, "HostKernel.GetArrayElement");
  // An index compares numerically across the number kinds; the empty value
  // counts as 0, and a text matches no element.
  if (!(index.is_number() || index.empty())) return nullptr;
  // The comparison is made in double, so I32 3 and F64 3.0 both select the element whose index is
  // 3.
  const double wanted = index.as_double();
  const auto& elements = own->state().elements;
  if (!elements || !*elements) return nullptr;
  for (const auto& element : (*elements)->elements()) {
    const auto& at = element->state().index;
    // The first matching element wins; an element without an index never matches.
    if (at && static_cast<double>(*at) == wanted) return Resolve(element->state().ref);
  }
  return nullptr;
}

Ptr<HostItem> Kernel::GetCollectionMember(const Ptr<HostCollectionView>& collection, const Tagged& member) {
  Note("GetCollectionMember", collection, member);
  auto own = Own<Collection>(collection, false, "HostKernel.GetCollectionMember");
  // A member name of the wrong kind is an error, while a name that matches no member gives
  // nullptr.
  if (member.kind() != TagKind::Text) {
    throw HostError(kErrInvalidArg, "HostKernel.GetCollectionMember", "the member name must be a text");
  }
  const auto& members = own->state().members;
  if (!members || !*members) return nullptr;
  for (const auto& m : (*members)->members()) {
    // Names compare exactly, and the first member with that name is resolved.
    if (m->state().name && *m->state().name == member.text()) return Resolve(m->state().ref);
  }
  return nullptr;
}

}  // namespace kvx::host
