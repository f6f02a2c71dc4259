#pragma once
// OpenCL types and constants for the backend. The plug-ins never link OpenCL:
// the headers give types only, every function is reached through the table
// that opencl_runtime resolves at run time.
#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>
