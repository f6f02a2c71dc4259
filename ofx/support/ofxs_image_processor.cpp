/*
 * Sends one render either to a single GPU hook or to the CPU, where the window's rows are cut into
 * bands for the host's threads. The destination image, window and render arguments have to be set
 * before process() is called, because it picks the route from them.
 */
#include "ofxs_image_processor.h"

#include <algorithm>

#include "ofxs_image_effect.h"

namespace OFX {

ImageProcessor::ImageProcessor(ImageEffect& effect) : _effect(effect) {}

void ImageProcessor::setGPURenderArgs(const RenderArguments& args) {
  _isEnabledOpenCLRender = args.isEnabledOpenCLRender;
  _isEnabledCudaRender = args.isEnabledCudaRender;
  _isEnabledMetalRender = args.isEnabledMetalRender;
  _pOpenCLCmdQ = args.isEnabledOpenCLRender ? args.pOpenCLCmdQ : nullptr;
  _pCudaStream = args.isEnabledCudaRender ? args.pCudaStream : nullptr;
  _pMetalCmdQ = args.isEnabledMetalRender ? args.pMetalCmdQ : nullptr;
}

void ImageProcessor::multiThreadFunction(unsigned int threadIndex, unsigned int threadMax) {
  // Contiguous, disjoint bands covering the window exactly.
  const long long height = static_cast<long long>(_renderWindow.y2) - _renderWindow.y1;
  if (height <= 0 || threadMax == 0 || threadIndex >= threadMax) return;
  OfxRectI band = _renderWindow;
  // Multiplying before dividing makes each band end where the next begins: 10 rows from 0 over 4
  // threads give 0-2, 2-5, 5-7 and 7-10.
  band.y1 = static_cast<int>(_renderWindow.y1 + height * threadIndex / threadMax);
  band.y2 = static_cast<int>(_renderWindow.y1 + height * (threadIndex + 1) / threadMax);
  if (band.y1 < band.y2) multiThreadProcessImages(band);
}

void ImageProcessor::process() {
  if (!_dstImg) return;
  if (_isEnabledOpenCLRender) {
    processImagesOpenCL();
    return;
  }
  if (_isEnabledCudaRender) {
    processImagesCUDA();
    return;
  }
  if (_isEnabledMetalRender) {
    processImagesMetal();
    return;
  }
  if (_renderWindow.x2 <= _renderWindow.x1 || _renderWindow.y2 <= _renderWindow.y1) return;
  preProcess();
  const unsigned int rows = static_cast<unsigned int>(_renderWindow.y2 - _renderWindow.y1);
  // The cap at rows avoids empty bands. An exception rethrown here skips postProcess.
  multiThread(std::min(MultiThread::getNumCPUs(), rows));
  postProcess();
}

}  // namespace OFX
