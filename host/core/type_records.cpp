/*
 * Implements the type records' calls. Every call first notes itself in the journal and then reads
 * or writes the record's state. Scalar setters overwrite, so the last write wins. Objects passed
 * in by the component go through Own with a context name before they are kept. Reads of kept
 * objects go through ReadBack. Enumerated and bit-enumerated entries are keyed by value or mask,
 * so repeated requests replace entries rather than add more.
 */
#include "host/core/type_records.h"

#include "host/core/collection_records.h"

namespace kvx::host {

namespace {

// The component adds its entries anew on every request: an entry of a value
// the type already has takes that entry's place, so entries never pile up.
template <class Entry>
void AddOrReplace(std::vector<std::pair<std::int32_t, Entry>>& list, std::int32_t key, Entry entry) {
  // A linear scan that keeps first-insertion order. For example, adding 1, 2 and then 1 again
  // leaves [(1,new), (2,old)].
  for (auto& [k, e] : list) {
    if (k == key) {
      e = std::move(entry);
      return;
    }
  }
  list.emplace_back(key, std::move(entry));
}

}  // namespace

// ---------------------------------------------------------------------------
// Variables and their types

void FlagSet::Flag(std::int32_t index, Truth value) {
  // The note comes before the check, so a call rejected for a bad index still shows in the
  // journal.
  Note("Flag", index, value);
  // The valid indices are 0 to count-1, where count was fixed when the set was made.
  CheckIndex(index, static_cast<std::int32_t>(flags_.size()), class_name(), "Flag");
  flags_[index] = IsTrue(value);
  // Set only after a successful write, so a rejected call leaves touched() false.
  touched_ = true;
}

void EnumValue::Value(std::int32_t value) {
  Note("Value", value);
  s_.value = value;
}

// Returns an empty view when no description has been written. The view points into s_, so the next
// Description write can invalidate it.
std::string_view EnumValue::Description() {
  Note("Description");
  return s_.description ? std::string_view(*s_.description) : std::string_view();
}

void EnumValue::Description(std::string_view text) {
  Note("Description", text);
  s_.description = std::string(text);
}

void EnumValue::Help(std::string_view text) {
  Note("Help", text);
  s_.help = std::string(text);
}

void OutputClass::Flag(std::int32_t index, Truth value) {
  Note("Flag", index, value);
  // The index must be 0 or 1. Manual selects manual, and the other valid index selects bad.
  CheckIndex(index, 2, class_name(), "Flag");
  (index == OutputClassFlag::Manual ? s_.manual : s_.bad) = IsTrue(value);
}

void OutputClass::Kind(std::int32_t kind) {
  Note("Kind", kind);
  s_.kind = kind;
}

Ptr<HostOutputClassList> StatusClass::OutputClasses() {
  Note("OutputClasses");
  return ReadBack(s_.output_classes, class_name(), "OutputClasses");
}

void StatusClass::OutputClasses(const Ptr<HostOutputClassList>& list) {
  Note("OutputClasses", list);
  s_.output_classes = Own<OutputClassList>(list, true, "HostStatusClass.OutputClasses");
}

void StatusClass::Flag(std::int32_t index, Truth value) {
  Note("Flag", index, value);
  CheckNotNegative(index, class_name(), "Flag");
  // Only negative indices are rejected. Any other index becomes a map key, even one never seen
  // before.
  s_.flags[index] = IsTrue(value);
}

void BitEnumValue::Mask(std::int32_t mask) {
  Note("Mask", mask);
  s_.mask = mask;
}

void BitEnumValue::Description(std::string_view text) {
  Note("Description", text);
  s_.description = std::string(text);
}

void BitEnumValue::Help(std::string_view text) {
  Note("Help", text);
  s_.help = std::string(text);
}

void BitEnumValue::FunctionClass(const Ptr<HostFlagSet>& flags) {
  Note("FunctionClass", flags);
  s_.function_class = Own<FlagSet>(flags, true, "HostBitEnumValue.FunctionClass");
}

Ptr<HostStatusClass> BitEnumValue::StatusClass() {
  Note("StatusClass");
  return ReadBack(s_.status_class, class_name(), "StatusClass");
}

void BitEnumValue::StatusClass(const Ptr<HostStatusClass>& status) {
  Note("StatusClass", status);
  s_.status_class = Own<host::StatusClass>(status, true, "HostBitEnumValue.StatusClass");
}

void BitEnumValue::Actions(const Ptr<HostItemRef>& method) {
  Note("Actions", method);
  s_.actions = Own<ItemRef>(method, true, "HostBitEnumValue.Actions");
}

// Keeps every value in order, duplicates included.
void IndexValueList::Add(const Tagged& value) {
  Note("Add", value);
  values_.push_back(value);
}

void TypeInfo::TypeCode(std::int32_t code) {
  Note("TypeCode", code);
  s_.code = code;
}

void TypeInfo::Size(std::int16_t size) {
  Note("Size", size);
  s_.size = size;
}

void TypeInfo::Unnamed(std::int16_t value) {
  Note("Unnamed", value);
  s_.unnamed = value;
}

void TypeInfo::MinValue(std::int32_t index, const Tagged& value) {
  Note("MinValue", index, value);
  // The index is not checked. A repeated index replaces the earlier bound.
  s_.min[index] = value;
}

void TypeInfo::MaxValue(std::int32_t index, const Tagged& value) {
  Note("MaxValue", index, value);
  s_.max[index] = value;
}

void TypeInfo::ScalingFactor(const Tagged& value) {
  Note("ScalingFactor", value);
  s_.scaling_factor = value;
}

void TypeInfo::DisplayFormat(std::string_view format) {
  Note("DisplayFormat", format);
  s_.display_format = std::string(format);
}

void TypeInfo::EditFormat(std::string_view format) {
  Note("EditFormat", format);
  s_.edit_format = std::string(format);
}

void TypeInfo::MaxEnumValue(std::int32_t value) {
  Note("MaxEnumValue", value);
  s_.max_enum_value = value;
}

void TypeInfo::MaxBitMask(std::int32_t mask) {
  Note("MaxBitMask", mask);
  s_.max_bit_mask = mask;
}

Ptr<HostEnumValue> TypeInfo::EnumValue(std::int32_t value) {
  Note("EnumValue", value);
  // Returns the first entry with that value, or nullptr if none was added. A read never creates an
  // entry.
  for (const auto& [v, entry] : s_.enums) {
    if (v == value) return entry;
  }
  return nullptr;
}

void TypeInfo::EnumValue(std::int32_t value, const Ptr<HostEnumValue>& entry) {
  Note("EnumValue", value, entry);
  // A value that is already present keeps its position but gets the new entry.
  AddOrReplace(s_.enums, value, Own<host::EnumValue>(entry, false, "HostTypeInfo.EnumValue"));
}

void TypeInfo::BitEnumValue(std::int32_t mask, const Ptr<HostBitEnumValue>& entry) {
  Note("BitEnumValue", mask, entry);
  AddOrReplace(s_.bit_enums, mask, Own<host::BitEnumValue>(entry, false, "HostTypeInfo.BitEnumValue"));
}

Ptr<HostArrayView> TypeInfo::IndexedArray() {
  Note("IndexedArray");
  return ReadBack(s_.indexed_array, class_name(), "IndexedArray");
}

void TypeInfo::IndexedArray(const Ptr<HostArrayView>& array) {
  Note("IndexedArray", array);
  s_.indexed_array = Own<ItemArray>(array, true, "HostTypeInfo.IndexedArray");
}

Ptr<HostIndexValueList> TypeInfo::IndexValues() {
  Note("IndexValues");
  return ReadBack(s_.index_values, class_name(), "IndexValues");
}

void TypeInfo::IndexValues(const Ptr<HostIndexValueList>& list) {
  Note("IndexValues", list);
  s_.index_values = Own<IndexValueList>(list, true, "HostTypeInfo.IndexValues");
}

}  // namespace kvx::host
