/*
 * Loads a component library, builds the journal, factory, component model and kernel around the
 * component's data model, registers the component's items through the Init operations, and then
 * computes one item's record per request. Open creates the library's two objects and calls
 * Register before returning it. The test constructor does not call Register, so the caller does.
 * Compute finds the message-log and journal lines of a single request by noting their sizes before
 * it starts. ReadIdentity gathers KernelInformation answers and, when a library is present, its
 * resources.
 */
#include "host/core/session.h"

#include <span>

#include "hart/bytes.h"
#include "host/core/compute_table.h"

namespace kvx::host {

// Looks the code up in ItemKind::kNames and falls back to "unknown" for a code not listed there.
std::string_view KindName(std::int32_t kind) { return NameOf(ItemKind::kNames, kind, "unknown"); }

// Searches the table in order and returns the first code with that name, or nullopt if none
// matches. Edit displays are skipped, so their name never maps back to a kind.
std::optional<std::int32_t> KindFromName(std::string_view name) {
  for (const auto& [code, n] : ItemKind::kNames) {
    if (n == name && code != ItemKind::EditDisplay) return code;
  }
  return std::nullopt;
}

// The library pointer is handed to the session so that ReadIdentity can read its resources later.
std::unique_ptr<Session> Session::Open(const std::string& component_path, Values device_state) {
  auto library = ComponentLibrary::Open(component_path);
  auto info = library->CreateKernelInformation();
  auto model = library->CreateDataModel();
  auto session =
      std::make_unique<Session>(std::move(info), std::move(model), std::move(device_state), library);
  session->Register();
  return session;
}

// Members are initialised in the order they are declared in session.h, not in the order of this
// list. journal_ must come before factory_, factory_ before cm_, device_state_ before values_
// (which copies it), and cm_ and values_ before kernel_. Reordering the declarations would hand
// these constructors unbuilt members.
Session::Session(std::shared_ptr<const IKernelInformation> info, std::shared_ptr<const IDDDataModel> model,
                 Values device_state, std::shared_ptr<ComponentLibrary> library)
    : library_(std::move(library)),
      info_(std::move(info)),
      model_(std::move(model)),
      journal_(std::make_shared<Journal>()),
      factory_(journal_),
      cm_(std::make_shared<ComponentModel>(journal_, factory_, factory_.Make<ItemCollection>(),
                                           factory_.Make<MessageLog>())),
      device_state_(std::move(device_state)),
      values_(device_state_),
      kernel_(std::make_shared<Kernel>(journal_, factory_, *cm_, values_)),
      commands_(factory_.Make<RefList>()),
      relations_(factory_.Make<RefList>()) {
  // The kernel gets the raw model pointer. model_ is declared before kernel_, so kernel_ is
  // destroyed first and never outlives the model.
  kernel_->Attach(model_.get());
}

Session::~Session() = default;

// Runs the Inits in the fixed order of kInits. The first failure ends registration, and the later
// Inits are not called. A HostError is wrapped with the name of the Init that threw it. Any other
// std::exception becomes a kErrFail "component" error.
void Session::Register() {
  using Init = void (IDDDataModel::*)(HostComponentModel&, HostRefList&, HostRefList&) const;
  static constexpr std::pair<Init, std::string_view> kInits[] = {
      {&IDDDataModel::InitVariables, "InitVariables"}, {&IDDDataModel::InitMenus, "InitMenus"},
      {&IDDDataModel::InitMethods, "InitMethods"},     {&IDDDataModel::InitEditDisplays, "InitEditDisplays"},
      {&IDDDataModel::InitArrays, "InitArrays"},       {&IDDDataModel::InitCollections, "InitCollections"},
      {&IDDDataModel::InitCommands, "InitCommands"},   {&IDDDataModel::InitRelations, "InitRelations"},
  };
  for (const auto& [init, name] : kInits) {
    try {
      ((*model_).*init)(*cm_, *commands_, *relations_);
    } catch (const HostError& e) {
      throw RequestFailed(std::string(name), e);
    } catch (const std::exception& e) {
      throw RequestFailed(std::string(name), HostError(kErrFail, "component", e.what()));
    }
  }
}

// Each operation of the item's kind runs on one record, which the first operation binds. A throw
// stops the remaining operations. Because out.operation is set before each call, it names the
// operation that failed.
Outcome Session::Compute(const Ptr<ItemRecord>& item) {
  Outcome out;
  out.record = item;
  out.kind = item->ref()->kind();
  const std::string name = item->name();
  const std::size_t log_start = cm_->log()->lines().size();
  const std::size_t trace_start = journal_->size();
  // RecordOperations chooses the operation sequence by kind, for example a validity call added for
  // methods.
  const std::span<const ComputeOperation> operations = RecordOperations(out.kind);
  try {
    // The record of the registered item, as the interface its kind needs.
    ComputeRecord record = operations.front().bind(std::static_pointer_cast<HostItem>(item), name);
    for (const ComputeOperation& op : operations) {
      out.operation = std::string(op.name) + "(" + name + ")";
      const Truth answer = op.call(*model_, *kernel_, *cm_, name, record);
      // Only operations flagged validity set this; any nonzero Truth counts as true.
      if (op.validity) out.validity = answer != 0;
    }
  } catch (const HostError& e) {
    out.error = e;
  } catch (const std::exception& e) {
    out.error = HostError(kErrFail, "component", std::string("unexpected failure: ") + e.what());
  }
  const auto& log = cm_->log()->lines();
  // log_start was taken before the request, so only the lines this request wrote are copied.
  out.log.assign(log.begin() + static_cast<std::ptrdiff_t>(log_start), log.end());
  const auto& lines = journal_->lines();
  // lines() may hold fewer entries than size() counted, so the guard keeps the copy from starting
  // past the end.
  if (lines.size() > trace_start)
    out.trace.assign(lines.begin() + static_cast<std::ptrdiff_t>(trace_start), lines.end());
  return out;
}

Identity Session::ReadIdentity() const {
  const IKernelInformation& k = *info_;
  Identity id;
  id.device_name = k.DeviceName();
  id.manufacturer_name = k.ManufacturerName();
  id.server_name = k.ServerName();
  id.device_description = k.DeviceDescription();
  id.local_version = k.GetLocalVersion();
  id.server_path = k.ServerPath();
  id.external_help_file = k.ExternalHelpFile();
  // Fills every slot of the fixed arrays: 14 standard entries (MenuId 0 to 13) and 2 extension
  // entries.
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(id.std_menu_entries.size()); ++i) {
    id.std_menu_entries[i] = k.StdMenuEntry(i);
  }
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(id.ext_menu_entries.size()); ++i) {
    id.ext_menu_entries[i] = k.ExtMenuEntry(i);
  }
  id.manufacturer_icon = k.ManufacturerIcon();
  id.device_icon = k.DeviceIcon();
  // A session built without a library leaves version, strings and resources empty and
  // version_error blank.
  if (library_) {
    auto block = library_->FindResource("VERSION", 1);
    if (block.empty()) {
      id.version_error = "the library has no version block";
    } else {
      id.version = ParseVersionBlock(block, &id.version_error);
    }
    if (auto s = library_->FindResource("STRING", 1000); !s.empty()) {
      // The string resource's bytes are copied as they are, with no decoding.
      id.strings.emplace_back(1000, std::string(reinterpret_cast<const char*>(s.data()), s.size()));
    }
    for (std::string_view type : {"_IID_DDDATAMODEL", "_IID_KERNELINFORMATION"}) {
      if (auto r = library_->FindResource(type, 1); !r.empty()) id.resources.emplace_back(type, hart::Hex(r));
    }
  }
  return id;
}

}  // namespace kvx::host
