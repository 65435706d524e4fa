// One session of the reference host with one component: the loaded library,
// the journal, the factory, the component model, the kernel and the current
// values. Opening a session registers every item of the component; after
// that, records are computed one request at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/component_model.h"
#include "host/core/error.h"
#include "host/core/factory.h"
#include "host/core/journal.h"
#include "host/core/kernel.h"
#include "host/core/loader.h"
#include "host/core/records.h"
#include "host/core/values.h"
#include "host/core/version_block.h"
#include "model/interfaces.h"

namespace kvx::host {

// The kind names of items as ddhost shows them: variable menu method array
// collection command relation ("edit display" has no items).
std::string_view KindName(std::int32_t kind);
std::optional<std::int32_t> KindFromName(std::string_view name);

// The outcome of one Compute request.
struct Outcome {
  Ptr<ItemRecord> record;
  std::int32_t kind = 0;
  std::string operation;           // "ComputeVarAttrs(MEASVARVOLFLOW)", the one that failed if any
  std::vector<std::string> log;    // message-log lines written during the request
  std::vector<std::string> trace;  // journal lines of the request (when the journal records)
  std::optional<bool> validity;    // methods: what ComputeMethodValidity returned
  std::optional<HostError> error;  // the failure that ended the request
};

// Everything KernelInformation and the library's resources tell.
struct Identity {
  std::string device_name, manufacturer_name, server_name, device_description, local_version;
  std::string server_path, external_help_file;
  std::array<std::string, 14> std_menu_entries;  // MenuId 0 to 13
  std::array<std::int32_t, 2> ext_menu_entries{};
  Picture manufacturer_icon, device_icon;
  std::optional<VersionInfo> version;  // none when the block is missing or malformed
  std::string version_error;
  std::vector<std::pair<std::int32_t, std::string>> strings;   // string table entries
  std::vector<std::pair<std::string, std::string>> resources;  // named resources as hex
};

class Session {
 public:
  // Loads the component (LoadError), creates its two objects and registers
  // its items (RequestFailed). `device_state` is the simulated device's
  // state; the host's current values start as a copy of it.
  static std::unique_ptr<Session> Open(const std::string& component_path, Values device_state);

  // Over objects already created (a component written for a test).
  Session(std::shared_ptr<const IKernelInformation> info, std::shared_ptr<const IDDDataModel> model,
          Values device_state, std::shared_ptr<ComponentLibrary> library = nullptr);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Calls the eight Init operations in order with a command list and a
  // relation list. Throws RequestFailed.
  void Register();

  Journal& journal() { return *journal_; }
  Factory& factory() { return factory_; }
  Kernel& kernel() { return *kernel_; }
  ComponentModel& component_model() { return *cm_; }
  const IDDDataModel& model() const { return *model_; }
  const IKernelInformation& kernel_information() const { return *info_; }
  const ComponentLibrary* library() const { return library_.get(); }

  // Registered items in registration order, and by name.
  const std::vector<Ptr<ItemRecord>>& items() const { return cm_->items()->items(); }
  Ptr<ItemRecord> Find(std::string_view name) const { return cm_->items()->Find(name); }
  const RefList& command_list() const { return *commands_; }
  const RefList& relation_list() const { return *relations_; }

  // The simulated device's state and the host's current values.
  const Values& device_state() const { return device_state_; }
  Values& values() { return values_; }

  // Computes the record of a registered item through its Compute operation
  // (methods also through ComputeMethodValidity). Failures of the component
  // come back in Outcome::error; nothing escapes.
  Outcome Compute(const Ptr<ItemRecord>& item);

  Identity ReadIdentity() const;

 private:
  std::shared_ptr<ComponentLibrary> library_;
  std::shared_ptr<const IKernelInformation> info_;
  std::shared_ptr<const IDDDataModel> model_;
  JournalPtr journal_;
  Factory factory_;
  std::shared_ptr<ComponentModel> cm_;
  Values device_state_;
  Values values_;
  std::shared_ptr<Kernel> kernel_;
  Ptr<RefList> commands_;
  Ptr<RefList> relations_;
};

}  // namespace kvx::host
