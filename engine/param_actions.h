// What the effect's action controls write into a host's parameters: a glass
// preset, Randomize and Reset Controls. Every host layer writes the same keys in
// the same order, so one press gives the same look in every host.
#pragma once

#include <vector>

#include "settings.h"

namespace vgx {

// The kind of settings field a written value comes from; hosts pick the
// parameter type by it.
enum class WriteKind {
    Number, // double field
    Whole,  // int field with a numeric control
    Choice, // int field holding a menu entry (0-based)
    Flag,   // bool field, written as 0 or 1
};

// One value for the host parameter with this key.
struct ParamWrite {
    const char* key;
    WriteKind kind;
    double value;
};

// Glass-motion preset 0..6 applied to the default settings: glassMotion, the
// eleven path numbers and motion blur, then the three path flags. The other
// motion controls (start, speed, seed) are not written. Any other index
// writes nothing.
std::vector<ParamWrite> glassPresetWrites(int index);

// After vgx::randomize: rotation, proximity, clarity, feather, chroma,
// irregularity, strength, tiltX, tiltY, then seed. The glass position
// (posX, posY) is written by each host in its own units.
std::vector<ParamWrite> randomizeWrites(const Settings& randomized);

// Reset Controls: the defaults of the 19 look and geometry numbers. Each host
// also puts the glass back at the frame centre (kResetPosX, kResetPosY).
std::vector<ParamWrite> resetWrites();
constexpr double kResetPosX = 0.5;
constexpr double kResetPosY = 0.5;

// Whether a control the hosts grey out applies to the current filter, glass
// size and clear zone: the ten filter-dependent controls by
// vgx::filterUsesControl, customSize with glass size 2 ("Custom"), and the
// clear-zone controls (clearOffset or its clearOffsetX and clearOffsetY halves)
// with the clear zone on. Every other key applies.
bool controlInUse(const char* key, int filter, int glassSize, bool clearOn);

// Seed of the press-th Randomize (1 for the first) on a filter at a host time
// term: press x 7919 + filter + time term, wrapping in 32 bits. Hosts whose
// press count is kept in the project pass a time term of 0.
unsigned randomizeSeed(unsigned press, int filter, unsigned timeTerm);

} // namespace vgx
