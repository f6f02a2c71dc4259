// The action controls of the effect: the glass-motion preset popup, Randomize
// and Reset Controls rewrite other parameters in the host's parameter array
// and mark them changed, which the host takes over as one user edit.
#pragma once

#include "ae_sdk.h"

namespace kelva_adobe {

// Stores a value into the host parameter of the row with this key by the
// row's kind and marks it changed; a key no row has, a missing parameter or a
// kind without a value writes nothing.
void writeParam(PF_ParamDef* params[], const char* key, double value);

// Stores the glass position in layer pixels (16.16 fixed) and marks it changed.
void writePosition(PF_ParamDef* params[], double x, double y);

// Handles the change of parameter `index` (1 to the number of rows); every
// other index and row changes nothing.
void userChangedParam(const PF_InData& in, PF_OutData& out, PF_ParamDef* params[], int index);

// Tests only: the next Randomize is the process's first.
void resetRandomizeCountForTests();

}  // namespace kelva_adobe
