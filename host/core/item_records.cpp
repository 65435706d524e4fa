/*
 * Implements the host's records of variables, menus and methods. Each operation first notes its
 * call through Note, then reads or writes the record's State. Most Variable operations call Settle
 * first, so a computation installed with DeferAttributes fills the attributes before any of them
 * is read or overwritten. Ref, AsItem and Value skip that step, and Value runs the hook installed
 * with WatchValue instead. Menu items, menus and methods have no deferred step.
 */
#include "host/core/item_records.h"

namespace kvx::host {

Variable::Variable(JournalPtr j, Ptr<FlagSet> class_flags, Ptr<TypeInfo> type)
    : ItemRecord(std::move(j), "HostVariable"),
      class_flags_(std::move(class_flags)),
      type_(std::move(type)) {}

// The computation is moved out and pending_ is cleared before it runs. It therefore runs at most
// once, and any call it makes back into this record, which Settles again, finds nothing pending
// instead of recursing. If it throws, pending_ stays empty and it is not run again.
void Variable::Settle() {
  if (!pending_) return;
  auto compute = std::move(pending_);
  pending_ = nullptr;
  compute(*this);
}

Ptr<HostFlagSet> Variable::Class() {
  Note("Class");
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

void Variable::WriteActions(std::optional<Ptr<RefList>>& slot, const Ptr<HostRefList>& list,
                            std::string_view op) {
  Note(op, list);
  Settle();
  // All four action lists go through here. Each call replaces whatever list the slot held before.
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
  // Replaces the type record given at construction, so a later Type() returns this one.
  type_ = Own<TypeInfo>(type, false, "HostVariable.Type");
}

Truth Variable::Validity() {
  Note("Validity");
  Settle();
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
  // The index is checked before the array is created, so a rejected index leaves handling unset.
  CheckIndex(index, kvx::Handling::Count, class_name(), "Handling");
  // The first write creates both entries as true. For example, Handling(1, false) on a fresh
  // record gives {true, false}.
  if (!s_.handling)
    s_.handling = std::array<bool, kvx::Handling::Count>{true, true};  // the host's default: read and write
  (*s_.handling)[index] = IsTrue(value);
}

void Variable::Ref(const Ptr<HostItemRef>& ref) {
  Note("Ref", ref);
  WriteRef(ref, "HostVariable.Ref");
}

Ptr<HostItem> Variable::AsItem() {
  Note("AsItem");
  return shared_from_this();
}

Tagged Variable::Value() {
  Note("Value");
  // Reading the value does not settle the attributes. The hook may replace s_.value before the
  // copy is returned.
  if (before_value_) before_value_(*this);
  return s_.value;
}

// ---------------------------------------------------------------------------
// Menus and methods

void MenuItem::Ref(const Ptr<HostItemRef>& ref) {
  Note("Ref", ref);
  s_.ref = Own<ItemRef>(ref, true, "HostMenuItem.Ref");
}

void MenuItem::Qualifier(std::int32_t index, Truth value) {
  Note("Qualifier", index, value);
  // Only negative indexes are refused; there is no upper bound. Writing the same index again
  // overwrites its entry in the map.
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

}  // namespace kvx::host
