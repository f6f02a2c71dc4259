// One parameter definition of the connected effect, as the bridge reports it in "defs".
#pragma once

#include <string>
#include <vector>

#include "json.h"

namespace kelva {

struct ParamDef {
    std::string id;
    std::string name;     // display name; also the undo name of a single edit
    std::string control;  // the control kind as the host reports it
    std::string group = "Main";
    bool integer = false;
    double defaultValue = 0;
    double defaultX = 0.5;
    double defaultY = 0.5;
    double min = 0;
    double max = 1;
    double dmin = 0;  // displayed range
    double dmax = 1;
    int precision = 1;
    std::vector<std::string> options;
};

// Never refuses a definition: every member that is missing or of an unusable kind keeps
// the field's default.
ParamDef parseParamDef(const Json& object);

}  // namespace kelva
