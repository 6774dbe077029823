/*
 * Draws strips of cells with cairo and hands them out through the process-wide cache of drawn
 * images. makeStrip builds a key from the sizes, counts and texts, and drawStrip runs only when
 * the cache holds no bitmap under that key. drawStrip paints frame by frame and leaves cells that
 * are neither lit nor labelled to drawUnlitSwitchCell, which is drawFramedCell with fixed colours.
 */
#include "gui/panes/common/ButtonStrip.h"

#include "gui/panes/common/LayerPageArt.h"

#include "platform/gui/CBitmap.h"

#include <cairo.h>

#include <string>

namespace
{
CBitmap* drawStrip(int width, int height, int frames, int cells, const char* const* texts)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height * frames);
    cairo_t* cr = cairo_create(surface);
    const double cellWidth = double(width) / cells;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < cells; ++c)
        {
            // With several cells the frame number picks the lit one. A single cell is lit in its
            // last frame only: with 2 frames, frame 0 is off and frame 1 is on.
            const bool lit = cells == 1 ? f == frames - 1 : c == f;
            const bool named = texts != nullptr && texts[c] != nullptr;
            // An unnamed cell is a switch that shows nothing else: unlit, it is drawn as a switch that is off.
            if (!lit && !named)
            {
                drawUnlitSwitchCell(cr, c * cellWidth, f * height, cellWidth, height);
                continue;
            }
            cairo_rectangle(cr, c * cellWidth + 1, f * height + 1, cellWidth - 2, height - 2);
            if (lit)
                cairo_set_source_rgb(cr, 0.95, 0.55, 0.1);
            else
                cairo_set_source_rgb(cr, 0.2, 0.22, 0.26);
            cairo_fill(cr);
            if (named)
            {
                cairo_set_source_rgb(cr, lit ? 0.05 : 0.85, lit ? 0.05 : 0.85, lit ? 0.05 : 0.85);
                cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
                cairo_set_font_size(cr, height * 0.55);
                cairo_move_to(cr, c * cellWidth + 4, f * height + height * 0.7);
                cairo_show_text(cr, texts[c]);
            }
        }
    cairo_destroy(cr);
    CBitmap* bitmap = CBitmap::createFromSurface(surface);
    cairo_surface_destroy(surface);
    return bitmap;
}

} // namespace

void drawFramedCell(cairo_t* cr, double x, double y, double w, double h, unsigned face, unsigned rim)
{
    // Splits 0xRRGGBB into cairo's range of 0 to 1: 0x4c5566 gives 76, 85 and 102 over 255, about
    // 0.30, 0.33 and 0.40.
    const auto source = [cr](unsigned rgb)
    { cairo_set_source_rgb(cr, (rgb >> 16 & 0xff) / 255.0, (rgb >> 8 & 0xff) / 255.0, (rgb & 0xff) / 255.0); };
    cairo_rectangle(cr, x + 1, y + 1, w - 2, h - 2);
    source(face);
    cairo_fill(cr);
    // A stroke straddles its path, so the extra half pixel makes the rim fill whole pixels, the
    // outermost ones of the face.
    cairo_rectangle(cr, x + 1.5, y + 1.5, w - 3, h - 3);
    source(rim);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void drawUnlitSwitchCell(cairo_t* cr, double x, double y, double w, double h)
{
    drawFramedCell(cr, x, y, w, h, 0x4c5566, 0xa0aabe);
}

CBitmap* makeStrip(int width, int height, int frames, int cells, const char* const* texts)
{
    // The layer page images share this cache under keys of one letter and a number; the leading
    // word keeps strips apart from them.
    std::string key = "strip" + std::to_string(width) + 'x' + std::to_string(height) + 'x' + std::to_string(frames) +
                      'x' + std::to_string(cells) + ':';
    // The zero after each text keeps neighbours apart: "ab", "c" and "a", "bc" give different
    // keys.
    for (int c = 0; c < cells && texts != nullptr; ++c)
        (key += texts[c] != nullptr ? texts[c] : "") += '\0';
    return sharedDrawnImage(key, [&] { return drawStrip(width, height, frames, cells, texts); });
}
