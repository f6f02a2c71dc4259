// The render bridge's per-GPU cache on stand-in GPUs: one entry per device
// and pixel format, failed builds tried again, lookups from many threads, and
// builds that run while other frames look up.
#include "device_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "fx_test_host.h"

namespace fxtest {
namespace {

using kelva_fxplug::GpuObjects;

// Remembers the GPU and format it was built for, so a test can tell which cache key an entry
// belongs to.
struct StandInOutput : GpuObjects::Output {
  std::uint64_t device;
  int format;
  StandInOutput(std::uint64_t d, int f) : device(d), format(f) {}
};

// Takes its texture sizes from the tiles' pixel bounds, where top lies above bottom, and can be
// told to have no textures.
struct StandInDevice : GpuObjects::Device {
  explicit StandInDevice(std::uint64_t i) : id(i) {}
  bool textures(const FxImageTile& source, const FxImageTile& destination, kelva_fxplug::BridgeTextures& t) override {
    // Returns without a reason, which leaves the caller's text as the only thing to check.
    if (missingTextures) return false;
    t.sourceWidth = source.tilePixelBounds().right - source.tilePixelBounds().left;
    t.sourceHeight = source.tilePixelBounds().top - source.tilePixelBounds().bottom;
    t.destinationWidth = destination.tilePixelBounds().right - destination.tilePixelBounds().left;
    t.destinationHeight = destination.tilePixelBounds().top - destination.tilePixelBounds().bottom;
    // The destination's origin picks the format, so a test chooses 115 or 125 through the tile it
    // makes.
    t.sourceFormat = t.destinationFormat = destination.origin() == 2 ? 115 : 125;  // the test's stand-in formats
    return true;
  }
  std::uint64_t id;
  bool missingTextures = false;
};

// GPUs 7 and 9 exist; builds can be made to fail or to wait inside.
class StandInGpus : public GpuObjects {
 public:
  std::unique_ptr<Device> makeDevice(std::uint64_t id, std::string& why) override {
    // Counted before the hook and before any failure: a hook sees its own build in the number, and
    // failed builds count too.
    ++deviceBuilds;
    if (duringBuild) duringBuild();
    // Unknown GPUs are turned away first, so they do not use up a planned failure.
    if (id != 7 && id != 9) {
      why = "Metal device not found";
      return nullptr;
    }
    if (failDevices > 0) {
      --failDevices;
      why = "Metal bridge failed: no library";
      return nullptr;
    }
    return std::make_unique<StandInDevice>(id);
  }
  std::unique_ptr<Output> makeOutput(Device& device, int format, std::string& why) override {
    ++outputBuilds;
    if (failOutputs > 0) {
      --failOutputs;
      why = "Metal output pipeline failed: ?";
      return nullptr;
    }
    // The cast holds because the devices handed in come from makeDevice above.
    return std::make_unique<StandInOutput>(static_cast<StandInDevice&>(device).id, format);
  }

  // Atomic because builds may run on several threads at once.
  std::atomic<int> deviceBuilds{0}, outputBuilds{0};
  std::atomic<int> failDevices{0}, failOutputs{0};
  // Runs on the thread that builds, so it can hold a build open; tests set it before they start
  // their threads.
  std::function<void()> duringBuild;
};

// An unchecked cast, valid for outputs that StandInGpus made.
StandInOutput& as(GpuObjects::Output* o) { return *static_cast<StandInOutput*>(o); }

class DeviceCache : public ::testing::Test {
 protected:
  // Declared before the cache that refers to it, so it is built first and destroyed last.
  StandInGpus gpus;
  kelva_fxplug::DeviceCache cache{gpus};
  std::string why;
};

TEST_F(DeviceCache, OneEntryPerGpuAndOnePipelinePerPixelFormat) {
  GpuObjects::Device* seven = cache.device(7, why);
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(cache.device(7, why), seven);
  GpuObjects::Device* nine = cache.device(9, why);
  ASSERT_NE(nine, nullptr);
  EXPECT_NE(nine, seven) << "a second GPU gets its own objects";
  EXPECT_EQ(gpus.deviceBuilds.load(), 2);

  // Two formats on one GPU and one format on two GPUs: both halves of the key must tell entries
  // apart.
  GpuObjects::Output* float7 = cache.output(7, 125, why);
  GpuObjects::Output* half7 = cache.output(7, 115, why);
  GpuObjects::Output* float9 = cache.output(9, 125, why);
  ASSERT_TRUE(float7 && half7 && float9);
  EXPECT_NE(float7, half7);
  EXPECT_NE(float7, float9);
  EXPECT_EQ(as(half7).device, 7u);
  EXPECT_EQ(as(half7).format, 115);
  EXPECT_EQ(as(float9).device, 9u);
  EXPECT_EQ(cache.output(7, 125, why), float7);
  EXPECT_EQ(cache.output(7, 115, why), half7);
  EXPECT_EQ(gpus.outputBuilds.load(), 3) << "built once per GPU and format, then reused";
}

TEST_F(DeviceCache, AFailedBuildStoresNothingAndTheNextFrameTriesAgain) {
  gpus.failDevices = 1;
  EXPECT_EQ(cache.device(7, why), nullptr);
  EXPECT_EQ(why, "Metal bridge failed: no library");
  // The cache looks for an existing device entry and does not build one here: the count of 2 below
  // covers the failed build and the retry alone.
  EXPECT_EQ(cache.output(7, 125, why), nullptr) << "no GPU, no pipeline";
  EXPECT_EQ(why, "Metal device not found");
  EXPECT_NE(cache.device(7, why), nullptr);
  EXPECT_EQ(gpus.deviceBuilds.load(), 2);

  gpus.failOutputs = 1;
  EXPECT_EQ(cache.output(7, 125, why), nullptr);
  EXPECT_EQ(why, "Metal output pipeline failed: ?");
  GpuObjects::Output* output = cache.output(7, 125, why);
  EXPECT_NE(output, nullptr);
  EXPECT_EQ(cache.output(7, 125, why), output);
  EXPECT_EQ(gpus.outputBuilds.load(), 2);

  EXPECT_EQ(cache.device(3, why), nullptr);
  EXPECT_EQ(why, "Metal device not found");
  EXPECT_EQ(cache.device(3, why), nullptr);
  // Two builds for GPU 7 and two for GPU 3.
  EXPECT_EQ(gpus.deviceBuilds.load(), 4) << "an unknown GPU is looked for again each time";
}

TEST_F(DeviceCache, LookupsFromManyThreadsShareOneEntry) {
  constexpr int kThreads = 8;
  // The first build of GPU 7 holds on until every thread has set out to look
  // GPU 7 up, then a while longer unless a second build starts meanwhile: the
  // other lookups meet the build under way and must wait for it, not repeat it.
  std::mutex m;
  std::condition_variable changed;
  int settingOut = 0;
  gpus.duringBuild = [&] {
    std::unique_lock<std::mutex> lock(m);
    // A second build would mean the entry is not shared. It wakes the first build at once, so the
    // test fails without waiting out the 200 ms.
    if (gpus.deviceBuilds.load() > 1) {
      changed.notify_all();
      return;
    }
    // Each thread counts itself before its first lookup, so threads already blocked in the cache
    // are included and this wait can end.
    changed.wait(lock, [&] { return settingOut == kThreads; });
    changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return gpus.deviceBuilds.load() > 1; });
  };
  // Each thread writes its own slot and the slots are read after the joins, so they need no lock.
  std::vector<GpuObjects::Device*> devices(kThreads);
  std::vector<GpuObjects::Output*> outputs(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      {
        const std::lock_guard<std::mutex> lock(m);
        ++settingOut;
      }
      changed.notify_all();
      // A reason of its own for each thread; the fixture's string shared between them would be a
      // data race.
      std::string why;
      for (int k = 0; k < 200; ++k) {
        GpuObjects::Device* d = cache.device(7, why);
        // Formats 125 and 126 take turns; the even rounds use 125 and must return the output
        // recorded in round 0.
        GpuObjects::Output* o = cache.output(7, 125 + k % 2, why);
        if (k == 0) {
          devices[i] = d;
          outputs[i] = o;
        } else if (d != devices[i] || (k % 2 == 0 && o != outputs[i])) {
          devices[i] = nullptr;  // the entry changed under a thread
        }
      }
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_NE(devices[i], nullptr) << i;
    EXPECT_EQ(devices[i], devices[0]) << i;
    EXPECT_EQ(outputs[i], outputs[0]) << i;
  }
  EXPECT_EQ(cache.device(7, why), devices[0]);
  EXPECT_EQ(gpus.deviceBuilds.load(), 1) << "one build for one GPU, however many frames meet it";
  EXPECT_EQ(gpus.outputBuilds.load(), 2) << "one build for each of the two pixel formats";
}

TEST_F(DeviceCache, ABuildRunsWhileOtherFramesLookUp) {
  // GPU 7 and its output must exist before the hook is set, or this thread's own build would wait
  // in it.
  GpuObjects::Device* seven = cache.device(7, why);
  ASSERT_NE(seven, nullptr);
  ASSERT_NE(cache.output(7, 125, why), nullptr);

  // GPU 9's build waits until this thread has looked up GPU 7 and its
  // pipeline; were the lock held through the build, those lookups would wait
  // for it instead and the build would time out.
  std::mutex m;
  std::condition_variable changed;
  bool inBuild = false, lookedUp = false, releasedInTime = false;
  gpus.duringBuild = [&] {
    std::unique_lock<std::mutex> lock(m);
    inBuild = true;
    changed.notify_all();
    // The limit turns a lock held through the build into a failed check instead of a deadlock.
    releasedInTime = changed.wait_for(lock, std::chrono::seconds(20), [&] { return lookedUp; });
  };
  std::thread builder([&] {
    std::string reason;
    EXPECT_NE(cache.device(9, reason), nullptr);
  });
  {
    std::unique_lock<std::mutex> lock(m);
    // Waits until the build has really begun, so the lookups below fall inside it.
    changed.wait(lock, [&] { return inBuild; });
  }
  EXPECT_EQ(cache.device(7, why), seven);
  EXPECT_NE(cache.output(7, 125, why), nullptr);
  {
    const std::lock_guard<std::mutex> lock(m);
    lookedUp = true;
  }
  changed.notify_all();
  // The join comes before releasedInTime is read, as that read takes no lock.
  builder.join();
  EXPECT_TRUE(releasedInTime);
}

TEST_F(DeviceCache, PrepareTakesTheDestinationsGpuTexturesAndFormat) {
  // The tiles differ in width, origin and GPU, so anything taken from the wrong one shows: the
  // destination gives width 4 and format 115.
  Tile source({0, 0, 8, 4}, {0, 0, 8, 4}, 0), destination({0, 0, 8, 4}, {0, 0, 4, 4}, 2);
  source.device = 9;  // the destination's GPU counts
  kelva_fxplug::BridgeTextures t;
  kelva_fxplug::FrameGpu gpu;
  ASSERT_TRUE(kelva_fxplug::prepareFrame(cache, source, destination, t, gpu, why)) << why;
  EXPECT_EQ(static_cast<StandInDevice*>(gpu.device)->id, 7u);
  EXPECT_EQ(as(gpu.output).device, 7u);
  EXPECT_EQ(as(gpu.output).format, 115);
  EXPECT_EQ(t.destinationWidth, 4);
  EXPECT_EQ(t.sourceWidth, 8);

  // The device is the cached object itself, so the flag takes effect at the next prepareFrame.
  static_cast<StandInDevice*>(gpu.device)->missingTextures = true;
  // Left-over text shows that prepareFrame clears the reason rather than passing on an old one.
  why = "stale";
  EXPECT_FALSE(kelva_fxplug::prepareFrame(cache, source, destination, t, gpu, why));
  EXPECT_EQ(why, "") << "a missing texture has no reason of its own";

  destination.device = 3;
  EXPECT_FALSE(kelva_fxplug::prepareFrame(cache, source, destination, t, gpu, why));
  EXPECT_EQ(why, "Metal device not found");
}

}  // namespace
}  // namespace fxtest
