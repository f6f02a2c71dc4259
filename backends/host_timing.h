// What a host-memory GPU render measured, for the plug-ins' statistics and logs.
#pragma once

#include <string>

namespace vgx {

// A render writes only the fields it measures; the others keep the caller's values.
struct HostTiming {
    double buildMs = 0.0;    // program building or module loading
    double uploadMs = 0.0;   // moving the inputs to the device
    double kernelMs = 0.0;   // kernel launches until the device finished them
    double downloadMs = 0.0; // reading the window back
    std::string device;      // text naming the device
};

} // namespace vgx
