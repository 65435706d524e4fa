/*
 * Records this library's classes as plain text files in a directory rather than in a system
 * registry: one file per class under classes and one type-library file under typelib, each named
 * by a GUID. The exported register call resolves the directory from the environment and writes
 * each file atomically. The unregister call removes those files and then prunes directories left
 * empty. Both exported calls turn any exception into the registration error code.
 */
#include "frame/registration.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <type_traits>

#include "frame/library_path.h"

namespace kvx::registration {
namespace {

constexpr std::string_view kLibraryName = "KVXBRN_V11430301";
constexpr std::string_view kClassesDir = "classes";
constexpr std::string_view kTypeLibDir = "typelib";

struct ClassEntry {
  std::string_view name;
  const Guid& clsid;
  const Guid& default_interface;
  const Guid& host_interface;
};

// Register writes one class file per entry, and TypeLibText lists the same classes in the same
// order, so adding a class here updates both files.
constexpr std::array<ClassEntry, 2> kClasses{{
    {"KernelInformation", ids::KernelInformationClass, ids::KernelInformationDefault,
     ids::IKernelInformation},
    {"DDDataModel", ids::DDDataModelClass, ids::DDDataModelDefault, ids::IDDDataModel},
}};

std::filesystem::path ClassFile(const std::filesystem::path& root, const Guid& clsid) {
  return root / kClassesDir / (GuidText(clsid) + ".ini");
}

std::filesystem::path TypeLibFile(const std::filesystem::path& root) {
  return root / kTypeLibDir / (GuidText(ids::TypeLibrary) + ".ini");
}

std::string ClassText(const ClassEntry& c, std::string_view library_path) {
  std::string s;
  s += "; Class registration of the ";
  s += kLibraryName;
  s += " library.\n; Written by DllRegisterServer, removed by DllUnregisterServer.\n[Class]\n";
  s += "CLSID=" + GuidText(c.clsid) + "\n";
  s += "Name=" + std::string(c.name) + "\n";
  s += "ProgID=" + std::string(kLibraryName) + "." + std::string(c.name) + "\n";
  s += "Library=" + std::string(library_path) + "\n";
  s += "DefaultInterface=" + GuidText(c.default_interface) + "\n";
  s += "Implements=" + GuidText(c.host_interface) + "\n";
  s += "TypeLibrary=" + GuidText(ids::TypeLibrary) + "\n";
  s += "ThreadingModel=Apartment\n";
  return s;
}

std::string TypeLibText(std::string_view library_path) {
  std::string s;
  s += "; Type library registration of the ";
  s += kLibraryName;
  s += " library.\n; Written by DllRegisterServer, removed by DllUnregisterServer.\n[TypeLibrary]\n";
  s += "LIBID=" + GuidText(ids::TypeLibrary) + "\n";
  s += "Name=" + std::string(kLibraryName) + "\n";
  s += "Library=" + std::string(library_path) + "\n";
  s += "Classes=";
  for (std::size_t i = 0; i < kClasses.size(); ++i) {
    if (i > 0) s += ",";
    s += GuidText(kClasses[i].clsid);
  }
  s += "\n";
  return s;
}

// Writes `content` to a temporary file beside `target` and renames it over
// `target`, so that a reader sees either the old or the new file whole.
bool WriteAtomically(const std::filesystem::path& target, std::string_view content) {
  std::filesystem::path temp = target;
  // The process id in the temporary name keeps two processes registering at once from writing the
  // same temporary file.
  temp.replace_filename("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t at = 0; ok && at < content.size();) {
    const ssize_t n = ::write(fd, content.data() + at, content.size() - at);
    // A write cut short by a signal is retried, and a short write advances at and loops for the
    // rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      at += static_cast<std::size_t>(n);
  }
  // fsync and close are called before the && so they run even after a failed write; syncing before
  // the rename keeps half-written content from replacing the target.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// A missing file counts as removed, so unregistering twice still reports success.
bool RemoveFile(const std::filesystem::path& file) { return ::unlink(file.c_str()) == 0 || errno == ENOENT; }

// Removes `dir` if it is empty; anything else (not empty, missing) is fine.
void RemoveIfEmpty(const std::filesystem::path& dir) { ::rmdir(dir.c_str()); }

bool IsUsableLibraryPath(std::string_view path) {
  // The path is written into Library= lines, so a relative path would depend on the reader's
  // directory and a newline would break the one-key-per-line format.
  if (path.empty() || path.front() != '/') return false;
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::optional<std::filesystem::path> EnvPath(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace

std::string GuidText(const Guid& g) {
  std::array<char, 39> buf{};
  std::snprintf(buf.data(), buf.size(), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1,
                g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5],
                g.data4[6], g.data4[7]);
  // The 38 characters are two braces, 32 hex digits and four dashes; the buffer's 39th byte holds
  // snprintf's terminating null.
  return std::string(buf.data(), 38);
}

std::optional<RegistryDirectory> ResolveRegistryDirectory() {
  if (auto explicit_dir = EnvPath("KVX_REGISTRY_DIR")) {
    // An explicit directory that is relative is rejected outright rather than falling back to the
    // default location.
    if (!explicit_dir->is_absolute()) return std::nullopt;
    return RegistryDirectory{explicit_dir->lexically_normal(), false};
  }
  std::filesystem::path data_home;
  if (auto xdg = EnvPath("XDG_DATA_HOME")) {
    data_home = *xdg;
  } else if (auto home = EnvPath("HOME")) {
    data_home = *home / ".local" / "share";
  } else {
    return std::nullopt;
  }
  if (!data_home.is_absolute()) return std::nullopt;
  // For example, HOME=/home/u with no XDG_DATA_HOME gives /home/u/.local/share/kvx/registry,
  // marked as ours so that Unregister may prune it.
  return RegistryDirectory{(data_home / "kvx" / "registry").lexically_normal(), true};
}

std::int32_t Register(const RegistryDirectory& registry, std::string_view library_path) {
  if (!registry.path.is_absolute() || !IsUsableLibraryPath(library_path)) return kErrRegistration;
  std::error_code ec;
  // Both subdirectories are created before any file is written; create_directories reports no
  // error when they already exist.
  std::filesystem::create_directories(registry.path / kClassesDir, ec);
  if (ec) return kErrRegistration;
  std::filesystem::create_directories(registry.path / kTypeLibDir, ec);
  if (ec) return kErrRegistration;
  // Returns at the first failed write, leaving any class files already written in place.
  for (const ClassEntry& c : kClasses) {
    if (!WriteAtomically(ClassFile(registry.path, c.clsid), ClassText(c, library_path)))
      return kErrRegistration;
  }
  if (!WriteAtomically(TypeLibFile(registry.path), TypeLibText(library_path))) return kErrRegistration;
  return kOk;
}

std::int32_t Unregister(const RegistryDirectory& registry) {
  if (!registry.path.is_absolute()) return kErrRegistration;
  bool ok = true;
  // Each removal is called before the && so every file is attempted even after an earlier failure.
  for (const ClassEntry& c : kClasses) ok = RemoveFile(ClassFile(registry.path, c.clsid)) && ok;
  ok = RemoveFile(TypeLibFile(registry.path)) && ok;
  RemoveIfEmpty(registry.path / kClassesDir);
  RemoveIfEmpty(registry.path / kTypeLibDir);
  if (registry.ours) {
    RemoveIfEmpty(registry.path);
    // For the default location this is the kvx directory, and it is removed only if nothing else
    // is left in it.
    RemoveIfEmpty(registry.path.parent_path());
  }
  return ok ? kOk : kErrRegistration;
}

}  // namespace kvx::registration

KVX_EXPORT std::int32_t DllRegisterServer() {
  try {
    const auto registry = kvx::registration::ResolveRegistryDirectory();
    if (!registry) return kvx::kErrRegistration;
    return kvx::registration::Register(*registry, kvx::LibraryFilePath());
  } catch (...) {
    return kvx::kErrRegistration;
  }
}

KVX_EXPORT std::int32_t DllUnregisterServer() {
  try {
    const auto registry = kvx::registration::ResolveRegistryDirectory();
    if (!registry) return kvx::kErrRegistration;
    return kvx::registration::Unregister(*registry);
  } catch (...) {
    return kvx::kErrRegistration;
  }
}

// Both exports must match the registration function type declared for the host, or the build
// stops.
static_assert(std::is_same_v<decltype(&DllRegisterServer), KvxRegisterServerFn>);
static_assert(std::is_same_v<decltype(&DllUnregisterServer), KvxRegisterServerFn>);
