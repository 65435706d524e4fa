// Self-registration of the library's two classes in the per-user registry
// directory (see docs/registration.md). The C entry points DllRegisterServer
// and DllUnregisterServer wrap these.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/export.h"
#include "model/interfaces.h"

namespace kvx::registration {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
std::string GuidText(const Guid& g);

struct RegistryDirectory {
  std::filesystem::path path;
  // True for the default location under the user's data directory, whose
  // kvx/registry directories registration creates and unregistration removes
  // again when empty; false for a directory named by KVX_REGISTRY_DIR.
  bool ours = false;
};

// ${KVX_REGISTRY_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/kvx/registry};
// std::nullopt when the variable that decides is relative or missing.
std::optional<RegistryDirectory> ResolveRegistryDirectory();

// Writes classes/{CLSID}.ini for both classes and typelib/{LIBID}.ini below
// `registry`, each naming `library_path` (absolute, single line).
std::int32_t Register(const RegistryDirectory& registry, std::string_view library_path);

// Removes exactly the files that Register writes, then those of its
// subdirectories that are left empty.
std::int32_t Unregister(const RegistryDirectory& registry);

}  // namespace kvx::registration

KVX_EXPORT std::int32_t DllRegisterServer();
KVX_EXPORT std::int32_t DllUnregisterServer();
