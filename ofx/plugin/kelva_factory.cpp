/*
 * Tells the host what the plug-in is and can do, then builds its instances. `describe` covers the
 * plug-in as a whole, `describeInContext` adds the clips and parameters for a context, and
 * `createInstance` makes the working effect. The GPU declarations made in the first step settle
 * which render backends the host may ask for later.
 */
#include "kelva_factory.h"

#include <string>

#include "backends/cuda_render.h"
#include "backends/opencl_render.h"
#include "glass_interact.h"
#include "kelva_plugin.h"
#include "ofxs_host_description.h"
#include "param_set.h"
#include "user_files.h"

namespace {
// Hosts find the plug-in for a saved project by this text and the major version, so a change here
// makes existing projects miss it.
constexpr const char* kPluginIdentifier = "com.quillmere.kelva";
constexpr const char* kBuild = KELVA_VERSION_TEXT;
}  // namespace

KelvaFactory::KelvaFactory() : OFX::PluginFactoryHelper<KelvaFactory>(kPluginIdentifier, 2, 1) {}

void KelvaFactory::describe(OFX::ImageEffectDescriptor& desc) {
  if (const OFX::ImageEffectHostDescription* host = OFX::getImageEffectHostDescription()) {
    logLine(std::string("build ") + kBuild + " | host: " + host->hostName + " " + host->versionLabel +
            " customParamInteract=" + (host->supportsCustomInteract ? "1" : "0") +
            " overlays=" + (host->supportsOverlays ? "1" : "0") + " opencl=" + (host->supportsOpenCLRender ? "1" : "0"));
  }

  desc.setLabels("Kelva", "Kelva", "Kelva");
  desc.setPluginGrouping("Kelva");
  desc.setPluginDescription(std::string("Kelva ") + kBuild +
                            " - Creative glass for filmmakers. Physically inspired optical glass filters: prisms, "
                            "ripple glass, diopters, ghosting and crystal refraction.");
  desc.addSupportedContext(OFX::eContextFilter);
  desc.addSupportedContext(OFX::eContextGeneral);
  desc.addSupportedBitDepth(OFX::eBitDepthFloat);
  desc.setSingleInstance(false);
  desc.setHostFrameThreading(false);
  desc.setSupportsMultiResolution(false);
  desc.setSupportsTiles(false);
  desc.setTemporalClipAccess(false);
  desc.setRenderTwiceAlways(false);
  desc.setSupportsMultipleClipPARs(false);
  desc.setRenderThreadSafety(OFX::eRenderFullySafe);

  // The CUDA declaration follows the "nocuda" flag and the devices at this
  // moment; a flag written later takes effect at the host's next load. A build
  // without the kernels' PTX module never offers CUDA: the host would hand
  // over streams that no frame can render on.
  desc.setSupportsOpenCLRender(true);
  // The flag is tested first, so with it set neither the module nor the devices are queried by
  // this condition. CUDA and its streams are then declared together or not at all.
  const bool cuda = !userFlag("nocuda") && vgx::cudaHasModule() && vgx::cudaDeviceCount(nullptr) > 0;
  if (cuda) {
    desc.setSupportsCudaRender(true);
    desc.setSupportsCudaStream(true);
  }
  logLine(std::string("backends declared: OpenCL=1 CUDA=") + (cuda ? "1" : "0") + " | " + vgx::cudaDiagnostics() +
          " | " + vgx::openclDiagnostics());

  // The effect descriptor takes ownership of the pointer.
  desc.setOverlayInteractDescriptor(new GlassInteractDescriptor);
}

// The context is ignored: filter and general get the same clips and parameters. The clip names
// must be the ones the `KelvaPlugin` constructor fetches.
void KelvaFactory::describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
  OFX::ClipDescriptor* source = desc.defineClip(kOfxImageEffectSimpleSourceClipName);
  source->addSupportedComponent(OFX::ePixelComponentRGBA);
  source->setTemporalClipAccess(false);
  source->setSupportsTiles(false);
  source->setIsMask(false);
  OFX::ClipDescriptor* output = desc.defineClip(kOfxImageEffectOutputClipName);
  output->addSupportedComponent(OFX::ePixelComponentRGBA);
  output->setSupportsTiles(false);
  describeParams(desc);
}

OFX::ImageEffect* KelvaFactory::createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) {
  // The overlay casts its effect to `KelvaPlugin`, so an instance of another class here would
  // break it.
  return new KelvaPlugin(handle);
}
