#pragma once
// Value types shared by the panel's platform, painter and user interface. Positions and sizes
// are logical units: window pixels divided by the window's scale (the canvas is 372 x 710).
#include <cstdint>
#include <vector>

namespace kelva {

struct Pt {
  float x = 0;
  float y = 0;
};

// Left, top, width, height.
struct Rect {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
};

// Components 0 to 1, straight (not premultiplied) alpha.
struct Color {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 1;
};

// Modifier keys held at the time of an event.
struct Mods {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// Keys the panel handles; CtrlLetter carries Ctrl+A to Ctrl+Z with the letter beside it.
enum class Key : int {
  Left = 0,
  Right = 1,
  Up = 2,
  Down = 3,
  Enter = 4,
  Escape = 5,
  Backspace = 6,
  Delete = 7,
  Home = 8,
  End = 9,
  Tab = 10,
  CtrlLetter = 11,
};

// Where x lies on a line of text: its left edge, its centre, its right edge.
enum class Align : int { Left = 0, Center = 1, Right = 2 };

struct Font {
  float size = 12;       // em size, logical units
  int weight = 0;        // 0 to 3: regular, medium, semibold, bold
  bool tabular = false;  // digits of equal width
  float tracking = 0;    // extra space after each character, logical units
};

// A decoded picture: rows from the top, 4 bytes a pixel (red, green, blue, alpha), straight
// alpha. Whoever rewrites the pixels changes `revision`, so painters upload it again.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  std::int64_t revision = 0;
};

}  // namespace kelva
