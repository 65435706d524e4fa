/*
 * Writes a file through a temporary file beside it. The constructor checks the path and makes the
 * temporary with mkstemp. Commit writes the text, sets the permissions, syncs, closes and renames
 * the temporary over the target. The destructor, or Fail on any error, removes what is left. fd_
 * is -1 once the descriptor is closed, and an empty temp_ means there is nothing to unlink. The
 * write, fsync and rename calls go through g_calls, which SetFileCalls swaps out, returning the
 * previous table.
 */
#include "host/core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "hart/socket.h"
#include "host/core/file_calls.h"
#include "host/core/values.h"

namespace kvx::host {

namespace fs = std::filesystem;

namespace {

// The three calls Commit makes through this table; every other system call here is made directly.
FileCalls g_calls{::write, ::fsync, ::rename};

// What a path is when it is not a regular file.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

// Whether something is at `path` (a dangling symbolic link too).
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

FileCalls SetFileCalls(FileCalls calls) {
  const FileCalls old = g_calls;
  g_calls = calls;
  return old;
}

void CheckOutputPath(const std::string& path, const std::string& what) {
  if (path.empty()) throw InputError(what + " needs a file name");
  struct stat st {};
  // lstat does not follow a link, so a symbolic link is refused even when it points to a regular
  // file; a path where nothing exists passes.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw InputError("cannot write " + what + " " + QuoteInput(path) + ": it is " + KindOf(st.st_mode) +
                     ", not a regular file");
}

AtomicFile::AtomicFile(std::string path, std::string what, bool owner_only)
    : path_(std::move(path)), what_(std::move(what)), owner_only_(owner_only) {
  CheckOutputPath(path_, what_);
  const fs::path target(path_);
  // A bare name has no parent, so the temporary goes in "."; "dir/out.json" gives
  // "dir/.out.json.XXXXXX", on the same file system, so the rename can replace the target.
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  temp_ = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  // mkstemp rewrites the XXXXXX in place, so temp_ then holds the real name that Commit renames
  // and the destructor unlinks.
  fd_ = ::mkstemp(temp_.data());
  if (fd_ < 0) {
    // errno is saved before building the message can change it; temp_ is cleared because no file
    // was made.
    const int error = errno;
    temp_.clear();
    throw InputError("cannot write " + what_ + " " + QuoteInput(path_) + ": " + hart::ErrnoText(error));
  }
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

// Leaves nothing behind: the descriptor is closed, the temporary is unlinked, and temp_ is cleared
// so the destructor does nothing more.
void AtomicFile::Fail(const std::string& step, int error) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(temp_.c_str());
  temp_.clear();
  throw InputError("cannot write " + what_ + " " + QuoteInput(path_) + ": " + step +
                   (error != 0 ? ": " + hart::ErrnoText(error) : std::string()) +
                   (Exists(path_) ? " (the old file stays as it was)" : " (nothing was written)"));
}

void AtomicFile::Commit(std::string_view text) {
  // After a Commit or a Fail, fd_ is -1, so a second Commit is refused here.
  if (fd_ < 0) throw InputError(what_ + " " + QuoteInput(path_) + " was written already");
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = g_calls.write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 is reported as ENOSPC, so the loop cannot spin without progress.
    if (n <= 0) Fail("write failed", n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  // The old file's permissions, else those of a new file.
  struct stat st {};
  mode_t mode = S_IRUSR | S_IWUSR;
  if (!owner_only_ && ::stat(path_.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else if (!owner_only_) {
    // The umask can only be read by setting it, so it is put back at once; a mask of 022 gives
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd_, mode) != 0) Fail("cannot set its permissions", errno);
  if (g_calls.fsync(fd_) != 0) Fail("write failed", errno);
  // fd_ is cleared before close, so a Fail after a failed close does not close it again.
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail("write failed", errno);
  // Only a regular file is replaced (something else may have taken the
  // path since the start).
  if (struct stat now{}; ::lstat(path_.c_str(), &now) == 0 && !S_ISREG(now.st_mode))
    Fail(std::string("it is ") + KindOf(now.st_mode) + ", not a regular file", 0);
  if (g_calls.rename(temp_.c_str(), path_.c_str()) != 0) Fail("cannot replace it", errno);
  // Cleared after the rename, so the destructor does not unlink the name.
  temp_.clear();
}

void CheckWriteBack(const std::string& path, const std::string& what) {
  { const AtomicFile probe(path, what); }
  // ENOENT passes: a file not there yet will be created by the later write.
  if (::access(path.c_str(), W_OK) != 0 && errno != ENOENT) {
    const int error = errno;
    throw InputError("cannot write " + what + " " + QuoteInput(path) + ": " + hart::ErrnoText(error));
  }
}

void WriteAtomically(const std::string& path, std::string_view text, const std::string& what,
                     bool owner_only) {
  AtomicFile file(path, what, owner_only);
  file.Commit(text);
}

}  // namespace kvx::host
