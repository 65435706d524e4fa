/*
 * Defines the journal argument formatters and the item-reference and item-view methods declared in
 * record_base.h. The interface calls here note themselves in the journal before answering, and the
 * As views ask the subclass hook for the view and report kErrNoInterface when it has none.
 */
#include "host/core/record_base.h"

#include <nlohmann/json.hpp>

#include "host/core/display_text.h"

namespace kvx::host {

// ---------------------------------------------------------------------------
// Journal argument formatting

std::string QuoteText(std::string_view text) {
  // A JSON string dump quotes and escapes the text; the replace handler substitutes invalid UTF-8
  // instead of throwing.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Prefixes the value with its kind, for example an I32 holding 7 becomes i32:7; a kind outside the
// enum gives ?.
std::string FormatTagged(const Tagged& value) {
  switch (value.kind()) {
    case TagKind::Empty:
      return "empty";
    case TagKind::Byte:
      return "u8:" + std::to_string(value.byte());
    case TagKind::I16:
      return "i16:" + std::to_string(value.i16());
    case TagKind::I32:
      return "i32:" + std::to_string(value.i32());
    case TagKind::F64:
      return "f64:" + ShortestNumber(value.f64());
    case TagKind::Text:
      return "text:" + QuoteText(value.text());
    case TagKind::Bool:
      return value.boolean() ? "bool:true" : "bool:false";
  }
  return "?";
}

std::string FormatObject(const HostObject* object) {
  if (object == nullptr) return "Nothing";
  // Only the host's own records carry a journal name; any other object shows as ?.
  if (auto* record = dynamic_cast<const Record*>(object)) return record->JournalName();
  return "?";
}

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

void ItemRef::Init(std::string_view name, std::int32_t kind) {
  Note("Init", name, kind);
  Set(name, kind);
}

// An empty name is written as two quote characters so the argument still shows in the journal
// line.
std::string ItemRef::JournalName() const { return name_.empty() ? std::string("\"\"") : name_; }

Ptr<HostItemRef> ItemRecord::Ref() {
  NoteItem("Ref");
  return ref_;
}

namespace {

template <class T>
Ptr<T> Viewed(Ptr<T> view, const ItemRecord& item, std::string_view op, std::string_view what) {
  // The hooks return nothing by default, so only a subclass that overrides the matching This hook
  // gets past this check.
  if (!view)
    throw HostError(kErrNoInterface, "HostItem." + std::string(op),
                    "item '" + item.name() + "' is not " + std::string(what));
  return view;
}

}  // namespace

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

std::string ItemRecord::JournalName() const { return ref_ ? ref_->JournalName() : std::string(class_name()); }

void ItemRecord::WriteRef(const Ptr<HostItemRef>& ref, std::string_view source) {
  ref_ = Own<ItemRef>(ref, false, source);
}

}  // namespace kvx::host
