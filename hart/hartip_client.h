// The HART-IP client: one session with a HART-IP server over UDP or TCP,
// behind the transport interface.
//
// Opening the session sends a session initiate (primary master, the
// inactivity close time asked for); the server's answer may set another
// time (status 8), which the client then keeps to. While the session is
// open a keep-alive goes out whenever nothing was sent for a third of that
// time (but never more often than every kKeepAliveFloor: a server that
// asks for a tiny time gets no flood), and closing sends a session close.
//
// One request at a time: a pass-through or keep-alive is sent in one write
// and the client waits for the response with the same sequence number
// before anything else goes out. Responses with another sequence number
// (late or stray) and messages that are not responses are dropped.
//
// Time-outs and retries: over UDP a request waits `reply_timeout` for its
// response and is sent again, with a new sequence number, up to `tries`
// times in all; a response to any of those sends answers it. Over TCP the
// stream is reliable: one send, one wait of `reply_timeout * tries`. When a
// pass-through gets no response, a keep-alive tells whether the server is
// still there: if it answers, the device behind it stayed silent (a
// time-out); if not, the server stopped answering (a failure, and the
// session is over). The session close is sent once: the session ends
// whether or not a response comes.
//
// Secure HART-IP (version 2, `secure` set): the session initiate and its
// response travel in the clear with version 2 in the header; then TLS (over
// TCP) or DTLS (over UDP) runs on the same connection, and every later
// message travels inside it. A server that answers version 1 gets no
// session: there is no fall-back to the clear. The handshake has the time
// of one request with all its tries.
//
// Version 1 (`hartip://`): a response of another version ends the attempt
// with a line that says so (the server's version and status in words).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "hart/hartip.h"
#include "hart/pcap.h"
#include "hart/socket.h"
#include "hart/tls.h"
#include "hart/transport.h"

namespace kvx::hart::ip {

// The shortest time between two keep-alives.
inline constexpr std::chrono::milliseconds kKeepAliveFloor{100};

// The session could not be opened: one line that says why.
class LinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ClientOptions {
  Endpoint server;
  bool tcp = false;
  std::chrono::milliseconds reply_timeout{1000};
  int tries = 3;
  std::uint32_t inactivity_ms = 30000;
  // Where every message sent and received goes, when set.
  pcap::Recorder* recorder = nullptr;
  // Version 2: the PSK identity and key (and the key log, if any).
  std::optional<tls::Settings> secure;
};

class Client final : public Transport {
 public:
  // Connects and initiates the session. Throws LinkError.
  explicit Client(ClientOptions options);
  // Closes the session (a session close, then the socket).
  ~Client() override;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  Reply Exchange(std::span<const std::uint8_t> request) override;
  // The sends of a pass-through (SetTiming, else the options').
  int tries() const override;

  // Sends the session close and ends the session; later exchanges fail.
  void Close();

  // From now on each pass-through waits `reply_timeout` for its response
  // and is sent `tries` times in all (over TCP: one wait of both together).
  // The session's own messages and the keep-alives, also the one that
  // tells a silent device from a silent server, keep the times of
  // ClientOptions: a server that is there answers them at once.
  void SetTiming(std::chrono::milliseconds reply_timeout, int tries);

  // The inactivity close time the server agreed to.
  std::uint32_t inactivity_ms() const { return inactivity_ms_; }
  // How the link's endpoints look in a capture.
  pcap::Link capture_link() const;
  // "HART-IP server 127.0.0.1:5094 (udp)" for messages; (tls) or (dtls)
  // for version 2.
  std::string Name() const;
  // Version 2: the cipher suite agreed on.
  std::string cipher() const { return channel_ ? channel_->cipher() : std::string(); }

 private:
  struct Answer {
    std::optional<Message> message;
    std::string failure;  // the link is gone: why
  };
  // How long a request waits for its response, and how often it is sent
  // over UDP (over TCP: once, with one wait of both together).
  struct Timing {
    std::chrono::milliseconds wait;
    int tries;
  };
  Timing SessionTiming() const { return {options_.reply_timeout, options_.tries}; }
  // Sends a request and waits for its response, as `timing` says. With the
  // lock held.
  Answer Transact(MessageId id, const std::vector<std::uint8_t>& body, Timing timing);
  bool Send(const std::vector<std::uint8_t>& bytes, std::string* failure);
  // The next message from the server until the deadline; nothing on
  // time-out; sets `failure` when the link is gone.
  std::optional<Message> Receive(Clock::time_point deadline, std::string* failure);
  void KeepAlive();
  void Fail(std::string reason);
  // The line for a message of a version other than the session's.
  std::string OtherVersion(const Header& header) const;
  // Version 2: the TLS or DTLS handshake after the session initiate.
  void Handshake();
  bool SendWire(const std::vector<std::vector<std::uint8_t>>& chunks, std::string* failure);

  ClientOptions options_;
  Fd socket_;
  Endpoint local_;
  std::uint8_t version_ = kVersion;
  StreamReader stream_;
  std::deque<std::vector<std::uint8_t>> datagrams_;  // received, not yet parsed
  std::unique_ptr<tls::Channel> channel_;            // version 2, once the handshake began
  std::uint16_t sequence_ = 0;
  std::uint32_t inactivity_ms_ = 0;
  Timing pass_through_;  // SetTiming, else the options' times

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  Clock::time_point last_sent_{};
  bool open_ = false;
  std::string failure_;  // set once the session is over against our will
  bool closed_ = false;  // the server closed the TCP connection
  std::thread keep_alive_;
};

}  // namespace kvx::hart::ip
