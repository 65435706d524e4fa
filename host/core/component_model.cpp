/*
 * Registration and look-up of items by name and kind, the message log, and the component model's
 * accessors. ItemCollection keeps its items in a vector in registration order, together with a
 * name-keyed multimap of (kind, position). Add writes both; Item and Find read the multimap and
 * then fetch the item from the vector. The model hands out the collection and log it was built
 * with, and forwards method-runtime requests to a provider when one has been set.
 */
#include "host/core/component_model.h"

namespace kvx::host {

Ptr<HostItem> ItemCollection::Item(const Ptr<HostItemRef>& ref) {
  Note("Item", ref);
  auto own = Own<ItemRef>(ref, false, "HostItemCollection.Item");
  auto item = Find(own->name(), own->kind());
  if (!item) {
    throw HostError(kErrNotFound, "HostItemCollection.Item",
                    "no item named " + own->name() + " of kind " + std::to_string(own->kind()));
  }
  return item;
}

void ItemCollection::Add(const Ptr<HostItem>& item) {
  Note("Add", item);
  // The same name may be registered under different kinds; only a repeated (name, kind) pair is
  // refused.
  auto own = Own<ItemRecord>(item, false, "HostItemCollection.Add");
  if (!own->ref()) throw HostError(kErrInvalidArg, "HostItemCollection.Add", "the item has no reference");
  const std::string& name = own->ref()->name();
  const std::int32_t kind = own->ref()->kind();
  if (Find(name, kind)) {
    throw HostError(kErrInvalidArg, "HostItemCollection.Add", "item " + name + " is already registered");
  }
  // The stored position is items_.size() before push_back, which is the slot the item takes next.
  index_.emplace(name, std::make_pair(kind, items_.size()));
  items_.push_back(std::move(own));
}

Ptr<ItemRecord> ItemCollection::Find(std::string_view name, std::int32_t kind) const {
  auto [first, last] = index_.equal_range(name);
  for (auto it = first; it != last; ++it) {
    if (it->second.first == kind) return items_[it->second.second];
  }
  return nullptr;
}

Ptr<ItemRecord> ItemCollection::Find(std::string_view name) const {
  // The first registered of that name.
  auto it = index_.lower_bound(name);
  return it == index_.end() || it->first != name ? nullptr : items_[it->second.second];
}

void MessageLog::Write(std::string_view text) {
  Note("Write", text);
  // Lines written while the host computes a run-time record for its own
  // look-ups (the journal is suspended then) belong to no request of the
  // host's: they stay out of the log.
  if (journal()->suspended()) return;
  lines_.emplace_back(text);
}

Ptr<HostMethodRuntime> ComponentModel::GetMethodRuntime(std::int32_t obj, std::string_view name) {
  Note("GetMethodRuntime", obj, name);
  if (!runtime_provider_) {
    throw HostError(kErrFail, "HostComponentModel.GetMethodRuntime", "no method runtime in this host");
  }
  return runtime_provider_(obj, name);
}

Ptr<HostItemCollection> ComponentModel::Items() {
  Note("Items");
  return items_;
}

Ptr<HostMessageLog> ComponentModel::MessageLog() {
  Note("MessageLog");
  return log_;
}

}  // namespace kvx::host
