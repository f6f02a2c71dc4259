// The render bridge's per-GPU objects: one entry per device registry id, and
// in each one output pipeline per destination pixel format. On macOS the
// entries hold the Metal device, its queue, the bridge library and pipelines;
// the cache knows them only through GpuObjects. A build runs outside the lock,
// which guards the lookups alone, so a slow build never holds up frames on
// other GPUs; frames racing on a new entry may each build it, and the first
// one stored serves them all. A failed build stores nothing, so the next
// frame tries again. Entries live as long as the process.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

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
  struct Entry {
    std::unique_ptr<GpuObjects::Device> device;
    std::map<int, std::unique_ptr<GpuObjects::Output>> outputs;
  };

  GpuObjects& objects_;
  std::mutex mutex_;
  std::map<std::uint64_t, Entry> entries_;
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
