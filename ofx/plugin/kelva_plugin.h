// The effect instance, one per effect node in the host: settings from the
// parameters, enabledness of the controls a filter uses, the reactions to
// parameter changes (glass-motion presets, Randomize, Reset Controls) and the
// render, identity and region-of-interest actions.
#pragma once

#include <atomic>
#include <string>

#include "ofxs_image_effect.h"
#include "settings.h"

class KelvaPlugin : public OFX::ImageEffect {
 public:
  explicit KelvaPlugin(OfxImageEffectHandle handle);

  void render(const OFX::RenderArguments& args) override;
  bool isIdentity(const OFX::IsIdentityArguments& args, OFX::Clip*& identityClip, double& identityTime) override;
  void getRegionsOfInterest(const OFX::RegionsOfInterestArguments& args, OFX::RegionOfInterestSetter& rois) override;
  void changedParam(const OFX::InstanceChangedArgs& args, const std::string& paramName) override;

  // Every parameter at a host frame time; the frame rate stays at the record's
  // default (the render sets it) and the diagnostic view comes from the
  // per-user "diagnostic" file.
  vgx::Settings readSettings(double time);

  int choice(const char* key, double time);
  double dbl(const char* key, double time);
  int integer(const char* key, double time);
  bool boolean(const char* key, double time);

  // Enables the controls the current filter, glass size and clear zone use.
  void updateEnabledness();

  // Writes a double parameter: at `time` when it has keyframes, else its
  // static value.
  void setD(const char* key, double value, double time);

  // Empty text clears the persistent message; otherwise sets it as an error or
  // a warning. Never throws.
  void persistent(const std::string& text, bool error);
  // Clears the persistent message once a frame renders again; calls the host
  // only when a message is showing.
  void clearStaleMessage();

  OFX::Clip* sourceClip() const { return source_; }

 private:
  void loadGlassPreset();
  void randomizeLook(double time);
  void resetControls(double time);

  OFX::Clip* output_ = nullptr;
  OFX::Clip* source_ = nullptr;
  std::atomic<int> lastLoggedFilter_{-1};  // filter of this instance's previous render
  std::atomic<bool> messageShown_{false};  // a persistent message of ours is on the node
};
