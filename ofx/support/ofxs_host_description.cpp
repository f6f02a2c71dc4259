/*
 * Takes a snapshot of the host's capabilities and holds it for the rest of the layer to query.
 * loadHostDescription reads the host's property set and the fetched suites into a new object and
 * publishes it in one step; getImageEffectHostDescription hands out a bare pointer to it until
 * clearHostDescription destroys it. The host pointer and the suites have to be in place before
 * loading, because both are consulted. The single shared pointer has no lock, so loading and
 * clearing must not overlap with readers.
 */
#include "ofxs_host_description.h"

#include <memory>

#include "ofxs_property_set.h"
#include "ofxs_suites.h"

namespace OFX {
namespace {

// A function-local static is built on first use, so it does not depend on the order in which other
// files' globals are initialised.
std::unique_ptr<ImageEffectHostDescription>& current() {
  static std::unique_ptr<ImageEffectHostDescription> description;
  return description;
}

// Reads a multi-valued string property in index order. A host listing two contexts gives n = 2 and
// reads at indices 0 and 1; a dimension of 0 gives an empty vector.
std::vector<std::string> strings(const PropertySet& props, const char* name) {
  std::vector<std::string> values;
  const int n = props.propGetDimension(name, false);
  for (int i = 0; i < n; ++i) values.push_back(props.propGetString(name, i, false));
  return values;
}

// GPU support properties hold "true" / "false" strings.
bool isTrue(const PropertySet& props, const char* name) { return props.propGetString(name, 0, false) == "true"; }

}  // namespace

const ImageEffectHostDescription* getImageEffectHostDescription() { return current().get(); }

namespace Private {

void loadHostDescription() {
  // Every read is lenient: hosts differ in which of these they publish.
  const PropertySet props(host()->host);
  // Filled through a local pointer, so an exception part way leaves the previously published
  // description as it was.
  auto d = std::make_unique<ImageEffectHostDescription>();
  d->hostName = props.propGetString(kOfxPropName, 0, false);
  d->hostLabel = props.propGetString(kOfxPropLabel, 0, false);
  d->versionLabel = props.propGetString(kOfxPropVersionLabel, 0, false);
  const int versionCount = props.propGetDimension(kOfxPropVersion, false);
  for (int i = 0; i < versionCount; ++i) d->version.push_back(props.propGetInt(kOfxPropVersion, i, false));
  d->isBackground = props.propGetInt(kOfxImageEffectHostPropIsBackground, 0, false) != 0;
  d->supportsOverlays = props.propGetInt(kOfxImageEffectPropSupportsOverlays, 0, false) != 0;
  d->supportsMultiResolution = props.propGetInt(kOfxImageEffectPropSupportsMultiResolution, 0, false) != 0;
  d->supportsTiles = props.propGetInt(kOfxImageEffectPropSupportsTiles, 0, false) != 0;
  d->temporalClipAccess = props.propGetInt(kOfxImageEffectPropTemporalClipAccess, 0, false) != 0;
  d->supportsMultipleClipDepths = props.propGetInt(kOfxImageEffectPropSupportsMultipleClipDepths, 0, false) != 0;
  d->supportsMultipleClipPARs = props.propGetInt(kOfxImageEffectPropSupportsMultipleClipPARs, 0, false) != 0;
  d->supportsSetableFrameRate = props.propGetInt(kOfxImageEffectPropSetableFrameRate, 0, false) != 0;
  d->supportsSetableFielding = props.propGetInt(kOfxImageEffectPropSetableFielding, 0, false) != 0;
  d->supportsCustomInteract = props.propGetInt(kOfxParamHostPropSupportsCustomInteract, 0, false) != 0;
  d->supportsStringAnimation = props.propGetInt(kOfxParamHostPropSupportsStringAnimation, 0, false) != 0;
  d->supportsChoiceAnimation = props.propGetInt(kOfxParamHostPropSupportsChoiceAnimation, 0, false) != 0;
  d->supportsBooleanAnimation = props.propGetInt(kOfxParamHostPropSupportsBooleanAnimation, 0, false) != 0;
  d->supportsCustomAnimation = props.propGetInt(kOfxParamHostPropSupportsCustomAnimation, 0, false) != 0;
  // The dimension check keeps the -1 default when the host does not publish a limit, so callers
  // can tell "not stated" from a real number.
  if (props.propGetDimension(kOfxParamHostPropMaxParameters, false) > 0)
    d->maxParameters = props.propGetInt(kOfxParamHostPropMaxParameters, 0, false);
  d->maxPages = props.propGetInt(kOfxParamHostPropMaxPages, 0, false);
  // These compare against exactly "true"; any other text, including an empty one, counts as
  // unsupported.
  d->supportsOpenCLRender = isTrue(props, kOfxImageEffectPropOpenCLRenderSupported);
  d->supportsCudaRender = isTrue(props, kOfxImageEffectPropCudaRenderSupported);
  d->supportsCudaStream = isTrue(props, kOfxImageEffectPropCudaStreamSupported);
  d->supportsMetalRender = isTrue(props, kOfxImageEffectPropMetalRenderSupported);
  // These two flags come from whether the suite was obtained, not from a host property, which is
  // why suites must be fetched before this runs.
  d->supportsDrawSuite = drawSuite() != nullptr;
  d->supportsPersistentMessages = messageSuiteV2() != nullptr;
  d->supportedContexts = strings(props, kOfxImageEffectPropSupportedContexts);
  d->supportedPixelDepths = strings(props, kOfxImageEffectPropSupportedPixelDepths);
  d->supportedComponents = strings(props, kOfxImageEffectPropSupportedComponents);
  // Replacing an earlier description destroys it, so pointers obtained before a reload become
  // invalid.
  current() = std::move(d);
}

// Pointers returned earlier by getImageEffectHostDescription dangle after this; later calls return
// null.
void clearHostDescription() { current().reset(); }

}  // namespace Private
}  // namespace OFX
