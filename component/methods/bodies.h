// The method bodies, one procedure per method, each a method::Body.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/context.h"

namespace kvx::method {

// Access and status.
void ReturnToNormal(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort);
void GiveUpdateNotice(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort);
void SendAccessCode(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort);
void ReadAccessCode(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort);
void ReadStateLocking(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort);
void ReadCustodyTransfer(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort);
void ResetConfigChangeFlag(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort);
void ClearConfigChangedFlag(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort);
void HeaderStatusUpdate(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort);

// Output configuration helpers.
void SetFloatValToZero(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort);
void IsPulseOutpCalibration(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort);
void IsRelSymmetry(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort);
void IsPulseOpMode(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort);
void IsPulseFreqAssign(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort);
void SendCurrOutpAdjSel(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort);

// The body of both sends: the notice, then the block parameter at `index`
// written to the device.
void SendParameter(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort,
                   std::int32_t index);

// Current output trim.
void TrimmCurrOutp1(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort);

}  // namespace kvx::method
