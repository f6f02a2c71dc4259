#pragma once
// The self-test's environment on a real machine: the OpenCL and CUDA backends,
// the threaded CPU reference, the steady clock, standard output and input.

#include "driver.h"

namespace kelva_selftest {

Environment systemEnvironment();

} // namespace kelva_selftest
