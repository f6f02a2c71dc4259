// The effect's parameter definitions as a bridge reports them in "defs", taken from the built
// OFX plug-in through the test host: id = the parameter's key, name = its label, group = the
// label of its parent group or "Main". The panel tests never keep a parameter table of their own.
#pragma once

#include <string>
#include <vector>

#include "json.h"

namespace kelvatest {

// The "defs" Array (loaded once per test program; fails the test when the bundle does not load).
const Json& pluginDefinitions();

// The definition Object of one key, or Null.
const Json& pluginDefinition(const std::string& id);

// The labels of the "filter" choice.
std::vector<std::string> pluginFilterLabels();

}  // namespace kelvatest
