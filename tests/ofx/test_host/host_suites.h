// The remaining host suites of the test host: memory, multithread, message,
// interact, draw and time line, with the records tests read back.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host_properties.h"
#include "ofx_api.h"

namespace ofxtest {

struct HostInteract {
  static constexpr std::uint32_t kMagic = 0x494e5452;  // "INTR"
  std::uint32_t magic = kMagic;
  PropertySet props;
  OfxPluginEntryPoint* entry = nullptr;
  int redraws = 0;
  int swaps = 0;

  OfxInteractHandle handle() { return reinterpret_cast<OfxInteractHandle>(this); }
  static HostInteract* from(OfxInteractHandle handle);
};

// One call the plug-in made on the draw suite, with the state it drew in.
struct DrawCall {
  std::string op;  // "colour", "width", "stipple", "draw", "text"
  OfxRGBAColourF colour{0, 0, 0, 0};
  float lineWidth = 1;
  OfxDrawLineStipplePattern stipple = kOfxDrawLineStipplePatternSolid;
  OfxDrawPrimitive primitive = kOfxDrawPrimitiveLines;
  std::vector<OfxPointD> points;
  std::string text;
  int alignment = 0;
};

struct DrawRecorder {
  static constexpr std::uint32_t kMagic = 0x44524157;  // "DRAW"
  std::uint32_t magic = kMagic;
  std::vector<DrawCall> calls;
  OfxRGBAColourF colour{1, 1, 1, 1};
  float lineWidth = 1;
  OfxDrawLineStipplePattern stipple = kOfxDrawLineStipplePatternSolid;

  OfxDrawContextHandle handle() { return reinterpret_cast<OfxDrawContextHandle>(this); }
  static DrawRecorder* from(OfxDrawContextHandle handle);
  std::vector<DrawCall> primitives() const;  // "draw" and "text" calls only
};

// Settings the multithread and time line suites read.
struct SuiteSettings {
  unsigned int cpuCount = 4;
  double currentTime = 0;
  int threadsSpawned = 0;  // total threads started by multiThread
  int memoryBlocks = 0;    // memoryAlloc blocks not yet freed
};
SuiteSettings& suiteSettings();

const OfxMemorySuiteV1* memorySuite();
const OfxMultiThreadSuiteV1* multiThreadSuite();
const OfxMessageSuiteV2* messageSuite();  // also served for version 1
const OfxInteractSuiteV1* interactSuite();
const OfxDrawSuiteV1* drawSuite();
const OfxTimeLineSuiteV1* timeLineSuite();

}  // namespace ofxtest
