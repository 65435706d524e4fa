// The records of a variable's type: the type itself (code, size, ranges,
// formats), its enumerated and bit-enumerated values with their classes,
// and the flag sets.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/record_base.h"

namespace kvx::host {

// Declared ahead so that TypeInfo::State can hold a pointer to it.
class ItemArray;

// Holds a fixed number of flags, all false until the component sets them.
class FlagSet final : public HostFlagSet, public Record {
 public:
  FlagSet(JournalPtr j, std::int32_t count) : Record(std::move(j), "HostFlagSet"), flags_(count, false) {}
  void Flag(std::int32_t index, Truth value) override;
  // False until the component first sets a flag.
  bool touched() const { return touched_; }
  // Until touched() is true, every entry here is false only because it is the default.
  const std::vector<bool>& flags() const { return flags_; }

 private:
  std::vector<bool> flags_;
  bool touched_ = false;
};

class EnumValue final : public HostEnumValue, public Record {
 public:
  // Fields stay empty optionals until their setter is called, so an empty field means the setter
  // was never called.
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
    // Plain bools that default to false, so unlike kind they cannot tell "never written" from a
    // written false.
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
    // Holds only the indices the component wrote, in index order.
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
    // Written as host::StatusClass because inside BitEnumValue the member function StatusClass
    // hides the class name.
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

// Unlike the enumerated entries of TypeInfo, values added here are never replaced.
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
    // Keyed by range index, so each index keeps only its last value and the indices need not be
    // contiguous.
    std::map<std::int32_t, Tagged> min, max;  // by range index
    std::optional<Tagged> scaling_factor;
    std::optional<std::string> display_format, edit_format;
    std::optional<std::int32_t> max_enum_value, max_bit_mask;
    // A vector and not a map, so that entries come back in the order the component first added
    // them. host:: is needed because the member functions EnumValue and BitEnumValue hide those
    // class names.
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
  // The overload with no entry argument only reads. The two-argument overload adds an entry or
  // replaces one.
  Ptr<HostEnumValue> EnumValue(std::int32_t value) override;
  void EnumValue(std::int32_t value, const Ptr<HostEnumValue>& entry) override;
  void BitEnumValue(std::int32_t mask, const Ptr<HostBitEnumValue>& entry) override;
  // IndexedArray and IndexValues each pair a reader with a setter, so the component can read back
  // what it wrote earlier.
  Ptr<HostArrayView> IndexedArray() override;
  void IndexedArray(const Ptr<HostArrayView>& array) override;
  Ptr<HostIndexValueList> IndexValues() override;
  void IndexValues(const Ptr<HostIndexValueList>& list) override;
  const State& state() const { return s_; }

 private:
  State s_;
};

}  // namespace kvx::host
