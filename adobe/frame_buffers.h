// The two float RGBA buffers of a frame. Fresh memory of a UHD frame costs
// more to map than the conversions cost to fill it, so the pair a render gives
// back is kept for the next frame of the same size; renders at the same time
// get their own. At most one pair is kept, and only for a while: it is freed
// when a frame of another size arrives, at sequence and global set-down, and
// once it has sat unused for kRetainedIdleSeconds.
#pragma once

#include <cstddef>
#include <memory>

namespace kelva_adobe {

// The most the kept pair may hold: a UHD or DCI 4K frame's pair (265 and 283
// MB) is kept, a larger frame's pair is freed after its frame.
constexpr std::size_t kMaxRetainedBytes = std::size_t(512) << 20;

// Steady seconds a kept pair may sit unused before it is freed.
constexpr double kRetainedIdleSeconds = 5;

class FrameBuffers {
 public:
  // At least `floats` floats each; not zero-filled.
  explicit FrameBuffers(std::size_t floats);
  // Gives the pair back for the next frame, or frees it.
  ~FrameBuffers();
  FrameBuffers(const FrameBuffers&) = delete;
  FrameBuffers& operator=(const FrameBuffers&) = delete;

  float* source() const { return source_.get(); }
  float* destination() const { return destination_.get(); }

 private:
  std::unique_ptr<float[]> source_, destination_;
  std::size_t floats_ = 0;
};

// Whether the pair of a frame of `floats` floats a buffer fits under the cap.
bool retainsPairOf(std::size_t floats);

// Bytes of the kept pair, 0 when none is kept.
std::size_t retainedFrameBytes();

// Frees the kept pair: at sequence and global set-down.
void releaseRetainedFrameBuffers();

// Frees the kept pair when it has sat unused for kRetainedIdleSeconds on the
// plug-in's steady clock. A thread that lives while a pair is kept does this
// when the time is up.
void releaseIdleFrameBuffers();

// Tests only: the thread that frees an idle pair looks at the clock now.
void wakeFrameBufferReaperForTests();

}  // namespace kelva_adobe
