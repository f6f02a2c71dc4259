/*
 * Translates SDL keyboard and mouse values into the panel's own, keeping no state between calls.
 * Ctrl with a letter and a fixed set of keys go through keyPressOf, while typedCodePoints decodes
 * text and drops what the modifiers mark as a shortcut.
 */
#include "platform/linux/window_input.h"

namespace kelva {

Mods modsOf(SDL_Keymod state) {
  return Mods{(state & KMOD_SHIFT) != 0, (state & KMOD_CTRL) != 0, (state & KMOD_ALT) != 0};
}

std::optional<PanelKey> keyPressOf(SDL_Keycode key, SDL_Keymod state) {
  // SDL's letter key codes are consecutive: SDLK_c lies 2 after SDLK_a and gives 'C'.
  if ((state & KMOD_CTRL) && key >= SDLK_a && key <= SDLK_z)
    return PanelKey{Key::CtrlLetter, true, static_cast<char>('A' + (key - SDLK_a))};
  switch (key) {
    case SDLK_BACKSPACE: return PanelKey{Key::Backspace, false, 0};
    case SDLK_TAB: return PanelKey{Key::Tab, false, 0};
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return PanelKey{Key::Enter, false, 0};
    case SDLK_ESCAPE: return PanelKey{Key::Escape, false, 0};
    case SDLK_END: return PanelKey{Key::End, false, 0};
    case SDLK_HOME: return PanelKey{Key::Home, false, 0};
    case SDLK_LEFT: return PanelKey{Key::Left, false, 0};
    case SDLK_UP: return PanelKey{Key::Up, false, 0};
    case SDLK_RIGHT: return PanelKey{Key::Right, false, 0};
    case SDLK_DOWN: return PanelKey{Key::Down, false, 0};
    case SDLK_DELETE: return PanelKey{Key::Delete, false, 0};
    default: return std::nullopt;
  }
}

int panelClicks(int sdlClicks) { return sdlClicks > 0 && sdlClicks % 2 == 0 ? 2 : 1; }

std::vector<unsigned> typedCodePoints(const char* utf8, SDL_Keymod state, bool altGr) {
  std::vector<unsigned> points;
  const bool ctrl = (state & KMOD_CTRL) != 0, alt = (state & KMOD_ALT) != 0;
  altGr = altGr || (state & KMOD_MODE) != 0;
  if (!utf8 || (ctrl && !alt) || (alt && !ctrl && !altGr)) return points;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  while (*s) {
    unsigned c = *s;
    // The number of continuation bytes the lead byte announces, or -1 for a byte that cannot lead.
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) {
      ++s;
      continue;
    }
    // The mask keeps the lead byte's payload. For E2 82 AC it leaves 2, and the loop makes that
    // 0x82, then 0x20AC.
    unsigned point = extra == 0 ? c : c & (0x3F >> extra);
    int i = 1;
    // The ending zero is no continuation byte, so a cut sequence stops here without reading past
    // the text.
    for (; i <= extra && (s[i] & 0xC0) == 0x80; ++i) point = point << 6 | (s[i] & 0x3F);
    if (i <= extra) {  // cut short: skip the lead byte and read on
      ++s;
      continue;
    }
    s += extra + 1;
    // Rejects overlong forms: C0 AF decodes to 0x2F, below the 0x80 a two-byte sequence must
    // reach.
    static const unsigned smallest[] = {0, 0x80, 0x800, 0x10000};
    const bool valid = point >= smallest[extra] && point <= 0x10FFFF && !(point >= 0xD800 && point <= 0xDFFF);
    if (valid && point >= 32) points.push_back(point);
  }
  return points;
}

}  // namespace kelva
