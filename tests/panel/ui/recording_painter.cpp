/*
 * Turns paint operations into a list of PaintCall records that tests can search, without drawing a
 * pixel. Drawing and clip operations go through add(), which stamps the name and the current clip
 * depth, and then fill in just the fields they use, leaving the rest at their defaults. The
 * queries scan that list in paint order and return copies, so their results outlive the next
 * clear(). Calls pile up until clear(), which has to run between frames if a query is to see one
 * frame only.
 */
#include "recording_painter.h"

#include <gtest/gtest.h>

namespace kelvatest {

// Resets the clip state as well, so an unbalanced frame does not make balanced() fail for the next
// one.
void RecordingPainter::clear() {
    calls.clear();
    depth_ = 0;
    underflow_ = false;
}

std::vector<PaintCall> RecordingPainter::of(const std::string& op) const {
    std::vector<PaintCall> found;
    for (const PaintCall& c : calls)
        if (c.op == op) found.push_back(c);
    return found;
}

// A clip operation is recorded with the depth before its own effect: an outermost pushClip has
// depth 0 and is left out, while its matching popClip has depth 1 and is included.
std::vector<PaintCall> RecordingPainter::clipped(const std::string& op) const {
    std::vector<PaintCall> found;
    for (const PaintCall& c : calls)
        if (c.op == op && c.clipDepth > 0) found.push_back(c);
    return found;
}

std::vector<std::string> RecordingPainter::texts() const {
    std::vector<std::string> found;
    for (const PaintCall& c : calls)
        if (c.op == "drawText") found.push_back(c.text);
    return found;
}

// The failure is not fatal: the test goes on with a default PaintCall, whose position and sizes
// mean nothing.
PaintCall RecordingPainter::text(const std::string& utf8) const {
    for (const PaintCall& c : calls)
        if (c.op == "drawText" && c.text == utf8) return c;
    ADD_FAILURE() << "no text \"" << utf8 << "\" in the frame";
    return {};
}

bool RecordingPainter::drew(const std::string& utf8) const {
    for (const PaintCall& c : calls)
        if (c.op == "drawText" && c.text == utf8) return true;
    return false;
}

float RecordingPainter::widthOf(const std::string& utf8, const kelva::Font& font) {
    int characters = 0;
    // Counts UTF-8 characters by skipping continuation bytes, 0x80 to 0xBF, so the two bytes C2 B7
    // count as one. The unsigned type matters: as negative chars those bytes would pass the first
    // comparison.
    for (unsigned char c : utf8)
        if (c < 0x80 || c > 0xBF) ++characters;
    // Otherwise an empty text would get minus one tracking as its width. Three characters at size
    // 11 with tracking 1 give 16.5 + 2 = 18.5.
    if (characters == 0) return 0;
    return characters * font.size * 0.5f + (characters - 1) * font.tracking;
}

// The reference holds only until the next add(), which may move the vector's storage.
PaintCall& RecordingPainter::add(const char* op) {
    calls.emplace_back();
    calls.back().op = op;
    calls.back().clipDepth = depth_;
    return calls.back();
}

void RecordingPainter::fillRect(kelva::Rect r, kelva::Color color) {
    PaintCall& c = add("fillRect");
    c.rect = r;
    c.color = color;
}

void RecordingPainter::fillRoundRect(kelva::Rect r, float radius, kelva::Color color) {
    PaintCall& c = add("fillRoundRect");
    c.rect = r;
    c.radius = radius;
    c.color = color;
}

void RecordingPainter::strokeRoundRect(kelva::Rect r, float radius, kelva::Color color, float width) {
    PaintCall& c = add("strokeRoundRect");
    c.rect = r;
    c.radius = radius;
    c.color = color;
    c.width = width;
}

void RecordingPainter::fillEllipse(kelva::Pt centre, float rx, float ry, kelva::Color color) {
    PaintCall& c = add("fillEllipse");
    c.centre = centre;
    c.rx = rx;
    c.ry = ry;
    c.color = color;
}

void RecordingPainter::strokeEllipse(kelva::Pt centre, float rx, float ry, kelva::Color color, float width) {
    PaintCall& c = add("strokeEllipse");
    c.centre = centre;
    c.rx = rx;
    c.ry = ry;
    c.color = color;
    c.width = width;
}

void RecordingPainter::strokeArc(kelva::Pt centre, float radius, float from, float to, kelva::Color color,
                                 float width) {
    PaintCall& c = add("strokeArc");
    c.centre = centre;
    c.radius = radius;
    c.from = from;
    c.to = to;
    c.color = color;
    c.width = width;
}

// Borrows fields that have other meanings elsewhere: the gradient's centre is points[0] and its
// radius is width. Only the inner colour is recorded.
void RecordingPainter::radialGlow(kelva::Pt centre, float radius, kelva::Pt gradientCentre, float gradientRadius,
                                  kelva::Color inner, kelva::Color outer) {
    PaintCall& c = add("radialGlow");
    c.centre = centre;
    c.radius = radius;
    c.points = {gradientCentre};
    c.width = gradientRadius;
    c.color = inner;
    (void)outer;
}

void RecordingPainter::strokePolyline(const std::vector<kelva::Pt>& points, kelva::Color color, float width,
                                      bool closed) {
    PaintCall& c = add("strokePolyline");
    c.points = points;
    c.color = color;
    c.width = width;
    c.closed = closed;
}

void RecordingPainter::fillPolygon(const std::vector<kelva::Pt>& points, kelva::Color color) {
    PaintCall& c = add("fillPolygon");
    c.points = points;
    c.color = color;
}

// The anchor goes into centre unchanged, so with left alignment it is the text's start, not its
// middle. The text is kept whole even if it is wider than maxWidth.
void RecordingPainter::drawText(const std::string& utf8, float x, float y, const kelva::Font& font,
                                kelva::Color color, kelva::Align align, float maxWidth) {
    PaintCall& c = add("drawText");
    c.text = utf8;
    c.centre = {x, y};
    c.font = font;
    c.color = color;
    c.align = align;
    c.maxWidth = maxWidth;
}

float RecordingPainter::measureText(const std::string& utf8, const kelva::Font& font) {
    return widthOf(utf8, font);
}

// Keeps the pointer, not the pixels, but copies the revision, so a later change to the image does
// not alter the record. A null image records revision 0. Opacity is stored as the colour's alpha
// and cover as closed.
void RecordingPainter::drawImage(const kelva::Image* image, kelva::Rect r, float opacity, bool cover) {
    PaintCall& c = add("drawImage");
    c.image = image;
    c.revision = image ? image->revision : 0;
    c.rect = r;
    c.color = {1, 1, 1, opacity};
    c.closed = cover;
}

void RecordingPainter::pushClip(kelva::Rect r) {
    PaintCall& c = add("pushClip");
    c.rect = r;
    ++depth_;
}

void RecordingPainter::popClip() {
    add("popClip");
    // Depth stays at 0 and the flag remembers the stray pop; with a negative depth, a later push
    // would cancel it out and hide the imbalance.
    if (depth_ == 0) underflow_ = true;
    else --depth_;
}

}  // namespace kelvatest
