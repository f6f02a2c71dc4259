#pragma once
// OpenCL devices that the self-test sets up itself, and renders on their queues
// through the backend's entry for a caller's queue and buffers (the entry the OFX
// plug-in uses when its host hands over an OpenCL queue).

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

#include "backend_table.h"
#include "params.h"

#include <functional>
#include <string>
#include <vector>

namespace kelva_selftest {

// The OpenCL functions the self-test calls itself, looked up in this order.
struct ClEntryPoints {
    decltype(&::clGetPlatformIDs) getPlatformIDs = nullptr;
    decltype(&::clGetDeviceIDs) getDeviceIDs = nullptr;
    decltype(&::clGetDeviceInfo) getDeviceInfo = nullptr;
    decltype(&::clGetPlatformInfo) getPlatformInfo = nullptr;         // optional
    decltype(&::clCreateContext) createContext = nullptr;
    decltype(&::clCreateCommandQueue) createCommandQueue = nullptr;
    decltype(&::clCreateBuffer) createBuffer = nullptr;
    decltype(&::clEnqueueReadBuffer) enqueueReadBuffer = nullptr;
    decltype(&::clReleaseMemObject) releaseMemObject = nullptr;
    decltype(&::clReleaseCommandQueue) releaseCommandQueue = nullptr; // optional
    decltype(&::clReleaseContext) releaseContext = nullptr;           // optional
};

// Fills `entries` through `proc`; true when every required entry point was found.
bool lookUpClEntryPoints(const std::function<void*(const char*)>& proc, ClEntryPoints& entries);

// One device with its own context and in-order queue; both live until the process ends.
struct ClDevice {
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    std::string name; // device name, " (", device version, ")"
};

constexpr cl_uint kMaxClPlatforms = 8;
constexpr cl_uint kMaxClDevicesPerPlatform = 8;

// Every device of `type` (at most 8 platforms with at most 8 devices each) that
// takes a context and a queue; devices that do not are skipped.
std::vector<ClDevice> setUpClDevices(const ClEntryPoints& cl, cl_device_type type);

// Renders `settings` at time 0 over the whole `width` x `height` source on the
// device's queue and reads the result into `out` (always resized to the source's
// length; zero unless the render and the read succeeded). With `milliseconds` the
// render's own timing is reported through it.
bool renderOnQueue(const ClEntryPoints& cl, const BackendTable& backends, const ClDevice& device,
                   const vgx::Settings& settings, const std::vector<float>& source, int width, int height,
                   std::vector<float>& out, std::string& error, double* milliseconds = nullptr);

} // namespace kelva_selftest
