// What the host said about itself at load time.
#pragma once

#include <string>
#include <vector>

namespace OFX {

struct ImageEffectHostDescription {
  std::string hostName;      // kOfxPropName, e.g. "uk.co.thefoundry.nuke"
  std::string hostLabel;     // kOfxPropLabel
  std::string versionLabel;  // kOfxPropVersionLabel
  std::vector<int> version;  // kOfxPropVersion, most significant first
  bool isBackground = false;
  bool supportsOverlays = false;
  bool supportsMultiResolution = false;
  bool supportsTiles = false;
  bool temporalClipAccess = false;
  bool supportsMultipleClipDepths = false;
  bool supportsMultipleClipPARs = false;
  bool supportsSetableFrameRate = false;
  bool supportsSetableFielding = false;
  bool supportsCustomInteract = false;
  bool supportsStringAnimation = false;
  bool supportsChoiceAnimation = false;
  bool supportsBooleanAnimation = false;
  bool supportsCustomAnimation = false;
  int maxParameters = -1;
  int maxPages = 0;
  bool supportsOpenCLRender = false;
  bool supportsCudaRender = false;
  bool supportsCudaStream = false;
  bool supportsMetalRender = false;
  bool supportsDrawSuite = false;
  bool supportsPersistentMessages = false;
  std::vector<std::string> supportedContexts;
  std::vector<std::string> supportedPixelDepths;
  std::vector<std::string> supportedComponents;
};

// The description of the loaded host; null outside load ... unload.
const ImageEffectHostDescription* getImageEffectHostDescription();

namespace Private {
void loadHostDescription();
void clearHostDescription();
}  // namespace Private

}  // namespace OFX
