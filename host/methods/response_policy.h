// The response policy of the method runtime: whether a reply of the device
// aborts the method that sent the command, for what reasons, and whether
// the device's additional status (command 48) is to be read first. Pure:
// the runtime passes the handling the body set and what the reply brought,
// and acts on the decision (it notes the reasons, reads command 48, aborts).
//
// By default a response code that the command's list types as an error
// (data entry, mode, process or miscellaneous error, or a code the list
// does not have), the device status bit 0x80 (device malfunction) and an
// exchange without a usable reply abort; success and warnings do not. A
// handling action 0 ignores (all response codes, or the status bits of the
// mask); any other action aborts on every non-zero response code, or on
// the status bits of the mask. When the device sets "more status
// available" (0x10) in the reply of any command but 48, command 48 is
// read; the transmitter-specific handling applies to its response code and
// to the bits of its status bytes (default: error response codes abort, no
// status bit does).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::host {

// The handling action that ignores; every other action aborts.
inline constexpr std::int32_t kHandlingIgnores = 0;

// What a method body set for one kind of reply: the action for every
// response code (nothing: by the code's type) and the action of each bit
// of a status byte.
struct ResponseHandling {
  std::optional<std::int32_t> all_codes;
  std::array<std::int32_t, 8> status_bits{};  // bit 0 first
  // Sets the action of the bits of `mask`.
  void SetBits(std::int32_t mask, std::int32_t action);
};

// The default handling of a command's reply: only device malfunction
// (0x80) of the device status aborts. The transmitter-specific default is
// ResponseHandling{}: no status bit aborts.
ResponseHandling DefaultDeviceHandling();

// What the policy looks at in a reply.
struct ReplyFacts {
  bool answered = false;  // a usable reply came
  std::int32_t command = 0;
  std::uint8_t response_code = 0;
  std::int32_t response_type = -1;  // in the command's list; -1 when the list does not have the code
  std::uint8_t device_status = 0;
};

struct ResponseDecision {
  bool abort = false;
  std::vector<std::string> reasons;  // what aborts the method, one line each, in order
  // The device has more status: read command 48 and judge its reply with
  // JudgeMoreStatus.
  bool read_more_status = false;
};

// The decision on a command's reply under the body's handling.
ResponseDecision JudgeReply(const ResponseHandling& handling, const ReplyFacts& reply);

// A transmitter-specific status byte of command 48's reply: the name of its
// variable and its value.
struct StatusByte {
  std::string name;
  std::uint32_t value = 0;
};
// Whether a variable of command 48's reply is a transmitter-specific status
// byte, whose bits the transmitter-specific handling judges.
bool IsXmtrStatusByte(std::string_view name);

// The decision on command 48's reply (read because the device had more
// status) under the transmitter-specific handling; `bytes` are the status
// bytes the reply brought. No usable reply aborts, without a reason of its
// own (the runtime has noted how the send failed).
ResponseDecision JudgeMoreStatus(const ResponseHandling& xmtr, const ReplyFacts& reply,
                                 const std::vector<StatusByte>& bytes);

}  // namespace kvx::host
