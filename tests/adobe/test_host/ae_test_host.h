// A test host of the After Effects family: loads a Kelva.aex-shaped module
// with dlopen, as the real hosts do, and plays After Effects or Premiere Pro
// through its two exports: registration, global and parameter setup, the
// parameter array, suites that can be refused, the smart-render callbacks and
// the plain render.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ae_sdk.h"

namespace aetest {

// A frame the host owns: rows top to bottom, padded to rowBytes.
struct World {
  World(int width, int height, int depth, int padBytes = 0);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  PF_EffectWorld world{};
  std::vector<std::uint8_t> bytes;
  int depth;  // 0: 8 bits, 1: 16 bits, 2: float
  std::uint8_t* row(int y) { return bytes.data() + std::size_t(y) * world.rowbytes; }
};

// What the registration callback received.
struct Registration {
  int calls = 0;
  std::string name, matchName, category, entryPoint;
  A_long kind = 0, versionMajor = 0, versionMinor = 0, reservedInfo = 0;
};

class Host {
 public:
  explicit Host(const std::string& modulePath);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  bool loaded() const { return effectMain_ != nullptr; }
  std::string loadError() const { return loadError_; }

  // Plays Premiere Pro (application id P, r, M, r) instead of After Effects.
  void playPremiere(bool premiere);

  PF_Err registerEffect(Registration& out);
  PF_Err command(PF_Cmd cmd, void* extra = nullptr, PF_LayerDef* output = nullptr);
  PF_Err globalSetup() { return command(PF_Cmd_GLOBAL_SETUP); }
  // Parameter setup, then the parameter array of the declared defaults.
  PF_Err paramsSetup();
  PF_Err userChangedParam(int index);
  PF_Err smartPreRender(PF_LRect asked, PF_LRect layer, PF_PreRenderOutput& result, PF_RenderRequest* seen = nullptr);
  PF_Err smartRender(World& input, World& output);
  PF_Err premiereRender(World& input, World& output);

  // Parameter values by key (the host's own units).
  PF_ParamDef& param(const char* key);
  PF_ParamDef& paramAt(int index) { return params_.at(std::size_t(index)); }

  PF_InData in{};
  PF_OutData out{};

  // Suites the host refuses, by name.
  std::vector<std::string> refusedSuites;
  // Answers of the world suite and the utility suite.
  PF_PixelFormat worldFormat = PF_PixelFormat_ARGB32;
  A_long clipStart = 0, trackItemStart = 0, unscaledClipStart = 0, clipDuration = 100;

  // Records.
  std::vector<PF_ParamDef> declared;
  int failAddParamAt = -1;  // add-param of this declaration (from 0) fails
  std::vector<PrPixelFormat> pixelFormats;
  int pixelFormatClears = 0;
  int inputCheckouts = 0, inputCheckins = 0;
  int paramCheckouts = 0, paramCheckins = 0;
  PF_Err failInputCheckout = PF_Err_NONE, failOutputCheckout = PF_Err_NONE;
  int failParamCheckoutAt = -1;  // index of the parameter whose check-out fails
  std::atomic<int> acquiredSuites{0}, releasedSuites{0};
  std::string lastSprintf;

 private:
  static Host& of(PF_ProgPtr ref) { return *reinterpret_cast<Host*>(ref); }
  static PF_Err addParam(PF_ProgPtr ref, PF_ParamIndex index, PF_ParamDef* def);
  static PF_Err checkoutParam(PF_ProgPtr ref, PF_ParamIndex index, A_long, A_long, A_u_long, PF_ParamDef* def);
  static PF_Err checkinParam(PF_ProgPtr ref, PF_ParamDef* def);
  static A_long hostSprintf(A_char* buffer, const A_char* format, ...);
  static SPErr acquireSuite(const char* name, A_long version, const void** suite);
  static SPErr releaseSuite(const char* name, A_long version);
  static PF_Err checkoutLayer(PF_ProgPtr ref, PF_ParamIndex index, A_long id, const PF_RenderRequest* request,
                              A_long time, A_long step, A_u_long scale, PF_CheckoutResult* result);
  static PF_Err checkoutLayerPixels(PF_ProgPtr ref, A_long id, PF_EffectWorld** pixels);
  static PF_Err checkinLayerPixels(PF_ProgPtr ref, A_long id);
  static PF_Err checkoutOutput(PF_ProgPtr ref, PF_EffectWorld** output);

  void* module_ = nullptr;
  PF_EffectMainFunc effectMain_ = nullptr;
  PF_PluginDataEntryFunction2Func registration_ = nullptr;
  std::string loadError_;
  PF_UtilCallbacks utils_{};
  SPBasicSuite basic_{};
  std::vector<PF_ParamDef> params_;  // index 0 is the input layer
  std::vector<PF_ParamDef*> paramPointers_;
  World* smartInput_ = nullptr;
  World* smartOutput_ = nullptr;
  PF_LRect layerRect_{};
  PF_RenderRequest seenRequest_{};
};

// The host a suite callback without an effect reference answers for.
Host* currentHost();

}  // namespace aetest
