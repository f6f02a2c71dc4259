// Developer tool, not part of the product: renders every filter of the catalogue on the
// synthetic test frame through the CPU reference renderer and writes one contact-sheet PNG
// with the filter names, so a filter whose picture is blank, a copy of the source or noise
// shows at a glance. It also prints, per filter, how much of the frame differs from the
// source.
//
//   kelva_contact_sheet [output.png] [--quality 0|1|2] [--tile WIDTH] [--time SECONDS]
//                       [--diagnostic N] [--comparison] [--filters FIRST-LAST]

#include "params.h"
#include "render_cpu.h"
#include "settings.h"
#include "test_image.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The initialisers are what a run without arguments uses. The filter range is stored as requested;
// main limits it to the catalogue.
struct Options {
    std::string output = "kelva_contact_sheet.png";
    int quality = 1;
    int tileW = 320;
    double time = 1.0;
    int diagnostic = 0;
    bool comparison = false; // the look the self-test compares with
    int first = 0;           // range of filters on the sheet
    int last = -1;           // -1: up to the last one
};

// Accepts text only if all of it is one decimal number within lo to hi, and writes out only then.
// An empty string leaves end at text and fails; a number too big for long saturates and then fails
// the range check.
bool parseInt(const char* text, int lo, int hi, int& out)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < lo || v > hi)
        return false;
    out = static_cast<int>(v);
    return true;
}

// Reads the arguments left to right, so a repeated option keeps its last value. A value option at
// the very end has no value, matches no branch before the last and is refused like an unknown
// flag.
bool parseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--quality" && hasValue) {
            if (!parseInt(argv[++i], 0, 2, o.quality))
                return false;
        } else if (a == "--tile" && hasValue) {
            if (!parseInt(argv[++i], 64, 1920, o.tileW))
                return false;
        } else if (a == "--diagnostic" && hasValue) {
            if (!parseInt(argv[++i], 0, 7, o.diagnostic))
                return false;
        } else if (a == "--time" && hasValue) {
            char* end = nullptr;
            o.time = std::strtod(argv[++i], &end);
            // Rejects trailing text such as "1.5s", and also inf and nan, which strtod itself
            // accepts.
            if (*end != '\0' || !std::isfinite(o.time))
                return false;
        } else if (a == "--filters" && hasValue) {
            const std::string range = argv[++i];
            const std::size_t dash = range.find('-');
            // "5-9" gives 5 and 9. Without a dash substr takes the whole text, so "7" means 7 to
            // 7; "-3" leaves the lower end empty, which parseInt refuses.
            const std::string lo = range.substr(0, dash);
            const std::string hi = dash == std::string::npos ? lo : range.substr(dash + 1);
            if (!parseInt(lo.c_str(), 0, 999, o.first) || !parseInt(hi.c_str(), 0, 999, o.last) || o.last < o.first)
                return false;
        } else if (a == "--comparison") {
            o.comparison = true;
        } else if (!a.empty() && a[0] != '-') {
            o.output = a;
        } else {
            return false;
        }
    }
    return true;
}

// Display-referred float to an 8-bit channel; lights above white clip.
unsigned char toByte(float v)
{
    // Written as a negated comparison so that NaN lands here too and never reaches lround.
    if (!(v > 0.0f))
        return 0;
    return static_cast<unsigned char>(std::lround(std::min(v, 1.0f) * 255.0f));
}

// Copies a bottom-up float RGBA picture into the tile at (ox, oy) of a top-down ARGB32 sheet
// (opaque: the frames here have alpha 1). Non-finite values show as magenta.
void blit(const std::vector<float>& rgba, int w, int h, int rowFloats, unsigned char* sheet, int stride, int ox, int oy)
{
    for (int y = 0; y < h; ++y) {
        // The source's last row is the top of the picture, so tile row 0 reads row h - 1.
        const float* row = rgba.data() + static_cast<std::size_t>(h - 1 - y) * rowFloats;
        // The stride counts bytes and ox counts pixels, so the row is found before the cast and ox
        // added after it.
        auto* out = reinterpret_cast<std::uint32_t*>(sheet + static_cast<std::size_t>(oy + y) * stride) + ox;
        for (int x = 0; x < w; ++x) {
            const float* px = row + x * 4;
            const bool finite = std::isfinite(px[0]) && std::isfinite(px[1]) && std::isfinite(px[2]);
            const std::uint32_t r = finite ? toByte(px[0]) : 255;
            const std::uint32_t g = finite ? toByte(px[1]) : 0;
            const std::uint32_t b = finite ? toByte(px[2]) : 255;
            // Cairo's ARGB32 holds premultiplied colour in native-endian 32-bit words; with alpha
            // at 255 the channels need no scaling.
            out[x] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }
}

struct Difference {
    double changed = 0; // fraction of pixels that differ from the source
    double mean = 0;    // mean absolute difference over all channels
    bool finite = true;
};

// Walks both pictures four floats at a time, alpha included, so out must hold at least as many
// floats as src. A pixel counts once in changed however many of its channels differ.
Difference compare(const std::vector<float>& out, const std::vector<float>& src)
{
    Difference d;
    std::size_t changed = 0;
    double sum = 0;
    for (std::size_t i = 0; i < src.size(); i += 4) {
        bool differs = false;
        for (int c = 0; c < 4; ++c) {
            const float v = out[i + c];
            if (!std::isfinite(v))
                d.finite = false;
            const double diff = std::fabs(static_cast<double>(v) - src[i + c]);
            sum += diff;
            // A NaN difference fails this test and makes the sum NaN, so finite is the field that
            // reports it reliably.
            differs = differs || diff > 1e-6;
        }
        changed += differs ? 1 : 0;
    }
    const std::size_t pixels = src.size() / 4;
    d.changed = pixels ? static_cast<double>(changed) / static_cast<double>(pixels) : 0;
    d.mean = src.empty() ? 0 : sum / static_cast<double>(src.size());
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    Options opt;
    if (!parseOptions(argc, argv, opt)) {
        std::fprintf(stderr,
                     "usage: %s [output.png] [--quality 0|1|2] [--tile 64..1920] [--time SECONDS] "
                     "[--diagnostic 0..7] [--comparison] [--filters FIRST-LAST]\n",
                     argv[0]);
        return 2;
    }

    const int w = opt.tileW;
    const int h = std::max(1, w * 9 / 16);
    const int label = 18;
    const int gap = 6;
    const int first = std::min(opt.first, vgx::filterCount() - 1);
    // Both ends are limited by the same last index and the parser refuses a reversed range, so
    // last is not below first and the sheet has at least one filter.
    const int last = opt.last < 0 ? vgx::filterCount() - 1 : std::min(opt.last, vgx::filterCount() - 1);
    const int count = last - first + 1;
    const int cols = std::min(6, count + 1);
    // Rounds up to whole rows: 50 filters and the source make 51 tiles, and (51 + 5) / 6 gives 9
    // rows of 6.
    const int rows = (count + 1 + cols - 1) / cols; // the source comes first
    const int sheetW = cols * (w + gap) + gap;
    const int sheetH = rows * (h + label + gap) + gap;

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sheetW, sheetH);
    // Cairo reports failure, such as a sheet too large, through the surface's status rather than a
    // null pointer.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "cannot create a %d x %d sheet\n", sheetW, sheetH);
        return 1;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.08, 0.08, 0.09);
    cairo_paint(cr);
    // Finishes the background paint before blit writes to the pixel memory directly; cairo
    // requires this before outside access.
    cairo_surface_flush(surface);

    const std::vector<float> src = vgx::syntheticImage(w, h);
    // Source, destination and window all cover the whole tile-sized frame, and rows are counted in
    // floats, four to a pixel. The same geometry serves every filter.
    vgx::FrameGeom geom;
    geom.frameW = w;
    geom.frameH = h;
    geom.srcW = geom.winX2 = w;
    geom.srcH = geom.winY2 = h;
    geom.srcRow = geom.dstRow = w * 4;

    std::vector<float> out(src.size());
    // Reused from filter to filter, so it may still hold the pyramid of an earlier one.
    std::vector<float> hi;
    std::vector<std::string> names;
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    bool allFinite = true;

    // Tile 0 is the source and tile i shows filter first + i - 1. Each pass adds exactly one name,
    // which lets the label loop index names by tile.
    for (int i = 0; i <= count; ++i) {
        // With 320 x 180 tiles in 6 columns, tile 7 is in column 1 of row 1: ox = 6 + 326 = 332
        // and oy = 6 + 204 = 210.
        const int ox = gap + (i % cols) * (w + gap);
        const int oy = gap + (i / cols) * (h + label + gap);
        if (i == 0) {
            blit(src, w, h, w * 4, pixels, stride, ox, oy);
            names.push_back("Source");
            continue;
        }
        const int filter = first + i - 1;
        vgx::Settings s;
        s.filter = filter;
        s.quality = opt.quality;
        s.diagnostic = opt.diagnostic;
        if (opt.comparison) {
            s.chroma = 40;
            s.reflection = 20;
            s.diffusion = 10;
            s.bloom = 20;
        }
        const VgxParams P = vgx::buildParams(s, geom, opt.time);
        // Only blocks with pyramid levels read highlights. Their pyramid has to be built from this
        // block before the render; other filters get a null pointer instead of stale data.
        if (P.hiLevels > 0)
            vgx::buildHighlightsCPU(P, src.data(), hi);
        vgx::renderCPUParallel(P, src.data(), P.hiLevels > 0 ? hi.data() : nullptr, out.data(), 0);
        blit(out, w, h, w * 4, pixels, stride, ox, oy);

        const char* name = vgx::filterInfo(filter)->name;
        const Difference d = compare(out, src);
        // One non-finite filter makes the exit code 1, but the loop goes on so that the sheet
        // still shows every tile.
        allFinite = allFinite && d.finite;
        std::printf("%2d %-26s changed %5.1f%%  mean |diff| %.4f%s\n", filter, name, d.changed * 100.0, d.mean,
                    d.finite ? "" : "  NOT FINITE");
        names.push_back(std::to_string(filter) + "  " + name);
    }
    // Tells cairo that the pixels changed behind its back; it must come after the last blit and
    // before the labels are drawn.
    cairo_surface_mark_dirty(surface);

    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12.0);
    cairo_set_source_rgb(cr, 0.92, 0.92, 0.92);
    for (int i = 0; i <= count; ++i) {
        const int ox = gap + (i % cols) * (w + gap);
        const int oy = gap + (i / cols) * (h + label + gap);
        // The text baseline sits 5 pixels above the bottom of the 18-pixel strip under the tile,
        // leaving room for descenders.
        cairo_move_to(cr, ox + 2, oy + h + label - 5);
        cairo_show_text(cr, names[static_cast<std::size_t>(i)].c_str());
    }

    // The status is kept in a variable because the surface is released before it is checked, so
    // the failure path leaks nothing.
    const cairo_status_t written = cairo_surface_write_to_png(surface, opt.output.c_str());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    if (written != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "cannot write %s: %s\n", opt.output.c_str(), cairo_status_to_string(written));
        return 1;
    }
    std::printf("wrote %s (filters %d to %d)\n", opt.output.c_str(), first, last);
    // Exit codes: 0 when every rendered value is finite, 1 for a non-finite value or a sheet that
    // could not be created or written, 2 for bad arguments.
    return allFinite ? 0 : 1;
}
