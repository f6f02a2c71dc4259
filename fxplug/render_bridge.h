// The GPU side of a frame, behind an interface: on macOS a Metal bridge that
// copies the host's textures into float buffers, runs the engine and draws the
// result back, preparing each frame from its per-GPU cache (device_cache.h);
// in tests a CPU stand-in. Every step answers success and, on a failure, its
// reason.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "fx_sdk.h"
#include "vgx_kernel.h"

namespace kelva_fxplug {

// What the bridge found for a frame's two textures.
struct BridgeTextures {
  int sourceWidth = 0, sourceHeight = 0, sourceFormat = 0;
  int destinationWidth = 0, destinationHeight = 0, destinationFormat = 0;
};

// One frame's GPU work, in the order the effect calls it.
class BridgeFrame {
 public:
  virtual ~BridgeFrame() = default;
  // The device of the destination, both textures and the output pipeline;
  // on failure `why` says which (empty: a texture is missing).
  virtual bool prepare(const FxImageTile& source, const FxImageTile& destination, BridgeTextures& textures,
                       std::string& why) = 0;
  // Two float RGBA buffers of these sizes in bytes; false when the GPU has no room.
  virtual bool makeBuffers(std::size_t sourceBytes, std::size_t destinationBytes) = 0;
  // The source texture into the source buffer, rows reversed with flip 1; queued, not waited for.
  virtual void copyIn(int flip) = 0;
  // The engine on the buffers; false with the engine's reason.
  virtual bool render(const VgxParams& block, std::string& why) = 0;
  // The destination buffer into the destination texture (same flip), then a
  // wait for the frame; false with the GPU's description when a step ended in error.
  virtual bool copyOutAndWait(int flip, std::string& why) = 0;
};

class RenderBridge {
 public:
  virtual ~RenderBridge() = default;
  virtual std::unique_ptr<BridgeFrame> newFrame() = 0;
};

}  // namespace kelva_fxplug
