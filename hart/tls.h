// TLS and DTLS with pre-shared keys for secure HART-IP (version 2), on
// OpenSSL. The sockets stay ours: a channel takes the bytes that arrived
// (one datagram at a time for DTLS) and hands out the bytes to send (one
// datagram each for DTLS), so that the caller sees, records and times
// everything that crosses the wire.
//
// Protocol: TLS 1.2 over TCP, DTLS 1.2 over UDP; TLS 1.3 is not offered.
// Cipher suites, offered by the client and accepted by the server in this
// order: PSK-AES128-GCM-SHA256, PSK-AES128-CCM. A DTLS server asks for a
// cookie (HelloVerifyRequest) before it keeps any handshake state.
//
// Keys: the client's key and the server's table of keys are read from
// files that only their owner may read (hart/key_files.h); they live in
// memory only (wiped when that memory is given back), are handed to
// OpenSSL in its PSK callbacks and are never printed. The TLS secrets go
// to a key log only when one is asked for.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "hart/key_files.h"

namespace kvx::hart::tls {

inline constexpr const char* kCipherSuites = "PSK-AES128-GCM-SHA256:PSK-AES128-CCM";

struct Settings {
  bool server = false;
  bool datagram = false;  // DTLS
  // Client: who it is and its key.
  std::string identity;
  Key key;
  // Server: the key of an identity, or nothing for one it does not know.
  std::function<std::optional<Key>(const std::string& identity)> lookup;
  // Each line of TLS secrets in the NSS key-log format, when set.
  std::function<void(const std::string& line)> keylog;
  // Server, DTLS: the peer's address, bound into its cookie.
  std::string peer;
  // The suites offered or accepted (OpenSSL's cipher list syntax).
  std::string cipher_suites = kCipherSuites;
};

// One TLS or DTLS connection over bytes the caller carries.
class Channel {
 public:
  explicit Channel(const Settings& settings);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  enum class State : std::uint8_t { Handshaking, Open, Failed, Closed };

  // Bytes that arrived (DTLS: exactly one datagram).
  void Feed(std::span<const std::uint8_t> bytes);
  // Moves the handshake on as far as the bytes fed allow.
  State Advance();
  // Plaintext that arrived (DTLS: one record each), after Advance.
  std::vector<std::vector<std::uint8_t>> Read();
  // Seals plaintext; false when the channel is not open.
  bool Write(std::span<const std::uint8_t> plaintext);
  // Sends a close_notify.
  void Shutdown();
  // What to send now (DTLS: one datagram each).
  std::vector<std::vector<std::uint8_t>> TakeOutgoing();

  // DTLS: when a handshake flight is due to be sent again; then call
  // Retransmit.
  std::optional<std::chrono::steady_clock::time_point> RetransmitAt() const;
  void Retransmit();

  State state() const { return state_; }
  // Why the channel failed, in words: "wrong key ...", "unknown PSK
  // identity ...", "no cipher suite in common", ...
  const std::string& failure() const { return failure_; }
  // Server: the identity the client gave (empty before it did).
  const std::string& identity() const { return identity_; }
  // The suite agreed on, once open.
  std::string cipher() const;
  // Whether the handshake got as far as the Finished messages (a failure
  // from there on means the two sides hold different keys).
  bool finishing() const;

 private:
  struct Impl;
  void Fail(int ssl_error);
  std::unique_ptr<Impl> impl_;
  State state_ = State::Handshaking;
  std::string failure_;
  std::string identity_;
  bool unknown_identity_ = false;
  friend struct ChannelCallbacks;
};

}  // namespace kvx::hart::tls
