/*
 * Gives the backend tests a real OpenCL device to work on and small kernels whose output shows
 * what ran. The fixture resets the runtime and shared state, installs a kernel text and then opens
 * the first device it finds; the buffer helpers move data to and from that device through its
 * in-order queue. The three kernel texts define the same kernel names and arguments, so a test can
 * swap one for another without changing how it launches. Parameter fields are read by fixed int
 * positions, which must agree with the layout of the parameter block the backend passes in.
 */
#include "opencl_test_support.h"

#include "backends/opencl_programs.h"
#include "backends/opencl_state.h"

#include <chrono>
#include <unistd.h>

namespace kelva_test {

using vgx::ocl::cl;

// Takes a device of any type, so the tests also run on a CPU implementation. A platform without
// devices is passed over, but once a device is found the result of newContext is final and later
// platforms are not tried.
bool firstDevice(ClDevice& out) {
  const vgx::ocl::CL& api = cl();
  if (!api.ok) return false;
  cl_platform_id platforms[8];
  cl_uint count = 0;
  if (api.clGetPlatformIDs(8, platforms, &count) != CL_SUCCESS) return false;
  // The count is the number of platforms present and can exceed the eight the array holds, so both
  // bounds are needed.
  for (cl_uint p = 0; p < count && p < 8; ++p) {
    cl_device_id device = nullptr;
    cl_uint n = 0;
    if (api.clGetDeviceIDs(platforms[p], CL_DEVICE_TYPE_ALL, 1, &device, &n) == CL_SUCCESS && n > 0)
      return newContext(device, out);
  }
  return false;
}

// Failure shows as a null handle, so the error code is not read. On false the struct may be partly
// filled: the device is set first, and the context may exist without a queue.
bool newContext(cl_device_id device, ClDevice& out) {
  const vgx::ocl::CL& api = cl();
  cl_int code = CL_SUCCESS;
  out.device = device;
  out.context = api.clCreateContext(nullptr, 1, &device, nullptr, nullptr, &code);
  if (!out.context) return false;
  // Properties of 0 ask for an in-order queue, on which a read sees the effects of the commands
  // queued before it.
  out.queue = api.clCreateCommandQueue(out.context, device, 0, &code);
  return out.queue != nullptr;
}

cl_mem makeBuffer(const ClDevice& d, std::size_t bytes, const void* init) {
  cl_int code = CL_SUCCESS;
  // The copy flag is set only with initial data, because OpenCL rejects it with a null pointer.
  // With it the data is copied at creation, so the caller's memory may change afterwards; without
  // it the buffer's content is undefined. The caller releases the buffer.
  cl_mem_flags flags = CL_MEM_READ_WRITE | (init ? CL_MEM_COPY_HOST_PTR : 0);
  return cl().clCreateBuffer(d.context, flags, bytes, const_cast<void*>(init), &code);
}

bool readBuffer(const ClDevice& d, cl_mem mem, std::size_t bytes, void* out) {
  // The blocking flag means the data is in the caller's memory when the call returns.
  return cl().clEnqueueReadBuffer(d.queue, mem, CL_TRUE, 0, bytes, out, 0, nullptr, nullptr) == CL_SUCCESS;
}

// Each output pixel tells where it came from: twice the source's first channel, its second channel
// unchanged, the mode, and 100 * ext plus a pyramid value. Work items beyond the window or level
// return at once, so a global size rounded up to whole groups does no harm.
const char kTinyKernels[] = R"CL(
// Field indices of the parameter block.
#define P_SRCX1 0
#define P_SRCY1 1
#define P_SRCROW 4
#define P_DSTX1 5
#define P_DSTY1 6
#define P_DSTROW 7
#define P_WINX1 8
#define P_WINY1 9
#define P_WINW 10
#define P_WINH 11
#define P_MODE 16
#define P_HILEVELS 70
#define P_HIW 74
#define P_HIH 82
#define P_HIOFF 90

__kernel void kelva_highlights(__constant int* p, __global const float* src, __global float* hi, int level) {
  int gx = get_global_id(0), gy = get_global_id(1);
  int w = p[P_HIW + level], h = p[P_HIH + level];
  if (gx >= w || gy >= h) return;
  int i = (p[P_HIOFF + level] + gy * w + gx) * 4;
  hi[i] = (float)(level + 1);
  hi[i + 1] = (float)gx;
  hi[i + 2] = (float)gy;
  hi[i + 3] = src[0];
}

inline void tiny_render(__constant int* p, __global const float* src, __global float* dst,
                        __global const float* hi, int ext) {
  int gx = get_global_id(0), gy = get_global_id(1);
  if (gx >= p[P_WINW] || gy >= p[P_WINH]) return;
  int x = p[P_WINX1] + gx, y = p[P_WINY1] + gy;
  int s = (y - p[P_SRCY1]) * p[P_SRCROW] + (x - p[P_SRCX1]) * 4;
  int d = (y - p[P_DSTY1]) * p[P_DSTROW] + (x - p[P_DSTX1]) * 4;
  int levels = p[P_HILEVELS];
  float h = levels > 0 ? hi[p[P_HIOFF + levels - 1] * 4] : hi[0];
  dst[d] = 2.0f * src[s];
  dst[d + 1] = src[s + 1];
  dst[d + 2] = (float)p[P_MODE];
  dst[d + 3] = 100.0f * (float)ext + h;
}

__kernel void kelva_render(__constant int* p, __global const float* src, __global float* dst,
                           __global const float* hi) {
  tiny_render(p, src, dst, hi, 0);
}

__kernel void kelva_render_ext(__constant int* p, __global const float* src, __global float* dst,
                               __global const float* hi) {
  tiny_render(p, src, dst, hi, 1);
}
)CL";

// Each level above the first reads the texel at doubled coordinates one level down, clamped to its
// edge, and adds 1, so the fourth channel counts the levels that really ran in order. The dump
// then copies the pyramid into the destination texel by texel. It ignores the window's origin and
// the row length, so it needs a whole, unpadded frame.
const char kPyramidDumpKernels[] = R"CL(
#define P_WINW 10
#define P_WINH 11
#define P_HILEVELS 70
#define P_HITOTAL 72
#define P_HIW 74
#define P_HIH 82
#define P_HIOFF 90

__kernel void kelva_highlights(__constant int* p, __global const float* src, __global float* hi, int level) {
  int gx = get_global_id(0), gy = get_global_id(1);
  int w = p[P_HIW + level], h = p[P_HIH + level];
  if (gx >= w || gy >= h) return;
  float below = src[0];
  if (level > 0) {
    int bw = p[P_HIW + level - 1], bh = p[P_HIH + level - 1];
    int bx = min(2 * gx, bw - 1), by = min(2 * gy, bh - 1);
    below = hi[(p[P_HIOFF + level - 1] + by * bw + bx) * 4 + 3] + 1.0f;
  }
  int i = (p[P_HIOFF + level] + gy * w + gx) * 4;
  hi[i] = (float)(level + 1);
  hi[i + 1] = (float)gx;
  hi[i + 2] = (float)gy;
  hi[i + 3] = below;
}

inline void dump(__constant int* p, __global float* dst, __global const float* hi) {
  int gx = get_global_id(0), gy = get_global_id(1);
  if (gx >= p[P_WINW] || gy >= p[P_WINH]) return;
  int t = gy * p[P_WINW] + gx;
  bool inside = p[P_HILEVELS] > 0 && t < p[P_HITOTAL];
  for (int c = 0; c < 4; ++c) dst[t * 4 + c] = inside ? hi[t * 4 + c] : -1.0f;
}

__kernel void kelva_render(__constant int* p, __global const float* src, __global float* dst,
                           __global const float* hi) {
  dump(p, dst, hi);
}

__kernel void kelva_render_ext(__constant int* p, __global const float* src, __global float* dst,
                               __global const float* hi) {
  dump(p, dst, hi);
}
)CL";

// The kernels build and accept the usual arguments but write nothing, so a launch with extreme
// geometry cannot touch memory.
const char kIdleKernels[] = R"CL(
__kernel void kelva_highlights(__constant int* p, __global const float* src, __global float* hi, int level) {}
__kernel void kelva_render(__constant int* p, __global const float* src, __global float* dst,
                           __global const float* hi) {}
__kernel void kelva_render_ext(__constant int* p, __global const float* src, __global float* dst,
                               __global const float* hi) {}
)CL";

// The added comment changes the text and so its hash, which is part of the program cache key. With
// the process id and the clock in it, a program cached by an earlier run will not match and a real
// build is needed. The tag must stay on one line, or its remainder would be compiled.
std::string uniqueTinyKernels(const std::string& tag) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return std::string(kTinyKernels) + "// " + tag + " " + std::to_string(::getpid()) + " " + std::to_string(now) +
         "\n";
}

void TinyKernelTest::SetUp() {
  vgx::ocl::resetRuntimeForTests(nullptr);
  vgx::ocl::resetStateForTests();
  // The fixture owns the text, so the pointer handed over on the next line stays valid for the
  // whole test.
  text_ = kTinyKernels;
  vgx::ocl::setKernelSourceForTests(text_.c_str());
  // A fatal failure here makes the test framework skip the test body, so tests may use dev_
  // without checking it.
  ASSERT_TRUE(firstDevice(dev_));
}

// Null takes the test's kernel text out of use before the fixture that owns it is destroyed.
void TinyKernelTest::TearDown() { vgx::ocl::setKernelSourceForTests(nullptr); }

}  // namespace kelva_test
