#pragma once
// The parameter block the OpenCL kernels read, as the kernel text declares it.
#include "vgx_kernel.h"
