// The response policy of the method runtime, as a table: for each class of
// reply (success, warnings, the four error types, a code the command's list
// lacks, no reply, the device status bits, more status available) and each
// handling a body can set, whether the method aborts, the reasons noted,
// and whether command 48 is read.
#include "host/methods/response_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/codes.h"

namespace kvx::host {
namespace {

// Each row is judged by JudgeReply alone, with no device or link, so one handling and one reply
// fix the whole decision.
TEST(ResponsePolicy, ACommandsReply) {
  // The device defaults, as the rows show them: the four error types and a nonzero code the list
  // lacks abort, warnings do not, status bit 0x80 aborts, 0x40 does not, and 0x10 asks for command
  // 48.
  const ResponseHandling standard = DefaultDeviceHandling();
  ResponseHandling codes_ignored = standard;
  // all_codes overrides the per-type defaults: with kHandlingIgnores, even a mode error (code 7)
  // no longer aborts.
  codes_ignored.all_codes = kHandlingIgnores;
  ResponseHandling codes_abort = standard;
  // With all_codes at 1 a warning such as code 8 aborts too, yet code 0 (success) still does not.
  codes_abort.all_codes = 1;
  ResponseHandling bits_ignored = standard;
  // Mask 0xFF covers all eight status bits, so even the malfunction bit 0x80 aborts nothing.
  bits_ignored.SetBits(0xFF, kHandlingIgnores);
  ResponseHandling low_bits_abort = standard;
  // Only bits 0x01 and 0x02 change and 0x80 keeps its default, so status 0x83 gives three reasons,
  // listed from the lowest bit up.
  low_bits_abort.SetBits(0x03, 1);

  // A reply of command 38 with the code, its type in the list and the
  // device status.
  auto reply = [](int code, int type, int status = 0) {
    // By the rows, the fields are: a usable reply, the command number, the response code, the
    // code's type in the command's list (-1 when the list lacks it) and the device status byte.
    return ReplyFacts{true, 38, static_cast<std::uint8_t>(code), type, static_cast<std::uint8_t>(status)};
  };
  const std::string aborts = " aborts the method";
  struct Case {
    std::string name;
    ResponseHandling handling;
    ReplyFacts reply;
    bool abort;
    std::vector<std::string> reasons;
    bool read_more_status;
  };
  // Rows to note: code 0 aborts nothing even when the list lacks it. An unusable reply aborts with
  // its own reason and leaves its status byte unread, so command 48 is not asked for. A code's
  // reason precedes the bits' reasons. 0x10 beside an aborting error still asks for command 48,
  // and a reply of command 48 never asks for itself.
  const Case cases[] = {
      {"success", standard, reply(0, ResponseType::Success), false, {}, false},
      {"misc warning", standard, reply(8, ResponseType::MiscWarning), false, {}, false},
      {"data entry warning", standard, reply(14, ResponseType::DataEntryWarning), false, {}, false},
      {"data entry error",
       standard,
       reply(3, ResponseType::DataEntryError),
       true,
       {"response code 3" + aborts},
       false},
      {"mode error", standard, reply(7, ResponseType::ModeError), true, {"response code 7" + aborts}, false},
      {"process error",
       standard,
       reply(9, ResponseType::ProcessError),
       true,
       {"response code 9" + aborts},
       false},
      {"misc error", standard, reply(6, ResponseType::MiscError), true, {"response code 6" + aborts}, false},
      {"busy, a code the list lacks", standard, reply(32, -1), true, {"response code 32" + aborts}, false},
      {"code 0 the list lacks", standard, reply(0, -1), false, {}, false},
      {"no usable reply",
       standard,
       ReplyFacts{false, 38, 0, -1, 0x10},
       true,
       {"no usable reply: the method is aborted"},
       false},
      {"every code ignored: an error", codes_ignored, reply(7, ResponseType::ModeError), false, {}, false},
      {"every code aborts: a warning",
       codes_abort,
       reply(8, ResponseType::MiscWarning),
       true,
       {"response code 8" + aborts},
       false},
      {"every code aborts: success", codes_abort, reply(0, ResponseType::Success), false, {}, false},
      {"device malfunction",
       standard,
       reply(0, ResponseType::Success, 0x80),
       true,
       {"device status bit 0x80" + aborts},
       false},
      {"configuration changed", standard, reply(0, ResponseType::Success, 0x40), false, {}, false},
      {"status bits ignored: device malfunction",
       bits_ignored,
       reply(0, ResponseType::Success, 0x80),
       false,
       {},
       false},
      {"bits of a mask abort, each a reason",
       low_bits_abort,
       reply(0, ResponseType::Success, 0x83),
       true,
       {"device status bit 0x01" + aborts, "device status bit 0x02" + aborts,
        "device status bit 0x80" + aborts},
       false},
      {"code before bits",
       standard,
       reply(7, ResponseType::ModeError, 0x80),
       true,
       {"response code 7" + aborts, "device status bit 0x80" + aborts},
       false},
      {"more status available", standard, reply(0, ResponseType::Success, 0x10), false, {}, true},
      {"more status available beside an error",
       standard,
       reply(7, ResponseType::ModeError, 0x10),
       true,
       {"response code 7" + aborts},
       true},
      {"command 48 itself reads no more",
       standard,
       ReplyFacts{true, 48, 0, ResponseType::Success, 0x10},
       false,
       {},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ResponseDecision d = JudgeReply(c.handling, c.reply);
    EXPECT_EQ(d.abort, c.abort);
    // Reasons are compared as whole vectors, so their count, wording and order all matter.
    EXPECT_EQ(d.reasons, c.reasons);
    EXPECT_EQ(d.read_more_status, c.read_more_status);
  }
}

// JudgeMoreStatus judges the reply to command 48 together with the transmitter-specific status
// bytes, given one by one with their names.
TEST(ResponsePolicy, TheAdditionalStatus) {
  // Default-constructed, not DefaultDeviceHandling: status bits abort nothing here, while an error
  // code still aborts.
  const ResponseHandling standard;  // the transmitter-specific default
  ResponseHandling low_bit_aborts;
  // Bit 0x01 is set in both bytes, 0x05 and 0x21, so the row expects one reason for each byte,
  // each naming its byte. Bit 0x04 of the first byte and 0x20 of the second lie outside the mask.
  low_bit_aborts.SetBits(0x01, 1);
  ResponseHandling codes_ignored;
  codes_ignored.all_codes = kHandlingIgnores;
  const ReplyFacts success{true, 48, 0, ResponseType::Success, 0};
  // Reasons follow the order of these bytes.
  const std::vector<StatusByte> bytes = {{"xmtr_specific_status_0", 0x05}, {"xmtr_specific_status_3", 0x21}};
  struct Case {
    std::string name;
    ResponseHandling handling;
    ReplyFacts reply;
    bool abort;
    std::vector<std::string> reasons;
  };
  // An unusable reply still aborts, but unlike in JudgeReply it adds no reason here.
  const Case cases[] = {
      {"status bits abort nothing by default", standard, success, false, {}},
      {"an error code aborts by default",
       standard,
       ReplyFacts{true, 48, 6, ResponseType::MiscError, 0},
       true,
       {"response code 6 of command 48 aborts the method"}},
      {"every code ignored", codes_ignored, ReplyFacts{true, 48, 6, ResponseType::MiscError, 0}, false, {}},
      {"a bit of the mask, in each byte that has it",
       low_bit_aborts,
       success,
       true,
       {"xmtr_specific_status_0 bit 0x01 aborts the method",
        "xmtr_specific_status_3 bit 0x01 aborts the method"}},
      {"no usable reply aborts without a reason of its own",
       standard,
       ReplyFacts{false, 48, 0, -1, 0},
       true,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ResponseDecision d = JudgeMoreStatus(c.handling, c.reply, bytes);
    EXPECT_EQ(d.abort, c.abort);
    EXPECT_EQ(d.reasons, c.reasons);
    // Judging command 48 never requests command 48 again, in any row.
    EXPECT_FALSE(d.read_more_status);
  }
  // A name of the xmtr_specific_status_N form counts as a transmitter-specific byte;
  // extended_device_status does not.
  EXPECT_TRUE(IsXmtrStatusByte("xmtr_specific_status_2"));
  EXPECT_FALSE(IsXmtrStatusByte("extended_device_status"));
}

}  // namespace
}  // namespace kvx::host
