#include "frame_buffers.h"

#include <mutex>
#include <utility>

namespace kelva_adobe {

namespace {

struct Spare {
  std::mutex lock;
  std::unique_ptr<float[]> source, destination;
  std::size_t floats = 0;
};

Spare& spare() {
  static Spare s;
  return s;
}

}  // namespace

FrameBuffers::FrameBuffers(std::size_t floats) {
  {
    Spare& s = spare();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.floats >= floats && s.floats <= floats * 2) {
      source_ = std::move(s.source);
      destination_ = std::move(s.destination);
      floats_ = s.floats;
      s.floats = 0;
      return;
    }
  }
  source_.reset(new float[floats]);
  destination_.reset(new float[floats]);
  floats_ = floats;
}

FrameBuffers::~FrameBuffers() {
  Spare& s = spare();
  std::lock_guard<std::mutex> guard(s.lock);
  // The newest pair stays: the next frame is most likely the same size.
  s.source = std::move(source_);
  s.destination = std::move(destination_);
  s.floats = floats_;
}

}  // namespace kelva_adobe
