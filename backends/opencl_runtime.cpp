/*
 * Loads the OpenCL library at run time and turns its exported names into a table of typed function
 * pointers. The first cl() passes openclProc to resolveTable, and openclProc opens the library on
 * its own first call. Two function-local singletons hold the handle and the table, each under its
 * own mutex. cl() keeps the table's lock while openclProc takes the runtime's, so the lock order
 * is table, then runtime. A failed open or an incomplete table is kept as it is until
 * resetRuntimeForTests clears both.
 */
#include "backends/opencl_runtime.h"

#include "backends/opencl_render.h"

#include <dlfcn.h>
#include <mutex>
#include <string>

namespace vgx {
namespace ocl {
namespace {

constexpr const char* kDefaultLibrary = "libOpenCL.so.1";

// The library handle is opened once and kept for the life of the process.
struct Runtime {
  std::mutex mutex;
  // Tells "not opened yet" from "could not be opened", since the handle is null in both cases.
  bool tried = false;
  void* handle = nullptr;
  std::string library = kDefaultLibrary;
};

Runtime& runtime() {
  static Runtime r;
  return r;
}

struct Table {
  std::mutex mutex;
  bool loaded = false;
  CL table;
};

Table& tableState() {
  static Table t;
  return t;
}

// F is deduced from the slot, so each pointer takes the type declared in CL. `ok` is only ever
// cleared: one missing name marks the table, while the remaining names are still looked up.
template <typename F>
void resolve(void* (*lookup)(const char*), F& slot, const char* name, bool& ok) {
  void* p = lookup(name);
  slot = reinterpret_cast<F>(p);
  if (!p) ok = false;
}

}  // namespace

CL resolveTable(void* (*lookup)(const char* name)) {
  CL t;
  bool ok = true;
  resolve(lookup, t.clGetCommandQueueInfo, "clGetCommandQueueInfo", ok);
  resolve(lookup, t.clCreateProgramWithSource, "clCreateProgramWithSource", ok);
  resolve(lookup, t.clBuildProgram, "clBuildProgram", ok);
  resolve(lookup, t.clGetProgramBuildInfo, "clGetProgramBuildInfo", ok);
  resolve(lookup, t.clCreateKernel, "clCreateKernel", ok);
  resolve(lookup, t.clSetKernelArg, "clSetKernelArg", ok);
  resolve(lookup, t.clCreateBuffer, "clCreateBuffer", ok);
  resolve(lookup, t.clEnqueueNDRangeKernel, "clEnqueueNDRangeKernel", ok);
  resolve(lookup, t.clFinish, "clFinish", ok);
  resolve(lookup, t.clReleaseMemObject, "clReleaseMemObject", ok);
  resolve(lookup, t.clGetKernelWorkGroupInfo, "clGetKernelWorkGroupInfo", ok);
  resolve(lookup, t.clGetPlatformIDs, "clGetPlatformIDs", ok);
  resolve(lookup, t.clGetDeviceIDs, "clGetDeviceIDs", ok);
  resolve(lookup, t.clGetDeviceInfo, "clGetDeviceInfo", ok);
  resolve(lookup, t.clCreateContext, "clCreateContext", ok);
  resolve(lookup, t.clCreateCommandQueue, "clCreateCommandQueue", ok);
  resolve(lookup, t.clEnqueueWriteBuffer, "clEnqueueWriteBuffer", ok);
  resolve(lookup, t.clEnqueueReadBuffer, "clEnqueueReadBuffer", ok);
  resolve(lookup, t.clCreateProgramWithBinary, "clCreateProgramWithBinary", ok);
  resolve(lookup, t.clGetProgramInfo, "clGetProgramInfo", ok);
  resolve(lookup, t.clGetPlatformInfo, "clGetPlatformInfo", ok);
  t.ok = ok;
  return t;
}

const CL& cl() {
  Table& t = tableState();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (!t.loaded) {
    t.table = resolveTable(&vgx::openclProc);
    t.loaded = true;
  }
  return t.table;
}

void resetRuntimeForTests(const char* libraryName) {
  {
    // This block ends, and unlocks, before the table's mutex is taken; holding both in this order
    // could deadlock against cl().
    Runtime& r = runtime();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.tried = false;
    r.handle = nullptr;  // never closed: objects made through it may still exist
    r.library = libraryName ? libraryName : kDefaultLibrary;
  }
  Table& t = tableState();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.loaded = false;
  // References returned earlier by cl() refer to this same object, so they see null pointers until
  // the next cl().
  t.table = CL();
}

}  // namespace ocl

void* openclProc(const char* name) {
  ocl::Runtime& r = ocl::runtime();
  void* handle;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.tried) {
      r.tried = true;
      r.handle = ::dlopen(r.library.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    handle = r.handle;
  }
  // With glibc a null handle means RTLD_DEFAULT, and dlsym would then search the whole process.
  if (!handle || !name) return nullptr;
  return ::dlsym(handle, name);
}

}  // namespace vgx
