// What the test build of the bundle hands the test program when it loads: the
// seams a test needs inside the plug-in (its clock, its process-wide state and
// the settings an instance reads), which the shipped bundle never exports.
#pragma once

#include "ofx_api.h"
#include "settings.h"

extern "C" {

struct KelvaTestHooks {
  // Steady clock of the back-off, the flag cache and the statistics; null
  // restores the real one.
  void (*setSteadyClock)(double (*clock)());
  // No back-off, no renders counted, no cached flags, empty statistics.
  void (*resetProcessState)();
  // The settings record the instance behind an effect handle reads at a time.
  bool (*readSettings)(OfxImageEffectHandle effect, double time, vgx::Settings* out);
  // The CUDA kernels' PTX text the bundle carries; null restores the built-in one
  // (empty stands for a build made without a CUDA compiler).
  void (*setCudaModule)(const char* ptx);
};

// Defined and exported by the test program; the test bundle finds it with
// dlsym when it loads.
void kelvaTestRegisterHooks(const KelvaTestHooks* hooks);
}
