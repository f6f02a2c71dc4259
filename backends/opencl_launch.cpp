/*
 * Turns one frame's parameters into kernel launches on a given queue. launch fetches the pair's
 * kernels from kernelFor, copies the parameters into a buffer, runs the highlight levels in
 * ascending order into a pyramid buffer and then runs one render kernel that reads it. The first
 * failure skips the remaining launches, yet both temporary buffers are still released.
 * localSizeFor and roundUp shape the render grid, while grow keeps reusable buffers for callers
 * that own their memory.
 */
#include "backends/opencl_launch.h"

#include "backends/opencl_programs.h"

#include <cstdint>

namespace vgx {
namespace ocl {
namespace {

constexpr int kMaxHiLevels = 8;  // size of the pyramid arrays of the block

std::string codeText(cl_int code) { return std::to_string(code); }

}  // namespace

LocalSize localSizeFor(std::size_t groupLimit) {
  if (groupLimit >= 1 && groupLimit <= 127) {
    // Width is settled first and height takes what is left: a limit of 100 gives 16 x 6 (96
    // items), a limit of 10 gives 10 x 1. The product never exceeds the limit.
    const std::size_t x = groupLimit < 16 ? groupLimit : 16;
    return LocalSize{x, groupLimit / x};
  }
  // Reached for a limit of 0 as well as for 128 and more.
  return LocalSize{16, 8};
}

// For example 1366 with m = 16 gives 1381 / 16 = 86, so 1376; an exact multiple stays as it is.
std::size_t roundUp(std::size_t n, std::size_t m) { return (n + m - 1) / m * m; }

bool launch(const CL& api, cl_command_queue queue, cl_context context, cl_device_id device,
            const VgxParams& params, cl_mem src, cl_mem dst, std::string& error) {
  Compiled& entry = kernelFor(api, context, device);
  if (!entry.render) {
    error = entry.error;
    return false;
  }

  // No event of ours can order the levels on a queue that runs commands out of
  // order (the table has no way to release one), so there every launch waits
  // for the queue instead. A queue that cannot say counts as out of order.
  cl_command_queue_properties properties = 0;
  const bool outOfOrder =
      api.clGetCommandQueueInfo(queue, CL_QUEUE_PROPERTIES, sizeof(properties), &properties, nullptr) !=
          CL_SUCCESS ||
      (properties & CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE) != 0;

  cl_int code = CL_SUCCESS;
  // clCreateBuffer takes a non-const host pointer. CL_MEM_COPY_HOST_PTR reads it during the call,
  // so this local may go out of scope while kernels are still queued.
  VgxParams copy = params;
  cl_mem paramBuffer =
      api.clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, sizeof(VgxParams), &copy, &code);
  if (!paramBuffer) {
    error = "clCreateBuffer(params) failed (" + codeText(code) + ")";
    return false;
  }

  // Modes above 28 use the ext kernel, which has its own group limit; kernel and local size must
  // come from the same choice.
  const bool ext = params.mode > 28;
  cl_kernel kernel = ext ? entry.renderExt : entry.render;
  const LocalSize local = localSizeFor(ext ? entry.groupExt : entry.groupRender);

  // Keeps the level loop inside hiW and hiH; zero or negative levels mean no pyramid at all.
  const int levels = params.hiLevels < kMaxHiLevels ? params.hiLevels : kMaxHiLevels;
  cl_mem pyramid = nullptr;
  if (levels >= 1) {
    // 16 bytes per texel, so a total of 1000 asks for 16000 bytes. A negative total becomes 0
    // instead of wrapping to a huge size, and OpenCL refuses a buffer of size 0, which ends in the
    // error below.
    const std::size_t texels = params.hiTotal > 0 ? std::size_t(params.hiTotal) : 0;
    pyramid = api.clCreateBuffer(context, CL_MEM_READ_WRITE, texels * 16, nullptr, &code);
    if (!pyramid) {
      api.clReleaseMemObject(paramBuffer);
      error = "clCreateBuffer(highlights) failed (" + codeText(code) + ")";
      return false;
    }
  }
  // Without levels the source stands in, so that argument 3 of the render kernel is still a valid
  // buffer.
  cl_mem hi = pyramid ? pyramid : src;

  // The first failing call stops the sequence and names the frame's failure.
  cl_int failure = CL_SUCCESS;
  auto check = [&failure](cl_int result) {
    if (failure == CL_SUCCESS && result != CL_SUCCESS) failure = result;
    return failure == CL_SUCCESS;
  };
  cl_int waitFailure = CL_SUCCESS;
  // Does nothing on an in-order queue except report whether the sequence may go on.
  auto settle = [&]() {
    if (!outOfOrder || failure != CL_SUCCESS) return failure == CL_SUCCESS;
    const cl_int result = api.clFinish(queue);
    // Also sets failure, which stops later launches, and is kept apart so that the error text can
    // name clFinish.
    if (result != CL_SUCCESS && waitFailure == CL_SUCCESS) waitFailure = failure = result;
    return failure == CL_SUCCESS;
  };
  // What the host enqueued before (the writes that fill the source) comes first.
  settle();

  if (levels >= 1) {
    if (check(api.clSetKernelArg(entry.highlights, 0, sizeof(cl_mem), &paramBuffer)) &&
        check(api.clSetKernelArg(entry.highlights, 1, sizeof(cl_mem), &src)) &&
        check(api.clSetKernelArg(entry.highlights, 2, sizeof(cl_mem), &pyramid))) {
      for (cl_int level = 0; level < levels; ++level) {
        const std::size_t global[2] = {std::size_t(params.hiW[level] > 0 ? params.hiW[level] : 0),
                                       std::size_t(params.hiH[level] > 0 ? params.hiH[level] : 0)};
        // OpenCL captures argument values at enqueue, so changing the level for the next round
        // does not disturb launches already queued.
        if (!check(api.clSetKernelArg(entry.highlights, 3, sizeof(cl_int), &level)) ||
            !check(api.clEnqueueNDRangeKernel(queue, entry.highlights, 2, nullptr, global, nullptr, 0, nullptr,
                                              nullptr)) ||
            !settle())
          break;
      }
    }
  }

  if (failure == CL_SUCCESS) {
    // An explicit local size needs a global size that is a multiple of it. A 1366 x 768 window
    // with 16 x 8 groups runs 1376 x 768 items, so the grid can reach past the window's edge.
    const std::size_t global[2] = {roundUp(std::size_t(params.winW), local.x),
                                   roundUp(std::size_t(params.winH), local.y)};
    const std::size_t localSize[2] = {local.x, local.y};
    check(api.clSetKernelArg(kernel, 0, sizeof(cl_mem), &paramBuffer)) &&
        check(api.clSetKernelArg(kernel, 1, sizeof(cl_mem), &src)) &&
        check(api.clSetKernelArg(kernel, 2, sizeof(cl_mem), &dst)) &&
        check(api.clSetKernelArg(kernel, 3, sizeof(cl_mem), &hi)) &&
        check(api.clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, global, localSize, 0, nullptr, nullptr)) &&
        settle();
  }

  // The runtime keeps both buffers until the enqueued kernels have run.
  api.clReleaseMemObject(paramBuffer);
  if (pyramid) api.clReleaseMemObject(pyramid);

  // Tested first because a failed wait has set failure too.
  if (waitFailure != CL_SUCCESS) {
    error = "clFinish failed (" + codeText(waitFailure) + ")";
    return false;
  }
  if (failure != CL_SUCCESS) {
    error = "clEnqueueNDRangeKernel failed (" + codeText(failure) + ")";
    return false;
  }
  return true;
}

bool grow(const CL& api, cl_context context, cl_mem& mem, std::size_t& cap, std::size_t need, cl_mem_flags flags,
          std::string& error) {
  if (mem && cap >= need) return true;
  if (mem) api.clReleaseMemObject(mem);
  // Cleared before the allocation, so a failure leaves a null buffer with capacity 0 and the next
  // call allocates again.
  mem = nullptr;
  cap = 0;
  cl_int code = CL_SUCCESS;
  mem = api.clCreateBuffer(context, flags, need, nullptr, &code);
  if (mem) {
    cap = need;
    return true;
  }
  // A null buffer with a success code still has to be reported as a failure.
  if (code == CL_SUCCESS) code = CL_OUT_OF_RESOURCES;
  error = "clCreateBuffer(" + std::to_string(need / 1048576) + " MB) failed (" + codeText(code) + ")";
  return false;
}

}  // namespace ocl
}  // namespace vgx
