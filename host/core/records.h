// The reference host's records: one concrete class per record of the host
// contract. Each keeps what the component writes (attributes never written
// stay empty optionals, so that a reader can tell "never written" from any
// value), answers what the component reads, and notes every call in the
// session's journal. The host reads the kept state through state(), which
// is not journaled.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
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

// ---------------------------------------------------------------------------
// Variables and their types

class FlagSet final : public HostFlagSet, public Record {
 public:
  FlagSet(JournalPtr j, std::int32_t count) : Record(std::move(j), "HostFlagSet"), flags_(count, false) {}
  void Flag(std::int32_t index, Truth value) override;
  // False until the component first sets a flag.
  bool touched() const { return touched_; }
  const std::vector<bool>& flags() const { return flags_; }

 private:
  std::vector<bool> flags_;
  bool touched_ = false;
};

class EnumValue final : public HostEnumValue, public Record {
 public:
  struct State {
    std::optional<std::int32_t> value;
    std::optional<std::string> description, help;
  };
  explicit EnumValue(JournalPtr j) : Record(std::move(j), "HostEnumValue") {}
  void Value(std::int32_t value) override;
  std::string_view Description() override;
  void Description(std::string_view text) override;
  void Help(std::string_view text) override;
  const State& state() const { return s_; }

 private:
  State s_;
};

class OutputClass final : public HostOutputClass, public Record {
 public:
  struct State {
    std::optional<std::int32_t> kind;
    bool manual = false, bad = false;
  };
  explicit OutputClass(JournalPtr j) : Record(std::move(j), "HostOutputClass") {}
  void Flag(std::int32_t index, Truth value) override;
  void Kind(std::int32_t kind) override;
  const State& state() const { return s_; }

 private:
  State s_;
};

using OutputClassList = ListRecord<HostOutputClassList, OutputClass, "HostOutputClassList">;

class StatusClass final : public HostStatusClass, public Record {
 public:
  struct State {
    std::optional<Ptr<OutputClassList>> output_classes;
    std::map<std::int32_t, bool> flags;
  };
  explicit StatusClass(JournalPtr j) : Record(std::move(j), "HostStatusClass") {}
  Ptr<HostOutputClassList> OutputClasses() override;
  void OutputClasses(const Ptr<HostOutputClassList>& list) override;
  void Flag(std::int32_t index, Truth value) override;
  const State& state() const { return s_; }

 private:
  State s_;
};

class BitEnumValue final : public HostBitEnumValue, public Record {
 public:
  struct State {
    std::optional<std::int32_t> mask;
    std::optional<std::string> description, help;
    std::optional<Ptr<FlagSet>> function_class;
    std::optional<Ptr<host::StatusClass>> status_class;
    std::optional<Ptr<ItemRef>> actions;
  };
  explicit BitEnumValue(JournalPtr j) : Record(std::move(j), "HostBitEnumValue") {}
  void Mask(std::int32_t mask) override;
  void Description(std::string_view text) override;
  void Help(std::string_view text) override;
  void FunctionClass(const Ptr<HostFlagSet>& flags) override;
  Ptr<HostStatusClass> StatusClass() override;
  void StatusClass(const Ptr<HostStatusClass>& status) override;
  void Actions(const Ptr<HostItemRef>& method) override;
  const State& state() const { return s_; }

 private:
  State s_;
};

class IndexValueList final : public HostIndexValueList, public Record {
 public:
  explicit IndexValueList(JournalPtr j) : Record(std::move(j), "HostIndexValueList") {}
  void Add(const Tagged& value) override;
  const std::vector<Tagged>& values() const { return values_; }

 private:
  std::vector<Tagged> values_;
};

class TypeInfo final : public HostTypeInfo, public Record {
 public:
  struct State {
    std::optional<std::int32_t> code;
    std::optional<std::int16_t> size, unnamed;
    std::map<std::int32_t, Tagged> min, max;  // by range index
    std::optional<Tagged> scaling_factor;
    std::optional<std::string> display_format, edit_format;
    std::optional<std::int32_t> max_enum_value, max_bit_mask;
    std::vector<std::pair<std::int32_t, Ptr<host::EnumValue>>> enums;         // in the order added
    std::vector<std::pair<std::int32_t, Ptr<host::BitEnumValue>>> bit_enums;  // in the order added
    std::optional<Ptr<ItemArray>> indexed_array;
    std::optional<Ptr<IndexValueList>> index_values;
  };
  explicit TypeInfo(JournalPtr j) : Record(std::move(j), "HostTypeInfo") {}
  void TypeCode(std::int32_t code) override;
  void Size(std::int16_t size) override;
  void Unnamed(std::int16_t value) override;
  void MinValue(std::int32_t index, const Tagged& value) override;
  void MaxValue(std::int32_t index, const Tagged& value) override;
  void ScalingFactor(const Tagged& value) override;
  void DisplayFormat(std::string_view format) override;
  void EditFormat(std::string_view format) override;
  void MaxEnumValue(std::int32_t value) override;
  void MaxBitMask(std::int32_t mask) override;
  Ptr<HostEnumValue> EnumValue(std::int32_t value) override;
  void EnumValue(std::int32_t value, const Ptr<HostEnumValue>& entry) override;
  void BitEnumValue(std::int32_t mask, const Ptr<HostBitEnumValue>& entry) override;
  Ptr<HostArrayView> IndexedArray() override;
  void IndexedArray(const Ptr<HostArrayView>& array) override;
  Ptr<HostIndexValueList> IndexValues() override;
  void IndexValues(const Ptr<HostIndexValueList>& list) override;
  const State& state() const { return s_; }

 private:
  State s_;
};

class Variable final : public HostVariable, public ItemRecord, public std::enable_shared_from_this<Variable> {
 public:
  struct State {
    bool valid = true;
    std::optional<std::string> label, help, constant_unit;
    std::optional<std::array<bool, kvx::Handling::Count>> handling;  // [write, read]
    std::optional<Ptr<RefList>> pre_edit, post_edit, post_read, post_write;
    Tagged value;  // the current value, on run-time records
  };
  // A new record holds a class flag set (13 flags) and an empty type record.
  Variable(JournalPtr j, Ptr<FlagSet> class_flags, Ptr<TypeInfo> type);

  using ItemRecord::Ref;
  Ptr<HostFlagSet> Class() override;
  void ConstantUnit(std::string_view text) override;
  void Help(std::string_view text) override;
  void Label(std::string_view text) override;
  void PreEditActions(const Ptr<HostRefList>& list) override;
  void PostEditActions(const Ptr<HostRefList>& list) override;
  void PostReadActions(const Ptr<HostRefList>& list) override;
  void PostWriteActions(const Ptr<HostRefList>& list) override;
  Ptr<HostTypeInfo> Type() override;
  void Type(const Ptr<HostTypeInfo>& type) override;
  Truth Validity() override;
  void Validity(Truth valid) override;
  void Handling(std::int32_t index, Truth value) override;
  void Ref(const Ptr<HostItemRef>& ref) override;
  Ptr<HostItem> AsItem() override;
  Tagged Value() override;

  const State& state() const { return s_; }
  State& state() { return s_; }
  const Ptr<FlagSet>& class_flags() const { return class_flags_; }
  const Ptr<TypeInfo>& type() const { return type_; }

  // Run-time records compute their attributes on first use: the kernel
  // installs the computation, which runs once, before the first operation
  // other than Value, Ref, AsItem and AsVariable.
  void DeferAttributes(std::function<void(Variable&)> compute) { pending_ = std::move(compute); }
  // Run-time records learn their value when it is used: the kernel installs
  // what runs before Value answers (a read of the device's value on demand).
  void WatchValue(std::function<void(Variable&)> before_use) { before_value_ = std::move(before_use); }

 protected:
  Ptr<HostVariable> ThisVariable() override { return shared_from_this(); }

 private:
  void Settle();
  void WriteActions(std::optional<Ptr<RefList>>& slot, const Ptr<HostRefList>& list, std::string_view op);

  State s_;
  Ptr<FlagSet> class_flags_;
  Ptr<TypeInfo> type_;
  std::function<void(Variable&)> pending_;
  std::function<void(Variable&)> before_value_;
};

// ---------------------------------------------------------------------------
// Menus and methods

class MenuItem final : public HostMenuItem, public Record {
 public:
  struct State {
    std::optional<Ptr<ItemRef>> ref;
    std::map<std::int32_t, bool> qualifiers;
  };
  explicit MenuItem(JournalPtr j) : Record(std::move(j), "HostMenuItem") {}
  void Ref(const Ptr<HostItemRef>& ref) override;
  void Qualifier(std::int32_t index, Truth value) override;
  const State& state() const { return s_; }

 private:
  State s_;
};

using MenuItemList = ListRecord<HostMenuItemList, MenuItem, "HostMenuItemList">;

class Menu final : public HostMenu, public ItemRecord, public std::enable_shared_from_this<Menu> {
 public:
  struct State {
    std::optional<std::string> label;
    std::optional<Ptr<MenuItemList>> items;
  };
  explicit Menu(JournalPtr j) : ItemRecord(std::move(j), "HostMenu") {}
  using ItemRecord::Ref;
  Ptr<HostMenuItemList> Items() override;
  void Items(const Ptr<HostMenuItemList>& list) override;
  void Label(std::string_view text) override;
  void Ref(const Ptr<HostItemRef>& ref) override;
  Ptr<HostItem> AsItem() override;
  const State& state() const { return s_; }

 private:
  State s_;
};

class Method final : public HostMethod, public ItemRecord, public std::enable_shared_from_this<Method> {
 public:
  struct State {
    std::optional<std::string> label, help;
    bool valid = true;
  };
  Method(JournalPtr j, Ptr<FlagSet> class_flags);
  using ItemRecord::Ref;
  Ptr<HostFlagSet> Class() override;
  void Label(std::string_view text) override;
  void Help(std::string_view text) override;
  Truth Validity() override;
  void Ref(const Ptr<HostItemRef>& ref) override;
  Ptr<HostItem> AsItem() override;
  const State& state() const { return s_; }
  State& state() { return s_; }
  const Ptr<FlagSet>& class_flags() const { return class_flags_; }

 protected:
  Ptr<HostMethod> ThisMethod() override { return shared_from_this(); }

 private:
  State s_;
  Ptr<FlagSet> class_flags_;
};

// ---------------------------------------------------------------------------
// Commands

class DataItem final : public HostDataItem, public Record {
 public:
  struct State {
    std::optional<std::int32_t> kind;
    std::optional<Tagged> constant;
    std::optional<Ptr<ItemRef>> ref;
    std::int32_t mask = 0;
    bool is_index = false, is_info = false;
  };
  explicit DataItem(JournalPtr j) : Record(std::move(j), "HostDataItem") {}
  void Mask(std::int32_t mask) override;
  void IsIndex(Truth value) override;
  void IsInfo(Truth value) override;
  void Kind(std::int32_t kind) override;
  void Constant(const Tagged& value) override;
  void Ref(const Ptr<HostItemRef>& ref) override;
  const State& state() const { return s_; }

 private:
  State s_;
};

using DataItemList = ListRecord<HostDataItemList, DataItem, "HostDataItemList">;

class Transaction final : public HostTransaction, public Record {
 public:
  struct State {
    std::optional<std::int32_t> number;
    std::optional<Ptr<DataItemList>> request, reply;
  };
  explicit Transaction(JournalPtr j) : Record(std::move(j), "HostTransaction") {}
  void Number(std::int32_t number) override;
  Ptr<HostDataItemList> Request() override;
  void Request(const Ptr<HostDataItemList>& list) override;
  Ptr<HostDataItemList> Reply() override;
  void Reply(const Ptr<HostDataItemList>& list) override;
  const State& state() const { return s_; }

 private:
  State s_;
};

using TransactionList = ListRecord<HostTransactionList, Transaction, "HostTransactionList">;

class ResponseCode final : public HostResponseCode, public Record {
 public:
  struct State {
    std::optional<std::int32_t> code, type;
    std::optional<std::string> description, help;
  };
  explicit ResponseCode(JournalPtr j) : Record(std::move(j), "HostResponseCode") {}
  void Code(std::int32_t code) override;
  void Description(std::string_view text) override;
  void Help(std::string_view text) override;
  void Type(std::int32_t type) override;
  const State& state() const { return s_; }

 private:
  State s_;
};

using ResponseCodeList = ListRecord<HostResponseCodeList, ResponseCode, "HostResponseCodeList">;

class Command final : public HostCommand, public ItemRecord, public std::enable_shared_from_this<Command> {
 public:
  struct State {
    std::optional<std::int32_t> number, operation;
    std::optional<Ptr<ResponseCodeList>> response_codes;
  };
  // The transaction list belongs to the record from its creation.
  Command(JournalPtr j, Ptr<TransactionList> transactions);
  using ItemRecord::Ref;
  void Number(std::int32_t number) override;
  Ptr<HostTransactionList> Transactions() override;
  Ptr<HostResponseCodeList> ResponseCodes() override;
  void ResponseCodes(const Ptr<HostResponseCodeList>& list) override;
  void Ref(const Ptr<HostItemRef>& ref) override;
  void Operation(std::int32_t operation) override;
  Ptr<HostItem> AsItem() override;
  const State& state() const { return s_; }
  const Ptr<TransactionList>& transactions() const { return transactions_; }

 private:
  State s_;
  Ptr<TransactionList> transactions_;
};

// ---------------------------------------------------------------------------
// Relations, arrays and collections

// Its entries may be nothing.
using RefCollection = ListRecord<HostRefCollection, ItemRef, "HostRefCollection", true>;

class Relation final : public HostRelation, public ItemRecord, public std::enable_shared_from_this<Relation> {
 public:
  struct State {
    std::optional<Ptr<RefCollection>> refreshed, triggers;
  };
  explicit Relation(JournalPtr j) : ItemRecord(std::move(j), "HostRelation") {}
  using ItemRecord::Ref;
  Ptr<HostRefCollection> Refreshed() override;
  void Refreshed(const Ptr<HostRefCollection>& list) override;
  Ptr<HostRefCollection> Triggers() override;
  void Triggers(const Ptr<HostRefCollection>& list) override;
  void Ref(const Ptr<HostItemRef>& ref) override;
  Ptr<HostItem> AsItem() override;
  const State& state() const { return s_; }

 private:
  State s_;
};

class Element final : public HostElement, public Record {
 public:
  struct State {
    std::optional<std::int32_t> index;
    std::optional<std::string> description, help;
    std::optional<Ptr<ItemRef>> ref;
  };
  explicit Element(JournalPtr j) : Record(std::move(j), "HostElement") {}
  std::int16_t Index() override;
  void Index(std::int32_t index) override;
  void Description(std::string_view text) override;
  void Help(std::string_view text) override;
  void Ref(const Ptr<HostItemRef>& ref) override;
  const State& state() const { return s_; }

 private:
  State s_;
};

class ElementList final : public ListRecord<HostElementList, Element, "HostElementList"> {
 public:
  using ListRecord::ListRecord;
  std::int32_t Count() override;
  Ptr<HostElement> Item(std::int32_t position) override;
};

class ItemArray final : public HostItemArray,
                        public ItemRecord,
                        public std::enable_shared_from_this<ItemArray> {
 public:
  struct State {
    std::optional<std::string> help;
    std::optional<Ptr<ElementList>> elements;
  };
  explicit ItemArray(JournalPtr j) : ItemRecord(std::move(j), "HostItemArray") {}
  using ItemRecord::Ref;
  void Help(std::string_view text) override;
  Ptr<HostElementList> Elements() override;
  void Elements(const Ptr<HostElementList>& list) override;
  void Ref(const Ptr<HostItemRef>& ref) override;
  Ptr<HostItem> AsItem() override;
  const State& state() const { return s_; }

 protected:
  Ptr<HostArrayView> ThisArray() override { return shared_from_this(); }

 private:
  State s_;
};

class Member final : public HostMember, public Record {
 public:
  struct State {
    std::optional<std::string> name, description, help;
    std::optional<Ptr<ItemRef>> ref;
  };
  explicit Member(JournalPtr j) : Record(std::move(j), "HostMember") {}
  void Name(std::string_view name) override;
  void Description(std::string_view text) override;
  void Help(std::string_view text) override;
  void Ref(const Ptr<HostItemRef>& ref) override;
  const State& state() const { return s_; }

 private:
  State s_;
};

using MemberList = ListRecord<HostMemberList, Member, "HostMemberList">;

class Collection final : public HostCollection,
                         public ItemRecord,
                         public std::enable_shared_from_this<Collection> {
 public:
  struct State {
    std::optional<std::string> label;
    std::optional<Ptr<MemberList>> members;
  };
  explicit Collection(JournalPtr j) : ItemRecord(std::move(j), "HostCollection") {}
  using ItemRecord::Ref;
  Ptr<HostMemberList> Members() override;
  void Members(const Ptr<HostMemberList>& list) override;
  void Label(std::string_view text) override;
  void Ref(const Ptr<HostItemRef>& ref) override;
  Ptr<HostItem> AsItem() override;
  const State& state() const { return s_; }

 protected:
  Ptr<HostCollectionView> ThisCollection() override { return shared_from_this(); }

 private:
  State s_;
};

// ---------------------------------------------------------------------------
// Method locals (used by method bodies through the method runtime)

class LocalArray final : public MethodLocalArray, public Record {
 public:
  explicit LocalArray(JournalPtr j) : Record(std::move(j), "MethodLocalArray") {}
  void Size(std::int32_t size) override;
  std::string Value() override;
  void Value(std::string_view content) override;
  std::uint8_t Element(std::int32_t index) override;
  const std::string& content() const { return content_; }
  // Host side: the runtime stores into the array (status bytes).
  void set_content(std::string content) { content_ = std::move(content); }

 private:
  std::string content_;
};

class Locals final : public MethodLocals, public Record {
 public:
  explicit Locals(JournalPtr j) : Record(std::move(j), "MethodLocals") {}
  void AddArray(std::string_view name, const Ptr<MethodLocalArray>& array) override;
  void AddLong(std::string_view name, std::int32_t* local) override;
  const std::vector<std::pair<std::string, Ptr<LocalArray>>>& arrays() const { return arrays_; }
  const std::vector<std::pair<std::string, std::int32_t*>>& longs() const { return longs_; }

 private:
  std::vector<std::pair<std::string, Ptr<LocalArray>>> arrays_;
  std::vector<std::pair<std::string, std::int32_t*>> longs_;
};

}  // namespace kvx::host
