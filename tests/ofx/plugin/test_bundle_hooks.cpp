// Compiled only into the test build of the bundle: hands the test program its
// hooks at load time, when the program offers to take them.
#include <dlfcn.h>

#include <string>

#include "cuda_driver.h"
#include "kelva_plugin.h"
#include "kelva_test_hooks.h"
#include "perf_stats.h"
#include "plugin_clock.h"
#include "render_state.h"
#include "user_files.h"

namespace {

void resetProcessState() {
  resetRenderStateForTests();
  resetFlagCacheForTests();
  PerfStats::process().reset();
  OverlayPerf::process().reset();
}

bool readSettingsOf(OfxImageEffectHandle handle, double time, vgx::Settings* out) {
  try {
    auto* effect = dynamic_cast<KelvaPlugin*>(OFX::Private::retrieveImageEffect(handle));
    if (!effect || !out) return false;
    *out = effect->readSettings(time);
    return true;
  } catch (...) {
    return false;
  }
}

void setCudaModule(const char* ptx) {
  const std::string text = ptx ? ptx : "";
  vgx::cuda::resetModulesForTests(ptx ? &text : nullptr);
}

const KelvaTestHooks kHooks{&setSteadyClock, &resetProcessState, &readSettingsOf, &setCudaModule};

struct Registration {
  Registration() {
    using Register = void (*)(const KelvaTestHooks*);
    if (auto take = reinterpret_cast<Register>(dlsym(RTLD_DEFAULT, "kelvaTestRegisterHooks"))) take(&kHooks);
  }
} registration;

}  // namespace
