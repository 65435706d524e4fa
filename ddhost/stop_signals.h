// SIGINT and SIGTERM as a file descriptor: while a StopSignals lives, either
// signal makes `fd()` readable (the servers poll it beside their sockets),
// and the handlers that were there before come back when it ends. One at a
// time per process.
#pragma once

#include <signal.h>

#include "hart/socket.h"

namespace kvx::ddhost {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Readable once a stop signal came.
  int fd() const { return read_.get(); }
  // Blocks until a stop signal comes.
  void Wait() const;

 private:
  hart::Fd read_, write_;
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

}  // namespace kvx::ddhost
