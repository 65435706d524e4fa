// A file replaced whole or not at all: the new content goes to a temporary
// file beside it, which then takes its name, so that a reader or a crash
// never sees half a file and a failure leaves the old file as it was.
#pragma once

#include <string>
#include <string_view>

namespace kvx::host {

// A path that an output may take: a regular file (then replaced whole) or
// nothing yet. Anything else (a directory, a symbolic link, a FIFO, a
// device) is refused with InputError that says what it is.
void CheckOutputPath(const std::string& path, const std::string& what);

// A file that a command reads at start and writes back later (replaced
// whole, as AtomicFile does): checked at start that it can be written
// then, so that nothing is done that cannot be kept. An existing file must
// be writable, and a temporary file can be made beside it (nothing is left
// of it). Throws InputError ("cannot write WHAT 'PATH': REASON").
void CheckWriteBack(const std::string& path, const std::string& what);

class AtomicFile {
 public:
  // Checks the path (CheckOutputPath) and creates the temporary file
  // beside it at once, so that a path that cannot be written is refused
  // before anything else happens; nothing at the path is touched before
  // Commit. `what`
  // names the file in error lines; `owner_only`: readable by its owner
  // only, whatever the old file allowed. Throws InputError.
  AtomicFile(std::string path, std::string what, bool owner_only = false);
  // A file never committed leaves no temporary file behind.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Writes `text` as the whole content and puts the file in place (with the
  // old file's permissions, else those a new file gets). Throws InputError
  // with the reason; the old file then stays as it was (or no file is
  // there).
  void Commit(std::string_view text);

  const std::string& path() const { return path_; }

 private:
  [[noreturn]] void Fail(const std::string& step, int error);

  std::string path_, what_, temp_;
  bool owner_only_ = false;
  int fd_ = -1;
};

// Prepares and commits at once.
void WriteAtomically(const std::string& path, std::string_view text, const std::string& what,
                     bool owner_only = false);

}  // namespace kvx::host
