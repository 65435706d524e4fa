#include "ddhost/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "host/values.h"

namespace kvx::ddhost {

namespace {

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

OutputFile::OutputFile(const std::string& path, std::string_view what) : path_(path), what_(what) {
  if (path.empty()) throw host::InputError(what_ + " needs a file name");
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw host::InputError(what_ + " " + host::QuoteInput(path) + " is a directory");
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0)
    throw host::InputError("cannot write " + what_ + " " + host::QuoteInput(path) + ": " + Reason(errno));
  regular_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) Discard();
}

void OutputFile::Discard() {
  ::close(fd_);
  fd_ = -1;
  if (regular_) ::unlink(path_.c_str());
}

void OutputFile::Commit(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      Discard();
      throw host::InputError("cannot write " + what_ + " " + host::QuoteInput(path_) + ": " + Reason(error) +
                             " (the file was removed)");
    }
    done += static_cast<std::size_t>(n);
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int error = errno;
    if (regular_) ::unlink(path_.c_str());
    throw host::InputError("cannot write " + what_ + " " + host::QuoteInput(path_) + ": " + Reason(error) +
                           " (the file was removed)");
  }
}

void FlushStandardOutput() {
  std::cout.flush();
  errno = 0;
  const bool failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (failed) {
    const int error = errno;
    throw host::InputError("cannot write to standard output" +
                           (error != 0 ? ": " + Reason(error) : std::string()));
  }
}

}  // namespace kvx::ddhost
