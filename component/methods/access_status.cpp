// Access and status methods: block parameters moved between host and
// device, the configuration-changed flag, operator notes and the header
// status.
#include "commands/arrays.h"
#include "methods/bodies.h"
#include "methods/body.h"
#include "methods/names.h"
#include "methods/texts.h"

namespace kvx::method {

namespace {

// Block-table indices of the parameters these methods move.
constexpr std::int32_t kAccessCodeIndex = arr::BlockTableIndex("HMIACCESSCODE");
constexpr std::int32_t kStateLockingIndex = arr::BlockTableIndex("HMISTATELOCKING");
constexpr std::int32_t kCustodyTransferIndex = arr::BlockTableIndex("SUPERVISIONCUSTODYTRANS");

// The response handling before the reset with status.
constexpr HandlingOrder kResetHandling{Handling::AllResponseCodes, Handling::XmtrAllResponseCodes,
                                       Handling::Status, Handling::XmtrStatus};

// Every device-status bit except "configuration changed" (0x40).
constexpr std::int16_t kHeaderStatusMask = 0xBF;

// Reads one block parameter back from the device.
void ReadBack(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort, std::int32_t index) {
  Execution m(ctx, name, obj, in_abort);
  m.Transfer(kReadMember, index);
  m.FinalAbortCheck();
}

}  // namespace

void SendParameter(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort,
                   std::int32_t index) {
  Execution m(ctx, name, obj, in_abort);
  m->SetLocals(Locals(ctx));
  m->Acknowledge(kSendingNotice, kNoVariables);
  if (m.Aborted()) return;
  m.Transfer(kWriteMember, index);
  m.FinalAbortCheck();
}

void ReturnToNormal(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort) {
  Display display{.array = LocalArray(ctx, kDisplaySize)};
  std::int32_t display_length = kDisplaySize;
  Execution m(ctx, name, obj, in_abort);
  display.locals = Locals(ctx, {{"disp_string1", display.array}}, {{"slen1", &display_length}});
  m.Show(display, kLoopMayReturnNote);
  m.FinalAbortCheck();
}

// The label and help carry the note; the body does nothing.
void GiveUpdateNotice(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort) {
  [[maybe_unused]] Execution m(ctx, name, obj, in_abort);
}

void SendAccessCode(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort) {
  SendParameter(ctx, name, obj, in_abort, kAccessCodeIndex);
}

void ReadAccessCode(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort) {
  ReadBack(ctx, name, obj, in_abort, kAccessCodeIndex);
}

void ReadStateLocking(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort) {
  ReadBack(ctx, name, obj, in_abort, kStateLockingIndex);
}

void ReadCustodyTransfer(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort) {
  ReadBack(ctx, name, obj, in_abort, kCustodyTransferIndex);
}

// Response codes act as the runtime's defaults decide.
void ResetConfigChangeFlag(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort) {
  Execution m(ctx, name, obj, in_abort);
  m->SendCommand(kResetConfigChanged);
  m.FinalAbortCheck();
}

// Nothing aborts the send; a refusing response code is shown with the
// command's own text.
void ClearConfigChangedFlag(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort) {
  Ptr<MethodLocalArray> status = LocalArray(ctx, kStatusSize);
  Execution m(ctx, name, obj, in_abort);
  m.SetHandling(kResetHandling);
  m->SendWithStatus(kResetConfigChanged, status);
  if (m.Aborted()) return;
  const std::uint8_t response_code = status->Element(0);
  if (response_code != 0) {
    m->DisplayResponseStatus(kResetConfigChanged, response_code);
    m.FinalAbortCheck();
  }
}

// The header shows trouble for any device-status bit but "configuration
// changed", and for a failed communication. Both values are always read.
void HeaderStatusUpdate(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort) {
  Execution m(ctx, name, obj, in_abort);
  const std::int16_t device_status = m->GetIntegerValue(Variable("device_status"));
  m->AssignLong(Variable("header_state"), 0);
  const bool device_trouble = (device_status & kHeaderStatusMask) != 0;
  const bool communication_trouble = m->GetIntegerValue(Variable("__KVX__LASTCOMMUNICATIONSTATUS")) != 0;
  if (device_trouble || communication_trouble) m->AssignLong(Variable("header_state"), 1);
  m->AssignVariable(Variable("header_status"), Variable("header_state"));
  m->SaveValues();
}

}  // namespace kvx::method
