// The registration list of the variables, in registration order, and its
// name index.
#pragma once

#include <string_view>

#include "common/name_index.h"
#include "variables/curr_outp.h"
#include "variables/display.h"
#include "variables/framework.h"
#include "variables/hart.h"
#include "variables/process_sensor.h"
#include "variables/pulse_freq.h"
#include "variables/service_version.h"
#include "variables/state_io.h"
#include "variables/supervision.h"
#include "variables/totalizer.h"
#include "variables/units.h"

namespace kvx::var {

inline constexpr auto kVariableList =
    Flatten(kHart, kFramework, kCurrOutp, kDisplay, kMeasVar, kProcPara, kPulseFreq, kSensPara, kService,
            kStateIo, kSupervision, kSysUnit, kTotalizer, kVersionInfo, kFrameworkTail);
inline constexpr auto kVariableIndex = MakeIndex(kVariableList);

// `name`, when a variable is registered under it; otherwise the build stops
// at the call that names it.
consteval std::string_view VariableName(std::string_view name) {
  if (kVariableIndex.Find(name) < 0) throw "no variable is registered under this name";
  return name;
}

}  // namespace kvx::var
