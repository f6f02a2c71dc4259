/*
 * Draws a fixed test card and echoes the input it gets. The input handlers change a little state
 * (pointer, pressed flag, typed text, notes) and ask for a repaint, and paint() draws the whole
 * card again from that state. start() launches the bridge, whose answer appears in its own box,
 * and begins the timer that moves the swatch's gradient. Callbacks handed to the platform capture
 * `this`, so the panel must outlive them.
 */
#include "test_card/test_card_panel.h"

#include <cmath>
#include <cstdio>

namespace kelva {
namespace {

const Color kInk{237 / 255.0f, 233 / 255.0f, 226 / 255.0f, 1};
const Color kDim{237 / 255.0f, 233 / 255.0f, 226 / 255.0f, 0.55f};
const Color kPanelFill{1, 1, 1, 0.05f};
const Color kLine{1, 1, 1, 0.12f};
const Color kAmber{0.96f, 0.65f, 0.25f, 1};
const Color kCyan{0.30f, 0.78f, 0.92f, 1};
const Color kRose{0.93f, 0.36f, 0.47f, 1};
const Color kGreen{0.45f, 0.85f, 0.50f, 1};
constexpr float kPi = 3.14159265f;

std::string utf8Of(unsigned point) {
  std::string out;
  Json::utf8(out, point);
  return out;
}

// Each name ends in a space so that more text can follow directly; ctrl and shift give "ctrl shift
// ".
std::string modsText(Mods m) {
  std::string text;
  if (m.ctrl) text += "ctrl ";
  if (m.alt) text += "alt ";
  if (m.shift) text += "shift ";
  return text;
}

std::string pointText(Pt p) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.1f, %.1f", p.x, p.y);
  return buffer;
}

// Indexes by the enum's value, so the table has to follow the order of Key. A value outside 0 to
// 11 gives "?" instead of reading past the table.
const char* keyName(Key key) {
  static const char* names[] = {"Left", "Right", "Up", "Down", "Enter", "Escape", "Backspace", "Delete", "Home", "End", "Tab", "CtrlLetter"};
  const int index = static_cast<int>(key);
  return index >= 0 && index < 12 ? names[index] : "?";
}

// The outline sits half a unit inside the fill, from 12.5 to 359.5 against 12 to 360, so a centred
// stroke of width 1 ends flush with the fill's edge.
void section(Painter& painter, float top, float height, const char* title) {
  painter.fillRoundRect({12, top, 348, height}, 10, kPanelFill);
  painter.strokeRoundRect({12.5f, top + 0.5f, 347, height - 1}, 10, kLine, 1);
  painter.drawText(title, 24, top + 14, Font{9, 2, false, 1.2f}, kDim, Align::Left, 0);
}

}  // namespace

void Panel::Store::stop() {
  // A default-made store has no platform, and stopping it does nothing.
  if (platform) platform->stopBridge();
}

Panel::Panel(Platform* platform) : platform_(platform) {
  store.platform = platform;
  store.settings = platform->loadSettings();
  swatch_.width = 96;
  swatch_.height = 48;
  // Sized once, 96 * 48 * 4 = 18432 bytes. tick() writes by index and never resizes, so this has
  // to come before the first tick().
  swatch_.rgba.resize(96 * 48 * 4);
  // Fills the swatch for the first paint. It takes ticks_ to 1, so this call sets no timer and
  // asks for no repaint; the chain of ticks begins with the timer in start().
  tick();
}

void Panel::start() {
  std::string error, python;
  const bool started = platform_->startBridge([this](const std::string& line) { note("bridge: " + line); },
                                              [this](const std::string& text) { bridgeAnswer_ = text; platform_->repaint(); },
                                              &error, &python);
  // Shows the `python` text on success and the error otherwise; a text reaching the second
  // callback later replaces it.
  bridgeAnswer_ = started ? "started with " + python : error;
  platform_->after(1, [this] { tick(); });
}

void Panel::tick() {
  // A moving gradient so each second re-uploads the picture at the same size.
  ++ticks_;
  for (int y = 0; y < swatch_.height; ++y)
    for (int x = 0; x < swatch_.width; ++x) {
      std::uint8_t* p = &swatch_.rgba[(y * swatch_.width + x) * 4];
      // A triangle wave that slides by each second, so the picture changes but never jumps.
      const float phase = static_cast<float>((x + ticks_ * 8) % (2 * swatch_.width)) / swatch_.width;
      // Folds phase, which runs from 0 to just under 2, into a wave between 0 and 1. At tick 1, x
      // = 40 gives 48 / 96 = 0.5 and t = 0.5, while x = 95 gives about 1.07 and t about 0.93. A
      // shift of 8 columns a tick repeats after 24 ticks.
      const float t = phase <= 1 ? phase : 2 - phase;
      p[0] = static_cast<std::uint8_t>(255 * t);
      p[1] = static_cast<std::uint8_t>(255 * (1 - t));
      // Blue depends on the row alone, from 120 at the top to 120 + 135 * 47 / 48 = 252 at the
      // bottom, so it stays within a byte.
      p[2] = static_cast<std::uint8_t>(120 + 135 * y / swatch_.height);
      p[3] = 255;
    }
  // The picture keeps its address and size, so the new revision number is what marks its pixels as
  // changed.
  ++swatch_.revision;
  if (ticks_ > 1) {
    platform_->after(1, [this] { tick(); });
    platform_->repaint();
  }
}

// Newest first, seven lines at most. At 13 units a line the seventh sits at 604 + 6 * 13 = 682,
// inside the INPUT box that ends at 698.
void Panel::note(const std::string& line) {
  notes_.push_front(line);
  while (notes_.size() > 7) notes_.pop_back();
  platform_->repaint();
}

// The wordmark is drawn 120 wide with its height in proportion, and std::max keeps a zero width
// from being a divisor. Without a picture the name is drawn as text.
void Panel::paint(Painter& painter) {
  // Header: the wordmark (the picture when Resources has it), the version, the scale.
  if (const Image* wordmark = platform_->image("kelva_wordmark.png"))
    painter.drawImage(wordmark, {16, 14, 120, 120.0f * wordmark->height / std::max(wordmark->width, 1)}, 1, false);
  else
    painter.drawText("KELVA", 18, 28, Font{22, 3, false, 5}, kInk, Align::Left, 0);
  painter.drawText("2.1.1", 356, 22, Font{11, 1, true, 0}, kDim, Align::Right, 0);
  char scale[32];
  std::snprintf(scale, sizeof scale, "scale %.2f", platform_->dpiScale());
  painter.drawText(scale, 356, 38, Font{9, 0, true, 0}, kDim, Align::Right, 0);
  painter.drawText("Platform test card", 18, 50, Font{11, 0, false, 0}, kDim, Align::Left, 0);

  drawShapes(painter);
  drawTexts(painter);
  drawImages(painter);

  section(painter, 520, 58, "BRIDGE");
  painter.drawText(bridgeAnswer_, 24, 552, Font{11, 0, false, 0}, kInk, Align::Left, 324);

  section(painter, 586, 112, "INPUT");
  float y = 604;
  for (const std::string& line : notes_) {
    // y starts from the same literal, so the float comparison is exact and only the newest note
    // gets the bright ink.
    painter.drawText(line, 24, y, Font{10, 0, true, 0}, y == 604 ? kInk : kDim, Align::Left, 324);
    y += 13;
  }
  if (!typed_.empty()) painter.drawText(typed_, 356, 590, Font{10, 1, false, 0}, kAmber, Align::Right, 200);

  // A negative x means no pointer, the state at the start and after mouseLeave(). The ring is
  // larger while a button is held.
  if (pointer_.x >= 0) painter.strokeEllipse(pointer_, pressed_ ? 6.0f : 4.0f, pressed_ ? 6.0f : 4.0f, kAmber, 1.5f);
}

void Panel::drawShapes(Painter& painter) {
  section(painter, 64, 150, "SHAPES");
  // Filled and outlined rectangles.
  painter.fillRect({24, 88, 40, 40}, kRose);
  painter.fillRoundRect({72, 88, 40, 40}, 10, kCyan);
  painter.strokeRoundRect({120, 88, 40, 40}, 10, kInk, 2);
  painter.fillRoundRect({168, 88, 10, 40}, 8, kGreen);  // radius limited per axis
  // Ellipses and a glow.
  painter.fillEllipse({210, 108}, 20, 14, kAmber);
  painter.strokeEllipse({262, 108}, 20, 20, kInk, 1.5f);
  painter.radialGlow({318, 108}, 26, {312, 102}, 26, {1, 0.85f, 0.55f, 1}, {1, 0.5f, 0.2f, 0});
  // Arcs: a gauge, its track, a full circle.
  painter.strokeArc({50, 176}, 22, 0.75f * kPi, 2.25f * kPi, kLine, 5);
  // The gauge spans 1.5 pi and fills by tenths: at tick 4 it ends at (0.75 + 0.6) * pi, and at
  // tick 10 it is empty again.
  painter.strokeArc({50, 176}, 22, 0.75f * kPi, (0.75f + 1.5f * ((ticks_ % 10) / 10.0f)) * kPi, kCyan, 5);
  painter.strokeArc({110, 176}, 20, 0, 6.2831f, kRose, 3);
  // Lines and a polygon.
  painter.strokePolyline({{146, 196}, {166, 156}, {186, 196}, {206, 156}, {226, 196}}, kAmber, 3, false);
  painter.strokePolyline({{240, 160}, {270, 160}, {270, 194}, {240, 194}}, kGreen, 2, true);
  painter.fillPolygon({{286, 196}, {316, 154}, {346, 196}}, kCyan);
}

void Panel::drawTexts(Painter& painter) {
  section(painter, 222, 176, "TEXT");
  const char* weights[] = {"Regular 400", "Medium 500", "Semibold 600", "Bold 700"};
  for (int w = 0; w < 4; ++w) painter.drawText(weights[w], 24, 252 + 16.0f * w, Font{12, w, false, 0}, kInk, Align::Left, 0);
  // Alignment around one x, marked by a line.
  painter.fillRect({268, 244, 1, 56}, kLine);
  painter.drawText("left", 268, 252, Font{11, 0, false, 0}, kInk, Align::Left, 0);
  painter.drawText("centre", 268, 270, Font{11, 0, false, 0}, kInk, Align::Center, 0);
  painter.drawText("right", 268, 288, Font{11, 0, false, 0}, kInk, Align::Right, 0);
  // Tabular and proportional figures, tracking, and a cut with an ellipsis.
  painter.drawText("111.1  888.8", 24, 316, Font{12, 0, false, 0}, kDim, Align::Left, 0);
  painter.drawText("111.1  888.8", 24, 332, Font{12, 0, true, 0}, kInk, Align::Left, 0);
  painter.drawText("proportional / tabular", 348, 324, Font{9, 0, false, 0}, kDim, Align::Right, 0);
  painter.drawText("TRACKED CAPITALS", 24, 354, Font{10, 2, false, 2}, kAmber, Align::Left, 0);
  // The escapes are the UTF-8 bytes of a middle dot and an em dash. The space after each also ends
  // the hex escape, which would otherwise take in a following hex digit.
  const std::string longText = "Diffusion \xc2\xb7 Black Pro Mist \xe2\x80\x94 a name far too long for its box";
  painter.fillRect({24, 366, 200, 20}, kPanelFill);
  // 192 is the 200-wide box less 4 units of padding on each side.
  painter.drawText(longText, 28, 376, Font{11, 0, false, 0}, kInk, Align::Left, 192);
  char measured[48];
  // Measures the full text, not the cut one, so the figure is not bound by the 192 above.
  std::snprintf(measured, sizeof measured, "%.1f wide", painter.measureText(longText, Font{11, 0, false, 0}));
  painter.drawText(measured, 348, 376, Font{9, 0, true, 0}, kDim, Align::Right, 0);
}

void Panel::drawImages(Painter& painter) {
  section(painter, 406, 106, "IMAGES AND CLIPS");
  painter.drawImage(&swatch_, {24, 430, 96, 48}, 1, false);
  painter.drawImage(&swatch_, {128, 430, 48, 48}, 1, true);  // covered: the middle square
  painter.drawImage(&swatch_, {184, 430, 48, 48}, 0.4f, false);
  // A clip cuts a circle; a nested clip cuts it again.
  painter.pushClip({244, 430, 100, 48});
  painter.fillEllipse({294, 470}, 46, 46, kRose);
  // Lies inside the outer clip, so the amber circle covers the rose one only from x 294 to 344 and
  // y 430 to 454.
  painter.pushClip({294, 430, 50, 24});
  painter.fillEllipse({294, 470}, 46, 46, kAmber);
  // Two pushes need two pops; a clip left on would cut the labels below and the sections that
  // paint() draws next.
  painter.popClip();
  painter.popClip();
  painter.drawText("stretched", 72, 494, Font{9, 0, false, 0}, kDim, Align::Center, 0);
  painter.drawText("cover", 152, 494, Font{9, 0, false, 0}, kDim, Align::Center, 0);
  painter.drawText("40 %", 208, 494, Font{9, 0, false, 0}, kDim, Align::Center, 0);
  painter.drawText("clips", 294, 494, Font{9, 0, false, 0}, kDim, Align::Center, 0);
}

// ---- input: written down so it can be seen ----

void Panel::mouseMove(Pt p, Mods) {
  pointer_ = p;
  // Only y decides: 3 over the TEXT box (222 to 398), 2 over the BRIDGE box (520 to 578), 0
  // elsewhere. The bounds repeat the tops and heights passed to section(), so a box that moves
  // needs its range changed here and in mouseDown().
  platform_->setCursor(p.y > 222 && p.y < 398 ? 3 : p.y > 520 && p.y < 578 ? 2 : 0);
  platform_->repaint();
}

void Panel::mouseDown(Pt p, Mods mods, int clicks) {
  pressed_ = true;
  pointer_ = p;
  note("down " + pointText(p) + " " + modsText(mods) + "clicks " + std::to_string(clicks));
  // Only a count of exactly 2 copies the answer, so a third click in the same run does not copy it
  // again.
  if (p.y > 520 && p.y < 578 && clicks == 2) platform_->setClipboardText(bridgeAnswer_);
}

void Panel::mouseUp(Pt p, Mods mods) {
  pressed_ = false;
  note("up " + pointText(p) + " " + modsText(mods));
}

void Panel::wheel(Pt p, float notches, Mods mods) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%+.2f", notches);
  note(std::string("wheel ") + buffer + " at " + pointText(p) + " " + modsText(mods));
}

void Panel::mouseLeave() {
  pointer_ = Pt{-1, -1};
  note("leave");
}

void Panel::charInput(unsigned codePoint) {
  typed_ += utf8Of(codePoint);
  if (typed_.size() > 40) typed_.erase(0, typed_.size() - 40);
  // At least four hex digits: 'A' is noted as U+0041, and a longer code point such as 1F600 keeps
  // all its digits.
  note("char U+" + [&] {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", codePoint);
    return std::string(hex);
  }());
}

bool Panel::keyDown(Key key, Mods mods, bool ctrlLetter, char letter) {
  std::string line = std::string("key ") + keyName(key) + " " + modsText(mods);
  if (ctrlLetter) line += std::string(1, letter);
  if (ctrlLetter && letter == 'V') typed_ += platform_->clipboardText();
  if (key == Key::Backspace && !typed_.empty()) typed_.pop_back();
  note(line);
  return true;
}

void Panel::focusLost() {
  // Ends the press here, so the ring shrinks back even if the button's release never reaches the
  // panel.
  pressed_ = false;
  note("focus lost");
}

}  // namespace kelva
