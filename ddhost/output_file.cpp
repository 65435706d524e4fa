/*
 * Thin wrappers over host::AtomicFile. OutputFile passes a byte span to the atomic commit.
 * KeyLogFile gathers newline-ended lines under a mutex and commits them once. FlushStandardOutput
 * turns a failed flush of standard output into an InputError.
 */
#include "ddhost/output_file.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "hart/socket.h"
#include "host/core/values.h"

namespace kvx::ddhost {

OutputFile::OutputFile(const std::string& path, std::string_view what) : file_(path, std::string(what)) {}

void OutputFile::Commit(std::span<const std::uint8_t> bytes) {
  file_.Commit(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

KeyLogFile::KeyLogFile(const std::string& path) : file_(path, "--pcap-keys", true) {}

void KeyLogFile::Add(std::string_view line) {
  const std::lock_guard lock(mutex_);
  lines_.insert(lines_.end(), line.begin(), line.end());
  lines_.push_back('\n');
}

void KeyLogFile::Commit() {
  const std::lock_guard lock(mutex_);
  // Commit runs at most once, and an empty buffer commits nothing, so a file at the path is left
  // untouched.
  if (committed_ || lines_.empty()) return;
  committed_ = true;
  file_.Commit(std::string_view(lines_.data(), lines_.size()));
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
