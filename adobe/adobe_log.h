// "Kelva Adobe.log" in the local data folder: the host at global setup,
// backend changes, GPU fall-backs and a few frame lines. It starts over, empty,
// once it passes 1 MiB. Safe on any host thread.
#pragma once

#include <string>

namespace kelva_adobe {

// Appends one line.
void logLine(const std::string& text);

// Appends "<kind> frame <w>x<h> t=<time>s fps=<rate>" when it differs from the
// last frame line of its kind, at most 40 lines per kind and process. Kinds
// starting with 'g' share one slot, all others the other.
void logFrame(const char* kind, int width, int height, double seconds, double fps);

// Tests only: forgets the frame lines written so far.
void resetFrameLogForTests();

}  // namespace kelva_adobe
