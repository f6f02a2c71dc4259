/*
 * Stands in for the FxPlug host in memory, so the plug-in core can declare parameters, render and
 * draw overlays with results a test can compare as text. The creation calls fill declarations and
 * defaults; takeDefaults then copies the defaults into values, which the get calls read and the
 * set calls change while logging to writes. Rendering goes through a frame from CpuBridge, which
 * copies a Tile into a float buffer, runs the CPU renderer and copies the result to the
 * destination Tile. RecordingCanvas turns each drawing call into one line of text.
 */
#include "fx_test_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "param_table.h"
#include "render_cpu.h"
#include "test_logs.h"

namespace fxtest {

namespace {

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

std::string colour(const kelva_fxplug::OverlayColour& c) {
  char text[64];
  std::snprintf(text, sizeof text, "(%.2f %.2f %.2f %.2f)", c.r, c.g, c.b, c.a);
  return text;
}

// The text begins with a space so that callers can append it directly, and an empty pattern adds
// nothing. A pattern of 4 and 2 gives " dash 4 2".
std::string dashes(const std::vector<double>& dash) {
  if (dash.empty()) return "";
  std::string s = " dash";
  for (double d : dash) s += " " + number(d);
  return s;
}

}  // namespace

Host::Host() = default;

// Each case casts to its own interface before the pointer becomes void*, because base classes of
// one object can sit at different addresses. The caller must cast back to exactly that interface.
// A protocol listed in withheld gives null, as from a host that lacks it.
void* Host::apiForProtocol(FxProtocol protocol) {
  if (withheld.count(protocol)) return nullptr;
  switch (protocol) {
    case FxProtocol::ParameterCreation_v5: return static_cast<FxParameterCreationAPI_v5*>(this);
    case FxProtocol::ParameterRetrieval_v6: return static_cast<FxParameterRetrievalAPI_v6*>(this);
    case FxProtocol::ParameterSetting_v5: return static_cast<FxParameterSettingAPI_v5*>(this);
    case FxProtocol::Timing_v4: return static_cast<FxTimingAPI_v4*>(this);
    case FxProtocol::CustomParameterAction_v4: return static_cast<FxCustomParameterActionAPI_v4*>(this);
    case FxProtocol::OnScreenControl_v4: return static_cast<FxOnScreenControlAPI_v4*>(this);
  }
  return nullptr;
}

// Common end of all the declaration calls. The counter moves even when a call fails, so
// failCreationAt is a zero-based position and hits one call: with 2 the third declaration fails
// and the fourth succeeds. A failed call leaves neither a line nor a default.
bool Host::creation(const std::string& line, std::uint32_t id, const Value& v) {
  if (creationCalls_++ == failCreationAt) return false;
  declarations.push_back(line);
  // Id 0 marks a call without a parameter, namely the end of a group; it is logged but gets no
  // default. An id declared twice appears twice in declaredIds, while defaults keeps the later
  // value.
  if (id) {
    declaredIds.push_back(id);
    defaults[id] = v;
  }
  return true;
}

bool Host::addFloatSliderWithName(const std::string& name, std::uint32_t id, double def, double min, double max,
                                  double smin, double smax, double delta, std::uint32_t f) {
  Value v;
  v.number = def;
  return creation("float " + std::to_string(id) + " \"" + name + "\" default=" + number(def) + " range=" +
                      number(min) + ".." + number(max) + " slider=" + number(smin) + ".." + number(smax) +
                      " delta=" + number(delta) + " flags=" + std::to_string(f),
                  id, v);
}

bool Host::addAngleSliderWithName(const std::string& name, std::uint32_t id, double def, double min, double max,
                                  std::uint32_t f) {
  Value v;
  // The recorded line keeps the degrees that were passed in, while getFloatValue returns radians:
  // a default of 90 is logged as 90 and read as about 1.5708.
  v.number = def * 3.14159265358979323846 / 180;  // the host keeps radians
  return creation("angle " + std::to_string(id) + " \"" + name + "\" default=" + number(def) + " range=" +
                      number(min) + ".." + number(max) + " flags=" + std::to_string(f),
                  id, v);
}

bool Host::addIntSliderWithName(const std::string& name, std::uint32_t id, int def, int min, int max, int smin,
                                int smax, int delta, std::uint32_t f) {
  Value v;
  v.number = def;
  return creation("int " + std::to_string(id) + " \"" + name + "\" default=" + std::to_string(def) + " range=" +
                      std::to_string(min) + ".." + std::to_string(max) + " slider=" + std::to_string(smin) + ".." +
                      std::to_string(smax) + " delta=" + std::to_string(delta) + " flags=" + std::to_string(f),
                  id, v);
}

bool Host::addPopupMenuWithName(const std::string& name, std::uint32_t id, int def,
                                const std::vector<std::string>& entries, std::uint32_t f) {
  Value v;
  v.number = def;
  std::string list;
  // Entries are joined with a bar, so "A" and "B" are recorded as entries=2 "A|B".
  for (const std::string& e : entries) list += (list.empty() ? "" : "|") + e;
  return creation("popup " + std::to_string(id) + " \"" + name + "\" default=" + std::to_string(def) + " entries=" +
                      std::to_string(entries.size()) + " \"" + list + "\" flags=" + std::to_string(f),
                  id, v);
}

bool Host::addToggleButtonWithName(const std::string& name, std::uint32_t id, bool def, std::uint32_t f) {
  Value v;
  v.number = def;
  return creation("toggle " + std::to_string(id) + " \"" + name + "\" default=" + std::to_string(def) +
                      " flags=" + std::to_string(f),
                  id, v);
}

bool Host::addPointParameterWithName(const std::string& name, std::uint32_t id, double x, double y, std::uint32_t f) {
  Value v;
  v.x = x;
  v.y = y;
  return creation("point " + std::to_string(id) + " \"" + name + "\" default=" + number(x) + "," + number(y) +
                      " flags=" + std::to_string(f),
                  id, v);
}

bool Host::addColorParameterWithName(const std::string& name, std::uint32_t id, double r, double g, double b,
                                     std::uint32_t f) {
  Value v;
  v.r = r;
  v.g = g;
  v.b = b;
  return creation("colour " + std::to_string(id) + " \"" + name + "\" default=" + number(r) + "," + number(g) + "," +
                      number(b) + " flags=" + std::to_string(f),
                  id, v);
}

bool Host::addPushButtonWithName(const std::string& name, std::uint32_t id, FxButtonAction action, std::uint32_t f) {
  // The empty Value makes the button's id known once takeDefaults has run, which getParameterFlags
  // needs before it answers. Groups do the same.
  return creation("button " + std::to_string(id) + " \"" + name + "\" action=" +
                      (action == FxButtonAction::Reset ? "reset" : "randomize") + " flags=" + std::to_string(f),
                  id, Value{});
}

bool Host::startParameterSubGroup(const std::string& name, std::uint32_t id, std::uint32_t f) {
  return creation("group " + std::to_string(id) + " \"" + name + "\" flags=" + std::to_string(f), id, Value{});
}

bool Host::endParameterSubGroup() { return creation("end group", 0, Value{}); }

// Like the other value getters, this fails without touching the output when the id is unknown or
// listed in unreadable. The count check comes first because values[id] would create a missing
// entry. The time is ignored, so a parameter has the same value at every moment.
bool Host::getFloatValue(double* v, std::uint32_t id, FxTime) {
  std::lock_guard<std::mutex> guard(lock_);
  if (unreadable.count(id) || !values.count(id)) return false;
  *v = values[id].number;
  return true;
}

// Numbers are kept as double, and the cast cuts toward zero: 2.9 reads as 2 and -2.9 as -2.
bool Host::getIntValue(int* v, std::uint32_t id, FxTime) {
  std::lock_guard<std::mutex> guard(lock_);
  if (unreadable.count(id) || !values.count(id)) return false;
  *v = int(values[id].number);
  return true;
}

bool Host::getBoolValue(bool* v, std::uint32_t id, FxTime) {
  std::lock_guard<std::mutex> guard(lock_);
  if (unreadable.count(id) || !values.count(id)) return false;
  *v = values[id].number != 0;
  return true;
}

// Points use their own fields of Value, and the declared kind is not checked. Asking for a
// slider's id here succeeds and returns that entry's x and y, not its number.
bool Host::getXValue(double* x, double* y, std::uint32_t id, FxTime) {
  std::lock_guard<std::mutex> guard(lock_);
  if (unreadable.count(id) || !values.count(id)) return false;
  *x = values[id].x;
  *y = values[id].y;
  return true;
}

bool Host::getRedValue(double* r, double* g, double* b, std::uint32_t id, FxTime) {
  std::lock_guard<std::mutex> guard(lock_);
  if (unreadable.count(id) || !values.count(id)) return false;
  *r = values[id].r;
  *g = values[id].g;
  *b = values[id].b;
  return true;
}

// Whether the id exists is judged by values, not by flags. Flags given at declaration appear only
// in the recorded line, so after takeDefaults this reads 0 until setParameterFlags is called.
bool Host::getParameterFlags(std::uint32_t* f, std::uint32_t id) {
  std::lock_guard<std::mutex> guard(lock_);
  if (unreadable.count(id) || !values.count(id)) return false;
  *f = flags[id];
  return true;
}

// The caller must already hold lock_; taking it again here would deadlock, since std::mutex is not
// recursive. Writing 0.5 to id 12 at two seconds inside an action gives "[action] 12=0.5@2".
void Host::recordWrite(std::uint32_t id, const std::string& text, FxTime t) {
  writes.push_back(std::string(openActions_ > 0 ? "[action] " : "") + std::to_string(id) + "=" + text + "@" +
                   number(FxTimeGetSeconds(t)));
}

// The value is stored without checking the declared range. An unknown id is created by the write
// and can be read afterwards.
bool Host::setFloatValue(double v, std::uint32_t id, FxTime t) {
  std::lock_guard<std::mutex> guard(lock_);
  values[id].number = v;
  recordWrite(id, number(v), t);
  return true;
}

bool Host::setIntValue(int v, std::uint32_t id, FxTime t) {
  std::lock_guard<std::mutex> guard(lock_);
  values[id].number = v;
  recordWrite(id, std::to_string(v), t);
  return true;
}

bool Host::setBoolValue(bool v, std::uint32_t id, FxTime t) {
  std::lock_guard<std::mutex> guard(lock_);
  values[id].number = v;
  recordWrite(id, v ? "true" : "false", t);
  return true;
}

bool Host::setXValue(double x, double y, std::uint32_t id, FxTime t) {
  std::lock_guard<std::mutex> guard(lock_);
  values[id].x = x;
  values[id].y = y;
  recordWrite(id, number(x) + "," + number(y), t);
  return true;
}

// The log line has neither a time nor an action mark, unlike value writes. Setting flags does not
// add the id to values, so an undeclared id still cannot be read back through getParameterFlags.
bool Host::setParameterFlags(std::uint32_t f, std::uint32_t id) {
  std::lock_guard<std::mutex> guard(lock_);
  flags[id] = f;
  writes.push_back(std::to_string(id) + " flags=" + std::to_string(f));
  return true;
}

// openActions_ is a depth, so after two starts and one end, writes are still marked as inside an
// action. actionsStarted and actionsEnded only grow, which lets a test check that the calls
// balance.
void Host::startAction(const void*) {
  ++actionsStarted;
  ++openActions_;
}

void Host::endAction(const void*) {
  ++actionsEnded;
  --openActions_;
}

void Host::objectWidth(std::uint32_t* width, std::uint32_t* height, double* aspect) {
  *width = objectW;
  *height = objectH;
  *aspect = pixelAspect;
}

// Object coordinates 0 to 1 map linearly onto the canvas rectangle, and any source space other
// than object is treated as canvas. With canvas edges 100 and 300, an object x of 0.25 becomes
// 150, and 150 goes back to 50 / 200 = 0.25. The opposite edges must differ, or the way back
// divides by zero.
void Host::convertPointFromSpace(FxDrawingCoordinates from, double fx, double fy, FxDrawingCoordinates to, double* tx,
                                 double* ty) {
  if (from == to) {
    *tx = fx;
    *ty = fy;
  } else if (from == kFxDrawingCoordinates_OBJECT) {
    *tx = canvasX0 + fx * (canvasX1 - canvasX0);
    *ty = canvasY0 + fy * (canvasY1 - canvasY0);
  } else {
    *tx = (fx - canvasX0) / (canvasX1 - canvasX0);
    *ty = (fy - canvasY0) / (canvasY1 - canvasY0);
  }
}

// Call this after the declarations, as the fixture does; until then the getters know no declared
// id. It replaces values entirely, so entries created by earlier writes disappear, while
// declarations and the action counts stay.
void Host::takeDefaults() {
  values = defaults;
  flags.clear();
  writes.clear();
}

// Lets a test set a parameter by key without leaving a line in writes. An unknown key throws, but
// a known key whose parameter was not declared gets a new entry. The reference is used outside
// lock_, so change it only while no other thread reads values.
Value& Host::value(const char* key) {
  const kelva::ParamSpec* row = kelva::findParam(key);
  if (!row) throw std::invalid_argument(key);
  return values[row->id];
}

Tile::Tile(FxRect image, FxRect tile, int origin, Pixels held) : image_(image), tile_(tile), origin_(origin) {
  // Four floats per pixel, so a 4 by 2 tile holds 32. Negative sizes are raised to 0 before the
  // cast, which would otherwise turn them into huge counts. A tile that is not Held keeps pixels
  // empty, and makeBuffers then refuses it.
  if (held == Pixels::Held)
    pixels.assign(std::size_t(std::max(width(), 0)) * std::size_t(std::max(height(), 0)) * 4, 0.0f);
}

// y counts upward from the bottom of the tile, whatever the memory order. In a top-left tile 4
// wide and 3 high, (1, 0) lies in memory row 2, at float (2 * 4 + 1) * 4 = 36. There is no bounds
// check, and the pixels must be held.
float* Tile::at(int x, int y) {
  const int row = origin_ == kFxImageOrigin_TopLeft ? height() - 1 - y : y;
  return pixels.data() + (std::size_t(row) * width() + x) * 4;
}

namespace {

// One frame's work, called in the order prepare, makeBuffers, copyIn, render, copyOutAndWait,
// since each step relies on what earlier ones stored. The failure settings and counters live in
// the bridge, which must outlive the frame.
class CpuFrame : public kelva_fxplug::BridgeFrame {
 public:
  explicit CpuFrame(CpuBridge& bridge) : bridge_(bridge) {}

  bool prepare(const FxImageTile& source, const FxImageTile& destination, kelva_fxplug::BridgeTextures& t,
               std::string& why) override {
    // Tested before failPrepare, so this setting wins when both are set, and why stays as the
    // caller left it.
    if (bridge_.failPrepareSilently) return false;
    if (!bridge_.failPrepare.empty()) {
      why = bridge_.failPrepare;
      return false;
    }
    source_ = static_cast<const Tile*>(&source);
    // The interface passes the destination as const, but copyOutAndWait writes its pixels. Both
    // casts are unchecked, so the tiles handed in must really be Tile objects.
    destination_ = const_cast<Tile*>(static_cast<const Tile*>(&destination));
    t.sourceWidth = source_->width();
    t.sourceHeight = source_->height();
    t.sourceFormat = 125;
    t.destinationWidth = destination_->width();
    t.destinationHeight = destination_->height();
    t.destinationFormat = 125;
    return true;
  }

  bool makeBuffers(std::size_t sourceBytes, std::size_t destinationBytes) override {
    // Counted before the failure checks, so a refused attempt also adds two.
    bridge_.bufferAllocations += 2;
    if (bridge_.failBuffers) return false;
    // No room for textures without pixels: the GPU could not hold them either.
    if (source_->pixels.empty() || destination_->pixels.empty()) return false;
    // Sizes arrive in bytes: 128 bytes make 32 floats, one 4 by 2 tile. They must cover width *
    // height * 4 floats, because the row copies do not check them. Clearing the destination means
    // rows the renderer leaves alone come out as zero.
    src_.assign(sourceBytes / sizeof(float), 0.0f);
    dst_.assign(destinationBytes / sizeof(float), 0.0f);
    return true;
  }

  // Memory row m of the texture becomes buffer row h - 1 - m with flip, m without.
  void copyIn(int flip) override {
    const int w = source_->width(), h = source_->height();
    for (int m = 0; m < h; ++m) {
      const int row = flip ? h - 1 - m : m;
      // Rows are packed without padding, so with a width of 4, row 2 starts at float 32. Widening
      // m first keeps the multiplication out of int, where a large image could overflow.
      std::copy(source_->pixels.begin() + std::ptrdiff_t(m) * w * 4, source_->pixels.begin() + std::ptrdiff_t(m + 1) * w * 4,
                src_.begin() + std::ptrdiff_t(row) * w * 4);
    }
  }

  bool render(const VgxParams& block, std::string& why) override {
    if (!bridge_.failRender.empty()) {
      why = bridge_.failRender;
      return false;
    }
    // Failure is reported by the return value and why, so exceptions from the renderer are turned
    // into that form here instead of escaping into the core.
    try {
      std::vector<float> hi;
      // The highlights must be built before the main pass that reads them. With no levels hi stays
      // empty and the renderer gets a null pointer.
      if (block.hiLevels > 0) vgx::buildHighlightsCPU(block, src_.data(), hi);
      vgx::renderCPU(block, src_.data(), hi.empty() ? nullptr : hi.data(), dst_.data(), block.winY1,
                     block.winY1 + block.winH);
    } catch (const std::exception& e) {
      why = e.what();
      return false;
    }
    // Only completed renders count, but a later failure in copyOutAndWait does not take the frame
    // back.
    ++bridge_.frames;
    return true;
  }

  // Reverses copyIn for the destination: with flip and a height of 3, buffer row 0 goes to memory
  // row 2. flip is passed separately for each copy, so source and destination can have different
  // row orders. The copy is finished on return, so there is nothing left to wait for.
  bool copyOutAndWait(int flip, std::string& why) override {
    if (!bridge_.failCopyOut.empty()) {
      why = bridge_.failCopyOut;
      return false;
    }
    const int w = destination_->width(), h = destination_->height();
    for (int r = 0; r < h; ++r) {
      const int m = flip ? h - 1 - r : r;
      std::copy(dst_.begin() + std::ptrdiff_t(r) * w * 4, dst_.begin() + std::ptrdiff_t(r + 1) * w * 4,
                destination_->pixels.begin() + std::ptrdiff_t(m) * w * 4);
    }
    return true;
  }

 private:
  CpuBridge& bridge_;
  // Neither tile is owned. Both pointers stay null until prepare succeeds, and the later steps use
  // them without checking.
  const Tile* source_ = nullptr;
  Tile* destination_ = nullptr;
  std::vector<float> src_, dst_;
};

}  // namespace

std::unique_ptr<kelva_fxplug::BridgeFrame> CpuBridge::newFrame() { return std::make_unique<CpuFrame>(*this); }

void RecordingCanvas::strokePath(const std::vector<FxPoint2D>& points, bool closed, kelva_fxplug::OverlayColour c,
                                 double width, const std::vector<double>& dash) {
  std::string line = std::string(closed ? "loop" : "line") + " " + colour(c) + " w" + number(width) + dashes(dash);
  // Long paths are shortened to their count and end points: 8 points are written out in full, 9
  // are not. An empty path takes the other branch, so front and back are never called on it.
  if (points.size() > 8) {
    line += " " + std::to_string(points.size()) + " points from " + number(points.front().x) + "," +
            number(points.front().y) + " to " + number(points.back().x) + "," + number(points.back().y);
  } else {
    for (const FxPoint2D& p : points) line += " " + number(p.x) + "," + number(p.y);
  }
  calls.push_back(line);
}

void RecordingCanvas::strokeEllipse(FxPoint2D centre, double rx, double ry, kelva_fxplug::OverlayColour c,
                                    double width, const std::vector<double>& dash) {
  // The last pair holds radii, not diameters, so an ellipse recorded with "r 10,5" is 20 wide and
  // 10 high.
  calls.push_back("ellipse " + colour(c) + " w" + number(width) + dashes(dash) + " at " + number(centre.x) + "," +
                  number(centre.y) + " r " + number(rx) + "," + number(ry));
}

void RecordingCanvas::drawText(const std::string& text, FxPoint2D at, kelva_fxplug::OverlayColour c, double px) {
  calls.push_back("text " + colour(c) + " \"" + text + "\" at " + number(at.x) + "," + number(at.y) + " px " +
                  number(px));
}

// The variable is read on each call, and an unset one counts as empty because a std::string cannot
// be built from null. The fixture deletes the file at this path before each test, so the variable
// also decides which log is removed.
std::string logPath() {
  const char* root = std::getenv("LOCALAPPDATA");
  return std::string(root ? root : "") + "/Kelva/Kelva Final Cut Pro.log";
}

// The log is read again on each call, so a test should call this after the step whose lines it
// wants to check.
std::vector<std::string> logLines() { return kelva_test::logTexts(logPath()); }

std::vector<std::string> logLinesStartingWith(const std::string& prefix) {
  return kelva_test::textsStartingWith(logLines(), prefix);
}

}  // namespace fxtest
