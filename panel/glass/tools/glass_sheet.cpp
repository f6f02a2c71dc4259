// Developer tool, not part of the product: renders every filter's glass in the library's
// thumbnail pose, once with the panel's coarse meshes and once with the glass service's fine
// meshes, and writes one labelled PNG, so a glass with a wrong shape, a missing facet or a
// broken pixel shows at a glance.
//
//   kelva_glass_sheet [output.png] [--tile PIXELS] [--filters FIRST-LAST]

#include "panel/glass/glass_renderer.h"
#include "settings.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Copies top-down RGBA bytes into the tile at (ox, oy) of an ARGB32 sheet.
void blit(const std::vector<std::uint8_t>& rgba, int size, unsigned char* sheet, int stride, int ox, int oy)
{
    for (int y = 0; y < size; ++y) {
        // The stride counts bytes and may be wider than the pixels of a row, so the row is found
        // on the byte pointer; ox is added after the cast and counts whole pixels.
        auto* out = reinterpret_cast<std::uint32_t*>(sheet + static_cast<std::size_t>(oy + y) * stride) + ox;
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            // Cairo's ARGB32 is one native-endian word with alpha in the top byte and
            // premultiplied colour. Alpha is forced to 255 and the fourth source byte ignored, so
            // the colours need no multiplying.
            out[x] = 0xff000000u | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string output = "kelva_glass_sheet.png";
    int tile = 165;
    int first = 0, last = 49;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--tile" && i + 1 < argc) {
            // Text that is not a number gives 0 here, which the range check rejects. A --tile
            // without a value never reaches this branch and ends at the usage message.
            tile = std::atoi(argv[++i]);
            if (tile < 32 || tile > 1024) {
                std::fprintf(stderr, "--tile takes 32 to 1024 pixels\n");
                return 2;
            }
        } else if (a == "--filters" && i + 1 < argc) {
            // Both numbers are required, so a single filter is written as 7-7; a plain 7 converts
            // only one value and is refused.
            if (std::sscanf(argv[++i], "%d-%d", &first, &last) != 2 || first < 0 || last > 49 || last < first) {
                std::fprintf(stderr, "--filters takes FIRST-LAST within 0-49\n");
                return 2;
            }
        } else if (!a.empty() && a[0] != '-') {
            output = a;
        } else {
            std::fprintf(stderr, "usage: %s [output.png] [--tile PIXELS] [--filters FIRST-LAST]\n", argv[0]);
            return 2;
        }
    }

    const int count = last - first + 1;
    const int pairsPerRow = std::min(5, count);
    const int gap = 8, label = 20;
    const int pairW = 2 * tile + 2;
    const int sheetW = pairsPerRow * (pairW + gap) + gap;
    // The row count rounds up. With the defaults, 50 filters give (50 + 4) / 5 = 10 rows of 165 +
    // 20 + 8 = 193 pixels, so the sheet is 1938 high and 5 * 340 + 8 = 1708 wide.
    const int sheetH = (count + pairsPerRow - 1) / pairsPerRow * (tile + label + gap) + gap;

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sheetW, sheetH);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "cannot create a %d x %d sheet\n", sheetW, sheetH);
        return 1;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.13);
    cairo_paint(cr);
    // Cairo must finish its pending drawing before the pixels are written directly, and be told of
    // the change by the mark_dirty call after the loop before it draws again.
    cairo_surface_flush(surface);

    kelva::GlassRenderer coarse, fine;
    fine.fineMesh = true;
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < count; ++i) {
        const int filter = first + i;
        // Cells fill row by row: with the defaults, i = 7 is column 2 of row 1, at ox = 8 + 2 *
        // 340 = 688 and oy = 8 + 193 = 201.
        const int ox = gap + (i % pairsPerRow) * (pairW + gap);
        const int oy = gap + (i / pairsPerRow) * (tile + label + gap);
        coarse.render(kelva::thumbnailPose(filter), tile, tile, rgba);
        blit(rgba, tile, pixels, stride, ox, oy);
        fine.render(kelva::thumbnailPose(filter), tile, tile, rgba);
        blit(rgba, tile, pixels, stride, ox + tile + 2, oy);
    }
    cairo_surface_mark_dirty(surface);

    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    cairo_set_source_rgb(cr, 0.93, 0.915, 0.885);
    for (int i = 0; i < count; ++i) {
        const int filter = first + i;
        // Must stay the same formula as in the render loop, or the labels drift from their tiles.
        const int ox = gap + (i % pairsPerRow) * (pairW + gap);
        const int oy = gap + (i / pairsPerRow) * (tile + label + gap);
        const std::string text = std::to_string(filter) + "  " + vgx::filterInfo(filter)->name + "   (coarse | fine)";
        // The y is the text's baseline, 14 pixels into the 20 pixel strip under the tiles.
        cairo_move_to(cr, ox + 2, oy + tile + 14);
        cairo_show_text(cr, text.c_str());
    }

    cairo_destroy(cr);
    const cairo_status_t written = cairo_surface_write_to_png(surface, output.c_str());
    // The status was taken before this, so the surface can go on both the success and the failure
    // path.
    cairo_surface_destroy(surface);
    if (written != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s\n", output.c_str());
    return 0;
}
