#pragma once
// Run-time loaded OpenCL: the library handle and the backend's entry-point table.
#include "backends/opencl_api.h"

namespace vgx {
namespace ocl {

// The OpenCL functions the backend uses, in a fixed order; `ok` only when all were found.
struct CL {
  decltype(&::clGetCommandQueueInfo) clGetCommandQueueInfo = nullptr;
  decltype(&::clCreateProgramWithSource) clCreateProgramWithSource = nullptr;
  decltype(&::clBuildProgram) clBuildProgram = nullptr;
  decltype(&::clGetProgramBuildInfo) clGetProgramBuildInfo = nullptr;
  decltype(&::clCreateKernel) clCreateKernel = nullptr;
  decltype(&::clSetKernelArg) clSetKernelArg = nullptr;
  decltype(&::clCreateBuffer) clCreateBuffer = nullptr;
  decltype(&::clEnqueueNDRangeKernel) clEnqueueNDRangeKernel = nullptr;
  decltype(&::clFinish) clFinish = nullptr;
  decltype(&::clReleaseMemObject) clReleaseMemObject = nullptr;
  decltype(&::clGetKernelWorkGroupInfo) clGetKernelWorkGroupInfo = nullptr;
  decltype(&::clGetPlatformIDs) clGetPlatformIDs = nullptr;
  decltype(&::clGetDeviceIDs) clGetDeviceIDs = nullptr;
  decltype(&::clGetDeviceInfo) clGetDeviceInfo = nullptr;
  decltype(&::clCreateContext) clCreateContext = nullptr;
  decltype(&::clCreateCommandQueue) clCreateCommandQueue = nullptr;
  decltype(&::clEnqueueWriteBuffer) clEnqueueWriteBuffer = nullptr;
  decltype(&::clEnqueueReadBuffer) clEnqueueReadBuffer = nullptr;
  decltype(&::clCreateProgramWithBinary) clCreateProgramWithBinary = nullptr;
  decltype(&::clGetProgramInfo) clGetProgramInfo = nullptr;
  // The platform's version names its compiler, which goes into the program cache's key.
  decltype(&::clGetPlatformInfo) clGetPlatformInfo = nullptr;
  bool ok = false;
};

// Fills a table by looking each name up, in table order, through `lookup`.
CL resolveTable(void* (*lookup)(const char* name));

// The process-wide table, resolved through vgx::openclProc on first use and
// never retried; later calls return the same table.
const CL& cl();

// Tests only: forget the opened library and the table, and make the next
// open use `libraryName` (null restores the platform's OpenCL library).
void resetRuntimeForTests(const char* libraryName);

}  // namespace ocl
}  // namespace vgx
