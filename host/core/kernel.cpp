/*
 * Builds the kernel's run-time records and hands them out again while they still hold. Each Get*
 * journals its call, turns the reference into a name and calls the matching Runtime* method. That
 * method either reuses a kept record, whose noted reads Reuse checks against current values, or
 * makes a new one and has the component compute it through ComputeNested. ComputeNested refuses an
 * item already being computed, keeps the component's calls out of the journal, and pushes a Reads
 * list onto open_ so that each value read is noted in every computation under way. Variables are
 * special: their attributes are computed on first use, and their value is read on demand.
 */
#include "host/core/kernel.h"

#include <cmath>

namespace kvx::host {

namespace {

// Gives error sources such as "HostKernel.GetVariable".
std::string KernelSource(std::string_view op) { return "HostKernel." + std::string(op); }

}  // namespace

void Kernel::CheckRegistered(std::string_view name, std::int32_t kind, std::string_view op,
                             std::string_view what) const {
  if (!cm_.items()->Find(name, kind)) {
    throw HostError(kErrNotFound, KernelSource(op),
                    "no " + std::string(what) + " named " + std::string(name));
  }
}

template <class Fn>
bool Kernel::ComputeNested(std::int32_t kind, std::string_view name, Reads& reads, Fn&& compute) {
  // With no component attached, nothing is computed. Returning true lets the bare record be kept
  // as complete.
  if (model_ == nullptr) return true;
  auto key = std::make_pair(kind, std::string(name));
  // The same item is already being computed further up, which is a cycle. Returning false stops
  // the caller from keeping the record.
  if (!in_progress_.insert(key).second) return false;
  // The guard undoes both the in_progress_ entry and the open_ entry on any exit, including a
  // throw from compute.
  struct Done {
    Kernel& kernel;
    std::pair<std::int32_t, std::string> key;
    ~Done() {
      kernel.in_progress_.erase(key);
      kernel.open_.pop_back();
    }
  } done{*this, key};
  open_.push_back(&reads);
  // The component's calls made while computing are neither journaled nor counted for fault
  // injection.
  Journal::Suspension quiet(*journal());
  compute(*model_);
  return true;
}

void Kernel::NoteRead(std::string_view name, const std::optional<Tagged>& value) {
  // Every open computation, outermost first, receives the read. For example, while array A is
  // being computed, a nested look-up of variable X notes X's value in both X's Reads and A's
  // Reads.
  for (Reads* reads : open_) reads->emplace_back(std::string(name), value);
}

Ptr<ItemRecord> Kernel::Reuse(std::int32_t kind, std::string_view name) {
  Shelf& shelf = ShelfOf(kind);
  auto it = shelf.find(name);
  // A variable whose attributes are still being computed is not handed out. The caller builds a
  // fresh record instead.
  if (it == shelf.end() || it->second.computing) return nullptr;
  for (const auto& [read, was] : it->second.reads) {
    auto now = values_.find(read);
    // A read noted with no value matches only if there is still no current value. A read noted
    // with a value matches only if the current value equals it. For example, kept ("idx", i16:3)
    // against a current i16:4 drops the record.
    const bool same = now == values_.end() ? !was : was && *was == now->second;
    if (!same) {
      shelf.erase(it);
      return nullptr;
    }
  }
  // Replays the kept reads into the open computations, so an outer record that reuses this one
  // still depends on what it read.
  for (const auto& [read, was] : it->second.reads) NoteRead(read, was);
  return it->second.record;
}

template <class T, class Compute>
Ptr<T> Kernel::KeptOrComputed(std::int32_t kind, std::string_view name, Compute&& compute) {
  if (auto kept = Reuse(kind, name)) return std::static_pointer_cast<T>(kept);
  auto record = factory_.Make<T>();
  record->set_ref(factory_.MakeRef(name, kind));
  Reads reads;
  if (ComputeNested(kind, name, reads, [&](const IDDDataModel& model) { compute(model, record); }) &&
      quiet_ == 0) {
    // A record is kept only when its computation ran to its end and no Quiet is alive.
    ShelfOf(kind)[std::string(name)] = Kept{record, std::move(reads)};
  }
  return record;
}

Ptr<Variable> Kernel::RuntimeVariable(std::string_view name) {
  // A kept variable is returned before the registration check.
  if (auto kept = Reuse(ItemKind::Variable, name)) return std::static_pointer_cast<Variable>(kept);
  CheckRegistered(name, ItemKind::Variable, "GetVariable", "variable");
  Shelf& shelf = ShelfOf(ItemKind::Variable);
  // A record of this variable whose attributes are being computed further
  // up stays where it is; this one is not kept.
  auto busy = shelf.find(name);
  const bool keep = (busy == shelf.end() || !busy->second.computing) && quiet_ == 0;
  auto current = values_.find(name);
  const std::optional<Tagged> value =
      current == values_.end() ? std::nullopt : std::optional<Tagged>(current->second);
  // The variable's own value counts as a read of every computation under way.
  NoteRead(name, value);
  auto var = factory_.Make<Variable>();
  var->set_ref(factory_.MakeRef(name, ItemKind::Variable));
  if (value) var->state().value = *value;
  // A value the host has not read yet is read when the component uses it.
  var->WatchValue([this, n = std::string(name)](Variable& v) {
    // Under Quiet or without a source, nothing is read, and the record keeps the value it was made
    // with.
    if (!source_ || quiet_ > 0) return;
    source_->Want(n);
    auto now = values_.find(n);
    Tagged fresh = now == values_.end() ? Tagged() : now->second;
    if (fresh == v.state().value) return;
    v.state().value = std::move(fresh);
    // The record no longer holds the value it was kept with.
    Shelf& shelf = ShelfOf(ItemKind::Variable);
    // The entry is removed only if it is this very record. Another record of the same name stays
    // on the shelf.
    if (auto it = shelf.find(n); it != shelf.end() && it->second.record.get() == &v) shelf.erase(it);
  });
  // Kept with its own value as its first read; the reads of its attributes
  // join when they are computed (on first use).
  if (keep) shelf[std::string(name)] = Kept{var, Reads{{std::string(name), value}}, false};
  // Settle runs this once, at the record's first attribute operation.
  var->DeferAttributes([this, n = std::string(name)](Variable& v) {
    Reads reads;
    bool complete = false;
    // The shelf entry may have been erased or replaced since the record was kept, so it is looked
    // up again each time and matched by pointer.
    auto mine = [&]() -> Kept* {
      Shelf& shelf = ShelfOf(ItemKind::Variable);
      auto it = shelf.find(n);
      return it == shelf.end() || it->second.record.get() != &v ? nullptr : &it->second;
    };
    // The computing flag stops Reuse from handing out this half-built record and stops
    // RuntimeVariable from replacing it.
    if (Kept* kept = mine()) kept->computing = true;
    auto forget = [&] {
      Kept* kept = mine();
      if (kept == nullptr) return;
      kept->computing = false;
      // Attributes computed while no value was read on demand are not kept.
      if (complete && quiet_ == 0) {
        // The attribute reads are appended after the variable's own value read, so a later Reuse
        // checks both.
        kept->reads.insert(kept->reads.end(), reads.begin(), reads.end());
      } else {
        ShelfOf(ItemKind::Variable).erase(n);
      }
    };
    try {
      complete = ComputeNested(ItemKind::Variable, n, reads, [&](const IDDDataModel& model) {
        Ptr<HostVariable> obj = v.shared_from_this();
        model.ComputeVarAttrs(*this, cm_, n, obj);
      });
    } catch (...) {
      complete = false;
      forget();
      throw;
    }
    forget();
  });
  return var;
}

Ptr<ItemArray> Kernel::RuntimeArray(std::string_view name) {
  CheckRegistered(name, ItemKind::Array, "GetArray", "array");
  // Unlike a variable, an unregistered name throws before any kept record is looked at.
  return KeptOrComputed<ItemArray>(ItemKind::Array, name,
                                   [&](const IDDDataModel& model, const Ptr<ItemArray>& array) {
                                     Ptr<HostItemArray> obj = array;
                                     model.ComputeArrayAttrs(*this, cm_, name, obj);
                                   });
}

Ptr<Collection> Kernel::RuntimeCollection(std::string_view name) {
  CheckRegistered(name, ItemKind::Collection, "GetCollection", "collection");
  return KeptOrComputed<Collection>(ItemKind::Collection, name,
                                    [&](const IDDDataModel& model, const Ptr<Collection>& collection) {
                                      Ptr<HostCollection> obj = collection;
                                      model.ComputeCollectionAttrs(*this, cm_, name, obj);
                                    });
}

Ptr<Method> Kernel::RuntimeMethod(std::string_view name) {
  CheckRegistered(name, ItemKind::Method, "GetMethod", "method");
  return KeptOrComputed<Method>(ItemKind::Method, name,
                                [&](const IDDDataModel& model, const Ptr<Method>& method) {
                                  Ptr<HostMethod> obj = method;
                                  model.ComputeMethodAttrs(*this, cm_, name, obj);
                                });
}

Ptr<Command> Kernel::RuntimeCommand(std::string_view name) {
  CheckRegistered(name, ItemKind::Command, "GetCommand", "command");
  return KeptOrComputed<Command>(ItemKind::Command, name,
                                 [&](const IDDDataModel& model, const Ptr<Command>& command) {
                                   Ptr<HostCommand> obj = command;
                                   model.ComputeCmdAttrs(*this, cm_, name, obj);
                                 });
}

Ptr<HostVariable> Kernel::GetVariable(const Ptr<HostItemRef>& ref) {
  Note("GetVariable", ref);
  return RuntimeVariable(Own<ItemRef>(ref, false, "HostKernel.GetVariable")->name());
}

Ptr<HostItemArray> Kernel::GetArray(const Ptr<HostItemRef>& ref) {
  Note("GetArray", ref);
  return RuntimeArray(Own<ItemRef>(ref, false, "HostKernel.GetArray")->name());
}

Ptr<HostCollection> Kernel::GetCollection(const Ptr<HostItemRef>& ref) {
  Note("GetCollection", ref);
  return RuntimeCollection(Own<ItemRef>(ref, false, "HostKernel.GetCollection")->name());
}

Ptr<HostMethod> Kernel::GetMethod(const Ptr<HostItemRef>& ref) {
  Note("GetMethod", ref);
  return RuntimeMethod(Own<ItemRef>(ref, false, "HostKernel.GetMethod")->name());
}

Ptr<HostItem> Kernel::Resolve(const std::optional<Ptr<ItemRef>>& ref) {
  // An empty optional or a null pointer gives nothing, and so does a name that is not registered
  // for its kind.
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
      // Other kinds come back as the registered record itself.
      return item;
  }
}

Ptr<HostItem> Kernel::GetArrayElement(const Ptr<HostArrayView>& array, const Tagged& index) {
  Note("GetArrayElement", array, index);
  auto own = Own<ItemArray>(array, false, "HostKernel.GetArrayElement");
  // An index compares numerically across the number kinds; the empty value
  // counts as 0, and a text matches no element.
  if (!(index.is_number() || index.empty())) return nullptr;
  const double wanted = index.as_double();
  const auto& elements = own->state().elements;
  // An array with no element list has no elements to find.
  if (!elements || !*elements) return nullptr;
  for (const auto& element : (*elements)->entries()) {
    const auto& at = element->state().index;
    if (at && static_cast<double>(*at) == wanted) return Resolve(element->state().ref);
  }
  return nullptr;
}

Ptr<HostItem> Kernel::GetCollectionMember(const Ptr<HostCollectionView>& collection, const Tagged& member) {
  Note("GetCollectionMember", collection, member);
  auto own = Own<Collection>(collection, false, "HostKernel.GetCollectionMember");
  // A member name that is not text throws, whereas an array index of the wrong kind only gives
  // nothing.
  if (member.kind() != TagKind::Text) {
    throw HostError(kErrInvalidArg, "HostKernel.GetCollectionMember", "the member name must be a text");
  }
  const auto& members = own->state().members;
  if (!members || !*members) return nullptr;
  for (const auto& m : (*members)->entries()) {
    // Members without a name are skipped, and the first member whose name matches wins.
    if (m->state().name && *m->state().name == member.text()) return Resolve(m->state().ref);
  }
  return nullptr;
}

}  // namespace kvx::host
