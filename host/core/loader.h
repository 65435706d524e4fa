// Loading of the component library in-process: dlopen, the entry points by
// name, the two class objects by their class identities, and the library's
// resources. The library stays loaded while any object obtained from it
// lives.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/core/error.h"
#include "model/interfaces.h"

namespace kvx::host {

class ComponentLibrary : public std::enable_shared_from_this<ComponentLibrary> {
 public:
  static std::shared_ptr<ComponentLibrary> Open(const std::string& path);
  ~ComponentLibrary();
  ComponentLibrary(const ComponentLibrary&) = delete;
  ComponentLibrary& operator=(const ComponentLibrary&) = delete;

  std::shared_ptr<const IKernelInformation> CreateKernelInformation();
  std::shared_ptr<const IDDDataModel> CreateDataModel();

  // The resource `type`/`id`; empty when the library has none.
  std::span<const std::uint8_t> FindResource(std::string_view type, std::int32_t id) const;

  const std::string& path() const { return path_; }

 private:
  ComponentLibrary(std::string path, void* handle) : path_(std::move(path)), handle_(handle) {}
  std::shared_ptr<ComponentObject> Create(const Guid& clsid, const Guid& iid, std::string_view class_name);

  std::string path_;
  void* handle_ = nullptr;
  KvxGetClassObjectFn get_class_object_ = nullptr;
  KvxFindResourceFn find_resource_ = nullptr;
};

// "0x80004005"
std::string HexCode(std::int32_t code);

}  // namespace kvx::host
