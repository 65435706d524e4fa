// HART-IP version 1 messages: an 8-byte header, then the body.
//
//   version (1) | message type | message id | status | sequence number (2) |
//   byte count (2, the whole message, header included) | body
//
// Numbers are big-endian. A request carries status 0; the response to it
// carries the same message id and sequence number and the outcome in its
// status byte. The body of a session initiate (request and response) is the
// master type (1 byte, 1 = primary) and the inactivity close time (4 bytes,
// milliseconds); the body of a pass-through is one HART frame without
// preambles; keep-alive and session close carry no body.
//
// Reading checks the version, the byte count against what arrived and the
// message type; a malformed message gives one line naming what is wrong.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kvx::hart::ip {

inline constexpr std::uint16_t kDefaultPort = 5094;
inline constexpr std::uint8_t kVersion = 1;
// Secure HART-IP: the session initiate in the clear, then TLS or DTLS.
inline constexpr std::uint8_t kSecureVersion = 2;
inline constexpr std::size_t kHeaderSize = 8;
// The byte count is 16 bits: no message is longer.
inline constexpr std::size_t kMaxMessage = 0xFFFF;

enum class MessageType : std::uint8_t {
  Request = 0,
  Response = 1,
  Publish = 2,  // a notification (burst message) from the server
  Error = 3,
  Nak = 15,
};

enum class MessageId : std::uint8_t {
  SessionInitiate = 0,
  SessionClose = 1,
  KeepAlive = 2,
  PassThrough = 3,   // token-passing PDU: one HART frame
  DirectPdu = 4,     // a HART PDU without the token-passing frame
  ReadAuditLog = 5,  // the server's log of sessions and changes
  Discovery = 128,   // who is there: answered to a broadcast
};

// Status codes of a response.
namespace status {
inline constexpr std::uint8_t kSuccess = 0;
inline constexpr std::uint8_t kInvalidSelection = 2;  // master type other than primary or secondary
inline constexpr std::uint8_t kTooFewDataBytes = 5;
inline constexpr std::uint8_t kDeviceSpecificError = 6;
inline constexpr std::uint8_t kSetToNearest = 8;  // warning: the server chose another inactivity time
// Session initiate: the version in the request's header is not the
// server's; the response carries the server's own version, and the session
// (when opened) goes on in that version.
inline constexpr std::uint8_t kVersionNotSupported = 14;
inline constexpr std::uint8_t kSessionLimit = 15;  // all available sessions in use
// Session initiate: the server refuses this client (a session already
// established, a version it does not allow).
inline constexpr std::uint8_t kAccessRestricted = 16;
inline constexpr std::uint8_t kNotImplemented = 64;
}  // namespace status

// Master types of a session initiate.
inline constexpr std::uint8_t kSecondaryMaster = 0;
inline constexpr std::uint8_t kPrimaryMasterType = 1;
inline constexpr std::size_t kInitiateBodySize = 5;

struct Header {
  std::uint8_t version = kVersion;
  MessageType type = MessageType::Request;
  MessageId id = MessageId::KeepAlive;
  std::uint8_t status = 0;
  std::uint16_t sequence = 0;
  std::uint16_t byte_count = kHeaderSize;

  friend bool operator==(const Header&, const Header&) = default;
};

struct Message {
  Header header;
  std::vector<std::uint8_t> body;

  friend bool operator==(const Message&, const Message&) = default;
};

// The message's bytes with the byte count set from the body. Throws
// std::length_error for a body that makes the message longer than 65535.
std::vector<std::uint8_t> Encode(Message message);

// The header fields of the first 8 bytes, unchecked.
Header DecodeHeader(std::span<const std::uint8_t, kHeaderSize> bytes);
// Why a header cannot start a message, or empty: the version expected, a
// known message type, a byte count of at least the header.
std::string HeaderProblem(const Header& header, std::uint8_t version = kVersion);
// A session initiate request of a higher version than `version`: a server
// of `version` reads it and answers with its own version and status 14.
bool HigherInitiate(const Header& header, std::uint8_t version);

struct Parsed {
  std::optional<Message> message;
  std::string error;  // set when there is no message
};
// Exactly one message: a datagram, or a header and the rest of a stream.
Parsed Parse(std::span<const std::uint8_t> bytes, std::uint8_t version = kVersion);
// The same as a server of `version` reads a datagram: a session initiate of
// a higher version too (HigherInitiate).
Parsed ParseAsServer(std::span<const std::uint8_t> bytes, std::uint8_t version);

// Reads messages from a byte stream (TCP): bytes go in as they arrive, whole
// messages come out. A header that cannot start a message makes the stream
// unusable (there is no way to find the next message).
class StreamReader {
 public:
  StreamReader() = default;
  explicit StreamReader(std::uint8_t version) : version_(version) {}
  // As a server reads: a session initiate of a higher version is a message
  // too (HigherInitiate).
  static StreamReader Server(std::uint8_t version) {
    StreamReader r(version);
    r.server_ = true;
    return r;
  }
  void Feed(std::span<const std::uint8_t> bytes);
  // The next whole message, or nothing yet. After an error, nothing ever.
  std::optional<Message> Next();
  const std::string& error() const { return error_; }
  // Bytes held for a message not yet whole.
  std::size_t pending() const { return buffer_.size(); }
  // The header that ended the stream because its version is not ours.
  const std::optional<Header>& other_version() const { return other_version_; }

 private:
  std::uint8_t version_ = kVersion;
  bool server_ = false;
  std::optional<Header> other_version_;
  std::vector<std::uint8_t> buffer_;
  std::string error_;
};

// The body of a session initiate: master type and inactivity close time.
std::vector<std::uint8_t> InitiateBody(std::uint8_t master_type, std::uint32_t inactivity_ms);
struct InitiateParams {
  std::uint8_t master_type = kPrimaryMasterType;
  std::uint32_t inactivity_ms = 0;
};
std::optional<InitiateParams> ParseInitiateBody(std::span<const std::uint8_t> body);

// The names, for people.
std::string TypeName(MessageType type);
std::string IdName(MessageId id);
// What a status of a response to this message says, in words.
std::string StatusText(MessageId id, std::uint8_t status);
// Whether a status refuses the request (an error, not success or a warning).
bool Refuses(std::uint8_t status);

}  // namespace kvx::hart::ip
