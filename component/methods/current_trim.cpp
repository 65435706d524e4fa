// The current output trim: one reading of an external reference meter at
// the selected end point, entered by the operator and written to the device.
#include "commands/arrays.h"
#include "methods/bodies.h"
#include "methods/body.h"
#include "methods/names.h"
#include "methods/texts.h"

namespace kvx::method {

namespace {

// The response handling at the start; none is set at the end.
constexpr HandlingOrder kTrimHandling{Handling::Status, Handling::AllResponseCodes, Handling::XmtrStatus,
                                      Handling::XmtrAllResponseCodes};

// The block-table index of the measured value that the operator enters.
constexpr std::string_view kAdjustValue = Variable("CURROUTPADJVAL");
constexpr std::int32_t kCurrOutpAdjValIndex = arr::BlockTableIndex(kAdjustValue);
constexpr std::string_view kAdjustSelection = Variable("CURROUTPADJSEL");

// CURROUTPADJSEL: no trim, trim at 4 mA, trim at 20 mA.
constexpr std::int32_t kNoTrim = 0;
constexpr std::int32_t kTrimAt4mA = 1;
constexpr std::int32_t kTrimAt20mA = 2;

// The trim at one end point; false when an abort ended it. From the
// operator's confirmation of the warning on, an abort first tells the
// operator that the loop may return to automatic control.
bool Trim(const Execution& m, const Display& display, double end_point) {
  m.Show(display, kLoopRemoveWarning);
  if (m.Aborted()) return false;
  m->AddAbortMethod(MethodName("return_to_normal"));
  m.Show(display, kConnectReference);
  if (m.Aborted()) return false;
  m->AssignFloat(kAdjustValue, end_point);
  m.Prompt(display, kEnterMeterValue, kAdjustValue);
  if (m.Aborted()) return false;
  m.Transfer(kWriteMember, kCurrOutpAdjValIndex);
  return !m.Aborted();
}

}  // namespace

void TrimmCurrOutp1(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort) {
  Ptr<MethodLocalArray> status = LocalArray(ctx, kStatusSize);
  Display display{.array = LocalArray(ctx, kDisplaySize)};
  Ptr<MethodLocalArray> display2 = LocalArray(ctx, kDisplaySize);
  Execution m(ctx, name, obj, in_abort);
  std::int32_t display_length = kDisplaySize;
  std::int32_t display2_length = kDisplaySize;
  display.locals =
      Locals(ctx, {{"status", status}, {"disp_string1", display.array}, {"disp_string2", display2}},
             {{"slen1", &display_length}, {"slen2", &display2_length}});

  m.SetHandling(kTrimHandling);
  m.Transfer(kReadMember, kCurrOutpAdjValIndex);
  if (m.Aborted()) return;
  if (m->GetLongValue(kAdjustSelection) == kNoTrim) {
    m.Show(display, kLoopMayReturnNote);
    if (m.Aborted()) return;
  }
  if (m->GetLongValue(kAdjustSelection) == kTrimAt4mA && !Trim(m, display, 4)) return;
  if (m->GetLongValue(kAdjustSelection) == kTrimAt20mA) (void)Trim(m, display, 20);
}

}  // namespace kvx::method
