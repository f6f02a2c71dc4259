#pragma once
// The parameter block the OpenCL kernels read.
#include "backends/vgx_params_pending.h"
