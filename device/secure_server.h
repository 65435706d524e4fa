// The simulated device as a secure HART-IP server (version 2): TLS over
// TCP and DTLS over UDP, with a pre-shared key per client identity.
//
// It listens where a version 1 server would (the same host and port, UDP
// and TCP) and speaks version 2 only: a peer sends its session initiate in
// the clear with version 2 in the header and gets the response in the clear
// (the session table decides, as for version 1: session limit, inactivity
// time); then the TLS or DTLS handshake runs on the same connection or UDP
// association, and every later message travels inside it and goes to the
// same session table. A version 1 session initiate is refused with status
// 16 (access restricted) in a version 1 response, and nothing else.
//
// A session counts against `max_sessions` only once its handshake is
// complete: the clear initiate is answered as the session table would (its
// limit, its inactivity time) but takes no place. Handshakes in progress,
// and TCP connections that have not sent their initiate yet, are counted
// apart: of more than `max_handshakes` the oldest is dropped. A TCP
// connection has `initiate_timeout` for its initiate, a handshake
// `handshake_timeout`. A session whose handshake completes when the
// sessions are all in use is dropped. Once a DTLS session is open, a clear
// datagram from its address is ignored: only a peer still in its
// handshake may start over.
//
// A session whose handshake fails (unknown identity, wrong key, no cipher
// suite in common, a tampered record) or does not complete in time is
// dropped without any HART-IP answer, and one line goes to the log: the
// peer's address, the identity it gave (escaped, cut to a short prefix)
// and the reason. Nothing reaches the device before the handshake is
// complete.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "device/hartip_server.h"
#include "hart/tls.h"

namespace kvx::device {

struct SecureOptions {
  // The key of each identity (settings, read from the PSK file).
  std::map<std::string, hart::tls::Key> keys;
  std::chrono::milliseconds handshake_timeout{5000};
  std::size_t max_handshakes = 16;
  // The cipher suites accepted, in order of preference.
  std::string cipher_suites = hart::tls::kCipherSuites;
  // One line per session refused or dropped.
  std::function<void(const std::string&)> log;
};

class SecureServer {
 public:
  // Binds the listeners like the version 1 server. Throws
  // std::runtime_error with one line.
  SecureServer(const ServerOptions& options, SecureOptions secure, FrameHandler handler);
  ~SecureServer();
  SecureServer(const SecureServer&) = delete;
  SecureServer& operator=(const SecureServer&) = delete;

  hart::Endpoint endpoint() const { return endpoint_; }
  // Serves until `stop_fd` becomes readable.
  void Run(int stop_fd);

 private:
  struct Peer;
  void Accept(hart::Clock::time_point now);
  void ReadDatagrams(hart::Clock::time_point now);
  // False when the peer is to be dropped.
  bool ReadStream(std::uint64_t key, Peer& peer, hart::Clock::time_point now);
  bool Arrived(std::uint64_t key, Peer& peer, std::span<const std::uint8_t> bytes,
               hart::Clock::time_point now);
  bool Clear(std::uint64_t key, Peer& peer, const hart::ip::Message& m, hart::Clock::time_point now);
  bool Sealed(std::uint64_t key, Peer& peer, const hart::ip::Message& m, hart::Clock::time_point now);
  bool Flush(Peer& peer);
  bool SendTo(Peer& peer, std::span<const std::uint8_t> bytes);
  void Drop(std::uint64_t key, const std::string& reason);
  void Forget(std::uint64_t key);
  // Drops the oldest handshakes beyond `max_handshakes`.
  void Shed();
  // Closes the sessions that ran out and drops the peers whose initiate or
  // handshake is late or failed; sends handshake flights again when due.
  void Expire(hart::Clock::time_point now);

  ServerOptions options_;
  SecureOptions secure_;
  SessionTable table_;
  hart::Endpoint endpoint_;
  hart::Fd udp_, tcp_;
  std::map<std::uint64_t, std::unique_ptr<Peer>> peers_;
  std::uint64_t next_connection_ = 0;
};

}  // namespace kvx::device
