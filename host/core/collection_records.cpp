/*
 * Setters and getters for the records of relations, array elements, arrays, members and
 * collections. Each method first passes its name and arguments to Note, then stores the value in
 * the record's State or reads it back from there. List-valued properties are converted with Own to
 * the concrete list type that the State holds, and are returned with ReadBack. Relations, arrays
 * and collections hand their reference to the shared ItemRecord::WriteRef, while elements and
 * members keep theirs in their own State. Setting a property again replaces the earlier value.
 */
#include "host/core/collection_records.h"

namespace kvx::host {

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

// Requires the relation to be owned by a std::shared_ptr, because shared_from_this throws
// std::bad_weak_ptr otherwise.
Ptr<HostItem> Relation::AsItem() {
  Note("AsItem");
  return shared_from_this();
}

// An index that was never set reads as 0. The stored 32-bit value is narrowed to 16 bits, so 70000
// would read back as 4464.
std::int16_t Element::Index() {
  Note("Index");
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

// Positions are zero-based indexes into entries_. CheckIndex checks the position against the count
// before entries_ is read.
Ptr<HostElement> ElementList::Item(std::int32_t position) {
  Note("Item", position);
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

}  // namespace kvx::host
