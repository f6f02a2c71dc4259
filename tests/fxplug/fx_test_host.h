// A test host playing Final Cut Pro for the FxPlug core: an API manager with
// every interface the effect asks for (each can be withheld), parameter values
// by id, records of what the effect declared and wrote, a CPU stand-in for the
// GPU bridge with failures by step, image tiles in host memory, and a canvas
// that records what the controls draw.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fx_sdk.h"
#include "overlay_canvas.h"
#include "render_bridge.h"

namespace fxtest {

// A parameter's value in the host.
struct Value {
  double number = 0;  // float, int, popup, bool
  double x = 0, y = 0;
  double r = 1, g = 1, b = 1;
};

class Host : public PROAPIAccessing,
             public FxParameterCreationAPI_v5,
             public FxParameterRetrievalAPI_v6,
             public FxParameterSettingAPI_v5,
             public FxTimingAPI_v4,
             public FxCustomParameterActionAPI_v4,
             public FxOnScreenControlAPI_v4 {
 public:
  Host();

  void* apiForProtocol(FxProtocol protocol) override;

  // Creation: one line per call, in order.
  bool addFloatSliderWithName(const std::string& name, std::uint32_t id, double def, double min, double max,
                              double smin, double smax, double delta, std::uint32_t flags) override;
  bool addAngleSliderWithName(const std::string& name, std::uint32_t id, double def, double min, double max,
                              std::uint32_t flags) override;
  bool addIntSliderWithName(const std::string& name, std::uint32_t id, int def, int min, int max, int smin, int smax,
                            int delta, std::uint32_t flags) override;
  bool addPopupMenuWithName(const std::string& name, std::uint32_t id, int def, const std::vector<std::string>& entries,
                            std::uint32_t flags) override;
  bool addToggleButtonWithName(const std::string& name, std::uint32_t id, bool def, std::uint32_t flags) override;
  bool addPointParameterWithName(const std::string& name, std::uint32_t id, double x, double y,
                                 std::uint32_t flags) override;
  bool addColorParameterWithName(const std::string& name, std::uint32_t id, double r, double g, double b,
                                 std::uint32_t flags) override;
  bool addPushButtonWithName(const std::string& name, std::uint32_t id, FxButtonAction action,
                             std::uint32_t flags) override;
  bool startParameterSubGroup(const std::string& name, std::uint32_t id, std::uint32_t flags) override;
  bool endParameterSubGroup() override;

  bool getFloatValue(double* v, std::uint32_t id, FxTime t) override;
  bool getIntValue(int* v, std::uint32_t id, FxTime t) override;
  bool getBoolValue(bool* v, std::uint32_t id, FxTime t) override;
  bool getXValue(double* x, double* y, std::uint32_t id, FxTime t) override;
  bool getRedValue(double* r, double* g, double* b, std::uint32_t id, FxTime t) override;
  bool getParameterFlags(std::uint32_t* flags, std::uint32_t id) override;

  bool setFloatValue(double v, std::uint32_t id, FxTime t) override;
  bool setIntValue(int v, std::uint32_t id, FxTime t) override;
  bool setBoolValue(bool v, std::uint32_t id, FxTime t) override;
  bool setXValue(double x, double y, std::uint32_t id, FxTime t) override;
  bool setParameterFlags(std::uint32_t flags, std::uint32_t id) override;

  FxTime frameDuration() override { return frame; }
  FxTime startTimeForEffect(const void*) override { return effectStart; }

  void startAction(const void*) override;
  void endAction(const void*) override;
  FxTime currentTime() override { return now; }

  void objectWidth(std::uint32_t* width, std::uint32_t* height, double* aspect) override;
  void convertPointFromSpace(FxDrawingCoordinates from, double fx, double fy, FxDrawingCoordinates to, double* tx,
                             double* ty) override;
  double backingScaleFactor() override { return pixelScale; }

  // Every declared parameter at its default (after addParametersWithError).
  void takeDefaults();
  Value& value(const char* key);
  Value& valueOf(std::uint32_t id) { return values[id]; }

  std::set<FxProtocol> withheld;
  int failCreationAt = -1;      // the creation call (from 0) that fails
  std::set<std::uint32_t> unreadable;  // ids whose reads fail
  std::vector<std::string> declarations;
  std::vector<std::uint32_t> declaredIds;
  std::map<std::uint32_t, Value> defaults;
  std::map<std::uint32_t, Value> values;
  std::map<std::uint32_t, std::uint32_t> flags;
  std::vector<std::string> writes;  // "<id>=<value>@<seconds>", flags as "<id> flags=<value>"
  FxTime frame = FxTimeMake(1, 25);
  FxTime effectStart = FxTimeMake(0, 1);
  FxTime now = FxTimeMake(0, 1);
  int actionsStarted = 0, actionsEnded = 0;
  bool writesOutsideAction = false;
  // The object on the canvas: its size and where (0, 0) and (1, 1) land.
  std::uint32_t objectW = 1920, objectH = 1080;
  double canvasX0 = 0, canvasY0 = 0, canvasX1 = 1920, canvasY1 = 1080;
  double pixelAspect = 1;  // what objectWidth reports; the canvas corners show it
  double pixelScale = 1;

 private:
  bool creation(const std::string& line, std::uint32_t id, const Value& v);
  void recordWrite(std::uint32_t id, const std::string& text, FxTime t);
  std::mutex lock_;
  int creationCalls_ = 0;
  int openActions_ = 0;
};

// A tile of a float RGBA image in host memory; rows run upward for origin 0
// and downward for origin 2. A tile made without pixels stands for a texture
// too large to hold here: the bridge finds it, but makes no buffers for it.
class Tile : public FxImageTile {
 public:
  enum class Pixels { Held, None };
  Tile(FxRect image, FxRect tile, int origin, Pixels pixels = Pixels::Held);
  FxRect imagePixelBounds() const override { return image_; }
  FxRect tilePixelBounds() const override { return tile_; }
  int origin() const override { return origin_; }
  void* ioSurface() const override { return hasSurface ? const_cast<Tile*>(this) : nullptr; }
  std::uint64_t deviceRegistryID() const override { return device; }
  int width() const { return tile_.right - tile_.left; }
  int height() const { return tile_.top - tile_.bottom; }
  // The pixel at tile column x and tile row y counted from the bottom.
  float* at(int x, int y);
  std::vector<float> pixels;
  bool hasSurface = true;
  std::uint64_t device = 7;  // the GPU's registry id

 private:
  FxRect image_, tile_;
  int origin_;
};

// The GPU steps on the CPU: flip-rule copies, the highlight pyramid and
// vgx::renderCPU; each step can be made to fail.
class CpuBridge : public kelva_fxplug::RenderBridge {
 public:
  std::unique_ptr<kelva_fxplug::BridgeFrame> newFrame() override;
  std::string failPrepare;  // reason, "" with failPrepareSilently for a missing texture
  bool failPrepareSilently = false;
  bool failBuffers = false;
  std::string failRender;
  std::string failCopyOut;
  std::atomic<int> frames{0};
  std::atomic<int> bufferAllocations{0};  // buffers asked for, two a frame, with room or not
};

// Records every drawing call as one line.
class RecordingCanvas : public kelva_fxplug::OverlayCanvas {
 public:
  explicit RecordingCanvas(int origin = 0) : origin_(origin) {}
  double textWidth(const std::string& text, double pixelScale) override { return 6.0 * pixelScale * text.size(); }
  int surfaceWidth() const override { return 1920; }
  int surfaceHeight() const override { return 1080; }
  unsigned pixelFormat() const override { return 0x42475241; }
  int origin() const override { return origin_; }
  void clear() override { calls.push_back("clear"); }
  void flipVertically() override { calls.push_back("flip"); }
  void strokePath(const std::vector<FxPoint2D>& points, bool closed, kelva_fxplug::OverlayColour colour, double width,
                  const std::vector<double>& dash) override;
  void strokeEllipse(FxPoint2D centre, double rx, double ry, kelva_fxplug::OverlayColour colour, double width,
                     const std::vector<double>& dash) override;
  void drawText(const std::string& text, FxPoint2D at, kelva_fxplug::OverlayColour colour, double px) override;
  void flush() override { calls.push_back("flush"); }
  std::vector<std::string> calls;

 private:
  int origin_;
};

// A measure without a canvas, the same widths as RecordingCanvas.
class FixedMeasure : public kelva_fxplug::TextMeasure {
 public:
  double textWidth(const std::string& text, double pixelScale) override { return 6.0 * pixelScale * text.size(); }
};

std::string logPath();
std::vector<std::string> logLines();
std::vector<std::string> logLinesStartingWith(const std::string& prefix);

}  // namespace fxtest
