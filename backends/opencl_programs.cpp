#include "backends/opencl_programs.h"

#include "backends/opencl_cache_mark.h"
#include "backends/opencl_kernel_text.h"
#include "backends/opencl_program_cache.h"

#include <chrono>
#include <cstring>
#include <vector>

namespace vgx {
namespace ocl {
namespace {

const char* gTestSource = nullptr;  // guarded by gMutex like every build

std::string codeText(cl_int code) { return std::to_string(code); }

// Creates and builds a program from the kernel text; null with `error` set on failure.
cl_program buildFromSource(const CL& api, cl_context context, cl_device_id device, const KernelSource& source,
                           std::string& error) {
  cl_int code = CL_SUCCESS;
  const char* text = source.text;
  cl_program program = api.clCreateProgramWithSource(context, 1, &text, nullptr, &code);
  if (!program) {
    if (code == CL_SUCCESS) code = CL_OUT_OF_RESOURCES;
    error = "clCreateProgramWithSource failed (" + codeText(code) + ")";
    return nullptr;
  }
  state().sourceBuilds += 1;
  code = api.clBuildProgram(program, 1, &device, kBuildOptions, nullptr, nullptr);
  if (code != CL_SUCCESS) {
    std::size_t logSize = 0;
    std::vector<char> log;
    if (api.clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &logSize) == CL_SUCCESS &&
        logSize > 0) {
      log.assign(logSize, '\0');
      if (api.clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, logSize, log.data(), nullptr) !=
          CL_SUCCESS)
        log.clear();
    }
    error = buildFailureText(code, log.data(), log.size());
    return nullptr;
  }
  return program;
}

void createKernels(const CL& api, cl_program program, cl_device_id device, Compiled& entry) {
  cl_int code = CL_SUCCESS;
  entry.render = api.clCreateKernel(program, "kelva_render", &code);
  if (!entry.render) {
    entry.error = "clCreateKernel failed (" + codeText(code) + ")";
    return;
  }
  entry.highlights = api.clCreateKernel(program, "kelva_highlights", &code);
  if (!entry.highlights) {
    entry.render = nullptr;
    entry.error = "clCreateKernel(highlights) failed (" + codeText(code) + ")";
    return;
  }
  entry.renderExt = api.clCreateKernel(program, "kelva_render_ext", &code);
  if (!entry.renderExt) {
    entry.render = nullptr;
    entry.error = "clCreateKernel(light) failed (" + codeText(code) + ")";
    return;
  }
  std::size_t group = 0;
  if (api.clGetKernelWorkGroupInfo(entry.renderExt, device, CL_KERNEL_WORK_GROUP_SIZE, sizeof(group), &group,
                                   nullptr) == CL_SUCCESS)
    entry.groupExt = group;
  group = 0;
  if (api.clGetKernelWorkGroupInfo(entry.render, device, CL_KERNEL_WORK_GROUP_SIZE, sizeof(group), &group,
                                   nullptr) == CL_SUCCESS)
    entry.groupRender = group;
}

}  // namespace

KernelSource kernelSource() {
  if (gTestSource) return KernelSource{gTestSource, std::strlen(gTestSource)};
  return KernelSource{embeddedKernelText(), embeddedKernelTextLength()};
}

void setKernelSourceForTests(const char* text) {
  std::lock_guard<std::mutex> lock(gMutex);
  gTestSource = text;
}

std::string buildFailureText(cl_int code, const char* log, std::size_t logSize) {
  // Drivers count the terminating NUL in the log size; it must not reach the text.
  std::size_t n = 0;
  while (log && n < logSize && n < kMaxLogChars && log[n] != '\0') ++n;
  return "OpenCL build failed (" + codeText(code) + "): " + std::string(log ? log : "", n);
}

Compiled& kernelFor(const CL& api, cl_context context, cl_device_id device) {
  State& s = state();
  Compiled& entry = s.programs[ProgramKey(reinterpret_cast<std::uintptr_t>(context),
                                          reinterpret_cast<std::uintptr_t>(device))];
  if (entry.render || !entry.error.empty()) return entry;

  const auto start = std::chrono::steady_clock::now();
  const KernelSource source = kernelSource();
  const CacheFile cache = programCacheFile(api, device, source.text, source.length, embeddedParamsBytes());

  // A cached binary that the driver rejects, that does not build or that lacks
  // the kernels is foreign: build from the text and rewrite the file. The
  // driver has the file only while this process's load mark is on it; while
  // another process holds the mark, the file is its business and stays as it is.
  bool mayRewrite = true;
  {
    CacheLoadMark mark(cache.path);
    mayRewrite = !mark.otherLoaderBusy();
    cl_program program = mark.held() ? loadCachedProgram(api, context, device, cache) : nullptr;
    if (program && api.clBuildProgram(program, 1, &device, kBuildOptions, nullptr, nullptr) == CL_SUCCESS) {
      createKernels(api, program, device, entry);
      if (!entry.render) entry = Compiled();
    }
  }
  if (!entry.render) {
    cl_program program = buildFromSource(api, context, device, source, entry.error);
    if (program) {
      if (mayRewrite) storeProgramBinary(api, program, cache);
      createKernels(api, program, device, entry);
    }
  }

  s.lastBuildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  s.buildCount += 1;
  s.buildMsTotal += s.lastBuildMs;
  return entry;
}

}  // namespace ocl
}  // namespace vgx
