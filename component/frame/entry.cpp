// The library's class objects and the entry point through which a host
// obtains them by class identity.
#include <memory>

#include "frame/dd_data_model.h"
#include "frame/kernel_information.h"
#include "model/export.h"
#include "model/interfaces.h"

namespace kvx::frame {

namespace {

// A class object for class T: creates a new instance for the class's default
// interface or for the host interface it implements. Class objects hold no
// state; they are constants.
template <class T, class Interface>
class ClassFactory final : public ClassObject {
 public:
  constexpr ClassFactory(const Guid& default_iid, const Guid& host_iid)
      : default_iid_(default_iid), host_iid_(host_iid) {}

  std::int32_t CreateInstance(const Guid& iid, std::shared_ptr<ComponentObject>& out) const override {
    if (!(iid == default_iid_ || iid == host_iid_)) return kErrNoInterface;
    out = std::static_pointer_cast<Interface>(std::make_shared<T>());
    return kOk;
  }

 private:
  Guid default_iid_;
  Guid host_iid_;
};

const ClassFactory<KernelInformation, IKernelInformation> kKernelInformationClass(
    ids::KernelInformationDefault, ids::IKernelInformation);
const ClassFactory<DDDataModel, IDDDataModel> kDDDataModelClass(ids::DDDataModelDefault, ids::IDDDataModel);

}  // namespace

}  // namespace kvx::frame

KVX_EXPORT std::int32_t DllGetClassObject(const kvx::Guid* clsid, const kvx::Guid* iid,
                                          const kvx::ClassObject** out) {
  using namespace kvx;
  if (out == nullptr) return kErrClassNotAvailable;
  *out = nullptr;
  if (clsid == nullptr || iid == nullptr || !(*iid == *clsid)) return kErrClassNotAvailable;
  if (*clsid == ids::KernelInformationClass) *out = &frame::kKernelInformationClass;
  if (*clsid == ids::DDDataModelClass) *out = &frame::kDDDataModelClass;
  return *out != nullptr ? kOk : kErrClassNotAvailable;
}
