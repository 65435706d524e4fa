#include "device/serial_server.h"

#include <poll.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "hart/frame.h"
#include "hart/socket.h"

namespace kvx::device {

SerialServer::SerialServer(Handler handler, hart::SerialLine& line)
    : handler_(std::move(handler)), line_(line) {}

void SerialServer::Serve(int stop_fd) {
  for (;;) {
    pollfd fds[2] = {{stop_fd, POLLIN, 0}, {line_.fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw hart::SerialError(std::string("cannot wait for the serial line: ") + hart::ErrnoText(errno));
    }
    if (fds[0].revents != 0) return;
    // What is there now; a line that hung up throws.
    if (fds[1].revents != 0) Receive(line_.Read(std::chrono::microseconds(0)));
  }
}

void SerialServer::Receive(const std::vector<hart::LineByte>& bytes) {
  for (const hart::LineByte& b : bytes) {
    auto frame = scanner_.Put(b);
    if (!frame || !frame->sound()) continue;
    auto reply = handler_(frame->bytes);
    if (!reply) continue;
    const std::vector<std::uint8_t> out = hart::WithPreambles(*reply, kReplyPreambles);
    try {
      // RTS keys an RS-232 modem's carrier while the reply goes out.
      line_.SetRts(true);
      line_.Write(out, true);
      line_.SetRts(false);
    } catch (const hart::SerialError&) {
      // No one reads the line (a pseudo-terminal whose far end is not
      // open): the reply is lost, as on a loop without a master.
      line_.DiscardInput();
      continue;
    }
    ++answered_;
  }
}

}  // namespace kvx::device
