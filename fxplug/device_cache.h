// The render bridge's per-GPU objects: one entry per device registry id, and
// in each one output pipeline per destination pixel format. On macOS the
// entries hold the Metal device, its queue, the bridge library and pipelines;
// the cache knows them only through GpuObjects. Each entry is built once: a
// frame that finds its entry being built waits for that build, while the
// lock, which guards the lookups alone, stays free during it, so a slow build
// never holds up frames on other GPUs or formats. A failed build stores
// nothing, so the next frame tries again. Entries live as long as the process.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "render_bridge.h"

namespace kelva_fxplug {

// What builds the objects and finds textures (the Metal calls).
class GpuObjects {
 public:
  // The pipeline that draws the result into one pixel format.
  class Output {
   public:
    virtual ~Output() = default;
  };
  // One GPU: its device, queue, bridge library and copy-in pipeline.
  class Device {
   public:
    virtual ~Device() = default;
    // The two images' textures on this GPU, their sizes and pixel formats;
    // false when either is missing.
    virtual bool textures(const FxImageTile& source, const FxImageTile& destination, BridgeTextures& t) = 0;
  };

  virtual ~GpuObjects() = default;
  // Null, with the reason, when the GPU is not found or its objects cannot be built.
  virtual std::unique_ptr<Device> makeDevice(std::uint64_t registryId, std::string& why) = 0;
  virtual std::unique_ptr<Output> makeOutput(Device& device, int pixelFormat, std::string& why) = 0;
};

class DeviceCache {
 public:
  explicit DeviceCache(GpuObjects& objects) : objects_(objects) {}

  // The GPU's objects, built on first use; null with the reason when the build failed.
  GpuObjects::Device* device(std::uint64_t registryId, std::string& why);
  // The GPU's output pipeline for a pixel format, built on first use; null
  // with the reason when the build failed or the GPU has no entry.
  GpuObjects::Output* output(std::uint64_t registryId, int pixelFormat, std::string& why);

 private:
  using OutputKey = std::pair<std::uint64_t, int>;  // registry id, pixel format

  // The object under `key`, built by `make` unless it is kept or being built.
  template <typename Key, typename Object, typename Make>
  Object* buildOnce(std::map<Key, std::unique_ptr<Object>>& kept, std::set<Key>& building, const Key& key,
                    Make make);

  GpuObjects& objects_;
  std::mutex mutex_;
  std::condition_variable built_;  // a build ended, stored or not
  std::map<std::uint64_t, std::unique_ptr<GpuObjects::Device>> devices_;
  std::map<OutputKey, std::unique_ptr<GpuObjects::Output>> outputs_;
  std::set<std::uint64_t> devicesBuilding_;
  std::set<OutputKey> outputsBuilding_;
};

// What a frame runs on: the destination's GPU and its output pipeline.
struct FrameGpu {
  GpuObjects::Device* device = nullptr;
  GpuObjects::Output* output = nullptr;
};

// BridgeFrame::prepare on the cache: the destination's GPU, both textures on
// it, and the output pipeline for the destination's pixel format; false with
// the reason, or with none when a texture is missing.
bool prepareFrame(DeviceCache& cache, const FxImageTile& source, const FxImageTile& destination,
                  BridgeTextures& textures, FrameGpu& gpu, std::string& why);

}  // namespace kelva_fxplug
