// Files that ddhost writes: opened (created or emptied) before the command
// does anything, so that an unwritable path is refused before a frame is
// sent, and written whole or not at all: a failure while writing (a full
// disk) is reported and the partial file removed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kvx::ddhost {

class OutputFile {
 public:
  // Opens `path` for writing. `what` names the file in error lines
  // ("--pcap"). Throws host::InputError when it cannot be opened.
  OutputFile(const std::string& path, std::string_view what);
  // A file never committed is removed (a regular file only).
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes `bytes` as the whole content and closes the file. Throws
  // host::InputError with the reason when that fails; the partial file is
  // then removed.
  void Commit(std::span<const std::uint8_t> bytes);

  const std::string& path() const { return path_; }

 private:
  void Discard();

  std::string path_;
  std::string what_;
  int fd_ = -1;
  bool regular_ = false;
};

// Writes and flushes standard output; throws host::InputError when that
// fails (a closed or full standard output).
void FlushStandardOutput();

}  // namespace kvx::ddhost
