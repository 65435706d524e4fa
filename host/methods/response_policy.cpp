#include "host/methods/response_policy.h"

#include "hart/bytes.h"
#include "hart/frame.h"
#include "model/codes.h"

namespace kvx::host {

namespace {

constexpr std::string_view kXmtrStatusBytePrefix = "xmtr_specific_status_";

// Whether a response code aborts: with an action set, every non-zero code
// when the action is not 0; by default the codes the command types as
// errors, and codes its list does not have.
bool CodeAborts(const std::optional<std::int32_t>& action, const ReplyFacts& r) {
  if (action) return *action != kHandlingIgnores && r.response_code != 0;
  if (r.response_type < 0) return r.response_code != 0;
  return r.response_type >= ResponseType::DataEntryError;
}

// Whether a set bit of a status byte has an aborting action; each such bit
// is a reason.
bool BitsAbort(std::uint32_t byte, const std::array<std::int32_t, 8>& actions, const std::string& what,
               std::vector<std::string>& reasons) {
  bool abort = false;
  for (int bit = 0; bit < 8; ++bit) {
    if (((byte >> bit) & 1) && actions[static_cast<std::size_t>(bit)] != kHandlingIgnores) {
      reasons.push_back(what + " bit " + hart::HexNumber(1u << bit, 2) + " aborts the method");
      abort = true;
    }
  }
  return abort;
}

}  // namespace

void ResponseHandling::SetBits(std::int32_t mask, std::int32_t action) {
  for (int bit = 0; bit < 8; ++bit) {
    if ((mask >> bit) & 1) status_bits[static_cast<std::size_t>(bit)] = action;
  }
}

ResponseHandling DefaultDeviceHandling() {
  ResponseHandling h;
  h.status_bits[7] = 1;  // device malfunction
  return h;
}

ResponseDecision JudgeReply(const ResponseHandling& handling, const ReplyFacts& reply) {
  ResponseDecision d;
  if (!reply.answered) {
    d.abort = true;
    d.reasons.push_back("no usable reply: the method is aborted");
    return d;
  }
  if (CodeAborts(handling.all_codes, reply)) {
    d.reasons.push_back("response code " + std::to_string(reply.response_code) + " aborts the method");
    d.abort = true;
  }
  if (BitsAbort(reply.device_status, handling.status_bits, "device status", d.reasons)) d.abort = true;
  d.read_more_status =
      (reply.device_status & hart::kMoreStatusAvailable) != 0 && reply.command != hart::kReadAdditionalStatus;
  return d;
}

bool IsXmtrStatusByte(std::string_view name) { return name.starts_with(kXmtrStatusBytePrefix); }

ResponseDecision JudgeMoreStatus(const ResponseHandling& xmtr, const ReplyFacts& reply,
                                 const std::vector<StatusByte>& bytes) {
  ResponseDecision d;
  if (!reply.answered) {
    d.abort = true;
    return d;
  }
  if (CodeAborts(xmtr.all_codes, reply)) {
    d.reasons.push_back("response code " + std::to_string(reply.response_code) +
                        " of command 48 aborts the method");
    d.abort = true;
  }
  for (const auto& [name, value] : bytes) {
    if (BitsAbort(value, xmtr.status_bits, name, d.reasons)) d.abort = true;
  }
  return d;
}

}  // namespace kvx::host
