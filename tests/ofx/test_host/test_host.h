// A small OFX host for tests: loads a plug-in bundle with dlopen the way a
// real host does and drives it through the C API in a host's order.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host_effect.h"
#include "host_params.h"
#include "host_properties.h"
#include "host_suites.h"
#include "ofx_api.h"

namespace ofxtest {

struct HostOptions {
  std::string name = "org.kelva.testhost";
  std::string label = "Kelva Test Host";
  std::string versionLabel = "1.4.0";
  bool supportsOverlays = true;
  bool supportsCustomInteract = false;
  bool drawSuite = true;         // offer OfxDrawSuite V1
  bool persistentMessages = true;  // offer OfxMessageSuite V2
  bool knowsGpuRender = true;    // GPU properties exist on descriptors and in render args
  bool openCLRender = true;      // the host declares OpenCL render support
  unsigned int cpuCount = 4;
  std::vector<std::string> missingSuites;  // suite names fetchSuite refuses
  std::vector<std::string> refusedProperties;  // effect descriptor properties the host does not know
  bool closeOverlaysWithInstance = true;  // false: destroy an instance before its open overlays
};

// GPU hand-over is only made when the plug-in declared support for that API.
struct RenderRequest {
  double time = 0;
  OfxRectI window{0, 0, 0, 0};
  OfxPointD renderScale{1, 1};
  bool openCL = false;
  void* openCLQueue = nullptr;
  bool cuda = false;
  void* cudaStream = nullptr;
  bool metal = false;
  void* metalQueue = nullptr;
};

class TestHost {
 public:
  explicit TestHost(HostOptions options = {});
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // dlopens <bundle>/Contents/Linux-x86-64/<Name>.ofx of a "<Name>.ofx.bundle".
  bool loadBundle(const std::string& bundleDir, std::string* error);
  int pluginCount() const { return static_cast<int>(plugins_.size()); }
  const OfxPlugin* plugin(int index) const;
  int findPlugin(const std::string& identifier) const;
  // The binary's own OfxGetPlugin, called as given.
  OfxPlugin* binaryPlugin(int nth) const { return getPlugin_ ? getPlugin_(nth) : nullptr; }

  // Host-order actions on one plug-in of the binary.
  OfxStatus loadPlugin(int index = 0);
  OfxStatus describe();
  OfxStatus describeInContext(const std::string& context);
  HostEffect* descriptor() { return descriptor_.get(); }
  HostEffect* contextDescriptor(const std::string& context);
  HostEffect* createInstance(const std::string& context, OfxStatus* status = nullptr);
  OfxStatus destroyInstance(HostEffect* instance);
  OfxStatus unloadPlugin();

  // Instance actions.
  OfxStatus render(HostEffect& instance, const RenderRequest& request);
  OfxStatus isIdentity(HostEffect& instance, double time, OfxRectI window, std::string* clip, double* identityTime);
  OfxStatus regionsOfInterest(HostEffect& instance, double time, OfxRectD region, std::map<std::string, OfxRectD>* rois);
  // The user edited a parameter: begin / changed / end, then the changes the
  // plug-in made in response, each as a plug-in edit, until none are left.
  OfxStatus userChangedParam(HostEffect& instance, const std::string& name, double time);
  std::vector<std::string> changeNotifications() const { return notified_; }
  OfxStatus action(const char* action, const void* handle, PropertySet* in, PropertySet* out);

  // Overlays.
  HostInteract* openOverlay(HostEffect& instance, OfxStatus* status = nullptr);
  OfxStatus closeOverlay(HostInteract* overlay);
  OfxStatus drawOverlay(HostInteract& overlay, double time, double pixelScale, DrawRecorder* recorder);
  OfxStatus pen(const char* action, HostInteract& overlay, double time, OfxPointD position, double pixelScale);
  OfxStatus focus(const char* action, HostInteract& overlay, double time);

  PropertySet& hostProperties() { return hostProps_; }
  const HostOptions& options() const { return options_; }
  static const void* fetchSuite(OfxPropertySetHandle host, const char* name, int version);

 private:
  OfxStatus call(const char* action, const void* handle, PropertySet* in, PropertySet* out);
  OfxStatus interactCall(HostInteract& overlay, const char* action, PropertySet* in);
  OfxStatus paramChanged(HostEffect& instance, const std::string& name, bool byUser, double time);
  OfxStatus deliverPluginChanges(HostEffect& instance, double time);
  HostEffect* owningInstance(const HostInteract& overlay) const;

  HostOptions options_;
  PropertySet hostProps_;
  OfxHost host_{};
  void* library_ = nullptr;
  OfxPlugin* (*getPlugin_)(int) = nullptr;
  std::vector<OfxPlugin*> plugins_;
  OfxPlugin* active_ = nullptr;
  bool loaded_ = false;
  std::string bundlePath_;
  std::unique_ptr<HostEffect> descriptor_;
  std::map<std::string, std::unique_ptr<HostEffect>> contexts_;
  std::vector<std::unique_ptr<HostEffect>> instances_;
  std::vector<std::unique_ptr<HostInteract>> overlays_;
  std::map<OfxPluginEntryPoint*, bool> describedOverlays_;
  std::deque<std::string> pendingChanges_;
  std::vector<std::string> notified_;
};

// Float RGBA image memory a test hands to a clip.
struct FloatImage {
  FloatImage(int x1, int y1, int x2, int y2, bool bottomUp = true);
  HostImage image() const;
  float* pixel(int x, int y);
  int width, height;
  OfxRectI bounds;
  bool bottomUp;  // false: rows run downward in memory (negative row bytes)
  std::vector<float> pixels;
};

}  // namespace ofxtest
