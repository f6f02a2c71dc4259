/*
 * Chooses and opens the backend's own OpenCL device and reads the texts that describe devices and
 * platforms. openHostDevice collects facts across the platforms, pickDevice ranks them, and the
 * winner gets a context and a queue. A failed search or open leaves its reason in host.error and
 * no device set. Every driver call goes through the function table passed in.
 */
#include "backends/opencl_device.h"

#include <cstring>

namespace vgx {
namespace ocl {
namespace {

constexpr cl_uint kMaxPlatforms = 8;
constexpr cl_uint kMaxDevices = 8;
constexpr std::size_t kMaxPlatformText = 65536;

// A failed query reads as 0, which pickDevice takes as unavailable or without a compiler, and
// deviceScore as no units or an unknown clock.
cl_uint deviceNumber(const CL& api, cl_device_id device, cl_device_info what) {
  cl_uint value = 0;
  if (api.clGetDeviceInfo(device, what, sizeof(value), &value, nullptr) != CL_SUCCESS) return 0;
  return value;
}

}  // namespace

std::string deviceText(const CL& api, cl_device_id device, cl_device_info what) {
  char buffer[256];
  std::memset(buffer, 0, sizeof(buffer));
  // The last byte is never offered to the driver, so a text that fills the limit still ends in a
  // NUL.
  if (api.clGetDeviceInfo(device, what, sizeof(buffer) - 1, buffer, nullptr) != CL_SUCCESS) {
    std::memset(buffer, 0, sizeof(buffer));
  }
  return std::string(buffer);
}

std::string platformVersionText(const CL& api, cl_device_id device) {
  cl_platform_id platform = nullptr;
  if (api.clGetDeviceInfo(device, CL_DEVICE_PLATFORM, sizeof(platform), &platform, nullptr) != CL_SUCCESS ||
      !platform)
    return std::string();
  // Read whole: a driver that answers a short buffer with an error would
  // otherwise leave the compiler out of the key.
  std::size_t size = 0;
  if (api.clGetPlatformInfo(platform, CL_PLATFORM_VERSION, 0, nullptr, &size) != CL_SUCCESS || size == 0 ||
      size > kMaxPlatformText)
    return std::string();
  std::vector<char> text(size + 1, '\0');
  if (api.clGetPlatformInfo(platform, CL_PLATFORM_VERSION, size, text.data(), nullptr) != CL_SUCCESS)
    return std::string();
  return std::string(text.data());
}

// 16 units at 1500 MHz score 24000; 32 units at 1000 MHz sharing host memory score 32000 * 0.5 =
// 16000 and lose.
double deviceScore(const DeviceFacts& d) {
  const double clock = d.clockMHz > 0 ? double(d.clockMHz) : 1.0;
  return double(d.computeUnits) * clock * (d.hostUnifiedMemory ? 0.5 : 1.0);
}

int pickDevice(const std::vector<DeviceFacts>& devices) {
  int best = -1;
  // Starts below zero so that a usable device scoring 0, such as one whose unit count could not be
  // read, is still chosen over none.
  double bestScore = -1.0;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const DeviceFacts& d = devices[i];
    if (!d.available || !d.compilerAvailable) continue;
    const double score = deviceScore(d);
    if (score > bestScore) {
      bestScore = score;
      best = int(i);
    }
  }
  return best;
}

// The match is exact and case-sensitive: null, "CPU" or an unknown word all mean GPU.
cl_device_type searchDeviceType(const char* value) {
  if (value && std::strcmp(value, "cpu") == 0) return CL_DEVICE_TYPE_CPU;
  if (value && std::strcmp(value, "all") == 0) return CL_DEVICE_TYPE_ALL;
  return CL_DEVICE_TYPE_GPU;
}

std::string noDeviceText(cl_device_type type) {
  if (type == CL_DEVICE_TYPE_CPU) return "no OpenCL CPU device";
  if (type == CL_DEVICE_TYPE_ALL) return "no OpenCL device";
  return "no OpenCL GPU device";
}

void openHostDevice(const CL& api, Host& host, cl_device_type type) {
  cl_platform_id platforms[kMaxPlatforms] = {};
  cl_uint platformCount = 0;
  if (api.clGetPlatformIDs(kMaxPlatforms, platforms, &platformCount) != CL_SUCCESS || platformCount == 0) {
    host.error = "no OpenCL platform";
    return;
  }
  // The driver reports how many platforms exist, not how many it stored: 10 platforms fill only 8
  // entries, and reading further would leave the array.
  if (platformCount > kMaxPlatforms) platformCount = kMaxPlatforms;

  std::vector<cl_device_id> candidates;
  std::vector<DeviceFacts> facts;
  for (cl_uint p = 0; p < platformCount; ++p) {
    cl_device_id devices[kMaxDevices] = {};
    cl_uint deviceCount = 0;
    // A platform without a device of this type answers with an error, so it is skipped and the
    // search goes on.
    if (api.clGetDeviceIDs(platforms[p], type, kMaxDevices, devices, &deviceCount) != CL_SUCCESS) continue;
    if (deviceCount > kMaxDevices) deviceCount = kMaxDevices;
    for (cl_uint d = 0; d < deviceCount; ++d) {
      DeviceFacts f;
      f.available = deviceNumber(api, devices[d], CL_DEVICE_AVAILABLE);
      f.compilerAvailable = deviceNumber(api, devices[d], CL_DEVICE_COMPILER_AVAILABLE);
      f.computeUnits = deviceNumber(api, devices[d], CL_DEVICE_MAX_COMPUTE_UNITS);
      f.clockMHz = deviceNumber(api, devices[d], CL_DEVICE_MAX_CLOCK_FREQUENCY);
      f.hostUnifiedMemory = deviceNumber(api, devices[d], CL_DEVICE_HOST_UNIFIED_MEMORY);
      // Both vectors grow together, so the index pickDevice returns for facts also selects the
      // handle in candidates.
      candidates.push_back(devices[d]);
      facts.push_back(f);
    }
  }
  const int chosen = pickDevice(facts);
  if (chosen < 0) {
    host.error = noDeviceText(type);
    return;
  }

  cl_device_id device = candidates[std::size_t(chosen)];
  host.device = device;
  cl_int code = CL_SUCCESS;
  cl_context context = api.clCreateContext(nullptr, 1, &device, nullptr, nullptr, &code);
  cl_command_queue queue = nullptr;
  if (context) queue = api.clCreateCommandQueue(context, device, 0, &code);
  if (!context || !queue) {
    // A null handle reported with a success code would print as failure "(0)"; a real error code
    // takes its place.
    if (code == CL_SUCCESS) code = CL_OUT_OF_RESOURCES;
    host.error = "OpenCL context failed (" + std::to_string(code) + ")";
    host.device = nullptr;
    return;
  }
  // Stored only once both exist, so host never holds a context without its queue.
  host.context = context;
  host.queue = queue;
  host.name = deviceText(api, device, CL_DEVICE_NAME) + " (" + deviceText(api, device, CL_DEVICE_VERSION) +
              ", driver " + deviceText(api, device, CL_DRIVER_VERSION) + ")";
}

}  // namespace ocl
}  // namespace vgx
