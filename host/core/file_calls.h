// The system calls through which AtomicFile puts a file in place. A test
// replaces one to make it fail (a full disk, a failing rename); the program
// never changes them. Not for use while another thread writes a file.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace kvx::host {

struct FileCalls {
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);
};

// Sets the calls that every AtomicFile of the process uses from now on and
// gives back those it replaces.
FileCalls SetFileCalls(FileCalls calls);

}  // namespace kvx::host
