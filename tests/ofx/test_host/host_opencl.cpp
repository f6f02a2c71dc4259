/*
 * Gives the test host a real OpenCL device without linking against OpenCL. open loads the runtime,
 * looks up the entry points it needs, and sets up a context and queue on the first device found;
 * if any step fails it returns null with a reason. upload turns a host image into a device buffer
 * that the object keeps track of, and download waits for the queue and reads a buffer back. The
 * destructor releases all that was created.
 */
#include "host_opencl.h"

#include <dlfcn.h>

// Has to come before the include, because the header reads it to decide which API version to
// declare.
#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>

#include "test_host.h"

namespace ofxtest {

struct HostOpenCL::Api {
  // decltype takes the exact pointer type from the header without calling the function, so nothing
  // needs the library at link time.
  decltype(&clGetPlatformIDs) getPlatformIDs = nullptr;
  decltype(&clGetDeviceIDs) getDeviceIDs = nullptr;
  decltype(&clCreateContext) createContext = nullptr;
  decltype(&clCreateCommandQueue) createCommandQueue = nullptr;
  decltype(&clCreateBuffer) createBuffer = nullptr;
  decltype(&clEnqueueReadBuffer) enqueueReadBuffer = nullptr;
  decltype(&clFinish) finish = nullptr;
  decltype(&clReleaseMemObject) releaseMemObject = nullptr;
  decltype(&clReleaseCommandQueue) releaseCommandQueue = nullptr;
  decltype(&clReleaseContext) releaseContext = nullptr;
};

namespace {
template <typename T>
bool load(void* library, const char* name, T& slot) {
  // T is deduced from the slot, so the cast always matches the member being filled.
  slot = reinterpret_cast<T>(dlsym(library, name));
  return slot != nullptr;
}
}  // namespace

std::unique_ptr<HostOpenCL> HostOpenCL::open(std::string* why) {
  // Owned from the start, so every early return below runs the destructor, which releases whatever
  // exists by then.
  std::unique_ptr<HostOpenCL> cl(new HostOpenCL);
  cl->library_ = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!cl->library_) {
    if (why) *why = "libOpenCL.so.1 not found";
    return nullptr;
  }
  cl->api_ = std::make_unique<Api>();
  Api& a = *cl->api_;
  // The chain stops at the first missing function. No context, queue or buffer exists yet, so the
  // destructor calls none of the pointers left null.
  if (!load(cl->library_, "clGetPlatformIDs", a.getPlatformIDs) || !load(cl->library_, "clGetDeviceIDs", a.getDeviceIDs) ||
      !load(cl->library_, "clCreateContext", a.createContext) ||
      !load(cl->library_, "clCreateCommandQueue", a.createCommandQueue) ||
      !load(cl->library_, "clCreateBuffer", a.createBuffer) ||
      !load(cl->library_, "clEnqueueReadBuffer", a.enqueueReadBuffer) || !load(cl->library_, "clFinish", a.finish) ||
      !load(cl->library_, "clReleaseMemObject", a.releaseMemObject) ||
      !load(cl->library_, "clReleaseCommandQueue", a.releaseCommandQueue) ||
      !load(cl->library_, "clReleaseContext", a.releaseContext)) {
    if (why) *why = "OpenCL runtime lacks an entry point";
    return nullptr;
  }
  cl_uint platformCount = 0;
  cl_platform_id platforms[8];
  if (a.getPlatformIDs(8, platforms, &platformCount) != CL_SUCCESS || platformCount == 0) {
    if (why) *why = "no OpenCL platform";
    return nullptr;
  }
  cl_device_id device = nullptr;
  for (cl_uint p = 0; p < platformCount && !device; ++p) {
    cl_uint n = 0;
    // A platform without devices reports an error; resetting device to null keeps the loop going
    // to the next platform.
    if (a.getDeviceIDs(platforms[p], CL_DEVICE_TYPE_ALL, 1, &device, &n) != CL_SUCCESS || n == 0) device = nullptr;
  }
  if (!device) {
    if (why) *why = "no OpenCL device";
    return nullptr;
  }
  cl_int err = CL_SUCCESS;
  cl_context context = a.createContext(nullptr, 1, &device, nullptr, nullptr, &err);
  if (!context || err != CL_SUCCESS) {
    if (why) *why = "clCreateContext failed";
    return nullptr;
  }
  // Stored before the queue is created, so that the context is released if that step fails.
  cl->context_ = context;
  cl_command_queue queue = a.createCommandQueue(context, device, 0, &err);
  if (!queue || err != CL_SUCCESS) {
    if (why) *why = "clCreateCommandQueue failed";
    return nullptr;
  }
  cl->queue_ = queue;
  return cl;
}

HostOpenCL::~HostOpenCL() {
  if (api_) {
    // Objects go in reverse order of creation: buffers, then the queue, then the context they
    // belong to.
    for (void* b : buffers_) api_->releaseMemObject(static_cast<cl_mem>(b));
    if (queue_) api_->releaseCommandQueue(static_cast<cl_command_queue>(queue_));
    if (context_) api_->releaseContext(static_cast<cl_context>(context_));
  }
  // The runtime stays loaded: drivers do not expect to be unloaded.
}

HostImage HostOpenCL::upload(const FloatImage& image) {
  // Starts from the host image so that bounds, depth and components carry over; only the data
  // pointer and row size are replaced.
  HostImage device = image.image();
  const std::size_t bytes = image.pixels.size() * sizeof(float);
  cl_int err = CL_SUCCESS;
  // The pixels are copied during this call, so later changes to the host image do not reach the
  // buffer. The const_cast only satisfies the signature, as the memory is just read.
  cl_mem buffer = api_->createBuffer(static_cast<cl_context>(context_), CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, bytes,
                                     const_cast<float*>(image.pixels.data()), &err);
  if (!buffer || err != CL_SUCCESS) {
    // Null data is how the caller learns that the upload failed.
    device.data = nullptr;
    return device;
  }
  buffers_.push_back(buffer);
  device.data = buffer;
  // Rows are packed with four floats per pixel: a width of 64 gives 64 * 4 * 4 = 1024 bytes.
  device.rowBytes = image.width * 4 * static_cast<int>(sizeof(float));
  return device;
}

bool HostOpenCL::download(const HostImage& device, FloatImage& image) {
  auto queue = static_cast<cl_command_queue>(queue_);
  // Waits for everything queued so far, including work the plug-in put on this queue, so the read
  // sees finished pixels.
  if (api_->finish(queue) != CL_SUCCESS) return false;
  // The read blocks until the copy is complete. Its length comes from image, so the buffer must
  // hold at least that many bytes.
  return api_->enqueueReadBuffer(queue, static_cast<cl_mem>(device.data), CL_TRUE, 0, image.pixels.size() * sizeof(float),
                                 image.pixels.data(), 0, nullptr, nullptr) == CL_SUCCESS;
}

}  // namespace ofxtest
