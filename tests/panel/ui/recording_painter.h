// A painter that keeps every call as data, measures text by a fixed rule (half the font size a
// character, plus the tracking between characters) and notices unbalanced clips.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/painter.h"

namespace kelvatest {

struct PaintCall {
    std::string op;  // the Painter operation's name
    kelva::Rect rect;
    kelva::Pt centre;
    float radius = 0, rx = 0, ry = 0, from = 0, to = 0, width = 0;
    std::vector<kelva::Pt> points;
    bool closed = false;
    kelva::Color color;
    std::string text;
    kelva::Font font;
    kelva::Align align = kelva::Align::Left;
    float maxWidth = 0;
    const kelva::Image* image = nullptr;
    std::int64_t revision = 0;
    int clipDepth = 0;  // clips open when the call came
};

class RecordingPainter : public kelva::Painter {
public:
    // Forgets the last frame.
    void clear();
    // Every pushed clip was popped and no pop came without its push.
    bool balanced() const { return depth_ == 0 && !underflow_; }
    std::vector<PaintCall> calls;

    // The calls of one operation; the texts drawn, in order.
    std::vector<PaintCall> of(const std::string& op) const;
    // The same, only those drawn under at least one clip (the main area, a card's inside).
    std::vector<PaintCall> clipped(const std::string& op) const;
    std::vector<std::string> texts() const;
    // The first drawText of exactly this text; fails the test when there is none.
    PaintCall text(const std::string& utf8) const;
    bool drew(const std::string& utf8) const;

    static float widthOf(const std::string& utf8, const kelva::Font& font);

    void fillRect(kelva::Rect r, kelva::Color color) override;
    void fillRoundRect(kelva::Rect r, float radius, kelva::Color color) override;
    void strokeRoundRect(kelva::Rect r, float radius, kelva::Color color, float width) override;
    void fillEllipse(kelva::Pt centre, float rx, float ry, kelva::Color color) override;
    void strokeEllipse(kelva::Pt centre, float rx, float ry, kelva::Color color, float width) override;
    void strokeArc(kelva::Pt centre, float radius, float from, float to, kelva::Color color, float width) override;
    void radialGlow(kelva::Pt centre, float radius, kelva::Pt gradientCentre, float gradientRadius, kelva::Color inner,
                    kelva::Color outer) override;
    void strokePolyline(const std::vector<kelva::Pt>& points, kelva::Color color, float width, bool closed) override;
    void fillPolygon(const std::vector<kelva::Pt>& points, kelva::Color color) override;
    void drawText(const std::string& utf8, float x, float y, const kelva::Font& font, kelva::Color color,
                  kelva::Align align, float maxWidth) override;
    float measureText(const std::string& utf8, const kelva::Font& font) override;
    void drawImage(const kelva::Image* image, kelva::Rect r, float opacity, bool cover) override;
    void pushClip(kelva::Rect r) override;
    void popClip() override;

private:
    PaintCall& add(const char* op);
    int depth_ = 0;
    bool underflow_ = false;
};

}  // namespace kelvatest
