// The render commands: After Effects' smart pre-render and smart render, and
// the plain render Premiere Pro and Media Encoder send with float BGRA frames.
#pragma once

#include "ae_sdk.h"

namespace kelva_adobe {

// Asks for the whole input layer, whatever part of the output the host wants:
// the glass takes pixels from anywhere in the frame.
PF_Err smartPreRender(const PF_InData& in, PF_PreRenderExtra* extra);

PF_Err smartRender(const PF_InData& in, PF_OutData& out, PF_SmartRenderExtra* extra);

PF_Err render(const PF_InData& in, PF_OutData& out, PF_ParamDef* params[], PF_LayerDef* output);

// Sets the display-error flag and the message for a suite the host refused,
// then throws the missing-suite error.
[[noreturn]] void throwMissingSuite(PF_OutData* out);

// Tests only: the Premiere render count and clip-timing line start afresh.
void resetPremiereStateForTests();

}  // namespace kelva_adobe
