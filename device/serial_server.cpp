#include "device/serial_server.h"

#include <utility>

namespace kvx::device {

SerialServer::SerialServer(Handler handler, hart::SerialLine& line) : handler_(std::move(handler)), line_(line) {}

void SerialServer::Serve(const std::atomic<bool>& stop, std::chrono::milliseconds poll_interval) {
  while (!stop.load()) Receive(line_.Read(poll_interval));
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
