// The host's run-time kernel: current values and the run-time records of
// variables, arrays, collections and methods, which it obtains from the
// component itself, as a real host does.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "host/component_model.h"
#include "host/factory.h"
#include "host/records.h"
#include "host/values.h"
#include "model/interfaces.h"

namespace kvx::host {

class Kernel final : public HostKernel, public Record {
 public:
  Kernel(JournalPtr j, const Factory& factory, ComponentModel& cm, const Values& values)
      : Record(std::move(j), "HostKernel"), factory_(factory), cm_(cm), values_(values) {}

  // The component that computes the run-time records. Without one they come
  // back with their value only.
  void Attach(const IDDDataModel* model) { model_ = model; }

  Ptr<HostVariable> GetVariable(const Ptr<HostItemRef>& ref) override;
  Ptr<HostItemArray> GetArray(const Ptr<HostItemRef>& ref) override;
  Ptr<HostCollection> GetCollection(const Ptr<HostItemRef>& ref) override;
  Ptr<HostItem> GetArrayElement(const Ptr<HostArrayView>& array, const Tagged& index) override;
  Ptr<HostItem> GetCollectionMember(const Ptr<HostCollectionView>& collection, const Tagged& member) override;
  Ptr<HostMethod> GetMethod(const Ptr<HostItemRef>& ref) override;

  // GetArrayElement and GetCollectionMember give the run-time record of the
  // element's or member's item (variables, arrays, collections, methods) or
  // the registered record (other kinds).

  // Host side (not journaled): run-time records by name. Throw HostError
  // (kErrNotFound) for a name that is not a registered item of the kind.
  Ptr<Variable> RuntimeVariable(std::string_view name);  // attributes computed on first use
  Ptr<ItemArray> RuntimeArray(std::string_view name);
  Ptr<Collection> RuntimeCollection(std::string_view name);
  Ptr<Method> RuntimeMethod(std::string_view name);

 private:
  // Registered name of `ref` of the given kind, or HostError naming `op`.
  std::string Registered(const Ptr<HostItemRef>& ref, std::int32_t kind, std::string_view op,
                         std::string_view what) const;
  void CheckRegistered(std::string_view name, std::int32_t kind, std::string_view op,
                       std::string_view what) const;
  // Runs `compute` for the item unless the same item is being computed
  // further up the stack; the calls it makes stay out of the journal.
  template <class Fn>
  void ComputeNested(std::int32_t kind, std::string_view name, Fn&& compute);
  // The run-time record of the item an element or member refers to, or
  // nothing for an empty reference or an unregistered item.
  Ptr<HostItem> Resolve(const std::optional<Ptr<ItemRef>>& ref);

  const Factory& factory_;
  ComponentModel& cm_;
  const Values& values_;
  const IDDDataModel* model_ = nullptr;
  std::set<std::pair<std::int32_t, std::string>, std::less<>> in_progress_;
};

}  // namespace kvx::host
