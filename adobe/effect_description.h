// How the effect presents itself to the host: the description record the host
// reads when it scans plug-ins (ELF has no resources, so it is one constant),
// the flags global setup reports, and the parameter declarations made from
// kelva::kParams.
#pragma once

#include "ae_sdk.h"
#include "param_table.h"

namespace kelva_adobe {

constexpr A_u_long kEffectVersion = PF_VERSION(2, 1, 0, PF_Stage_DEVELOP, 1);
constexpr A_u_long kOutFlags = PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_NON_PARAM_VARY;
constexpr A_u_long kOutFlags2 = PF_OutFlag2_SUPPORTS_THREADED_RENDERING | PF_OutFlag2_FLOAT_COLOR_AWARE |
                                PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG;
constexpr A_long kSpecVersionMajor = 13;
constexpr A_long kSpecVersionMinor = 29;
constexpr A_long kRegistrationReservedInfo = 8;

extern const PF_PiPL kPiPL;

// The host parameter definition of one row.
PF_ParamDef paramDefinition(const kelva::ParamSpec& row);

}  // namespace kelva_adobe
