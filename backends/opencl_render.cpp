/*
 * Renders a frame with OpenCL in two ways. renderOpenCL works on the caller's queue and buffers
 * and may return before the frame is done; renderOpenCLHost takes plain memory, opens a device of
 * its own once and goes through upload, launch and blocking readback. Both hand the kernel work to
 * launch under gMutex, which also guards the compiled programs and the own device's buffers.
 * Failures, including standard exceptions, come back as false with a text.
 */
#include "backends/opencl_render.h"

#include "backends/host_frame.h"
#include "backends/opencl_device.h"
#include "backends/opencl_launch.h"
#include "backends/opencl_programs.h"
#include "backends/opencl_runtime.h"
#include "backends/opencl_state.h"
#include "frame_limits.h"

#include <chrono>
#include <cstdlib>

namespace vgx {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
  return double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t).count()) / 1000000.0;
}

// The error pointer may be null; returning false lets callers report and leave in one statement.
bool fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

std::string codeText(cl_int code) { return std::to_string(code); }

// After a failed upload or launch the own buffers go: the next frame, smaller or
// not, starts from a fresh allocation rather than one the driver may not have
// been able to back.
void releaseHostBuffers(const ocl::CL& api, ocl::Host& host) {
  if (host.src) api.clReleaseMemObject(host.src);
  if (host.dst) api.clReleaseMemObject(host.dst);
  // Null handles and zero capacities make grow allocate again and make a second release harmless.
  host.src = host.dst = nullptr;
  host.srcCap = host.dstCap = 0;
}

}  // namespace

bool renderOpenCL(void* queue, const VgxParams& params, const void* src, void* dst, bool wait, double* ms,
                  std::string* error) {
  // Taken before the lock, so the reported time includes waiting for another frame and any kernel
  // build.
  const auto t0 = Clock::now();
  try {
    const ocl::CL& api = ocl::cl();
    if (!api.ok) return fail(error, "OpenCL runtime not available");
    if (!queue || !src || !dst) return fail(error, "missing OpenCL queue or buffers");
    // An empty window counts as success: nothing is launched and ms stays unwritten.
    if (params.winW < 1 || params.winH < 1) return true;
    // The host's buffers carry no size here: the block's geometry is all there is to check.
    if (!indicesFitInt(params)) return fail(error, kFrameTooLargeText);

    cl_command_queue q = static_cast<cl_command_queue>(queue);
    cl_context context = nullptr;
    cl_device_id device = nullptr;
    // The kernels must belong to the context and device of the host's own queue, so both are asked
    // from it rather than passed in.
    if (api.clGetCommandQueueInfo(q, CL_QUEUE_CONTEXT, sizeof(context), &context, nullptr) != CL_SUCCESS ||
        api.clGetCommandQueueInfo(q, CL_QUEUE_DEVICE, sizeof(device), &device, nullptr) != CL_SUCCESS)
      return fail(error, "clGetCommandQueueInfo failed");

    std::lock_guard<std::mutex> lock(ocl::gMutex);
    std::string text;
    cl_mem source = static_cast<cl_mem>(const_cast<void*>(src));
    cl_mem destination = static_cast<cl_mem>(dst);
    if (!ocl::launch(api, q, context, device, params, source, destination, text)) return fail(error, text);
    // Without wait the frame may still be running on return; ms is written only after a successful
    // clFinish.
    if (wait) {
      const cl_int code = api.clFinish(q);
      if (code != CL_SUCCESS) return fail(error, "clFinish failed (" + codeText(code) + ")");
      if (ms) *ms = msSince(t0);
    }
    return true;
  } catch (const std::exception& e) {
    return fail(error, std::string("OpenCL render failed: ") + e.what());
  }
}

bool renderOpenCLHost(const VgxParams& params, const float* src, std::size_t srcBytes, float* dst,
                      std::size_t dstBytes, bool fullWidth, HostTiming* timing, std::string* error) {
  try {
    const ocl::CL& api = ocl::cl();
    if (!api.ok) return fail(error, "OpenCL runtime not available");
    if (params.winW < 1 || params.winH < 1) return true;

    // Held until the readback is done, because every call shares the same queue and buffers.
    std::lock_guard<std::mutex> lock(ocl::gMutex);
    ocl::State& s = ocl::state();
    ocl::Host& host = s.host;
    if (!host.opened) {
      // Set before the search, so a failed one is not repeated; later calls return the stored
      // error.
      host.opened = true;  // the search runs once per process, found or not
      ocl::openHostDevice(api, host, ocl::searchDeviceType(std::getenv("KELVA_OPENCL_DEVICE_TYPE")));
    }
    if (!host.queue) return fail(error, host.error);
    if (timing) timing->device = host.name;

    const int buildsBefore = s.buildCount;
    // Fetched before the upload, so a build failure leaves no transfer pending and build time
    // stays out of the upload time.
    ocl::Compiled& entry = ocl::kernelFor(api, host.context, host.device);
    if (!entry.render) return fail(error, entry.error);
    // The count moves only when kernelFor did the work, from text or from a cached binary; for a
    // ready pair buildMs is left alone.
    if (timing && s.buildCount != buildsBefore) timing->buildMs = s.lastBuildMs;

    // Byte offsets into dst, filled in by hostFrameRefusal; upload and readback below both use
    // this range.
    std::size_t start = 0;
    std::size_t end = 0;
    if (const char* refusal = hostFrameRefusal(params, src, srcBytes, dst, dstBytes, start, end))
      return fail(error, refusal);

    std::string text;
    // Capacities only grow, so frames of equal or smaller size reuse the buffers.
    if (!ocl::grow(api, host.context, host.src, host.srcCap, srcBytes, CL_MEM_READ_ONLY, text) ||
        !ocl::grow(api, host.context, host.dst, host.dstCap, dstBytes, CL_MEM_READ_WRITE, text)) {
      releaseHostBuffers(api, host);
      return fail(error, text);
    }

    // Once an upload is enqueued the device may still be reading the caller's
    // memory: every way out waits for the queue first.
    auto failAfterUpload = [&](const std::string& why) {
      api.clFinish(host.queue);
      releaseHostBuffers(api, host);
      return fail(error, why);
    };

    auto t = Clock::now();
    // Not blocking: src has to stay valid until the queue has finished with it.
    cl_int code = api.clEnqueueWriteBuffer(host.queue, host.src, CL_FALSE, 0, srcBytes, src, 0, nullptr, nullptr);
    // The readback overwrites the whole range in dst. When the frame is not full width, the
    // caller's bytes go up first, so whatever the kernel leaves unwritten comes back unchanged.
    if (code == CL_SUCCESS && !fullWidth)
      code = api.clEnqueueWriteBuffer(host.queue, host.dst, CL_FALSE, start, end - start,
                                      reinterpret_cast<const char*>(dst) + start, 0, nullptr, nullptr);
    if (code != CL_SUCCESS) return failAfterUpload("upload failed (" + codeText(code) + ")");
    if (timing) {
      // The extra waits exist only for timing; without them the upload would be counted as kernel
      // time.
      api.clFinish(host.queue);
      timing->uploadMs = msSince(t);
      t = Clock::now();
    }

    // launch takes the lock as already held and does not wait on an in-order queue, so failures
    // here also go through failAfterUpload.
    if (!ocl::launch(api, host.queue, host.context, host.device, params, host.src, host.dst, text))
      return failAfterUpload(text);
    if (timing) {
      code = api.clFinish(host.queue);
      timing->kernelMs = msSince(t);
      if (code != CL_SUCCESS) return failAfterUpload("kernel failed (" + codeText(code) + ")");
      t = Clock::now();
    }

    // The blocking read returns once the bytes are in dst, which on the in-order path is also the
    // wait for upload and kernels when no timing was asked for.
    code = api.clEnqueueReadBuffer(host.queue, host.dst, CL_TRUE, start, end - start,
                                   reinterpret_cast<char*>(dst) + start, 0, nullptr, nullptr);
    if (code != CL_SUCCESS) return failAfterUpload("readback failed (" + codeText(code) + ")");
    if (timing) timing->downloadMs = msSince(t);
    return true;
  } catch (const std::exception& e) {
    // Turns a standard exception, such as a failed allocation, into an ordinary error return.
    return fail(error, std::string("OpenCL render failed: ") + e.what());
  }
}

}  // namespace vgx
