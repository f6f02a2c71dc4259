// CUDA backend: the driver is opened at run time ("libcuda.so.1"), so the plug-ins
// load and fall back to other paths on machines without an NVIDIA driver. Every
// operation reports failure by its result and a reason text; none throws.
#pragma once

#include <cstddef>
#include <string>

#include "host_timing.h"
#include "vgx_kernel.h"

namespace vgx {

// Number of CUDA devices, 0 when the driver is unusable. When names is given, one
// "name (sm_XY)" per device is appended to it, "; " between descriptions.
int cudaDeviceCount(std::string* names);

// Whether this build carries the PTX module of the kernels; without it no
// CUDA render can run, whatever the driver reports.
bool cudaHasModule();

// One-line CUDA status for the logs.
std::string cudaDiagnostics();

// Renders on the host's CUstream into the host's device buffers, in the context the
// host made current on this thread. Enqueues without waiting for the kernels.
bool renderCUDA(void* stream, const VgxParams& params, const void* src, void* dst, std::string* error);

// Renders from and to host memory on device 0, with device buffers kept between
// frames. Only the window's rows of dst are written; fullWidth says the window spans
// the destination's whole width. Fills the four times of timing, not its device.
// The thread's current context is the same after the call as before it.
bool renderCUDAHostPooled(const VgxParams& params, const float* src, size_t srcBytes, float* dst, size_t dstBytes,
                          bool fullWidth, HostTiming* timing, std::string* error);

// Renders from and to host memory on the primary context of the given device, with
// buffers made for the call; ms receives the time of the launches up to the device's
// completion. The device's primary context stays current on the thread afterwards.
bool renderCUDAHost(int device, const VgxParams& params, const float* src, size_t srcBytes, float* dst,
                    size_t dstBytes, double* ms, std::string* error);

} // namespace vgx
