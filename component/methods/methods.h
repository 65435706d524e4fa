// The methods, in routing order.
#pragma once

#include <array>

#include "methods/method.h"

namespace kvx::method {

// Methods in routing order.
inline constexpr std::array kMethods{
    Desc{.name = "return_to_normal"},
    Desc{.name = "give_update_notice"},
    Desc{.name = "send_HMIACCESSCODE"},
    Desc{.name = "rd_HMIACCESSCODE"},
    Desc{.name = "rd_HMISTATELOCKING"},
    Desc{.name = "rd_SUPERVISIONCUSTODYTRANS"},
    Desc{.name = "SetFloatValToZero"},
    Desc{.name = "IsPulseOutpCalibration"},
    Desc{.name = "IsRelSymmetry"},
    Desc{.name = "IsPulseOpMode"},
    Desc{.name = "IsPulseFreqAssign"},
    Desc{.name = "send_CURROUTPADJSEL"},
    Desc{.name = "TrimmCurrOutp1"},
    Desc{.name = "reset_config_change_flag"},
    Desc{.name = "__KVX__ResetCCFMethod"},
    Desc{.name = "header_status_update"},
};

}  // namespace kvx::method
