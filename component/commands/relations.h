// Refresh relations: what the host reads again after a change. Values shown
// in a unit follow their unit selector; values that exist only while a
// simulation or assignment is active follow that switch; a few command-like
// parameters are read back after every write.
#pragma once

#include <array>

#include "commands/relation.h"

namespace kvx::rel {

// Refresh relations, named after their trigger.
inline constexpr std::array kRelations{
    Desc{.name = "SYSUNITVOLFLOW_Refresh",
         .refreshed = {"HMIHUNDREDPERCENTVAL", "CURROUTPASSIGNEDVAL20MA", "FREQOUTPENDVAL",
                       "STATERELOUTPVALON", "STATERELOUTPVALOFF", "PROCPARALOWFLOWCUTONVAL",
                       "SUPERVISIONSIMVAL"},
         .triggers = {"SYSUNITVOLFLOW"}},
    Desc{.name = "SYSUNITVOL_Refresh", .refreshed = {"PULSEOUTPVAL"}, .triggers = {"SYSUNITVOL"}},
    Desc{.name = "SYSUNITNOMINALDIAMETER_Refresh",
         .refreshed = {"SENSPARAREALDIAMETER"},
         .triggers = {"SYSUNITNOMINALDIAMETER"}},
    Desc{.name = "HMIACCESSCODE_Refresh",
         .refreshed = {"HMIASSIGNLINE2", "TOTUNITVOL", "TOTFAILSAFEMODE", "PULSEOUTPFAILSAFEMODE",
                       "STATEINPASSIGN", "PROCPARAASSIGNLOWFLOW", "PROCPARALOWFLOWCUTONVAL",
                       "PROCPARALOWFLOWCUTHYST", "SYSPARAMEASURINGMODE"},
         .triggers = {"HMIACCESSCODE"}},
    Desc{.name = "HMITST_Refresh", .refreshed = {"HMITST"}, .triggers = {"HMITST"}},
    Desc{.name = "TOTRST_Refresh", .refreshed = {"TOTRST"}, .triggers = {"TOTRST"}},
    Desc{.name = "CURROUTPSIMMODE_Refresh", .refreshed = {"CURROUTPSIMVAL"}, .triggers = {"CURROUTPSIMMODE"}},
    Desc{.name = "FREQOUTPSIMMODE_Refresh", .refreshed = {"FREQOUTPSIMVAL"}, .triggers = {"FREQOUTPSIMMODE"}},
    Desc{.name = "STATERELOUTPASSIGN_Refresh",
         .refreshed = {"STATERELOUTPVALON", "STATERELOUTPVALOFF", "STATERELOUTPSIMMODE"},
         .triggers = {"STATERELOUTPASSIGN"}},
    Desc{.name = "STATERELOUTPSIMMODE_Refresh",
         .refreshed = {"STATERELOUTPSIMVAL"},
         .triggers = {"STATERELOUTPSIMMODE"}},
    Desc{.name = "PROCPARAASSIGNLOWFLOW_Refresh",
         .refreshed = {"PROCPARALOWFLOWCUTONVAL", "PROCPARALOWFLOWCUTHYST"},
         .triggers = {"PROCPARAASSIGNLOWFLOW"}},
    Desc{.name = "PROCPARAEPDADJ_Refresh",
         .refreshed = {"PROCPARAEPDEMPTYADJUST", "PROCPARAEPDFULLADJUST", "PROCPARAOEDEMPTYADJUST",
                       "PROCPARAOEDFULLADJUST"},
         .triggers = {"PROCPARAEPDADJ"}},
    Desc{.name = "SENSPARANOMINALDIAMETERMM_Refresh",
         .refreshed = {"SENSPARANOMINALDIAMETERINCH"},
         .triggers = {"SENSPARANOMINALDIAMETERMM"}},
    Desc{.name = "SENSPARANOMINALDIAMETERINCH_Refresh",
         .refreshed = {"SENSPARANOMINALDIAMETERMM"},
         .triggers = {"SENSPARANOMINALDIAMETERINCH"}},
    Desc{.name = "SUPERVISIONASSIGNSYSERROR_Refresh",
         .refreshed = {"SUPERVISIONCATEGORYSYSERROR"},
         .triggers = {"SUPERVISIONASSIGNSYSERROR"}},
    Desc{.name = "SUPERVISIONASSIGNPROCERROR_Refresh",
         .refreshed = {"SUPERVISIONCATEGORYPROCERROR"},
         .triggers = {"SUPERVISIONASSIGNPROCERROR"}},
};

}  // namespace kvx::rel
