// An OpenCL device the test host can hand to a plug-in: a command queue and
// device buffers holding a clip's pixels, as OpenCL-rendering hosts do.
// OpenCL is loaded at run time ("libOpenCL.so.1"); PoCL serves it on the CPU.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host_effect.h"

namespace ofxtest {

struct FloatImage;

class HostOpenCL {
 public:
  // Null, with the reason, when no OpenCL runtime or device is present.
  static std::unique_ptr<HostOpenCL> open(std::string* why);
  ~HostOpenCL();
  HostOpenCL(const HostOpenCL&) = delete;
  HostOpenCL& operator=(const HostOpenCL&) = delete;

  void* queue() const { return queue_; }
  // A device buffer with the image's pixels; the returned image's data is
  // the buffer (cl_mem), its layout that of the host image.
  HostImage upload(const FloatImage& image);
  // Copies a buffer made by upload back into the host image.
  bool download(const HostImage& device, FloatImage& image);

 private:
  struct Api;
  HostOpenCL() = default;
  std::unique_ptr<Api> api_;
  void* library_ = nullptr;
  void* context_ = nullptr;
  void* queue_ = nullptr;
  std::vector<void*> buffers_;
};

}  // namespace ofxtest
