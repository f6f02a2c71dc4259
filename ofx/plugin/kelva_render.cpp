// The render action: images and geometry, settings and parameter block, then
// the frame on the host's GPU queue, on the own host-memory GPU paths (CUDA,
// then OpenCL) or on the CPU; plus identity and regions of interest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backends/cuda_render.h"
#include "backends/opencl_render.h"
#include "kelva_plugin.h"
#include "ofxs_exceptions.h"
#include "ofxs_image_processor.h"
#include "params.h"
#include "perf_stats.h"
#include "plugin_clock.h"
#include "render_cpu.h"
#include "render_geometry.h"
#include "render_state.h"
#include "user_files.h"

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Float RGBA pixels as the CPU renderer addresses them (rows upward from
// `data`, as the frame geometry describes them): the host's own memory, or a
// packed copy of it.
struct CpuImage {
  float* data = nullptr;
  std::vector<float> copy;  // a packed copy when the host's rows run downward
};

// Address of row y of a host image whose row y1 starts at `data`.
unsigned char* hostRow(void* data, const OfxRectI& bounds, int rowBytes, int y) {
  return static_cast<unsigned char*>(data) + static_cast<std::ptrdiff_t>(y - bounds.y1) * rowBytes;
}

// The renderer reads rows upward in memory; a host image with non-positive
// row bytes is read into a packed copy first (rows of width x 4 floats, as the
// frame geometry describes it).
CpuImage cpuSource(const OFX::Image& image) {
  CpuImage out;
  if (image.getRowBytes() > 0) {
    out.data = static_cast<float*>(image.getPixelData());
    return out;
  }
  const OfxRectI b = image.getBounds();
  const std::size_t rowFloats = static_cast<std::size_t>(b.x2 - b.x1) * 4;
  out.copy.resize(rowFloats * static_cast<std::size_t>(b.y2 - b.y1));
  for (int y = b.y1; y < b.y2; ++y) {
    std::memcpy(out.copy.data() + rowFloats * static_cast<std::size_t>(y - b.y1),
                hostRow(image.getPixelData(), b, image.getRowBytes(), y), rowFloats * sizeof(float));
  }
  out.data = out.copy.data();
  return out;
}

CpuImage cpuDestination(const OFX::Image& image) {
  CpuImage out;
  if (image.getRowBytes() > 0) {
    out.data = static_cast<float*>(image.getPixelData());
    return out;
  }
  const OfxRectI b = image.getBounds();
  out.copy.assign(static_cast<std::size_t>(b.x2 - b.x1) * 4 * static_cast<std::size_t>(b.y2 - b.y1), 0.0f);
  out.data = out.copy.data();
  return out;
}

// Writes the window's pixels of a packed destination copy back to the host image.
void storeWindow(const CpuImage& packed, const OFX::Image& image, const OfxRectI& window) {
  if (packed.copy.empty()) return;
  const OfxRectI b = image.getBounds();
  const std::size_t rowFloats = static_cast<std::size_t>(b.x2 - b.x1) * 4;
  const std::size_t offset = static_cast<std::size_t>(window.x1 - b.x1) * 4;
  const std::size_t bytes = static_cast<std::size_t>(window.x2 - window.x1) * 4 * sizeof(float);
  for (int y = window.y1; y < window.y2; ++y) {
    std::memcpy(hostRow(image.getPixelData(), b, image.getRowBytes(), y) + offset * sizeof(float),
                packed.copy.data() + rowFloats * static_cast<std::size_t>(y - b.y1) + offset, bytes);
  }
}

class Processor : public OFX::ImageProcessor {
 public:
  explicit Processor(OFX::ImageEffect& effect) : OFX::ImageProcessor(effect) {}

  void setSrcImg(OFX::Image* image) { source = image; }

  OFX::Image* source = nullptr;
  VgxParams params{};
  vgx::HostTiming timing;
  bool ownGpuUsed = false;
  std::vector<float> pyramid;
  bool ok = true;
  std::string error;
  // Pixel memory of the CPU path (the host's, or packed copies).
  const float* cpuSrc = nullptr;
  float* cpuDst = nullptr;

  void processImagesOpenCL() override {
    ok = vgx::renderOpenCL(_pOpenCLCmdQ, params, source->getPixelData(), _dstImg->getPixelData(), false, nullptr,
                           &error);
  }

  void processImagesCUDA() override {
    ok = vgx::renderCUDA(_pCudaStream, params, source->getPixelData(), _dstImg->getPixelData(), &error);
    if (!ok) {
      logLine("CUDA render failed, CUDA will be disabled for the next launch: " + error);
      writeUserFlag("nocuda", error);
    }
  }

  void processImagesMetal() override {
    // Metal exists only in the macOS build; a host that hands over a Metal
    // queue anyway must not get an untouched frame reported as rendered.
    ok = false;
    error = "Metal rendering is not available in this build";
  }

  void multiThreadProcessImages(OfxRectI band) override {
    if (_effect.abort()) return;
    const VgxParams local = params;
    vgx::renderCPU(local, cpuSrc, pyramid.empty() ? nullptr : pyramid.data(), cpuDst, band.y1, band.y2);
  }
};

const char* backendName(const OFX::RenderArguments& args, const Processor& p) {
  if (args.isEnabledMetalRender) return "Metal(GPU)";
  if (args.isEnabledCudaRender) return "CUDA(host buffers)";
  if (args.isEnabledOpenCLRender) return "OpenCL(host buffers)";
  if (p.ownGpuUsed) return p.timing.device == "CUDA" ? "CUDA(private GPU context)" : "OpenCL(private GPU context)";
  return "CPU";
}

bool isFloatRGBA(const OFX::Image& image) {
  return image.getPixelDepth() == OFX::eBitDepthFloat && image.getPixelComponents() == OFX::ePixelComponentRGBA;
}

// The frame rate of the render: the source clip's when above 1, else the
// effect's when above 1, else 24. A query that throws counts as 0.
double renderFrameRate(OFX::ImageEffect& effect, OFX::Clip& source) {
  double rate = 0;
  try {
    rate = source.getFrameRate();
  } catch (...) {
    rate = 0;
  }
  if (rate > 1) return rate;
  try {
    rate = effect.getFrameRate();
  } catch (...) {
    rate = 0;
  }
  return rate > 1 ? rate : 24.0;
}

bool sourceIsStraight(OFX::Clip& source) {
  try {
    return source.getPreMultiplication() == OFX::eImageUnPreMultiplied;
  } catch (...) {
    return false;
  }
}

}  // namespace

void KelvaPlugin::render(const OFX::RenderArguments& args) {
  try {
    const bool perf = userFlag("perf");
    const Clock::time_point t0 = Clock::now();

    std::unique_ptr<OFX::Image> dst(output_->fetchImage(args.time));
    if (!source_ || !source_->isConnected()) throw OFX::Exception::Suite(kOfxStatFailed);
    std::unique_ptr<OFX::Image> src(source_->fetchImage(args.time));
    if (!src || !dst) throw OFX::Exception::Suite(kOfxStatFailed);
    if (!isFloatRGBA(*src) || !isFloatRGBA(*dst)) {
      persistent("Kelva requires 32-bit float RGBA images.", true);
      throw OFX::Exception::Suite(kOfxStatErrUnsupported);
    }

    RenderRects rects;
    rects.sourceRegion = src->getRegionOfDefinition();
    rects.sourceBounds = src->getBounds();
    rects.sourceRowBytes = src->getRowBytes();
    rects.outputBounds = dst->getBounds();
    rects.outputRowBytes = dst->getRowBytes();
    rects.window = args.renderWindow;
    const OfxRectI& db = rects.outputBounds;
    vgx::FrameGeom g;
    if (!renderGeometry(rects, g)) return;  // nothing to render: the output stays as it is
    g.straightAlpha = sourceIsStraight(*source_);

    const Clock::time_point t2 = Clock::now();
    vgx::Settings settings = readSettings(args.time);
    const double rate = renderFrameRate(*this, *source_);
    settings.frameRate = rate;

    Processor proc(*this);
    proc.params = vgx::buildParams(settings, g, args.time / rate);
    proc.setDstImg(dst.get());
    proc.setSrcImg(src.get());
    proc.setGPURenderArgs(args);
    const OfxRectI window{g.winX1, g.winY1, g.winX2, g.winY2};
    proc.setRenderWindow(window);

    const Clock::time_point t3 = Clock::now();
    if (args.isEnabledOpenCLRender || args.isEnabledCudaRender || args.isEnabledMetalRender) {
      proc.process();  // the host's queue: no own GPU path, no CPU pyramid
    } else {
      const long long srcRowBytes = src->getRowBytes();
      const long long dstRowBytes = dst->getRowBytes();
      if (srcRowBytes > 0 && dstRowBytes > 0) {
        const long long now = steadyWholeSeconds();
        if (!ownGpuBackedOff(now) && !userFlag("cpu")) {
          const auto* srcData = static_cast<const float*>(src->getPixelData());
          auto* dstData = static_cast<float*>(dst->getPixelData());
          const std::size_t srcBytes = static_cast<std::size_t>(srcRowBytes) * static_cast<std::size_t>(g.srcH);
          const std::size_t dstBytes = static_cast<std::size_t>(dstRowBytes) * static_cast<std::size_t>(db.y2 - db.y1);
          const bool fullWidth = g.winX1 == db.x1 && g.winX2 == db.x2;
          vgx::HostTiming* timing = perf ? &proc.timing : nullptr;
          proc.error.clear();
          // After a failure of its own, CUDA rests like the other own paths,
          // so a failing driver costs one attempt and one log line a minute.
          if (!ownCudaBackedOff(now) && !userFlag("nocuda") && vgx::cudaHasModule() &&
              vgx::cudaDeviceCount(nullptr) > 0 &&
              vgx::renderCUDAHostPooled(proc.params, srcData, srcBytes, dstData, dstBytes, fullWidth, timing,
                                        &proc.error)) {
            proc.timing.device = "CUDA";
            proc.ownGpuUsed = true;
          } else {
            if (!proc.error.empty()) {
              backOffOwnCuda(now);
              logLine("host-memory CUDA path unavailable, trying OpenCL: " + proc.error);
            }
            proc.error.clear();
            if (vgx::renderOpenCLHost(proc.params, srcData, srcBytes, dstData, dstBytes, fullWidth, timing,
                                      &proc.error)) {
              proc.ownGpuUsed = true;
            } else {
              backOffOwnGpu(now);
              logLine("host-memory GPU path unavailable, rendering on the CPU: " + proc.error);
            }
          }
        }
      }
      if (!proc.ownGpuUsed) {
        const CpuImage cpuSrc = cpuSource(*src);
        CpuImage cpuDst = cpuDestination(*dst);
        proc.cpuSrc = cpuSrc.data;
        proc.cpuDst = cpuDst.data;
        if (proc.params.hiLevels > 0) vgx::buildHighlightsCPU(proc.params, cpuSrc.data, proc.pyramid);
        proc.process();
        storeWindow(cpuDst, *dst, window);
      }
    }

    const Clock::time_point end = Clock::now();
    const char* backend = backendName(args, proc);
    if (perf) {
      PerfFrame f;
      f.totalMs = msBetween(t0, end);
      f.fetchMs = msBetween(t0, t2);
      f.paramsMs = msBetween(t2, t3);
      f.processMs = msBetween(t3, end);
      f.backend = backend;
      f.ownGpu = proc.ownGpuUsed;
      if (proc.ownGpuUsed) {
        f.device = proc.timing.device;
        f.uploadMs = proc.timing.uploadMs;
        f.kernelMs = proc.timing.kernelMs;
        f.downloadMs = proc.timing.downloadMs;
      }
      f.windowW = g.winX2 - g.winX1;
      f.windowH = g.winY2 - g.winY1;
      f.filter = settings.filter;
      f.quality = settings.quality;
      PerfStats::process().record(f);
    }

    const int previousFilter = lastLoggedFilter_.exchange(settings.filter);
    if (countRender() < 6 || previousFilter != settings.filter) {
      char line[256];
      std::snprintf(line, sizeof line,
                    "render instance=%p backend=%s filter=%d(%s) window=%dx%d frame=%.0fx%.0f scale=%.2f quality=%d "
                    "submit=%.2fms",
                    static_cast<void*>(this), backend, settings.filter, vgx::filterInfo(settings.filter)->name,
                    g.winX2 - g.winX1, g.winY2 - g.winY1, g.frameW, g.frameH, args.renderScale.x, settings.quality,
                    msBetween(t3, Clock::now()));
      logLine(line);
    }

    if (!proc.ok) {
      logLine("render failed: " + proc.error);
      persistent("Kelva GPU render failed: " + proc.error, true);
      throw OFX::Exception::Suite(kOfxStatFailed);
    }
    clearStaleMessage();
  } catch (const OFX::Exception::PropertyUnknownToHost& e) {
    logLine(std::string("render: host does not provide property ") + e.what());
    throw;
  } catch (const OFX::Exception::Suite& e) {
    logLine(std::string("render: suite status ") + OFX::mapStatusToString(e.getStatusCode()));
    throw;
  }
}

bool KelvaPlugin::isIdentity(const OFX::IsIdentityArguments& args, OFX::Clip*& identityClip, double& identityTime) {
  if (!(dbl("mix", args.time) <= 0)) return false;
  identityClip = source_;
  identityTime = args.time;
  return true;
}

void KelvaPlugin::getRegionsOfInterest(const OFX::RegionsOfInterestArguments& args, OFX::RegionOfInterestSetter& rois) {
  // Refraction may sample anywhere in the frame, whatever the window.
  rois.setRegionOfInterest(*source_, source_->getRegionOfDefinition(args.time));
}
