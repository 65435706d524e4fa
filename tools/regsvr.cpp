// kvx-regsvr: calls a component library's self-registration entry point, as
// a package's installation and removal scripts do.
//
//   kvx-regsvr LIBRARY        DllRegisterServer
//   kvx-regsvr -u LIBRARY     DllUnregisterServer
//
// Where the registration goes is the library's affair (docs/registration.md):
// KVX_REGISTRY_DIR, else the user's data directory.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "model/interfaces.h"

int main(int argc, char** argv) {
  const bool unregister =
      argc == 3 && (std::strcmp(argv[1], "-u") == 0 || std::strcmp(argv[1], "--unregister") == 0);
  if (argc != 2 + (unregister ? 1 : 0) || argv[argc - 1][0] == '-') {
    std::fprintf(stderr, "usage: kvx-regsvr [-u|--unregister] LIBRARY\n");
    return 2;
  }
  const char* library = argv[argc - 1];
  const char* entry = unregister ? KVX_ENTRY_UNREGISTER : KVX_ENTRY_REGISTER;
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "kvx-regsvr: cannot load %s: %s\n", library, dlerror());
    return 1;
  }
  auto fn = reinterpret_cast<KvxRegisterServerFn>(dlsym(handle, entry));
  if (fn == nullptr) {
    std::fprintf(stderr, "kvx-regsvr: %s has no entry point %s\n", library, entry);
    dlclose(handle);
    return 1;
  }
  const std::int32_t result = fn();
  dlclose(handle);
  if (result != 0) {
    std::fprintf(stderr, "kvx-regsvr: %s of %s failed: 0x%08X\n", entry, library,
                 static_cast<unsigned>(result));
    return 1;
  }
  return 0;
}
