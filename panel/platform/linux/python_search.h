#pragma once
// Finds the Python 3 interpreter that runs the bridge script.
#include <string>
#include <vector>

#include "platform/linux/environment_snapshot.h"

namespace kelva {

// The system folders tried last, in order.
const std::vector<std::string>& systemPythons();

// First hit wins: KELVA_PYTHON when it names an executable regular file; then each absolute
// piece of PATH (split at ':', empty and relative pieces skipped) holding an executable
// "python3"; then the `fallbacks` in order. "" when none is found.
std::string findPython(const EnvironmentSnapshot& environment,
                       const std::vector<std::string>& fallbacks = systemPythons());

}  // namespace kelva
