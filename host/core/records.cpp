/*
 * Implements the host-side records the component fills while it describes its items: type
 * descriptions, variables, menus, methods, commands and the other item kinds. Each interface call
 * first writes a journal line through Note, then reads or stores the record's state, mostly an s_
 * struct. Records the component passes in are converted to the host's own classes with Own, which
 * refuses foreign objects and accepts nothing only where the setter passes true. Getters of
 * optional attributes fail through ReadBack when the component never set them, and a Variable
 * first runs its pending deferred computation through Settle.
 */
#include "host/core/records.h"

#include <nlohmann/json.hpp>

#include "host/core/display_text.h"

namespace kvx::host {

namespace {

// The component adds its entries anew on every request: an entry of a value
// the type already has takes that entry's place, so entries never pile up.
template <class Entry>
void AddOrReplace(std::vector<std::pair<std::int32_t, Entry>>& list, std::int32_t key, Entry entry) {
  // Linear scan by key; a repeated key overwrites the entry in its original position, so adding
  // enum value 3 twice leaves one entry where 3 first went.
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
// Journal argument formatting

std::string QuoteText(std::string_view text) {
  // Quotes the text as a JSON string; invalid UTF-8 is replaced rather than thrown on.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The journal form of a tagged value comes from the shared TaggedText formatter.
std::string FormatTagged(const Tagged& value) { return TaggedText(value, TaggedForm::Journal); }

std::string FormatObject(const HostObject* object) {
  if (object == nullptr) return "Nothing";
  // Only objects derived from Record have a journal name; anything else prints as ?.
  if (auto* record = dynamic_cast<const Record*>(object)) return record->JournalName();
  return "?";
}

namespace {

bool IsTrue(Truth t) { return t != 0; }

// Builds the caller name that errors report, for example HostVariable and Handling give
// HostVariable.Handling.
std::string Source(std::string_view cls, std::string_view op) {
  return std::string(cls) + "." + std::string(op);
}

// Accepts 0 to count-1: with count 3 an index of 3 is reported as outside 0 to 2, and with an
// empty list every index fails as outside 0 to -1.
void CheckIndex(std::int32_t index, std::int32_t count, std::string_view cls, std::string_view op) {
  if (index < 0 || index >= count) {
    throw HostError(kErrInvalidArg, Source(cls, op),
                    "index " + std::to_string(index) + " outside 0 to " + std::to_string(count - 1));
  }
}

// Only the lower bound is checked.
void CheckNotNegative(std::int32_t index, std::string_view cls, std::string_view op) {
  if (index < 0) throw HostError(kErrInvalidArg, Source(cls, op), "negative index " + std::to_string(index));
}

// The optional separates never set, which throws kErrPointer, from set to nothing, where the slot
// holds a null pointer that is returned without error.
template <class T>
Ptr<T> ReadBack(const std::optional<Ptr<T>>& slot, std::string_view cls, std::string_view op) {
  if (!slot) throw HostError(kErrPointer, Source(cls, op), "the attribute was never set");
  return *slot;
}

}  // namespace

// ---------------------------------------------------------------------------
// References and items

std::string_view ItemRef::Name() const {
  Note("Name");
  return name_;
}

std::int32_t ItemRef::Kind() const {
  Note("Kind");
  return kind_;
}

// Init journals the call; the host itself fills a reference silently through Set.
void ItemRef::Init(std::string_view name, std::int32_t kind) {
  Note("Init", name, kind);
  Set(name, kind);
}

// An empty name is written as two quote characters so the argument stays visible.
std::string ItemRef::JournalName() const { return name_.empty() ? std::string("\"\"") : name_; }

Ptr<HostItemRef> ItemRecord::Ref() {
  NoteItem("Ref");
  return ref_;
}

namespace {

template <class T>
Ptr<T> Viewed(Ptr<T> view, const ItemRecord& item, std::string_view op, std::string_view what) {
  // The error names the item, which is empty before registration gave it a reference, giving for
  // example item '' is not a method.
  if (!view)
    throw HostError(kErrNoInterface, Source("HostItem", op),
                    "item '" + item.name() + "' is not " + std::string(what));
  return view;
}

}  // namespace

// ItemRecord's own hooks return nothing, so only an item class that overrides ThisVariable yields
// a view; any other item gets kErrNoInterface.
Ptr<HostVariable> ItemRecord::AsVariable() {
  NoteItem("AsVariable");
  return Viewed(ThisVariable(), *this, "AsVariable", "a variable");
}

Ptr<HostMethod> ItemRecord::AsMethod() {
  NoteItem("AsMethod");
  return Viewed(ThisMethod(), *this, "AsMethod", "a method");
}

Ptr<HostArrayView> ItemRecord::AsArray() {
  NoteItem("AsArray");
  return Viewed(ThisArray(), *this, "AsArray", "an array");
}

Ptr<HostCollectionView> ItemRecord::AsCollection() {
  NoteItem("AsCollection");
  return Viewed(ThisCollection(), *this, "AsCollection", "a collection");
}

// A referenced item shows in the journal under its reference's name, an unreferenced one under its
// class name.
std::string ItemRecord::JournalName() const { return ref_ ? ref_->JournalName() : std::string(class_name()); }

void ItemRecord::WriteRef(const Ptr<HostItemRef>& ref, std::string_view source) {
  // Nothing is refused here: an item's reference must be a host ItemRef.
  ref_ = Own<ItemRef>(ref, false, source);
}

// ---------------------------------------------------------------------------
// Variables and their types

void FlagSet::Flag(std::int32_t index, Truth value) {
  Note("Flag", index, value);
  // The index must fall within the flags the set already holds, so this call never grows the set;
  // touched_ then records that the component wrote a flag.
  CheckIndex(index, static_cast<std::int32_t>(flags_.size()), class_name(), "Flag");
  flags_[index] = IsTrue(value);
  touched_ = true;
}

void EnumValue::Value(std::int32_t value) {
  Note("Value", value);
  s_.value = value;
}

std::string_view EnumValue::Description() {
  Note("Description");
  // An unset description reads back as an empty view rather than an error.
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
  // Only two flags exist: Manual selects manual, and the other index that passes the check selects
  // bad.
  CheckIndex(index, 2, class_name(), "Flag");
  (index == OutputClassFlag::Manual ? s_.manual : s_.bad) = IsTrue(value);
}

void OutputClass::Kind(std::int32_t kind) {
  Note("Kind", kind);
  s_.kind = kind;
}

Ptr<HostOutputClassList> StatusClass::OutputClasses() {
  Note("OutputClasses");
  // Throws when OutputClasses was never set; a list set to nothing reads back as nothing.
  return ReadBack(s_.output_classes, class_name(), "OutputClasses");
}

void StatusClass::OutputClasses(const Ptr<HostOutputClassList>& list) {
  Note("OutputClasses", list);
  // Nothing is allowed and is stored as an explicitly empty slot.
  s_.output_classes = Own<OutputClassList>(list, true, "HostStatusClass.OutputClasses");
}

void StatusClass::Flag(std::int32_t index, Truth value) {
  Note("Flag", index, value);
  CheckNotNegative(index, class_name(), "Flag");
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
  // FunctionClass may be nothing; anything else must be the host's FlagSet.
  s_.function_class = Own<FlagSet>(flags, true, "HostBitEnumValue.FunctionClass");
}

Ptr<HostStatusClass> BitEnumValue::StatusClass() {
  Note("StatusClass");
  return ReadBack(s_.status_class, class_name(), "StatusClass");
}

void BitEnumValue::StatusClass(const Ptr<HostStatusClass>& status) {
  Note("StatusClass", status);
  // Qualified with host:: because the member function StatusClass hides the class of the same name
  // inside BitEnumValue.
  s_.status_class = Own<host::StatusClass>(status, true, "HostBitEnumValue.StatusClass");
}

void BitEnumValue::Actions(const Ptr<HostItemRef>& method) {
  Note("Actions", method);
  s_.actions = Own<ItemRef>(method, true, "HostBitEnumValue.Actions");
}

void IndexValueList::Add(const Tagged& value) {
  Note("Add", value);
  // Appends in call order; duplicates are kept.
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
  // The index picks which bound slot in s_.min receives the value; MaxValue does the same for
  // s_.max.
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
  // Linear search; a value never added gives nothing, not an error, unlike the ReadBack getters.
  for (const auto& [v, entry] : s_.enums) {
    if (v == value) return entry;
  }
  return nullptr;
}

void TypeInfo::EnumValue(std::int32_t value, const Ptr<HostEnumValue>& entry) {
  Note("EnumValue", value, entry);
  // Qualified because the getter EnumValue hides the class name; an entry is required, and a
  // repeated value replaces the earlier entry.
  AddOrReplace(s_.enums, value, Own<host::EnumValue>(entry, false, "HostTypeInfo.EnumValue"));
}

void TypeInfo::BitEnumValue(std::int32_t mask, const Ptr<HostBitEnumValue>& entry) {
  Note("BitEnumValue", mask, entry);
  // Keyed by mask, so a second entry for the same mask replaces the first.
  AddOrReplace(s_.bit_enums, mask, Own<host::BitEnumValue>(entry, false, "HostTypeInfo.BitEnumValue"));
}

Ptr<HostArrayView> TypeInfo::IndexedArray() {
  Note("IndexedArray");
  return ReadBack(s_.indexed_array, class_name(), "IndexedArray");
}

void TypeInfo::IndexedArray(const Ptr<HostArrayView>& array) {
  Note("IndexedArray", array);
  // Only the host's ItemArray, or nothing, is accepted as the indexed array.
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

// The class flags and type arrive at construction, so Class and Type return them without a
// read-back check.
Variable::Variable(JournalPtr j, Ptr<FlagSet> class_flags, Ptr<TypeInfo> type)
    : ItemRecord(std::move(j), "HostVariable"),
      class_flags_(std::move(class_flags)),
      type_(std::move(type)) {}

// Runs the deferred computation at most once. pending_ is moved out and cleared before the call,
// so when the computation calls members of this variable their own Settle returns at once instead
// of recursing.
void Variable::Settle() {
  if (!pending_) return;
  auto compute = std::move(pending_);
  pending_ = nullptr;
  compute(*this);
}

Ptr<HostFlagSet> Variable::Class() {
  Note("Class");
  // Settling before a read or write lets a pending computation fill its values before the
  // component reads them, and stops it from later overwriting what the component writes.
  Settle();
  return class_flags_;
}

void Variable::ConstantUnit(std::string_view text) {
  Note("ConstantUnit", text);
  Settle();
  s_.constant_unit = std::string(text);
}

void Variable::Help(std::string_view text) {
  Note("Help", text);
  Settle();
  s_.help = std::string(text);
}

void Variable::Label(std::string_view text) {
  Note("Label", text);
  Settle();
  s_.label = std::string(text);
}

// Shared by the four action setters; the op name both labels the journal line and forms the error
// source, so PostReadActions gives HostVariable.PostReadActions.
void Variable::WriteActions(std::optional<Ptr<RefList>>& slot, const Ptr<HostRefList>& list,
                            std::string_view op) {
  Note(op, list);
  Settle();
  slot = Own<RefList>(list, true, Source(class_name(), op));
}

void Variable::PreEditActions(const Ptr<HostRefList>& list) {
  WriteActions(s_.pre_edit, list, "PreEditActions");
}
void Variable::PostEditActions(const Ptr<HostRefList>& list) {
  WriteActions(s_.post_edit, list, "PostEditActions");
}
void Variable::PostReadActions(const Ptr<HostRefList>& list) {
  WriteActions(s_.post_read, list, "PostReadActions");
}
void Variable::PostWriteActions(const Ptr<HostRefList>& list) {
  WriteActions(s_.post_write, list, "PostWriteActions");
}

Ptr<HostTypeInfo> Variable::Type() {
  Note("Type");
  Settle();
  return type_;
}

void Variable::Type(const Ptr<HostTypeInfo>& type) {
  Note("Type", type);
  Settle();
  // Unlike the action lists, a type is required: nothing throws kErrPointer.
  type_ = Own<TypeInfo>(type, false, "HostVariable.Type");
}

Truth Variable::Validity() {
  Note("Validity");
  Settle();
  // ToTruth turns the stored bool back into the interface's Truth.
  return ToTruth(s_.valid);
}

void Variable::Validity(Truth valid) {
  Note("Validity", valid);
  Settle();
  s_.valid = IsTrue(valid);
}

void Variable::Handling(std::int32_t index, Truth value) {
  Note("Handling", index, value);
  Settle();
  CheckIndex(index, kvx::Handling::Count, class_name(), "Handling");
  // The array exists only after the first write, starting from the default on the next line; a
  // first Handling(1, false) keeps element 0 true and clears element 1, while an untouched
  // variable keeps an empty optional.
  if (!s_.handling)
    s_.handling = std::array<bool, kvx::Handling::Count>{true, true};  // the host's default: read and write
  (*s_.handling)[index] = IsTrue(value);
}

void Variable::Ref(const Ptr<HostItemRef>& ref) {
  Note("Ref", ref);
  // Item records set their reference through WriteRef, which refuses nothing.
  WriteRef(ref, "HostVariable.Ref");
}

Ptr<HostItem> Variable::AsItem() {
  Note("AsItem");
  // Returns this record under its item interface; shared_from_this requires the variable to be
  // owned by a std::shared_ptr already.
  return shared_from_this();
}

Tagged Variable::Value() {
  Note("Value");
  // The before_value_ hook, when set, runs on every read so the host can refresh s_.value first;
  // Value does not call Settle.
  if (before_value_) before_value_(*this);
  return s_.value;
}

// ---------------------------------------------------------------------------
// Menus and methods

void MenuItem::Ref(const Ptr<HostItemRef>& ref) {
  Note("Ref", ref);
  // A menu item keeps its reference in its own state rather than through WriteRef, and nothing is
  // allowed.
  s_.ref = Own<ItemRef>(ref, true, "HostMenuItem.Ref");
}

void MenuItem::Qualifier(std::int32_t index, Truth value) {
  Note("Qualifier", index, value);
  CheckNotNegative(index, class_name(), "Qualifier");
  s_.qualifiers[index] = IsTrue(value);
}

Ptr<HostMenuItemList> Menu::Items() {
  Note("Items");
  return ReadBack(s_.items, class_name(), "Items");
}

void Menu::Items(const Ptr<HostMenuItemList>& list) {
  Note("Items", list);
  s_.items = Own<MenuItemList>(list, true, "HostMenu.Items");
}

void Menu::Label(std::string_view text) {
  Note("Label", text);
  s_.label = std::string(text);
}

void Menu::Ref(const Ptr<HostItemRef>& ref) {
  Note("Ref", ref);
  WriteRef(ref, "HostMenu.Ref");
}

Ptr<HostItem> Menu::AsItem() {
  Note("AsItem");
  return shared_from_this();
}

Method::Method(JournalPtr j, Ptr<FlagSet> class_flags)
    : ItemRecord(std::move(j), "HostMethod"), class_flags_(std::move(class_flags)) {}

Ptr<HostFlagSet> Method::Class() {
  Note("Class");
  return class_flags_;
}

void Method::Label(std::string_view text) {
  Note("Label", text);
  s_.label = std::string(text);
}

void Method::Help(std::string_view text) {
  Note("Help", text);
  s_.help = std::string(text);
}

Truth Method::Validity() {
  Note("Validity");
  return ToTruth(s_.valid);
}

void Method::Ref(const Ptr<HostItemRef>& ref) {
  Note("Ref", ref);
  WriteRef(ref, "HostMethod.Ref");
}

Ptr<HostItem> Method::AsItem() {
  Note("AsItem");
  return shared_from_this();
}

// ---------------------------------------------------------------------------
// Commands

void DataItem::Mask(std::int32_t mask) {
  Note("Mask", mask);
  s_.mask = mask;
}

void DataItem::IsIndex(Truth value) {
  Note("IsIndex", value);
  s_.is_index = IsTrue(value);
}

void DataItem::IsInfo(Truth value) {
  Note("IsInfo", value);
  s_.is_info = IsTrue(value);
}

void DataItem::Kind(std::int32_t kind) {
  Note("Kind", kind);
  s_.kind = kind;
}

void DataItem::Constant(const Tagged& value) {
  Note("Constant", value);
  s_.constant = value;
}

void DataItem::Ref(const Ptr<HostItemRef>& ref) {
  Note("Ref", ref);
  s_.ref = Own<ItemRef>(ref, true, "HostDataItem.Ref");
}

void Transaction::Number(std::int32_t number) {
  Note("Number", number);
  s_.number = number;
}

Ptr<HostDataItemList> Transaction::Request() {
  Note("Request");
  return ReadBack(s_.request, class_name(), "Request");
}

void Transaction::Request(const Ptr<HostDataItemList>& list) {
  Note("Request", list);
  s_.request = Own<DataItemList>(list, true, "HostTransaction.Request");
}

Ptr<HostDataItemList> Transaction::Reply() {
  Note("Reply");
  return ReadBack(s_.reply, class_name(), "Reply");
}

void Transaction::Reply(const Ptr<HostDataItemList>& list) {
  Note("Reply", list);
  s_.reply = Own<DataItemList>(list, true, "HostTransaction.Reply");
}

void ResponseCode::Code(std::int32_t code) {
  Note("Code", code);
  s_.code = code;
}

void ResponseCode::Description(std::string_view text) {
  Note("Description", text);
  s_.description = std::string(text);
}

void ResponseCode::Help(std::string_view text) {
  Note("Help", text);
  s_.help = std::string(text);
}

void ResponseCode::Type(std::int32_t type) {
  Note("Type", type);
  s_.type = type;
}

// The transaction list is supplied at construction, so Transactions returns it directly, without
// ReadBack, unlike ResponseCodes.
Command::Command(JournalPtr j, Ptr<TransactionList> transactions)
    : ItemRecord(std::move(j), "HostCommand"), transactions_(std::move(transactions)) {}

void Command::Number(std::int32_t number) {
  Note("Number", number);
  s_.number = number;
}

Ptr<HostTransactionList> Command::Transactions() {
  Note("Transactions");
  return transactions_;
}

Ptr<HostResponseCodeList> Command::ResponseCodes() {
  Note("ResponseCodes");
  return ReadBack(s_.response_codes, class_name(), "ResponseCodes");
}

void Command::ResponseCodes(const Ptr<HostResponseCodeList>& list) {
  Note("ResponseCodes", list);
  s_.response_codes = Own<ResponseCodeList>(list, true, "HostCommand.ResponseCodes");
}

void Command::Ref(const Ptr<HostItemRef>& ref) {
  Note("Ref", ref);
  WriteRef(ref, "HostCommand.Ref");
}

void Command::Operation(std::int32_t operation) {
  Note("Operation", operation);
  s_.operation = operation;
}

Ptr<HostItem> Command::AsItem() {
  Note("AsItem");
  return shared_from_this();
}

// ---------------------------------------------------------------------------
// Relations, arrays and collections

Ptr<HostRefCollection> Relation::Refreshed() {
  Note("Refreshed");
  return ReadBack(s_.refreshed, class_name(), "Refreshed");
}

void Relation::Refreshed(const Ptr<HostRefCollection>& list) {
  Note("Refreshed", list);
  s_.refreshed = Own<RefCollection>(list, true, "HostRelation.Refreshed");
}

Ptr<HostRefCollection> Relation::Triggers() {
  Note("Triggers");
  return ReadBack(s_.triggers, class_name(), "Triggers");
}

void Relation::Triggers(const Ptr<HostRefCollection>& list) {
  Note("Triggers", list);
  s_.triggers = Own<RefCollection>(list, true, "HostRelation.Triggers");
}

void Relation::Ref(const Ptr<HostItemRef>& ref) {
  Note("Ref", ref);
  WriteRef(ref, "HostRelation.Ref");
}

Ptr<HostItem> Relation::AsItem() {
  Note("AsItem");
  return shared_from_this();
}

std::int16_t Element::Index() {
  Note("Index");
  // An index never set reads as 0; the stored 32-bit value is narrowed to 16 bits, so 70000 would
  // read back as 4464.
  return static_cast<std::int16_t>(s_.index.value_or(0));
}

void Element::Index(std::int32_t index) {
  Note("Index", index);
  s_.index = index;
}

void Element::Description(std::string_view text) {
  Note("Description", text);
  s_.description = std::string(text);
}

void Element::Help(std::string_view text) {
  Note("Help", text);
  s_.help = std::string(text);
}

void Element::Ref(const Ptr<HostItemRef>& ref) {
  Note("Ref", ref);
  s_.ref = Own<ItemRef>(ref, true, "HostElement.Ref");
}

std::int32_t ElementList::Count() {
  Note("Count");
  return static_cast<std::int32_t>(entries_.size());
}

Ptr<HostElement> ElementList::Item(std::int32_t position) {
  Note("Item", position);
  // Positions are zero-based over entries_, in list order.
  CheckIndex(position, static_cast<std::int32_t>(entries_.size()), class_name(), "Item");
  return entries_[position];
}

void ItemArray::Help(std::string_view text) {
  Note("Help", text);
  s_.help = std::string(text);
}

Ptr<HostElementList> ItemArray::Elements() {
  Note("Elements");
  return ReadBack(s_.elements, class_name(), "Elements");
}

void ItemArray::Elements(const Ptr<HostElementList>& list) {
  Note("Elements", list);
  s_.elements = Own<ElementList>(list, true, "HostItemArray.Elements");
}

void ItemArray::Ref(const Ptr<HostItemRef>& ref) {
  Note("Ref", ref);
  WriteRef(ref, "HostItemArray.Ref");
}

Ptr<HostItem> ItemArray::AsItem() {
  Note("AsItem");
  return shared_from_this();
}

void Member::Name(std::string_view name) {
  Note("Name", name);
  s_.name = std::string(name);
}

void Member::Description(std::string_view text) {
  Note("Description", text);
  s_.description = std::string(text);
}

void Member::Help(std::string_view text) {
  Note("Help", text);
  s_.help = std::string(text);
}

void Member::Ref(const Ptr<HostItemRef>& ref) {
  Note("Ref", ref);
  s_.ref = Own<ItemRef>(ref, true, "HostMember.Ref");
}

Ptr<HostMemberList> Collection::Members() {
  Note("Members");
  return ReadBack(s_.members, class_name(), "Members");
}

void Collection::Members(const Ptr<HostMemberList>& list) {
  Note("Members", list);
  s_.members = Own<MemberList>(list, true, "HostCollection.Members");
}

void Collection::Label(std::string_view text) {
  Note("Label", text);
  s_.label = std::string(text);
}

void Collection::Ref(const Ptr<HostItemRef>& ref) {
  Note("Ref", ref);
  WriteRef(ref, "HostCollection.Ref");
}

Ptr<HostItem> Collection::AsItem() {
  Note("AsItem");
  return shared_from_this();
}

// ---------------------------------------------------------------------------
// Method locals

void LocalArray::Size(std::int32_t size) {
  Note("Size", size);
  CheckNotNegative(size, class_name(), "Size");
  // A negative size is refused before the size_t cast; a larger size pads with zero bytes and a
  // smaller one truncates.
  content_.resize(static_cast<std::size_t>(size), '\0');
}

std::string LocalArray::Value() {
  Note("Value");
  return content_;
}

void LocalArray::Value(std::string_view content) {
  Note("Value", content);
  content_ = std::string(content);
}

std::uint8_t LocalArray::Element(std::int32_t index) {
  Note("Element", index);
  CheckIndex(index, static_cast<std::int32_t>(content_.size()), class_name(), "Element");
  // The byte is returned unsigned, so stored values 128 to 255 do not come back negative.
  return static_cast<std::uint8_t>(content_[static_cast<std::size_t>(index)]);
}

void Locals::AddArray(std::string_view name, const Ptr<MethodLocalArray>& array) {
  Note("AddArray", name, array);
  // The array must be the host's LocalArray and nothing is refused; a repeated name is appended,
  // not replaced.
  arrays_.emplace_back(std::string(name), Own<LocalArray>(array, false, "MethodLocals.AddArray"));
}

void Locals::AddLong(std::string_view name, std::int32_t* local) {
  Note("AddLong", name);
  // The address itself is stored, not the value, so the component's long must stay alive while
  // longs() is used.
  if (local == nullptr) throw HostError(kErrPointer, "MethodLocals.AddLong", "no local passed");
  longs_.emplace_back(std::string(name), local);
}

}  // namespace kvx::host
