// KelvaFxPlug's reactions to parameter changes and its push buttons: greying
// out the controls a filter does not use, glass presets, Randomize and Reset,
// all written back through the host at the host's time.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fx_log.h"
#include "fx_params.h"
#include "kelva_fxplug.h"
#include "param_actions.h"
#include "param_table.h"
#include "randomize.h"

namespace kelva_fxplug {

namespace {

// Randomize presses of the service process, shared by every instance.
std::atomic<unsigned> gRandomizePresses{0};

// The controls whose enabledness follows the filter, glass size and clear zone.
constexpr const char* kGreyedControls[] = {"facets",     "splitPos",     "gap",          "power",
                                            "distortion", "ghost",        "separation",   "threshold",
                                            "twist",      "surfaceSpeed", "customSize",   "clearSize",
                                            "clearSoft",  "clearAspect",  "clearOffsetX", "clearOffsetY"};

std::uint32_t idOf(const char* key) {
  const kelva::ParamSpec* row = kelva::findParam(key);
  return row ? row->id : 0;
}

// Milliseconds of a time as the seed's time term: 0 when not numeric or negative.
unsigned timeTerm(FxTime time) {
  const double ms = FxTimeGetSeconds(time) * 1000;
  if (!(ms > 0)) return 0;
  return ms >= 4294967295.0 ? 4294967295u : static_cast<unsigned>(ms);
}

void writeAll(KelvaFxPlug& fx, const std::vector<vgx::ParamWrite>& writes, FxTime time,
              FxParameterSettingAPI_v5& api) {
  for (const vgx::ParamWrite& w : writes) fx.setValue(w.value, w.key, time, api);
}

}  // namespace

void KelvaFxPlug::setValue(double value, const char* key, FxTime time, FxParameterSettingAPI_v5& api) {
  setParam(api, key, value, time);
}

void KelvaFxPlug::updateEnabledness(FxTime time) {
  auto* retrieval = FxApi<FxParameterRetrievalAPI_v6>(apiManager_);
  auto* setting = FxApi<FxParameterSettingAPI_v5>(apiManager_);
  if (!retrieval || !setting) return;
  int filter = 0, glassSize = 0;
  bool clearOn = false;
  if (!retrieval->getIntValue(&filter, idOf("filter"), time)) filter = 0;
  if (!retrieval->getIntValue(&glassSize, idOf("glassSize"), time)) glassSize = 0;
  if (!retrieval->getBoolValue(&clearOn, idOf("clearOn"), time)) clearOn = false;
  for (const char* key : kGreyedControls) {
    const std::uint32_t id = idOf(key);
    std::uint32_t flags = 0;
    if (!retrieval->getParameterFlags(&flags, id)) continue;
    const std::uint32_t wanted = vgx::controlInUse(key, filter, glassSize, clearOn)
                                     ? flags & ~kFxParameterFlag_DISABLED
                                     : flags | kFxParameterFlag_DISABLED;
    if (wanted != flags) setting->setParameterFlags(wanted, id);  // greyed out, never hidden
  }
}

void KelvaFxPlug::pluginInstanceAddedToDocument() { updateEnabledness(FxTimeMake(0, 1)); }

bool KelvaFxPlug::parameterChanged(std::uint32_t id, FxTime time, FxError*) {
  const int index = indexOf(id);
  if (index < 0) return true;  // "Show Glass Controls" has no row
  const char* key = kelva::kParams[index].key;
  if (std::strcmp(key, "filter") == 0) {
    char line[80];
    std::snprintf(line, sizeof line, "parameter changed: filter t=%.6f", FxTimeGetSeconds(time));
    logLine(line);
  }
  if (std::strcmp(key, "filter") == 0 || std::strcmp(key, "glassSize") == 0 || std::strcmp(key, "clearOn") == 0)
    updateEnabledness(time);
  if (std::strcmp(key, "glassPreset") == 0) {
    auto* retrieval = FxApi<FxParameterRetrievalAPI_v6>(apiManager_);
    auto* setting = FxApi<FxParameterSettingAPI_v5>(apiManager_);
    int entry = 0;
    if (retrieval && setting && retrieval->getIntValue(&entry, id, time) && entry > 0) {
      writeAll(*this, vgx::glassPresetWrites(entry - 1), time, *setting);
      setValue(0, "glassPreset", time, *setting);  // back on "Choose a preset..."
    }
  }
  return true;
}

void KelvaFxPlug::withAction(
    const std::function<void(FxTime, FxParameterRetrievalAPI_v6&, FxParameterSettingAPI_v5&)>& block) {
  auto* action = FxApi<FxCustomParameterActionAPI_v4>(apiManager_);
  auto* retrieval = FxApi<FxParameterRetrievalAPI_v6>(apiManager_);
  auto* setting = FxApi<FxParameterSettingAPI_v5>(apiManager_);
  if (!action || !retrieval || !setting) {
    logLine("button: parameter API unavailable");
    return;
  }
  // One host action, so the writes are one undoable step; it ends on every path.
  struct Action {
    FxCustomParameterActionAPI_v4& api;
    const void* owner;
    ~Action() { api.endAction(owner); }
  };
  action->startAction(this);
  const Action scope{*action, this};
  block(action->currentTime(), *retrieval, *setting);
}

void KelvaFxPlug::randomizeAction() {
  withAction([this](FxTime time, FxParameterRetrievalAPI_v6& retrieval, FxParameterSettingAPI_v5& setting) {
    vgx::Settings s = settingsAt(time, retrieval);
    const unsigned press = gRandomizePresses.fetch_add(1) + 1;
    vgx::randomize(s, vgx::randomizeSeed(press, s.filter, timeTerm(time)));
    writeAll(*this, vgx::randomizeWrites(s), time, setting);
    setting.setXValue(s.posX, s.posY, idOf("position"), time);
  });
}

void KelvaFxPlug::resetAction() {
  withAction([this](FxTime time, FxParameterRetrievalAPI_v6&, FxParameterSettingAPI_v5& setting) {
    writeAll(*this, vgx::resetWrites(), time, setting);
    setting.setXValue(vgx::kResetPosX, vgx::kResetPosY, idOf("position"), time);
  });
}

void resetProcessStateForTests() {
  resetStateLogForTests();
  gRandomizePresses.store(0);
}

}  // namespace kelva_fxplug
