// Files that ddhost writes: the path is checked and a temporary file
// created beside it before the command does anything, so that a path that
// cannot be written is refused before a frame is sent; the file is written
// whole through the temporary file, which then takes its name. Only a
// regular file or a new path is taken (a directory, a symbolic link, a
// FIFO or a device is refused, saying what it is), and a file at the path
// is never removed or truncated: a command that ends before it commits,
// and a failure while writing (a full disk), leave it as it was.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hart/tls.h"
#include "host/core/atomic_file.h"

namespace kvx::ddhost {

class OutputFile {
 public:
  // Checks `path` and prepares the temporary file. `what` names the file
  // in error lines ("--pcap"). Throws host::InputError when it cannot.
  OutputFile(const std::string& path, std::string_view what);

  // Writes `bytes` as the whole content and puts the file in place. Throws
  // host::InputError with the reason when that fails; a file at the path
  // then stays as it was.
  void Commit(std::span<const std::uint8_t> bytes);

  const std::string& path() const { return file_.path(); }

 private:
  host::AtomicFile file_;
};

// The TLS secrets of a secure session (--pcap-keys), in the NSS key-log
// format. They decrypt the capture, which is written when the command
// ends, so they are written with it, the same way: the path is checked and
// a temporary file (mode 0600) created beside it at start, the lines are
// kept in memory as the handshakes give them, and Commit writes them whole
// through the temporary file, which then takes the path's name. A command
// that ends before Commit, or whose sessions gave no secret (a handshake
// that failed before its keys), writes nothing: a file at the path stays as
// it was. The memory that held the secrets is wiped.
class KeyLogFile {
 public:
  // Throws host::InputError when the path cannot be taken.
  explicit KeyLogFile(const std::string& path);

  // One line of secrets (from the TLS library's thread of the session).
  void Add(std::string_view line);
  // Puts the file in place when there is a secret to write; once (later
  // calls do nothing). Throws host::InputError with the reason; a file at
  // the path then stays as it was.
  void Commit();

 private:
  host::AtomicFile file_;
  std::mutex mutex_;
  std::vector<char, hart::tls::WipingAllocator<char>> lines_;
  bool committed_ = false;
};

// Writes and flushes standard output; throws host::InputError when that
// fails (a closed or full standard output).
void FlushStandardOutput();

}  // namespace kvx::ddhost
