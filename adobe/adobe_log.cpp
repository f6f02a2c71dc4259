/*
 * Formats and writes the plug-in's log lines. Frame lines first pass a filter, held per slot under
 * its own mutex, before they go the same way as plain lines.
 */
#include "adobe_log.h"

#include <cstdio>
#include <mutex>

#include "plugin_log.h"

namespace kelva_adobe {

namespace {

constexpr long long kRestartAbove = 1048576;
constexpr int kFrameLinesPerKind = 40;

kelva::PluginLog gLog{"Kelva Adobe.log", kRestartAbove, {}};

struct FrameSlot {
  std::string last;
  int written = 0;
};

// Lock order: the frame-log mutex, then the log's own.
std::mutex gFrameLock;
FrameSlot gFrameSlots[2];

}  // namespace

void logLine(const std::string& text) { kelva::appendLogLine(gLog, text); }

void logFrame(const char* kind, int width, int height, double seconds, double fps) {
  if (!kind) kind = "";
  char line[160];
  std::snprintf(line, sizeof line, "%s frame %dx%d t=%.4fs fps=%.3f", kind, width, height, seconds, fps);
  std::lock_guard<std::mutex> guard(gFrameLock);
  // A null kind has become "" by now, so its first character is '\0' and it lands in slot 0.
  FrameSlot& slot = gFrameSlots[kind[0] == 'g' ? 1 : 0];
  // Only the last written line is compared, so A, B, A gives three lines; a skipped repeat does
  // not use up the 40.
  if (slot.last == line || slot.written >= kFrameLinesPerKind) return;
  slot.last = line;
  ++slot.written;
  logLine(line);
}

void resetFrameLogForTests() {
  std::lock_guard<std::mutex> guard(gFrameLock);
  for (FrameSlot& slot : gFrameSlots) slot = FrameSlot{};
}

}  // namespace kelva_adobe
