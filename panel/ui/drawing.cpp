// Shared drawing helpers: vector icons, the popover card, captions, word wrap and paragraphs.
#include <algorithm>
#include <cmath>

#include "palette.h"
#include "panel.h"

namespace kelva {

namespace {

constexpr float kPi = 3.14159265358979f;

// Strokes and fills of one icon, in units of its size around its centre.
struct IconPen {
    // Held by reference, so a pen must not outlive its painter; icon builds one per call on the
    // stack.
    Painter& painter;
    Pt centre;
    float s;
    Color colour;
    // Already in canvas units, unlike the coordinates passed to the methods, so it is not
    // multiplied by s.
    float width;

    // Maps icon units to the canvas, with b growing downwards. For centre (29, 687.5) and size 14,
    // at(0, -0.5) is (29, 680.5).
    Pt at(float a, float b) const { return {centre.x + a * s, centre.y + b * s}; }
    void line(float a0, float b0, float a1, float b1) const {
        painter.strokePolyline({at(a0, b0), at(a1, b1)}, colour, width, false);
    }
    void polyline(std::initializer_list<Pt> units, bool closed = false) const {
        std::vector<Pt> points;
        for (Pt u : units) points.push_back(at(u.x, u.y));
        painter.strokePolyline(points, colour, width, closed);
    }
    // Angles are in radians and pass through unscaled. They run clockwise on screen: -kPi / 2 is
    // the top, 0 the right and kPi / 2 the bottom.
    void arc(float a, float b, float r, float from, float to) const {
        painter.strokeArc(at(a, b), r * s, from, to, colour, width);
    }
    void circle(float a, float b, float r) const { painter.strokeEllipse(at(a, b), r * s, r * s, colour, width); }
    void dot(float a, float b, float r) const { painter.fillEllipse(at(a, b), r * s, r * s, colour); }
    Rect box(float a, float b, float w, float h) const { return {centre.x + a * s, centre.y + b * s, w * s, h * s}; }
    void outlinedBox(float a, float b, float w, float h, float r) const {
        painter.strokeRoundRect(box(a, b, w, h), r * s, colour, width);
    }
    // Ten corners 36 degrees apart, starting at the top and alternating between the outer radius
    // 0.5 and the inner 0.21. The tip reaches 0.5 up but the lower points only about 0.4 down, so
    // the 0.04 shift centres the shape by its height.
    std::vector<Pt> star() const {
        std::vector<Pt> points;
        for (int i = 0; i < 10; ++i) {
            const float a = i * kPi / 5 - kPi / 2;
            const float r = i % 2 == 0 ? 0.5f : 0.21f;
            points.push_back(at(r * std::cos(a), r * std::sin(a) + 0.04f));
        }
        return points;
    }
};

}  // namespace

// Draws one icon centred on the given point; an unknown kind draws nothing. Line width grows with
// size but stays at least 1, so size 10 gives 0.88 raised to 1, while size 20 gives 1.76.
void Panel::icon(int kind, Pt centre, float size, const Color& colour) {
    const IconPen pen{*painter, centre, size, colour, std::max(1.f, 0.088f * size)};
    switch (kind) {
    case Icon::Undo:
        pen.line(-0.45f, -0.2f, 0.12f, -0.2f);
        pen.arc(0.12f, 0.05f, 0.25f, -kPi / 2, kPi / 2);
        pen.line(0.12f, 0.3f, -0.2f, 0.3f);
        pen.polyline({{-0.26f, -0.39f}, {-0.45f, -0.2f}, {-0.26f, -0.01f}});
        break;
    case Icon::Redo:
        pen.line(0.45f, -0.2f, -0.12f, -0.2f);
        pen.arc(-0.12f, 0.05f, 0.25f, kPi / 2, 3 * kPi / 2);
        pen.line(-0.12f, 0.3f, 0.2f, 0.3f);
        pen.polyline({{0.26f, -0.39f}, {0.45f, -0.2f}, {0.26f, -0.01f}});
        break;
    case Icon::Reset:
        // The sweep stops 0.75 radians short of a full turn, leaving an opening just left of the
        // top where the arrowhead sits.
        pen.arc(0, 0, 0.36f, -kPi / 2, 3.9623889f);
        pen.polyline({{0.05f, -0.52f}, {-0.12f, -0.36f}, {0.05f, -0.2f}});
        break;
    case Icon::Sliders:
        // The pairs are not points: the first value is the row's height and the second the knob's
        // place along it. The line is split around the knob, so {-0.3, 0.18} draws -0.45 to 0.08
        // and 0.28 to 0.45, with the ring filling the gap.
        for (Pt row : {Pt{-0.3f, 0.18f}, Pt{0, -0.2f}, Pt{0.3f, 0.06f}}) {
            const float y = row.x, k = row.y;
            pen.line(-0.45f, y, k - 0.1f, y);
            pen.line(k + 0.1f, y, 0.45f, y);
            pen.circle(k, y, 0.1f);
        }
        break;
    case Icon::ChevronDown: pen.polyline({{-0.32f, -0.16f}, {0, 0.16f}, {0.32f, -0.16f}}); break;
    case Icon::ChevronUp: pen.polyline({{-0.32f, 0.16f}, {0, -0.16f}, {0.32f, 0.16f}}); break;
    case Icon::ChevronLeft: pen.polyline({{0.2f, -0.5f}, {-0.2f, 0}, {0.2f, 0.5f}}); break;
    case Icon::ChevronRight: pen.polyline({{-0.2f, -0.5f}, {0.2f, 0}, {-0.2f, 0.5f}}); break;
    case Icon::LockClosed:
        painter->fillRoundRect(pen.box(-0.33f, -0.02f, 0.66f, 0.5f), 0.08f * size, colour);
        pen.arc(0, -0.2f, 0.2f, kPi, 2 * kPi);
        pen.line(0.2f, -0.2f, 0.2f, 0);
        pen.line(-0.2f, -0.2f, -0.2f, 0);
        break;
    case Icon::LockOpen:
        pen.outlinedBox(-0.33f, -0.02f, 0.66f, 0.5f, 0.08f);
        pen.arc(0.36f, -0.2f, 0.2f, kPi, 2 * kPi);
        pen.line(0.56f, -0.2f, 0.56f, -0.02f);
        break;
    case Icon::Grid:
        for (Pt c : {Pt{-0.23f, -0.23f}, Pt{0.23f, -0.23f}, Pt{-0.23f, 0.23f}, Pt{0.23f, 0.23f}})
            pen.outlinedBox(c.x - 0.17f, c.y - 0.17f, 0.34f, 0.34f, 0.06f);
        break;
    case Icon::Power:
        // Both ends stop 0.62 radians from the top, so the vertical bar passes through an even
        // opening.
        pen.arc(0, 0, 0.38f, -0.9507964f, 4.0923891f);
        pen.line(0, -0.5f, 0, -0.08f);
        break;
    case Icon::Dice: {
        pen.outlinedBox(-0.42f, -0.42f, 0.62f, 0.62f, 0.12f);
        // The order matters: the back die is outlined first, then a background fill hides the part
        // behind the front die, then the front outline goes on top. Growing the fill by half the
        // line width makes it reach the outer edge of that outline.
        const float grow = pen.width / 2;
        Rect front = pen.box(-0.2f, -0.2f, 0.62f, 0.62f);
        painter->fillRoundRect({front.x - grow, front.y - grow, front.w + 2 * grow, front.h + 2 * grow}, 0.13f * size,
                               kBackground);
        pen.outlinedBox(-0.2f, -0.2f, 0.62f, 0.62f, 0.12f);
        // The front box spans -0.2 to 0.42, so its middle is 0.11 and pips at 0 and 0.22 sit
        // evenly around it.
        for (Pt d : {Pt{0, 0}, Pt{0.22f, 0.22f}, Pt{0, 0.22f}, Pt{0.22f, 0}}) pen.dot(d.x, d.y, 0.055f);
        break;
    }
    // Both star icons share the same corners, so switching between outline and fill does not move
    // the shape.
    case Icon::Star: painter->strokePolyline(pen.star(), colour, pen.width, true); break;
    case Icon::StarFilled: painter->fillPolygon(pen.star(), colour); break;
    case Icon::Close:
        pen.line(-0.32f, -0.32f, 0.32f, 0.32f);
        pen.line(0.32f, -0.32f, -0.32f, 0.32f);
        break;
    case Icon::Search:
        pen.circle(-0.08f, -0.08f, 0.3f);
        pen.line(0.15f, 0.15f, 0.42f, 0.42f);
        break;
    case Icon::Check: pen.polyline({{-0.34f, 0}, {-0.1f, 0.25f}, {0.36f, -0.3f}}); break;
    case Icon::UpDown:
        pen.polyline({{-0.22f, -0.12f}, {0, -0.34f}, {0.22f, -0.12f}});
        pen.polyline({{-0.22f, 0.12f}, {0, 0.34f}, {0.22f, 0.12f}});
        break;
    default: break;
    }
}

// The shadow is four translucent layers grown by 8, 6, 4 and 2 units. They overlap, so it darkens
// towards the card; the corner radius grows with each layer to keep the curves parallel. The
// opaque body must come last to cover their middles.
void Panel::card(const Rect& r) {
    for (int n = 4; n >= 1; --n) {
        const float g = 2.f * n;
        painter->fillRoundRect({r.x - g, r.y - g, r.w + 2 * g, r.h + 2 * g}, g + 10, {0, 0, 0, 0.09f});
    }
    painter->fillRoundRect(r, 10, kBackground);
    painter->strokeRoundRect({r.x + 0.5f, r.y + 0.5f, r.w - 1, r.h - 1}, 10, {1, 1, 1, 0.1f}, 1);
}

void Panel::caption(const std::string& label, float x, float y, const Color& colour, Align align) {
    std::string upper = label;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    painter->drawText(upper, x, y, kCaptionFont, colour, align, 0);
}

// Greedy wrap at spaces only. Runs of spaces collapse to one, and empty or all-space text gives no
// lines. A word wider than maxWidth is not split but gets a line to itself, so a line can exceed
// the limit.
std::vector<std::string> Panel::wrapText(const std::string& text, const Font& font, float maxWidth) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        const std::size_t end = text.find(' ', i);
        const std::string word = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? text.size() : end;
        if (line.empty()) {
            line = word;
            continue;
        }
        std::string candidate = line + " " + word;
        // The whole candidate is measured, not a sum of word widths, so the space counts too. A
        // line exactly maxWidth wide still fits.
        if (painter->measureText(candidate, font) > maxWidth) {
            lines.push_back(line);
            line = word;
        } else {
            line = std::move(candidate);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Returns the height taken, with y as the top edge. Passing draw as false measures the text
// without painting it, using the same wrapping. A maxLines of 0 or less means no limit; lines
// beyond a limit are dropped without an ellipsis.
float Panel::paragraph(const std::string& text, float x, float y, float maxWidth, const Font& font,
                       const Color& colour, bool draw, int maxLines) {
    std::vector<std::string> lines = wrapText(text, font, maxWidth);
    if (maxLines > 0 && static_cast<int>(lines.size()) > maxLines) lines.resize(maxLines);
    // Rounded so that lines advance by whole units. Size 11 gives 14.3, so 14; three lines return
    // 42 and are centred at y + 7, y + 21 and y + 35.
    const float lineHeight = std::round(font.size * 1.3f);
    if (draw)
        for (std::size_t i = 0; i < lines.size(); ++i)
            painter->drawText(lines[i], x, y + (i + 0.5f) * lineHeight, font, colour, Align::Left, maxWidth);
    return lineHeight * static_cast<float>(lines.size());
}

}  // namespace kelva
