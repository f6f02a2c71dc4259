#pragma once
// The OpenCL backend's public entry points. Every operation returns success as
// a boolean and puts the reason for a failure into the caller's optional error
// text; no exception leaves them.
#include "backends/host_timing.h"
#include "backends/opencl_params.h"

#include <cstddef>
#include <string>

namespace vgx {

// Address of the named OpenCL function in the run-time loaded library, or null
// (also for every name when the library cannot be opened). The first call
// opens the library; it stays open for the life of the process.
void* openclProc(const char* name);

// One-line OpenCL status for logs: runtime, kernel builds and the own device.
std::string openclDiagnostics();

// Renders the block's window on a queue and buffers the host hands over (the
// host's cl_command_queue and cl_mem objects), in the host's context. With
// `wait` it waits for the device and reports, when asked, the milliseconds
// from the start of the call to the end of the wait.
bool renderOpenCL(void* queue, const VgxParams& params, const void* src, void* dst, bool wait, double* ms,
                  std::string* error);

// Renders the block's window from host memory into host memory on the
// plug-in's own device (searched once per process). Only the window's rows of
// `dst` are written back; with `fullWidth` those rows are not uploaded first.
bool renderOpenCLHost(const VgxParams& params, const float* src, std::size_t srcBytes, float* dst,
                      std::size_t dstBytes, bool fullWidth, HostTiming* timing, std::string* error);

}  // namespace vgx
