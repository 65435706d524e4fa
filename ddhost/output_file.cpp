#include "ddhost/output_file.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "hart/socket.h"
#include "host/values.h"

namespace kvx::ddhost {

OutputFile::OutputFile(const std::string& path, std::string_view what) : file_(path, std::string(what)) {}

void OutputFile::Commit(std::span<const std::uint8_t> bytes) {
  file_.Commit(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void FlushStandardOutput() {
  std::cout.flush();
  errno = 0;
  const bool failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (failed) {
    const int error = errno;
    throw host::InputError("cannot write to standard output" +
                           (error != 0 ? ": " + hart::ErrnoText(error) : std::string()));
  }
}

}  // namespace kvx::ddhost
