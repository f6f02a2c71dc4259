#include "device_cache.h"

#include <utility>

namespace kelva_fxplug {

GpuObjects::Device* DeviceCache::device(std::uint64_t registryId, std::string& why) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find(registryId);
    if (found != entries_.end()) return found->second.device.get();
  }
  std::unique_ptr<GpuObjects::Device> built = objects_.makeDevice(registryId, why);
  if (!built) return nullptr;
  const std::lock_guard<std::mutex> lock(mutex_);
  // Frames racing on a new GPU may each build it: the first one stored serves all.
  std::unique_ptr<GpuObjects::Device>& kept = entries_[registryId].device;
  if (!kept) kept = std::move(built);
  return kept.get();
}

GpuObjects::Output* DeviceCache::output(std::uint64_t registryId, int pixelFormat, std::string& why) {
  GpuObjects::Device* device = nullptr;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find(registryId);
    if (found == entries_.end()) {
      why = "Metal device not found";
      return nullptr;
    }
    const auto output = found->second.outputs.find(pixelFormat);
    if (output != found->second.outputs.end()) return output->second.get();
    device = found->second.device.get();  // entries are never removed, so it outlives the build
  }
  std::unique_ptr<GpuObjects::Output> built = objects_.makeOutput(*device, pixelFormat, why);
  if (!built) return nullptr;
  const std::lock_guard<std::mutex> lock(mutex_);
  std::unique_ptr<GpuObjects::Output>& kept = entries_[registryId].outputs[pixelFormat];
  if (!kept) kept = std::move(built);
  return kept.get();
}

bool prepareFrame(DeviceCache& cache, const FxImageTile& source, const FxImageTile& destination,
                  BridgeTextures& textures, FrameGpu& gpu, std::string& why) {
  const std::uint64_t id = destination.deviceRegistryID();
  GpuObjects::Device* device = cache.device(id, why);
  if (!device) return false;
  if (!device->textures(source, destination, textures)) {
    why.clear();
    return false;
  }
  GpuObjects::Output* output = cache.output(id, textures.destinationFormat, why);
  if (!output) return false;
  gpu = FrameGpu{device, output};
  return true;
}

}  // namespace kelva_fxplug
