// One frame of the After Effects family: the host image into float RGBA, the
// parameter block, a private GPU through host memory (pooled CUDA, then
// OpenCL) outside the process-wide back-off, else the CPU on row workers, and
// the result back into the host image.
#pragma once

#include <string>

#include "host_image.h"
#include "settings.h"

namespace kelva_adobe {

// False with the reason in *error (when given) for frames that cannot be
// rendered: sizes that differ or are empty ("frame size mismatch"), missing
// pixels, row bytes shorter than a row, frames past 2^31 floats (refused
// before any GPU path, so they start no back-off). GPU failures never fail the
// frame.
bool renderCPU(const vgx::Settings& settings, double seconds, const HostImage& source, const HostImage& destination,
               std::string* error, int renderStep);

// Tests only: no backend logged yet.
void resetRenderDriverForTests();

}  // namespace kelva_adobe
