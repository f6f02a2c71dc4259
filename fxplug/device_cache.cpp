#include "device_cache.h"

#include <utility>

namespace kelva_fxplug {

template <typename Key, typename Object, typename Make>
Object* DeviceCache::buildOnce(std::map<Key, std::unique_ptr<Object>>& kept, std::set<Key>& building,
                               const Key& key, Make make) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A build of this key under way is waited for, not repeated; other keys go on meanwhile.
  built_.wait(lock, [&] { return kept.count(key) != 0 || building.count(key) == 0; });
  const auto found = kept.find(key);
  if (found != kept.end()) return found->second.get();
  building.insert(key);
  lock.unlock();
  std::unique_ptr<Object> made;
  try {
    made = make();
  } catch (...) {
    lock.lock();
    building.erase(key);
    built_.notify_all();
    throw;
  }
  lock.lock();
  building.erase(key);
  Object* object = made.get();
  // A failed build stores nothing: a frame waiting on it, and the next one, try again.
  if (made) kept.emplace(key, std::move(made));
  built_.notify_all();
  return object;
}

GpuObjects::Device* DeviceCache::device(std::uint64_t registryId, std::string& why) {
  return buildOnce(devices_, devicesBuilding_, registryId, [&] { return objects_.makeDevice(registryId, why); });
}

GpuObjects::Output* DeviceCache::output(std::uint64_t registryId, int pixelFormat, std::string& why) {
  GpuObjects::Device* device = nullptr;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = devices_.find(registryId);
    if (found == devices_.end()) {
      why = "Metal device not found";
      return nullptr;
    }
    device = found->second.get();  // entries are never removed, so it outlives the build
  }
  return buildOnce(outputs_, outputsBuilding_, std::make_pair(registryId, pixelFormat),
                   [&] { return objects_.makeOutput(*device, pixelFormat, why); });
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
