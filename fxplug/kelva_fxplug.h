// The FxPlug effect: its properties, parameters and plug-in state, the image
// areas it needs, the render orchestration over a GPU bridge, and its reactions
// to parameter changes and push buttons. Methods follow the host's selectors,
// so Objective-C shells can forward to them; answers are YES/NO as bools, with
// the reason in an FxError when the caller passes one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fx_sdk.h"
#include "render_bridge.h"
#include "settings.h"

namespace kelva_fxplug {

// Error codes of the FxPlug error domain.
enum : long {
  kErrorInvalid = 5,
  kErrorOutOfGpuMemory = 6,
  kErrorNoParameterAPI = 14,
  kErrorGpuUnavailable = 100002,
  kErrorRenderFailed = 100003,
  kErrorGpu = 100004,
};

// An error of the FxPlug error domain.
FxError fxError(long code, const std::string& text);

// One property value of the effect.
struct FxProperty {
  bool isBool;
  long value;
};

class KelvaFxPlug {
 public:
  explicit KelvaFxPlug(PROAPIAccessing* apiManager, RenderBridge* bridge = nullptr);

  PROAPIAccessing* apiManager() const { return apiManager_; }
  void setApiManager(PROAPIAccessing* manager) { apiManager_ = manager; }

  bool properties(std::map<std::string, FxProperty>* properties, FxError* error);
  bool addParametersWithError(FxError* error);
  vgx::Settings settingsAt(FxTime time, FxParameterRetrievalAPI_v6& api);
  bool pluginState(std::vector<std::uint8_t>* state, FxTime renderTime, int quality, FxError* error);
  bool destinationImageRect(FxRect* rect, const std::vector<const FxImageTile*>& sourceImages,
                            const FxImageTile* destinationImage, const std::vector<std::uint8_t>* state,
                            FxTime time, FxError* error);
  bool sourceTileRect(FxRect* rect, int sourceImageIndex, const std::vector<const FxImageTile*>& sourceImages,
                      FxRect destinationTileRect, const FxImageTile* destinationImage,
                      const std::vector<std::uint8_t>* state, FxTime time, FxError* error);
  bool renderDestinationImage(const FxImageTile* destinationImage,
                              const std::vector<const FxImageTile*>& sourceImages,
                              const std::vector<std::uint8_t>* state, FxTime time, FxError* error);

  // Parameter changes and actions.
  void updateEnabledness(FxTime time);
  void pluginInstanceAddedToDocument();
  bool parameterChanged(std::uint32_t id, FxTime time, FxError* error);
  void setValue(double value, const char* key, FxTime time, FxParameterSettingAPI_v5& api);
  int indexOf(std::uint32_t id) const;
  // Runs the block inside one host action; without the action, retrieval or
  // setting interface it only logs.
  void withAction(const std::function<void(FxTime, FxParameterRetrievalAPI_v6&, FxParameterSettingAPI_v5&)>& block);
  void randomizeAction();
  void resetAction();

 private:
  PROAPIAccessing* apiManager_;
  RenderBridge* bridge_;
};

// Tests only: the process's load line, state-log and render-log counts start
// afresh (resetStateLogForTests), and the Randomize presses too
// (resetProcessStateForTests).
void resetStateLogForTests();
void resetProcessStateForTests();

}  // namespace kelva_fxplug
