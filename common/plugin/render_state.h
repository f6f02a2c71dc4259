// Render state shared by every instance's render threads in the process.
#pragma once

// While the own (host-memory) GPU paths are backed off after a failure.
// `now` is in steady whole seconds.
bool ownGpuBackedOff(long long now);

// Keeps the own GPU paths off for the next 60 seconds.
void backOffOwnGpu(long long now);

// The own CUDA path rests the same 60 seconds after a failure of its own,
// while OpenCL goes on rendering.
bool ownCudaBackedOff(long long now);
void backOffOwnCuda(long long now);

// Counts a render call; returns how many came before it.
int countRender();

// Tests only: no back-offs, no renders counted.
void resetRenderStateForTests();
