#pragma once
// How the window's keyboard and mouse events become the panel's input calls: which keys the
// panel hears, how clicks count, which typed characters reach it.
#include <SDL.h>

#include <optional>
#include <vector>

#include "platform/types.h"

namespace kelva {

Mods modsOf(SDL_Keymod state);

// A key press as the panel hears it: Ctrl+A to Ctrl+Z as CtrlLetter with the upper-case letter
// (Alt held or not); the editing and navigation keys of the table; nothing for any other key.
struct PanelKey {
  Key key;
  bool ctrlLetter;
  char letter;
};
std::optional<PanelKey> keyPressOf(SDL_Keycode key, SDL_Keymod state);

// The click count the panel hears: a double click is 2, and the click after it starts a new
// pair (the third is 1 again, the fourth 2).
int panelClicks(int sdlClicks);

// The code points of typed text that reach the panel: control characters are dropped, and so
// is everything typed with Ctrl held without Alt (Ctrl shortcuts arrive as keys; Ctrl with Alt
// is AltGr) and with Alt held without Ctrl or AltGr (Alt shortcuts are not text). `altGr`: the
// window system's third-level shift (AltGr as X11 delivers it) was held. Broken UTF-8 sequences
// are skipped.
std::vector<unsigned> typedCodePoints(const char* utf8, SDL_Keymod state, bool altGr);

}  // namespace kelva
