// Output configuration helpers: before the operator edits a parameter whose
// choices depend on others, the deciding values are copied or derived into
// the local helper variables that its entries and rules read.
#include <cfloat>
#include <cmath>

#include "commands/arrays.h"
#include "methods/bodies.h"
#include "methods/body.h"
#include "methods/names.h"
#include "variables/shared_rules.h"

namespace kvx::method {

namespace {

// The helpers set the response handling in this order, at their start and
// again at their end.
constexpr HandlingOrder kHelperHandling{Handling::AllResponseCodes, Handling::Status,
                                        Handling::XmtrAllResponseCodes, Handling::XmtrStatus};

// PULSEFREQOUTPOPERATIONMODE, STATERELOUTPASSIGN and the output assignments.
constexpr std::int32_t kPulseMode = 0;
constexpr std::int32_t kFrequencyMode = 1;
constexpr std::int32_t kLimitVolumeFlow = 8;
constexpr std::int32_t kAssignedOff = 0;

// The block-table index of the current output adjust selection.
constexpr std::int32_t kCurrOutpAdjSelIndex = arr::BlockTableIndex("CURROUTPADJSEL");

// A current value as the 16-bit integer it is stored in (the upper bits
// drop off, as in a 16-bit store).
std::int16_t Short(std::int32_t value) { return static_cast<std::int16_t>(value); }
std::int16_t Flag(bool value) { return value ? 1 : 0; }

// A switch point rounded to single precision; beyond its range it keeps its
// sign as an infinity.
float Single(double value) {
  if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return value < 0 ? -INFINITY : INFINITY;
  return static_cast<float>(value);
}

}  // namespace

void SetFloatValToZero(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort) {
  Execution m(ctx, name, obj, in_abort);
  m->PutActionFloat(0.0);
}

void IsPulseOutpCalibration(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort) {
  Execution m(ctx, name, obj, in_abort);
  m.SetHandling(kHelperHandling);
  m->AssignInteger(Variable("is_PulseOutpCalibration"),
                   Short(m->GetLongValue(Variable("HMIPULSEOUTPCALIBRATION"))));
  m->SaveValues();
  m.SetHandling(kHelperHandling);
}

// Without the pulse/frequency block the helper keeps its value.
void IsPulseOpMode(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort) {
  Execution m(ctx, name, obj, in_abort);
  m.SetHandling(kHelperHandling);
  if (m->GetLongValue(Variable("HWBLOCKTABLEENTRY2")) == var::kPulseFreqOutputBlock) {
    m->AssignInteger(Variable("is_PulseOpMode"),
                     Short(m->GetLongValue(Variable("PULSEFREQOUTPOPERATIONMODE"))));
    m->SaveValues();
  }
  m.SetHandling(kHelperHandling);
}

// Symmetry is offered while the status output switches on the volume flow
// with both switch points on one side of zero (zero fits either side).
void IsRelSymmetry(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort) {
  Execution m(ctx, name, obj, in_abort);
  m->AssignInteger(Variable("is_RelSymmetry"), 0);
  m.SetHandling(kHelperHandling);
  if (m->GetLongValue(Variable("HWBLOCKTABLEENTRY3")) == var::kStatusOutputBlock) {
    bool one_side = false;
    if (m->GetLongValue(Variable("STATERELOUTPASSIGN")) == kLimitVolumeFlow) {
      const float on = Single(m->GetFloatValue(Variable("STATERELOUTPVALON")));
      const float off = Single(m->GetFloatValue(Variable("STATERELOUTPVALOFF")));
      one_side = (on <= 0 && off <= 0) || (on >= 0 && off >= 0);
    }
    m->AssignInteger(Variable("is_RelSymmetry"), Flag(one_side));
  }
  m->SaveValues();
  m.SetHandling(kHelperHandling);
}

// Only the output of the active mode counts.
void IsPulseFreqAssign(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort) {
  Execution m(ctx, name, obj, in_abort);
  m->AssignInteger(Variable("is_PulseAssign"), 0);
  m->AssignInteger(Variable("is_FreqAssign"), 0);
  m.SetHandling(kHelperHandling);
  if (m->GetLongValue(Variable("HWBLOCKTABLEENTRY2")) == var::kPulseFreqOutputBlock) {
    switch (m->GetLongValue(Variable("PULSEFREQOUTPOPERATIONMODE"))) {
      case kPulseMode:
        m->AssignInteger(Variable("is_PulseAssign"),
                         Flag(m->GetLongValue(Variable("PULSEOUTPASSIGN")) != kAssignedOff));
        break;
      case kFrequencyMode:
        m->AssignInteger(Variable("is_FreqAssign"),
                         Flag(m->GetLongValue(Variable("FREQOUTPASSIGN")) != kAssignedOff));
        break;
      default:
        break;
    }
  }
  m->SaveValues();
  m.SetHandling(kHelperHandling);
}

void SendCurrOutpAdjSel(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort) {
  SendParameter(ctx, name, obj, in_abort, kCurrOutpAdjSelIndex);
}

}  // namespace kvx::method
