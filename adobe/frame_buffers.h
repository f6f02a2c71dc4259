// The two float RGBA buffers of a frame. Fresh memory of a UHD frame costs
// more to map than the conversions cost to fill it, so the last pair a render
// gave back is kept for the next one; renders at the same time get their own.
#pragma once

#include <cstddef>
#include <memory>

namespace kelva_adobe {

class FrameBuffers {
 public:
  // At least `floats` floats each; not zero-filled.
  explicit FrameBuffers(std::size_t floats);
  // Gives the pair back for the next frame.
  ~FrameBuffers();
  FrameBuffers(const FrameBuffers&) = delete;
  FrameBuffers& operator=(const FrameBuffers&) = delete;

  float* source() const { return source_.get(); }
  float* destination() const { return destination_.get(); }

 private:
  std::unique_ptr<float[]> source_, destination_;
  std::size_t floats_ = 0;
};

}  // namespace kelva_adobe
