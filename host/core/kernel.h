// The host's run-time kernel: current values and the run-time records of
// variables, arrays, collections and methods, which it obtains from the
// component itself, as a real host does.
//
// A run-time record that the kernel computed through the component is kept
// and handed out again until a current value that its computation read
// changes: the kernel notes every value a computation reads (including the
// values read by the records it computed on the way) and, on the next
// look-up, compares them with the current values. A record whose
// computation was cut short (a cycle, a failure) is never kept.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/component_model.h"
#include "host/core/factory.h"
#include "host/core/records.h"
#include "host/core/values.h"
#include "model/interfaces.h"

namespace kvx::host {

// Where the host's values of device variables come from when the host reads
// them as they are used (a device behind a link) instead of all at once.
class ValueSource {
 public:
  virtual ~ValueSource() = default;
  // The current value of `name` is about to be used: a device variable
  // whose value the host has not read yet is read now.
  virtual void Want(std::string_view name) = 0;
  // A reply of the device brought the values of these variables.
  virtual void Received(const std::vector<std::string>& names) = 0;
  // The host sets the value itself (an edit, a method's assignment,
  // --set): no read replaces it. True when the host had not read it yet.
  virtual bool Hold(std::string_view name) = 0;
  // A value held since Hold returned true went back to what the host had
  // before: it is one to read again.
  virtual void Release(std::string_view name) = 0;
  // Why the device's value of a variable could not be read; nothing when
  // it was read, or needs no reading.
  virtual std::optional<std::string> Unreadable(std::string_view name) const = 0;
  // The reads made on demand so far.
  virtual std::size_t reads() const = 0;
};

class Kernel final : public HostKernel, public Record {
 public:
  Kernel(JournalPtr j, const Factory& factory, ComponentModel& cm, const Values& values)
      : Record(std::move(j), "HostKernel"), factory_(factory), cm_(cm), values_(values) {}

  // The component that computes the run-time records. Without one they come
  // back with their value only.
  void Attach(const IDDDataModel* model) { model_ = model; }

  // The source of device values read on demand (null: none; every value
  // is what the host holds). The records kept so far are dropped: they may
  // have been computed from values the host had not read.
  void set_source(ValueSource* source) {
    source_ = source;
    Forget();
  }
  ValueSource* source() const { return source_; }
  // Before the host itself uses the current value of `name`.
  void Want(std::string_view name) {
    if (source_ && quiet_ == 0) source_->Want(name);
  }
  // While one lives, no value is read on demand, and the records computed
  // are not kept: for what the host computes for itself from parts that do
  // not follow current values (the wire type of a variable, its action
  // lists).
  class Quiet {
   public:
    explicit Quiet(Kernel& kernel) : kernel_(kernel) { ++kernel_.quiet_; }
    ~Quiet() { --kernel_.quiet_; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

   private:
    Kernel& kernel_;
  };
  // Drops every kept record.
  void Forget() {
    for (auto& shelf : kept_) shelf.clear();
  }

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
  // The host's own description of a command (to build and read its
  // frames), kept like the run-time records: computed again only when a
  // value its computation read has changed (the index of command 174, the
  // selector behind the dynamic variables of command 2).
  Ptr<Command> RuntimeCommand(std::string_view name);

 private:
  void CheckRegistered(std::string_view name, std::int32_t kind, std::string_view op,
                       std::string_view what) const;
  // The current values a computation read: name, and the value (nothing
  // when the name had none).
  using Reads = std::vector<std::pair<std::string, std::optional<Tagged>>>;
  struct Kept {
    Ptr<ItemRecord> record;
    Reads reads;
    bool computing = false;  // its attributes are being computed: not to be handed out
  };
  using Shelf = std::map<std::string, Kept, std::less<>>;

  // Runs `compute` for the item unless the same item is being computed
  // further up the stack; the calls it makes stay out of the journal.
  // Returns whether it ran to its end; the values it read are added to
  // `reads` and to every computation further up.
  template <class Fn>
  bool ComputeNested(std::int32_t kind, std::string_view name, Reads& reads, Fn&& compute);
  // Notes a read of a current value in every computation under way.
  void NoteRead(std::string_view name, const std::optional<Tagged>& value);
  // A kept record whose reads still hold, or nothing; the kept reads count
  // as reads of the computations under way.
  Ptr<ItemRecord> Reuse(std::int32_t kind, std::string_view name);
  // The kept records of one kind (variables, arrays, collections, methods,
  // commands).
  Shelf& ShelfOf(std::int32_t kind) {
    switch (kind) {
      case ItemKind::Variable:
        return kept_[0];
      case ItemKind::Array:
        return kept_[1];
      case ItemKind::Collection:
        return kept_[2];
      case ItemKind::Command:
        return kept_[4];
      default:
        return kept_[3];
    }
  }
  // A kept record of an array, collection or method, or a new one computed
  // through `compute` (and kept when its computation ran to its end).
  template <class T, class Compute>
  Ptr<T> KeptOrComputed(std::int32_t kind, std::string_view name, Compute&& compute);
  // The run-time record of the item an element or member refers to, or
  // nothing for an empty reference or an unregistered item.
  Ptr<HostItem> Resolve(const std::optional<Ptr<ItemRef>>& ref);

  const Factory& factory_;
  ComponentModel& cm_;
  const Values& values_;
  const IDDDataModel* model_ = nullptr;
  ValueSource* source_ = nullptr;
  int quiet_ = 0;
  std::set<std::pair<std::int32_t, std::string>, std::less<>> in_progress_;
  std::array<Shelf, 5> kept_;
  std::vector<Reads*> open_;  // the computations under way, outermost first
};

}  // namespace kvx::host
