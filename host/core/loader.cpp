/*
 * Loads a component shared library into the process and hands out objects its factories create.
 * Open checks the path, dlopens the file and resolves the two required entry points. Create asks
 * the class-object entry point for a factory and has it build an instance; the two typed creators
 * cast that instance to their interface. Every returned object also owns the library, so the
 * library is unloaded only after the ComponentLibrary and every object from it are gone.
 */
#include "host/core/loader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "hart/bytes.h"
#include "hart/quote.h"
#include "host/core/values.h"

namespace kvx::host {

// The signed code is reinterpreted as unsigned so a negative failure code prints as its
// eight-digit upper-case hex pattern, for example -1 as FFFFFFFF.
std::string HexCode(std::int32_t code) {
  return hart::HexNumber(static_cast<std::uint32_t>(code), 8, hart::HexCase::Upper);
}

namespace {

// Line breaks in a loader message become spaces before escaping, so the reason stays on the single
// line of the error text.
std::string ReasonOnOneLine(std::string s) {
  for (char& c : s) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return hart::EscapeOutside(s);
}

}  // namespace

std::shared_ptr<ComponentLibrary> ComponentLibrary::Open(const std::string& path) {
  // Checking with stat first gives a specific reason for a missing path or a directory, which
  // dlopen would otherwise report in its own wording.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw LoadError("cannot load component " + QuoteInput(path) + ": no such file");
  if (!S_ISREG(st.st_mode))
    throw LoadError("cannot load component " + QuoteInput(path) + ": not a regular file");
  // RTLD_NOW resolves every symbol at load time, so unresolved dependencies fail here rather than
  // at a later call; RTLD_LOCAL keeps the library's symbols out of the global namespace.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror can return null, hence the fallback reason.
    const char* why = ::dlerror();
    throw LoadError("cannot load component " + QuoteInput(path) + ": " +
                    ReasonOnOneLine(why ? why : "dlopen failed"));
  }
  // The handle is wrapped before the entry points are resolved, so a throw below destroys the
  // object and its destructor closes the handle. The constructor is private, which rules out
  // make_shared.
  std::shared_ptr<ComponentLibrary> lib(new ComponentLibrary(path, handle));
  lib->get_class_object_ = reinterpret_cast<KvxGetClassObjectFn>(::dlsym(handle, KVX_ENTRY_GET_CLASS_OBJECT));
  if (lib->get_class_object_ == nullptr) {
    throw LoadError("component " + QuoteInput(path) + " has no entry point " KVX_ENTRY_GET_CLASS_OBJECT);
  }
  lib->find_resource_ = reinterpret_cast<KvxFindResourceFn>(::dlsym(handle, KVX_ENTRY_FIND_RESOURCE));
  if (lib->find_resource_ == nullptr) {
    throw LoadError("component " + QuoteInput(path) + " has no entry point " KVX_ENTRY_FIND_RESOURCE);
  }
  return lib;
}

ComponentLibrary::~ComponentLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

std::shared_ptr<ComponentObject> ComponentLibrary::Create(const Guid& clsid, const Guid& iid,
                                                          std::string_view class_name) {
  const ClassObject* factory = nullptr;
  // A failing code and a null factory are both reported as the class being absent, with the code
  // shown in hex.
  std::int32_t rc = get_class_object_(&clsid, &clsid, &factory);
  if (rc != kOk || factory == nullptr) {
    throw LoadError("component " + QuoteInput(path_) + " does not offer class " + std::string(class_name) +
                    " (error " + HexCode(rc) + ")");
  }
  std::shared_ptr<ComponentObject> object;
  rc = factory->CreateInstance(iid, object);
  if (rc != kOk || !object) {
    throw LoadError("component " + QuoteInput(path_) + " cannot create " + std::string(class_name) +
                    " (error " + HexCode(rc) + ")");
  }
  // Each object keeps the library loaded; the object goes first.
  struct Holder {
    std::shared_ptr<ComponentLibrary> library;
    std::shared_ptr<ComponentObject> object;
  };
  // shared_from_this needs this library to be owned by a shared_ptr, which Open ensures because
  // the constructor is private.
  auto holder = std::make_shared<Holder>(Holder{shared_from_this(), object});
  // Aliasing constructor: the result points at the object but owns the Holder, whose members are
  // destroyed in reverse declaration order, object before library.
  return std::shared_ptr<ComponentObject>(holder, object.get());
}

std::shared_ptr<const IKernelInformation> ComponentLibrary::CreateKernelInformation() {
  auto object = Create(ids::KernelInformationClass, ids::IKernelInformation, "KernelInformation");
  // static_pointer_cast makes no runtime check; it relies on CreateInstance having produced the
  // requested interface, and the result keeps the Holder's ownership.
  return std::static_pointer_cast<const IKernelInformation>(object);
}

std::shared_ptr<const IDDDataModel> ComponentLibrary::CreateDataModel() {
  auto object = Create(ids::DDDataModelClass, ids::IDDDataModel, "DDDataModel");
  return std::static_pointer_cast<const IDDDataModel>(object);
}

std::span<const std::uint8_t> ComponentLibrary::FindResource(std::string_view type, std::int32_t id) const {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  // Copied into a std::string because the entry point takes a null-terminated name.
  std::string t(type);
  // A failing code and null data both yield an empty span; the bytes are not copied, so the span
  // refers to memory the entry point returned.
  if (find_resource_(t.c_str(), id, &data, &size) != kOk || data == nullptr) return {};
  return {data, size};
}

}  // namespace kvx::host
