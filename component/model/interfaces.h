// The two interfaces that the component implements for the host, the class
// identities by which a host finds them, and the library's C entry points.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/error.h"
#include "model/records.h"
#include "model/tagged.h"

namespace kvx {

// A 128-bit class or interface identity.
struct Guid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::array<std::uint8_t, 8> data4;
  friend constexpr bool operator==(const Guid&, const Guid&) = default;
};

namespace ids {
// {387AAC53-32FE-4E41-A841-B46BBC1B1450}
inline constexpr Guid TypeLibrary{
    0x387AAC53, 0x32FE, 0x4E41, {0xA8, 0x41, 0xB4, 0x6B, 0xBC, 0x1B, 0x14, 0x50}};
// {2F4073D3-AE11-4A54-82E0-F108FF259116}
inline constexpr Guid KernelInformationClass{
    0x2F4073D3, 0xAE11, 0x4A54, {0x82, 0xE0, 0xF1, 0x08, 0xFF, 0x25, 0x91, 0x16}};
// {4EDBE103-5F15-4863-90FB-6F74C280D508}
inline constexpr Guid KernelInformationDefault{
    0x4EDBE103, 0x5F15, 0x4863, {0x90, 0xFB, 0x6F, 0x74, 0xC2, 0x80, 0xD5, 0x08}};
// {97B02A5B-649B-4CF1-B89E-A83477DFAEC2}
inline constexpr Guid DDDataModelClass{
    0x97B02A5B, 0x649B, 0x4CF1, {0xB8, 0x9E, 0xA8, 0x34, 0x77, 0xDF, 0xAE, 0xC2}};
// {693920D4-0BBD-41E7-87F2-3DFD040A6F91}
inline constexpr Guid DDDataModelDefault{
    0x693920D4, 0x0BBD, 0x41E7, {0x87, 0xF2, 0x3D, 0xFD, 0x04, 0x0A, 0x6F, 0x91}};
// {4D50156D-83C6-443F-9E64-EA9E2CF0CB36}
inline constexpr Guid IKernelInformation{
    0x4D50156D, 0x83C6, 0x443F, {0x9E, 0x64, 0xEA, 0x9E, 0x2C, 0xF0, 0xCB, 0x36}};
// {A2BFC9E3-753C-4753-9783-141CAB744611}
inline constexpr Guid IDDDataModel{
    0xA2BFC9E3, 0x753C, 0x4753, {0x97, 0x83, 0x14, 0x1C, 0xAB, 0x74, 0x46, 0x11}};
// {5E86A626-92F9-11D4-80F3-00E0291221F9}
inline constexpr Guid HostComponentsLibrary{
    0x5E86A626, 0x92F9, 0x11D4, {0x80, 0xF3, 0x00, 0xE0, 0x29, 0x12, 0x21, 0xF9}};
// {016E9347-5C94-11D4-80BA-00E0291221F9}
inline constexpr Guid HostTypesLibrary{
    0x016E9347, 0x5C94, 0x11D4, {0x80, 0xBA, 0x00, 0xE0, 0x29, 0x12, 0x21, 0xF9}};
}  // namespace ids

// A picture loaded from an icon group: its geometry and the icon image
// (the whole .ico file image of the group).
struct Picture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bitsPerPixel = 0;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// A general-purpose keyed collection (what GetCompilerAttrs hands out).
class KVX_CONTRACT GeneralCollection {
 public:
  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  void Add(std::string key, Tagged value) { items_.emplace_back(std::move(key), std::move(value)); }
  const std::vector<std::pair<std::string, Tagged>>& items() const { return items_; }

 private:
  std::vector<std::pair<std::string, Tagged>> items_;
};

class KVX_CONTRACT ComponentObject {
 public:
  virtual ~ComponentObject() = default;
};

class KVX_CONTRACT IKernelInformation : public ComponentObject {
 public:
  virtual std::string_view DeviceName() const = 0;
  virtual std::string_view ManufacturerName() const = 0;
  virtual std::string_view ServerName() const = 0;
  virtual std::string_view DeviceDescription() const = 0;
  virtual std::string_view GetLocalVersion() const = 0;
  virtual Picture ManufacturerIcon() const = 0;
  virtual Picture DeviceIcon() const = 0;
  virtual std::string ServerPath() const = 0;
  virtual std::string_view ExternalHelpFile() const = 0;
  virtual std::string_view StdMenuEntry(std::int32_t menu_id) const = 0;
  virtual std::int32_t ExtMenuEntry(std::int32_t index) const = 0;
  virtual void GetExtMenuDescription(std::int32_t index, std::int32_t& application_id, std::string& name,
                                     std::string& description) const = 0;
};

class KVX_CONTRACT IDDDataModel : public ComponentObject {
 public:
  using Kernel = HostKernel;
  using Model = HostComponentModel;

  virtual void InitVariables(Model& cm, HostRefList& commands, HostRefList& relations) const = 0;
  virtual void InitMenus(Model& cm, HostRefList& commands, HostRefList& relations) const = 0;
  virtual void InitMethods(Model& cm, HostRefList& commands, HostRefList& relations) const = 0;
  virtual void InitEditDisplays(Model& cm, HostRefList& commands, HostRefList& relations) const = 0;
  virtual void InitArrays(Model& cm, HostRefList& commands, HostRefList& relations) const = 0;
  virtual void InitCollections(Model& cm, HostRefList& commands, HostRefList& relations) const = 0;
  virtual void InitCommands(Model& cm, HostRefList& commands, HostRefList& relations) const = 0;
  virtual void InitRelations(Model& cm, HostRefList& commands, HostRefList& relations) const = 0;

  virtual Ptr<HostVariable> ComputeVarAttrs(Kernel& k, Model& cm, std::string_view name,
                                            Ptr<HostVariable>& obj) const = 0;
  virtual Ptr<HostVariable> ComputeVarType(Kernel& k, Model& cm, std::string_view name,
                                           Ptr<HostVariable>& obj) const = 0;
  virtual Truth ComputeVarValidity(Kernel& k, Model& cm, std::string_view name,
                                   Ptr<HostVariable>& obj) const = 0;
  virtual Ptr<HostMenu> ComputeMenuAttrs(Kernel& k, Model& cm, std::string_view name,
                                         Ptr<HostMenu>& obj) const = 0;
  virtual Ptr<HostMethod> ComputeMethodAttrs(Kernel& k, Model& cm, std::string_view name,
                                             Ptr<HostMethod>& obj) const = 0;
  virtual Truth ComputeMethodValidity(Kernel& k, Model& cm, std::string_view name,
                                      Ptr<HostMethod>& obj) const = 0;
  virtual Ptr<HostObject> ComputeEditDisplayAttrs(Kernel& k, Model& cm, std::string_view name,
                                                  Ptr<HostObject>& obj) const = 0;
  virtual Ptr<HostItemArray> ComputeArrayAttrs(Kernel& k, Model& cm, std::string_view name,
                                               Ptr<HostItemArray>& obj) const = 0;
  virtual Ptr<HostCollection> ComputeCollectionAttrs(Kernel& k, Model& cm, std::string_view name,
                                                     Ptr<HostCollection>& obj) const = 0;
  virtual Ptr<HostCommand> ComputeCmdAttrs(Kernel& k, Model& cm, std::string_view name,
                                           Ptr<HostCommand>& obj) const = 0;
  virtual Ptr<HostRelation> ComputeRefreshSpecifier(Kernel& k, Model& cm, std::string_view name,
                                                    Ptr<HostRelation>& obj) const = 0;
  virtual Ptr<HostObject> ComputeUnitSpecifier(Kernel& k, Model& cm, std::string_view name,
                                               Ptr<HostObject>& obj) const = 0;
  virtual Ptr<HostObject> ComputeWriteAsOneSpecifier(Kernel& k, Model& cm, std::string_view name,
                                                     Ptr<HostObject>& obj) const = 0;
  virtual void ExecuteMethodBody(Kernel& k, Model& cm, std::string_view name, std::int32_t obj,
                                 Truth& in_abort) const = 0;
  virtual std::shared_ptr<GeneralCollection> GetCompilerAttrs() const = 0;
};

// A class object: creates instances of one class. `iid` names the interface
// wanted (the implemented host interface or the class's default interface);
// `out` then holds a pointer to exactly that interface type.
class KVX_CONTRACT ClassObject {
 public:
  virtual ~ClassObject() = default;
  virtual std::int32_t CreateInstance(const Guid& iid, std::shared_ptr<ComponentObject>& out) const = 0;
};

// Result codes of the entry points.
inline constexpr std::int32_t kOk = 0;
// The errors are those of model/error.h.

}  // namespace kvx

// The library's C entry points (looked up with dlsym by these names).
extern "C" {
// The class object of `clsid`, as the interface `iid` (only the class object
// itself is offered: pass iid = clsid). Returns kOk or kErrClassNotAvailable.
using KvxGetClassObjectFn = std::int32_t (*)(const kvx::Guid* clsid, const kvx::Guid* iid,
                                             const kvx::ClassObject** out);
// A resource of the library: `type` is "ICON_GROUP", "ICON", "STRING",
// "VERSION" or a named type such as "_IID_DDDATAMODEL"; `id` its number.
// The bytes stay valid while the library is loaded.
using KvxFindResourceFn = std::int32_t (*)(const char* type, std::int32_t id, const std::uint8_t** data,
                                           std::size_t* size);
// Self-registration: writes (or removes) the registration entries of the two
// classes; see docs/registration.md.
using KvxRegisterServerFn = std::int32_t (*)();
}
#define KVX_ENTRY_GET_CLASS_OBJECT "DllGetClassObject"
#define KVX_ENTRY_FIND_RESOURCE "KvxFindResource"
#define KVX_ENTRY_REGISTER "DllRegisterServer"
#define KVX_ENTRY_UNREGISTER "DllUnregisterServer"
