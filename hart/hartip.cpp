/*
 * Writes and reads HART-IP messages. Encode lays out the 8-byte header with a byte count computed
 * from the body. DecodeHeader reads the header fields without checks and HeaderProblem judges
 * them; Parse, ParseAsServer and StreamReader build on those two to take one message from a
 * datagram, or a series of messages from a byte stream. A server-side read checks a higher-version
 * session initiate against that request's own version. The remaining functions pack the initiate
 * body and put types, ids and statuses into words.
 */
#include "hart/hartip.h"

#include <stdexcept>

#include "hart/bytes.h"

namespace kvx::hart::ip {

namespace {

// Any byte that is not one of the five enumerators (4 or 14, say) leaves the switch and gives
// false.
bool KnownType(std::uint8_t t) {
  switch (static_cast<MessageType>(t)) {
    case MessageType::Request:
    case MessageType::Response:
    case MessageType::Publish:
    case MessageType::Error:
    case MessageType::Nak:
      return true;
  }
  return false;
}

}  // namespace

// The header's byte_count is ignored: the count written is the computed total, so a 5-byte
// initiate body gives 13.
std::vector<std::uint8_t> Encode(Message message) {
  const std::size_t total = kHeaderSize + message.body.size();
  // Checked before anything is written: the body may hold at most 65527 bytes, which also keeps
  // total within its 2 bytes.
  if (total > kMaxMessage) throw std::length_error("HART-IP message longer than 65535 bytes");
  std::vector<std::uint8_t> out;
  out.reserve(total);
  const Header& h = message.header;
  out.push_back(h.version);
  out.push_back(static_cast<std::uint8_t>(h.type));
  out.push_back(static_cast<std::uint8_t>(h.id));
  out.push_back(h.status);
  PutUnsigned(h.sequence, 2, out);
  PutUnsigned(total, 2, out);
  out.insert(out.end(), message.body.begin(), message.body.end());
  return out;
}

// Type and id bytes outside the enumerators are kept as they are; HeaderProblem is where they are
// judged.
Header DecodeHeader(std::span<const std::uint8_t, kHeaderSize> b) {
  Header h;
  h.version = b[0];
  h.type = static_cast<MessageType>(b[1]);
  h.id = static_cast<MessageId>(b[2]);
  h.status = b[3];
  h.sequence = static_cast<std::uint16_t>(GetUnsigned(b.subspan<4, 2>()));
  h.byte_count = static_cast<std::uint16_t>(GetUnsigned(b.subspan<6, 2>()));
  return h;
}

// Returns the first problem only, in the order version, type, byte count; the message id is not
// checked, so an unknown id passes.
std::string HeaderProblem(const Header& h, std::uint8_t version) {
  if (h.version != version)
    return "HART-IP version " + std::to_string(h.version) + ", not " + std::to_string(version);
  if (!KnownType(static_cast<std::uint8_t>(h.type)))
    return "unknown HART-IP message type " + std::to_string(static_cast<int>(h.type));
  if (h.byte_count < kHeaderSize)
    return "HART-IP byte count " + std::to_string(h.byte_count) + " is less than the 8 bytes of the header";
  return {};
}

bool HigherInitiate(const Header& h, std::uint8_t version) {
  return h.version > version && h.type == MessageType::Request && h.id == MessageId::SessionInitiate;
}

// Only a higher-version initiate request is checked against its own version; anything else,
// including a datagram shorter than the header, goes to Parse against the server's version.
Parsed ParseAsServer(std::span<const std::uint8_t> bytes, std::uint8_t version) {
  if (bytes.size() >= kHeaderSize) {
    const Header h = DecodeHeader(bytes.first<kHeaderSize>());
    if (HigherInitiate(h, version)) return Parse(bytes, h.version);
  }
  return Parse(bytes, version);
}

Parsed Parse(std::span<const std::uint8_t> bytes, std::uint8_t version) {
  Parsed p;
  if (bytes.size() < kHeaderSize) {
    p.error = "HART-IP message of " + std::to_string(bytes.size()) + " bytes is shorter than its header";
    return p;
  }
  const Header h = DecodeHeader(bytes.first<kHeaderSize>());
  p.error = HeaderProblem(h, version);
  if (!p.error.empty()) return p;
  // The count must match exactly: a 13-byte datagram whose header says 12 fails, as does one that
  // says 14.
  if (h.byte_count != bytes.size()) {
    p.error = "HART-IP byte count " + std::to_string(h.byte_count) + " does not match the " +
              std::to_string(bytes.size()) + " bytes received";
    return p;
  }
  p.message = Message{h, std::vector<std::uint8_t>(bytes.begin() + kHeaderSize, bytes.end())};
  return p;
}

// After an error the bytes are dropped, so the buffer stays empty for good.
void StreamReader::Feed(std::span<const std::uint8_t> bytes) {
  if (!error_.empty()) return;
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<Message> StreamReader::Next() {
  // The header is judged as soon as its 8 bytes are buffered, so a bad stream fails before the
  // rest of the message arrives.
  if (!error_.empty() || buffer_.size() < kHeaderSize) return std::nullopt;
  const Header h = DecodeHeader(std::span(buffer_).first<kHeaderSize>());
  // The conditional binds looser than &&: the header's own version is used only when a server
  // reads a higher-version initiate.
  error_ = HeaderProblem(h, server_ && HigherInitiate(h, version_) ? h.version : version_);
  if (!error_.empty()) {
    // A well-formed header of another version (junk is just malformed).
    if (h.version != version_ && HeaderProblem(h, h.version).empty()) other_version_ = h;
    // error_ stays set, so from now on Feed drops its input and Next returns nothing.
    buffer_.clear();
    return std::nullopt;
  }
  // With a byte count of 13 and 10 bytes buffered, nothing yet; the header is decoded and checked
  // again on the next call.
  if (buffer_.size() < h.byte_count) return std::nullopt;
  Message m{h, std::vector<std::uint8_t>(buffer_.begin() + kHeaderSize, buffer_.begin() + h.byte_count)};
  // Removing exactly this message leaves the next message's header at the front of the buffer.
  buffer_.erase(buffer_.begin(), buffer_.begin() + h.byte_count);
  return m;
}

std::vector<std::uint8_t> InitiateBody(std::uint8_t master_type, std::uint32_t inactivity_ms) {
  std::vector<std::uint8_t> body{master_type};
  PutUnsigned(inactivity_ms, 4, body);
  return body;
}

std::optional<InitiateParams> ParseInitiateBody(std::span<const std::uint8_t> body) {
  // Only a short body fails; bytes past the fifth are ignored.
  if (body.size() < kInitiateBodySize) return std::nullopt;
  InitiateParams p;
  p.master_type = body[0];
  p.inactivity_ms = static_cast<std::uint32_t>(GetUnsigned(body.subspan(1, 4)));
  return p;
}

std::string TypeName(MessageType type) {
  switch (type) {
    case MessageType::Request:
      return "request";
    case MessageType::Response:
      return "response";
    case MessageType::Publish:
      return "publish";
    case MessageType::Error:
      return "error";
    case MessageType::Nak:
      return "NAK";
  }
  return "message type " + std::to_string(static_cast<int>(type));
}

std::string IdName(MessageId id) {
  switch (id) {
    case MessageId::SessionInitiate:
      return "session initiate";
    case MessageId::SessionClose:
      return "session close";
    case MessageId::KeepAlive:
      return "keep-alive";
    case MessageId::PassThrough:
      return "pass-through";
    case MessageId::DirectPdu:
      return "direct PDU";
    case MessageId::ReadAuditLog:
      return "read audit log";
    case MessageId::Discovery:
      return "discovery";
  }
  return "message id " + std::to_string(static_cast<int>(id));
}

// Each status reads the same for every id except kInvalidSelection, which names the master type
// for a session initiate; unlisted values give "status N".
std::string StatusText(MessageId id, std::uint8_t s) {
  switch (s) {
    case status::kSuccess:
      return "success";
    case status::kInvalidSelection:
      return id == MessageId::SessionInitiate ? "invalid selection (the master type is not accepted)"
                                              : "invalid selection";
    case status::kTooFewDataBytes:
      return "too few data bytes";
    case status::kDeviceSpecificError:
      return "device-specific command error";
    case status::kSetToNearest:
      return "the inactivity close time was set to the nearest possible value";
    case status::kVersionNotSupported:
      return "version not supported";
    case status::kSessionLimit:
      return "all available sessions are in use";
    case status::kAccessRestricted:
      return "access restricted";
    case status::kNotImplemented:
      return "not implemented";
  }
  return "status " + std::to_string(s);
}

// Only 0 (success) and 8 (a changed inactivity time) let the request stand; 14 or 16, for
// instance, refuse it.
bool Refuses(std::uint8_t s) { return s != status::kSuccess && s != status::kSetToNearest; }

}  // namespace kvx::hart::ip
