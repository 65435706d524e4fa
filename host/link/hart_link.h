// The host's side of the HART link: a transaction of a command becomes a
// request frame built from the component's description of the command and
// the host's current values; it goes to the device through the transport;
// the reply frame is checked and its values go into the host's current
// values.
//
// Values the request carries that the host has not read from the device
// yet are read first (a device behind a link, read on demand: the host
// never writes a made-up value); every reply tells the kernel's value
// source which values it brought.
//
// Reply items marked as information (the index echo, the sub-index, the
// unit code) are not stored: they tell about the exchange, not a new value
// of the variable. A reply that carries only its two status bytes (the
// device refused the request) updates response_code and device_status only.
//
// Replies as devices send them: a reply shorter than the layout gives the
// items that came in full (the others are "not sent by the device"), a
// longer one the layout's items; a first status byte with its top bit set
// is the communication status (a failed transaction, sent again as the
// transport's retry policy says); busy and delayed responses are sent
// again, up to kAskAgainSends.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hart/frame.h"
#include "hart/transport.h"
#include "host/core/session.h"
#include "host/link/descriptions.h"

namespace kvx::host {

// One request frame and the reply frame to it (empty when none came).
struct FrameExchange {
  std::int32_t command = 0;
  std::vector<std::uint8_t> request, reply;
  std::chrono::system_clock::time_point time{};
  std::optional<std::chrono::system_clock::time_point> reply_time{};
  // One of the host's own reads (the upload, a read on demand), not part of
  // what a method or an edit did.
  bool host_read = false;
};

// The data bytes of a frame (after the command and the byte count, before
// the checksum), or nothing for no frame or a malformed one.
std::optional<std::vector<std::uint8_t>> FrameData(std::span<const std::uint8_t> frame);

// What one send gave.
struct SendResult {
  std::string command_name;
  std::int32_t command = 0;
  std::int32_t transaction = 0;
  // Set when no usable reply came: the request could not be built, the
  // device did not answer, or the reply was malformed.
  std::string failure;
  std::uint8_t response_code = 0;
  std::uint8_t device_status = 0;
  // The type of the response code in the command's list; -1 when the list
  // does not have it.
  std::int32_t response_type = -1;
  std::vector<std::string> updated;  // variables the reply gave values, in wire order
  // The request could not be built from the host's values (a text too long
  // for its item, a command or transaction the description lacks): nothing
  // was sent and nothing changed.
  bool not_built = false;
  // The device answered with the communication status (our request reached
  // it garbled, every time the retry policy sent it): `failure` says it in
  // words. A reply came: not a device that did not answer.
  std::optional<std::uint8_t> communication_status;
  // The device answered busy or with a delayed response to every one of
  // kAskAgainSends sends: one line that says so (the response code stays).
  std::string gave_up;
  // Variables of the reply's layout that the device did not send (a reply
  // shorter than the description's): they keep the host's value.
  std::vector<std::string> not_sent;

  bool answered() const { return failure.empty(); }
};

// How often a request goes out in all while the device answers busy (32) or
// with a delayed response (33, 34, 35), and the pause before each send
// again: 20 sends, 100 ms apart, about 2 s.
inline constexpr int kAskAgainSends = 20;
inline constexpr std::chrono::milliseconds kAskAgainPause{100};

// Why a reply variable has no value: the device sent a shorter reply.
inline constexpr std::string_view kNotSent = "not sent by the device";

class HartLink {
 public:
  HartLink(Session& session, hart::Transport& transport);

  // Sends the transaction of a command (its first one when none is given).
  // Failures of the exchange come back in SendResult::failure; a failing
  // request of the component throws its HostError.
  SendResult Send(std::int32_t command, std::optional<std::int32_t> transaction = std::nullopt);

  // From now on only universal and common-practice reads go out (a device
  // the description does not fit); every other send fails with `why` and
  // sends nothing.
  void RestrictToReads(std::string why) { restricted_ = std::move(why); }
  const std::optional<std::string>& restricted() const { return restricted_; }
  // Sets the restriction as given (nothing: none); for a restriction that
  // holds for a while only.
  void SetRestriction(std::optional<std::string> why) { restricted_ = std::move(why); }

  // A universal read without request data (command 1, 3) to the device's
  // long address, read by the universal layout rather than the
  // description's (which need not describe it: a device the description
  // does not fit): sent as every transaction is, the exchange one of
  // exchanges() and sent again as the tolerance rules say. The reply's data
  // is in the last exchange; nothing goes into the host's values.
  SendResult ReadUniversal(std::uint8_t command);

  // Sends command 0 as a short frame to a polling address: the reply gives
  // the device's identity, and with it the long address of every later
  // request. The exchange is kept apart from exchanges().
  SendResult Connect(std::uint8_t polling_address);
  const std::optional<FrameExchange>& connect_exchange() const { return connect_exchange_; }
  // Command 0 as a short frame to a polling address, as a scan of the
  // addresses sends it: like Connect, but the exchange is one of
  // exchanges(), in order.
  SendResult Poll(std::uint8_t polling_address);

  // How the link waits before it sends a request again to a device that
  // answered busy or with a delayed response (default: it sleeps).
  void SetPause(std::function<void(std::chrono::milliseconds)> pause) { pause_ = std::move(pause); }

  // Why the link to the device is gone, once the transport said so; every
  // later send fails the same way.
  const std::string& lost() const { return lost_; }

  // Every frame exchange so far, in order.
  const std::vector<FrameExchange>& exchanges() const { return exchanges_; }
  // A process that runs for long and writes no capture keeps no record:
  // with recording off, ForgetExchanges() drops the exchanges so far (call
  // it between two turns, when no index into exchanges() is held).
  void set_recording(bool on) { recording_ = on; }
  bool recording() const { return recording_; }
  void ForgetExchanges() {
    if (!recording_) std::vector<FrameExchange>().swap(exchanges_);
  }

  // While one lives, the exchanges (and the runtime's operations) are the
  // host's own reads.
  class HostReads {
   public:
    explicit HostReads(HartLink& link) : link_(link) { ++link_.host_reads_; }
    ~HostReads() { --link_.host_reads_; }
    HostReads(const HostReads&) = delete;
    HostReads& operator=(const HostReads&) = delete;

   private:
    HartLink& link_;
  };
  bool in_host_reads() const { return host_reads_ > 0; }

  // The transactions of write commands that the device answered so far.
  std::size_t writes() const { return writes_; }
  Descriptions& descriptions() { return descriptions_; }
  Session& session() { return session_; }

 private:
  SendResult Fail(SendResult r, std::string why);
  // `apart`: the exchange of a short frame goes to connect_exchange().
  SendResult Transact(std::int32_t command, std::optional<std::int32_t> transaction,
                      std::optional<std::uint8_t> polling_address, bool apart = false);
  static SendResult NotBuilt(SendResult r, std::string why);
  // The device's long address from the host's values of its identity.
  hart::Address DeviceAddress() const;
  // Sends `request` until the reply settles it: a reply of the
  // communication status again as the transport's retry policy says, busy
  // and delayed responses up to kAskAgainSends. Every send is an exchange
  // (`apart`: connect_exchange()). The reply, its two status bytes in `r`;
  // or nothing, with `r` failed.
  std::optional<hart::Frame> Exchange(const hart::Frame& request, bool apart, SendResult& r);

  Session& session_;
  hart::Transport& transport_;
  Descriptions descriptions_;
  std::vector<FrameExchange> exchanges_;
  std::optional<std::string> restricted_;
  std::optional<FrameExchange> connect_exchange_;
  std::string lost_;
  int host_reads_ = 0;
  std::size_t writes_ = 0;
  std::function<void(std::chrono::milliseconds)> pause_;
  bool recording_ = true;
};

}  // namespace kvx::host
