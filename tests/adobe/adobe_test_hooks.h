// What the test build of Kelva.aex hands the test program when it loads: its
// steady clock and its process-wide state, which the shipped module never
// exports.
#pragma once

extern "C" {

struct KelvaAdobeTestHooks {
  // Steady clock of the GPU back-off; null restores the real one.
  void (*setSteadyClock)(double (*clock)());
  // No back-off, no backend logged, no frame lines, no Premiere renders or
  // Randomize presses counted, no frame buffers kept.
  void (*resetProcessState)();
  // Bytes of the frame buffers kept for the next frame.
  unsigned long long (*retainedFrameBytes)();
  // The thread that frees idle frame buffers looks at the clock now.
  void (*wakeFrameBufferReaper)();
};

// Defined and exported by the test program; the test module finds it with
// dlsym when it loads.
void kelvaAdobeTestRegisterHooks(const KelvaAdobeTestHooks* hooks);
}
