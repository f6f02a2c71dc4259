// Compiled only into the test build of Kelva.aex: hands the test program its
// hooks at load time, when the program offers to take them.
#include <dlfcn.h>

#include "adobe_log.h"
#include "adobe_test_hooks.h"
#include "frame_buffers.h"
#include "param_changes.h"
#include "plugin_clock.h"
#include "render_commands.h"
#include "render_driver.h"
#include "render_state.h"

namespace {

void resetProcessState() {
  resetRenderStateForTests();
  kelva_adobe::resetRenderDriverForTests();
  kelva_adobe::resetFrameLogForTests();
  kelva_adobe::resetPremiereStateForTests();
  kelva_adobe::resetRandomizeCountForTests();
  kelva_adobe::releaseRetainedFrameBuffers();
}

unsigned long long retainedFrameBytes() { return kelva_adobe::retainedFrameBytes(); }

const KelvaAdobeTestHooks kHooks{&setSteadyClock, &resetProcessState, &retainedFrameBytes,
                                 &kelva_adobe::wakeFrameBufferReaperForTests};

struct Registration {
  Registration() {
    using Register = void (*)(const KelvaAdobeTestHooks*);
    if (auto take = reinterpret_cast<Register>(dlsym(RTLD_DEFAULT, "kelvaAdobeTestRegisterHooks"))) take(&kHooks);
  }
} registration;

}  // namespace
