// The component model that the host hands to every request: the collection
// of registered items, the message log and the factory of new records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/factory.h"
#include "host/core/records.h"
#include "model/records.h"

namespace kvx::host {

class ItemCollection final : public HostItemCollection, public Record {
 public:
  explicit ItemCollection(JournalPtr j) : Record(std::move(j), "HostItemCollection") {}
  Ptr<HostItem> Item(const Ptr<HostItemRef>& ref) override;
  void Add(const Ptr<HostItem>& item) override;

  // Host side: the items in registration order, and look-ups by name.
  const std::vector<Ptr<ItemRecord>>& items() const { return items_; }
  Ptr<ItemRecord> Find(std::string_view name, std::int32_t kind) const;
  Ptr<ItemRecord> Find(std::string_view name) const;  // of any kind

 private:
  std::vector<Ptr<ItemRecord>> items_;
  // Name -> (kind, position in items_), in registration order per name.
  std::multimap<std::string, std::pair<std::int32_t, std::size_t>, std::less<>> index_;
};

class MessageLog final : public HostMessageLog, public Record {
 public:
  explicit MessageLog(JournalPtr j) : Record(std::move(j), "HostMessageLog") {}
  void Write(std::string_view text) override;
  // Every line written, in order; a request's lines are those from the size
  // at its start on.
  const std::vector<std::string>& lines() const { return lines_; }
  // Forgets every line (a long-lived host between sessions of work).
  void Clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

class ComponentModel final : public HostComponentModel, public Record {
 public:
  using RuntimeProvider = std::function<Ptr<HostMethodRuntime>(std::int32_t obj, std::string_view name)>;

  ComponentModel(JournalPtr j, host::Factory& factory, Ptr<ItemCollection> items, Ptr<host::MessageLog> log)
      : Record(std::move(j), "HostComponentModel"),
        factory_(factory),
        items_(std::move(items)),
        log_(std::move(log)) {}

  // Without a runtime provider, GetMethodRuntime fails the request.
  Ptr<HostMethodRuntime> GetMethodRuntime(std::int32_t obj, std::string_view name) override;
  Ptr<HostItemCollection> Items() override;
  Ptr<HostMessageLog> MessageLog() override;
  HostFactory& Factory() override { return factory_; }

  void set_runtime_provider(RuntimeProvider provider) { runtime_provider_ = std::move(provider); }
  const Ptr<ItemCollection>& items() const { return items_; }
  const Ptr<host::MessageLog>& log() const { return log_; }

 private:
  host::Factory& factory_;
  Ptr<ItemCollection> items_;
  Ptr<host::MessageLog> log_;
  RuntimeProvider runtime_provider_;
};

}  // namespace kvx::host
