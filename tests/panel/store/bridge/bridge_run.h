// One whole conversation of the real Store with the fake bridge script through the real bridge
// process: the first line, the automatic connect, definitions and values, a drag, undo and redo,
// a traceback on the script's error output, the script ending with requests pending, a
// reconnect and a shut-down. The caller supplies the loop that delivers lines and timers.
#pragma once

#include <functional>
#include <string>

#include "store.h"

namespace kelvatest {

// Turns the caller's loop until `done` holds or `seconds` of real time have passed; the result
// is `done()`.
using RunUntil = std::function<bool(const std::function<bool()>& done, double seconds)>;

// `resources` is the Resources folder of fakeBridgeResources(0, true).
void bridgeRun(kelva::Store& store, const RunUntil& runUntil, const std::string& resources);

}  // namespace kelvatest
