// The common part of the host's records: the journal every record notes its
// calls in, the conversion of a record the component hands back, the list
// records, item references and the item view every item record shares.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/journal.h"
#include "model/codes.h"
#include "model/records.h"
#include "model/runtime.h"

namespace kvx::host {

// Common part of every record: the journal and the name under which the
// record appears in journal lines.
class Record {
 public:
  virtual ~Record() = default;
  // How the record appears as an argument in a journal line.
  virtual std::string JournalName() const { return std::string(class_name_); }
  std::string_view class_name() const { return class_name_; }
  const JournalPtr& journal() const { return journal_; }

 protected:
  Record(JournalPtr journal, std::string_view class_name)
      : journal_(std::move(journal)), class_name_(class_name) {}
  template <class... Args>
  void Note(std::string_view op, const Args&... args) const {
    journal_->Call(class_name_, op, args...);
  }

  // Checks and read-backs the records share: each names the failing call as
  // "<class>.<operation>".
  static bool IsTrue(Truth t) { return t != 0; }

  static std::string Source(std::string_view cls, std::string_view op) {
    return std::string(cls) + "." + std::string(op);
  }

  static void CheckIndex(std::int32_t index, std::int32_t count, std::string_view cls, std::string_view op) {
    if (index < 0 || index >= count) {
      throw HostError(kErrInvalidArg, Source(cls, op),
                      "index " + std::to_string(index) + " outside 0 to " + std::to_string(count - 1));
    }
  }

  static void CheckNotNegative(std::int32_t index, std::string_view cls, std::string_view op) {
    if (index < 0)
      throw HostError(kErrInvalidArg, Source(cls, op), "negative index " + std::to_string(index));
  }

  // An attribute the component set before, read back; never set is an error.
  template <class T>
  static Ptr<T> ReadBack(const std::optional<Ptr<T>>& slot, std::string_view cls, std::string_view op) {
    if (!slot) throw HostError(kErrPointer, Source(cls, op), "the attribute was never set");
    return *slot;
  }

 private:
  JournalPtr journal_;
  std::string_view class_name_;
};

// Converts a record that the component hands back to the host's own class.
// Nothing is accepted only where the contract allows it.
template <class Concrete, class Interface>
Ptr<Concrete> Own(const Ptr<Interface>& p, bool nothing_allowed, std::string_view source) {
  if (!p) {
    if (nothing_allowed) return nullptr;
    throw HostError(kErrPointer, std::string(source), "nothing passed where a record is needed");
  }
  auto own = std::dynamic_pointer_cast<Concrete>(p);
  if (!own)
    throw HostError(kErrInvalidArg, std::string(source), "not a record of this host of the expected class");
  return own;
}

// Insertion position of the host's lists: before 1 inserts at the front,
// before 0 appends.
template <class T>
void InsertAt(std::vector<T>& list, T entry, std::int32_t before, std::string_view source) {
  if (before == ListPos::Front) {
    list.insert(list.begin(), std::move(entry));
  } else if (before == ListPos::Append) {
    list.push_back(std::move(entry));
  } else {
    throw HostError(kErrInvalidArg, std::string(source),
                    "insertion argument must be 0 or 1, not " + std::to_string(before));
  }
}

// The name of a record class, as a template argument.
template <std::size_t N>
struct ClassName {
  constexpr ClassName(const char (&name)[N]) { std::copy_n(name, N, text); }  // implicit: a literal names it
  constexpr std::string_view view() const { return {text, N - 1}; }
  char text[N]{};
};

// The list records: entries of the host's own class, in the order the
// component adds them; an entry may be nothing only where the contract
// allows it (kNothingAllowed). The interface's Add gives the form: an entry
// alone, appended, or an entry with an insertion argument (ListPos) and a
// third argument that is always 0.
template <class Interface, class Entry, ClassName kName, bool kNothingAllowed>
class ListRecordBase : public Interface, public Record {
 public:
  explicit ListRecordBase(JournalPtr j) : Record(std::move(j), kName.view()) {}
  const std::vector<Ptr<Entry>>& entries() const { return entries_; }

 protected:
  template <class HostEntry>
  void Put(const Ptr<HostEntry>& entry, std::int32_t before) {
    InsertAt(entries_, Own<Entry>(entry, kNothingAllowed, kAddSource), before, kAddSource);
  }
  std::vector<Ptr<Entry>> entries_;

 private:
  // "<class>.Add": where a refused entry is reported.
  static constexpr auto kAddText = [] {
    std::array<char, sizeof(kName.text) + 4> t{};
    std::copy_n(kName.text, sizeof(kName.text) - 1, t.begin());
    std::copy_n(".Add", 5, t.begin() + sizeof(kName.text) - 1);
    return t;
  }();
  static constexpr std::string_view kAddSource{kAddText.data(), kAddText.size() - 1};
};

template <class Interface, class Entry, ClassName kName, bool kNothingAllowed = false,
          class Add = decltype(&Interface::Add)>
class ListRecord;

template <class Interface, class Entry, ClassName kName, bool kNothingAllowed, class HostEntry>
class ListRecord<Interface, Entry, kName, kNothingAllowed, void (Interface::*)(const Ptr<HostEntry>&)>
    : public ListRecordBase<Interface, Entry, kName, kNothingAllowed> {
 public:
  using ListRecordBase<Interface, Entry, kName, kNothingAllowed>::ListRecordBase;
  void Add(const Ptr<HostEntry>& entry) override {
    this->Note("Add", entry);
    this->Put(entry, ListPos::Append);
  }
};

template <class Interface, class Entry, ClassName kName, bool kNothingAllowed, class HostEntry>
class ListRecord<Interface, Entry, kName, kNothingAllowed,
                 void (Interface::*)(const Ptr<HostEntry>&, std::int32_t, std::int32_t)>
    : public ListRecordBase<Interface, Entry, kName, kNothingAllowed> {
 public:
  using ListRecordBase<Interface, Entry, kName, kNothingAllowed>::ListRecordBase;
  void Add(const Ptr<HostEntry>& entry, std::int32_t before, std::int32_t third) override {
    this->Note("Add", entry, before, third);
    this->Put(entry, before);
  }
};

// ---------------------------------------------------------------------------
// References and items

class ItemRef final : public HostItemRef, public Record {
 public:
  explicit ItemRef(JournalPtr j) : Record(std::move(j), "HostItemRef") {}
  std::string_view Name() const override;
  std::int32_t Kind() const override;
  void Init(std::string_view name, std::int32_t kind) override;
  std::string JournalName() const override;

  // Host side: setting without a journal line.
  void Set(std::string_view name, std::int32_t kind) {
    name_ = name;
    kind_ = kind;
  }
  const std::string& name() const { return name_; }
  std::int32_t kind() const { return kind_; }

 private:
  std::string name_;
  std::int32_t kind_ = 0;
};

class Variable;
class Method;
class ItemArray;
class Collection;

// The common item view (HostItem) of the seven item records.
class ItemRecord : public HostItem, public Record {
 public:
  Ptr<HostItemRef> Ref() override;
  Ptr<HostVariable> AsVariable() override;
  Ptr<HostMethod> AsMethod() override;
  Ptr<HostArrayView> AsArray() override;
  Ptr<HostCollectionView> AsCollection() override;
  std::string JournalName() const override;

  const Ptr<ItemRef>& ref() const { return ref_; }
  void set_ref(Ptr<ItemRef> ref) { ref_ = std::move(ref); }
  // The item's name, "" before registration gave it a reference.
  std::string name() const { return ref_ ? ref_->name() : std::string(); }

 protected:
  using Record::Record;
  void WriteRef(const Ptr<HostItemRef>& ref, std::string_view source);
  virtual Ptr<HostVariable> ThisVariable() { return nullptr; }
  virtual Ptr<HostMethod> ThisMethod() { return nullptr; }
  virtual Ptr<HostArrayView> ThisArray() { return nullptr; }
  virtual Ptr<HostCollectionView> ThisCollection() { return nullptr; }

 private:
  void NoteItem(std::string_view op) const { journal()->Call("HostItem", op); }
  Ptr<ItemRef> ref_;
};

class ComponentModel;
class Factory;

using RefList = ListRecord<HostRefList, ItemRef, "HostRefList">;

}  // namespace kvx::host
