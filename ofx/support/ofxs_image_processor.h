// Renders a window of an image: on the host's GPU queue when the host hands
// one over, otherwise on the CPU, band by band over the host's threads.
#pragma once

#include "ofx_api.h"
#include "ofxs_multi_thread.h"

namespace OFX {

class Image;
class ImageEffect;
struct RenderArguments;

class ImageProcessor : public MultiThread::Processor {
 public:
  explicit ImageProcessor(ImageEffect& effect);

  void setDstImg(Image* image) { _dstImg = image; }
  void setRenderWindow(OfxRectI window) { _renderWindow = window; }
  // Copies the host-GPU flags and the queue of each enabled API.
  void setGPURenderArgs(const RenderArguments& args);

  void multiThreadFunction(unsigned int threadIndex, unsigned int threadMax) override;
  virtual void preProcess() {}
  virtual void processImagesOpenCL() {}
  virtual void processImagesCUDA() {}
  virtual void processImagesMetal() {}
  // Renders one band of rows of the render window.
  virtual void multiThreadProcessImages(OfxRectI procWindow) = 0;
  virtual void postProcess() {}
  // Host GPU first (OpenCL, then CUDA, then Metal); otherwise preProcess,
  // the rows over the host's threads, postProcess. Nothing without a
  // destination image or with an empty window.
  virtual void process();

 protected:
  ImageEffect& _effect;
  Image* _dstImg = nullptr;
  OfxRectI _renderWindow{0, 0, 0, 0};
  bool _isEnabledOpenCLRender = false;
  bool _isEnabledCudaRender = false;
  bool _isEnabledMetalRender = false;
  void* _pOpenCLCmdQ = nullptr;
  void* _pCudaStream = nullptr;
  void* _pMetalCmdQ = nullptr;
};

}  // namespace OFX
