#pragma once
// OpenCL device facts: text queries, the own-device search and its scoring.
#include "backends/opencl_runtime.h"
#include "backends/opencl_state.h"

#include <string>
#include <vector>

namespace vgx {
namespace ocl {

// A device info text read into a zeroed 256-byte buffer (at most 255 bytes),
// up to its first NUL; empty when the query fails.
std::string deviceText(const CL& api, cl_device_id device, cl_device_info what);

// The whole version text of the device's platform (CL_PLATFORM_VERSION), up to
// its first NUL; empty when a query fails.
std::string platformVersionText(const CL& api, cl_device_id device);

// The five numbers the own-device search reads of each device.
struct DeviceFacts {
  cl_uint available = 0;
  cl_uint compilerAvailable = 0;
  cl_uint computeUnits = 0;
  cl_uint clockMHz = 0;
  cl_uint hostUnifiedMemory = 0;
};

// units x max(clock, 1), halved for a device that shares memory with the host.
double deviceScore(const DeviceFacts& d);

// Index of the device to open: the highest score among available devices with
// a compiler, the first one on a tie; -1 when none qualifies.
int pickDevice(const std::vector<DeviceFacts>& devices);

// Which device types the own-device search looks at: GPUs unless
// KELVA_OPENCL_DEVICE_TYPE says "cpu" or "all" (so PoCL's CPU device can serve
// tests and CI). `value` is the variable's value or null.
cl_device_type searchDeviceType(const char* value);

// "no OpenCL GPU device", or the CPU / any-device wording for wider searches.
std::string noDeviceText(cl_device_type type);

// The own-device search over devices of `type`; fills host (its opened flag
// must already be set).
void openHostDevice(const CL& api, Host& host, cl_device_type type);

}  // namespace ocl
}  // namespace vgx
