// The state file readers: `--state FILE`, `--device sim:FILE` and
// `serve-device --state-file FILE` read the same JSON through the same
// bounded file reader. The fuzzer's bytes are the file (a memory file,
// read by its path as ddhost reads one). Only InputError may refuse it; a
// state that is taken has no name twice, and reads back the same once
// written as ddhost writes it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "device/state_file.h"
#include "fuzz/fuzz_host.h"
#include "host/core/input.h"
#include "host/core/values.h"
#include "host/presentation/json.h"

namespace {

// One memory file for every run, rewritten with each input.
int MemoryFile() {
  static const int fd = ::memfd_create("state", MFD_CLOEXEC);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = MemoryFile();
  if (fd < 0 || ::ftruncate(fd, 0) != 0) kvx::fuzz::Finding("no memory file");
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) kvx::fuzz::Finding("the memory file took no bytes");
    done += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  try {
    const kvx::host::Values values = kvx::device::LoadState(path);
    if (size > kvx::host::kMaxStateBytes) kvx::fuzz::Finding("a state file beyond the limit was taken");
    kvx::host::Json doc = kvx::host::Json::object();
    for (const auto& [name, value] : values) doc[name] = kvx::host::TaggedJson(value);
    const kvx::host::Values again = kvx::host::ParseStateJson(kvx::host::DumpJson(doc));
    if (again.size() != values.size()) kvx::fuzz::Finding("a state reads back with other names");
    for (const auto& [name, value] : values) {
      auto it = again.find(name);
      const bool nan = value.kind() == kvx::TagKind::F64 && value.f64() != value.f64();
      if (it == again.end() || (!nan && !(it->second == value)))
        kvx::fuzz::Finding("a state value reads back differently");
    }
  } catch (const kvx::host::InputError&) {
  } catch (const std::exception& e) {
    kvx::fuzz::Unexpected("state file", e);
  }
  return 0;
}
