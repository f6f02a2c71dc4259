// "Kelva Final Cut Pro.log" in the local data folder: the load line, plug-in
// states, render diagnostics and failures. It starts over, empty, once it
// passes 1 MiB. Safe on any host thread.
#pragma once

#include <string>

namespace kelva_fxplug {

void logLine(const std::string& text);

}  // namespace kelva_fxplug
