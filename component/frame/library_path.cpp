/*
 * Asks the dynamic loader which file holds a function of this library, makes that name absolute if
 * needed, and cuts it at the last slash to get the directory.
 */
#include "frame/library_path.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace kvx {
namespace {

// An address inside this library for the loader to look up.
void Anchor() {}

}  // namespace

std::string LibraryFilePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&Anchor), &info) == 0 || !info.dli_fname || !*info.dli_fname) {
    return {};
  }
  std::filesystem::path path(info.dli_fname);
  if (path.is_relative()) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    if (ec) return {};
    // lexically_normal drops the . and .. segments left by joining with the current directory,
    // without touching the file system.
    path = absolute.lexically_normal();
  }
  return path.string();
}

std::string LibraryDirectory() {
  const std::string file = LibraryFilePath();
  if (file.empty()) return {};
  const auto slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return file.substr(0, slash);
}

}  // namespace kvx
