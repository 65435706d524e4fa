/*
 * Turns SIGINT and SIGTERM into a readable pipe. The handler writes one byte to the non-blocking
 * write end, servers poll the read end, Wait blocks on it, and the destructor restores the earlier
 * handlers.
 */
#include "ddhost/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace kvx::ddhost {

namespace {

// The write end of the pipe that the signal handler writes to.
volatile sig_atomic_t g_stop_fd = -1;

extern "C" void OnStopSignal(int) {
  // Saved and restored so that the interrupted code never sees errno changed by the write.
  const int saved = errno;
  if (g_stop_fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(g_stop_fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make a pipe");
  read_ = hart::Fd(fds[0]);
  write_ = hart::Fd(fds[1]);
  g_stop_fd = write_.get();
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &old_int_);
  ::sigaction(SIGTERM, &action, &old_term_);
}

StopSignals::~StopSignals() {
  ::sigaction(SIGINT, &old_int_, nullptr);
  ::sigaction(SIGTERM, &old_term_, nullptr);
  g_stop_fd = -1;
}

void StopSignals::Wait() const {
  pollfd p{read_.get(), POLLIN, 0};
  // Waits again when a signal interrupts poll before the byte is seen.
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace kvx::ddhost
