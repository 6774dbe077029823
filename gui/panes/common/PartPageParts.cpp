#include "gui/panes/common/PartPageParts.h"

#include "gui/toolkit/text/GOTextDisplay.h"
#include "platform/gui/CBitmap.h"

#include <cairo.h>

namespace
{
/** Pixels per drawn pixel: the strips stay sharp when the editor is magnified. */
constexpr int kLampScale = 2;

struct Rgb
{
    int r, g, b;
};
// An unlit cell is a raised slate face inside a light rim, so that a switch that is off still reads as a
// switch on the dark pages; a lit cell is a bright teal face.
constexpr Rgb kUnlitFace{76, 85, 102};
constexpr Rgb kUnlitRim{160, 170, 190};
constexpr Rgb kLitFace{69, 189, 199};
constexpr Rgb kLitRim{170, 236, 242};

void setColour(cairo_t* cr, const Rgb& c)
{
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

/** One cell in (x, y, w, h) drawn pixels: a face inside a light rim, lit or unlit. */
void drawCell(cairo_t* cr, double x, double y, double w, double h, bool lit)
{
    cairo_rectangle(cr, x + 1, y + 1, w - 2, h - 2);
    setColour(cr, lit ? kLitFace : kUnlitFace);
    cairo_fill(cr);
    cairo_rectangle(cr, x + 1.5, y + 1.5, w - 3, h - 3);
    setColour(cr, lit ? kLitRim : kUnlitRim);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}
} // namespace

CBitmap* makePartPageLamp(int width, int height) { return makePartPageColumn(width, height, 1); }

CBitmap* makePartPageColumn(int width, int cellHeight, int cells)
{
    // One lamp: an off and an on frame. Several: one frame a position, each lighting its own cell.
    const int frames = cells == 1 ? 2 : cells;
    const int frameHeight = cellHeight * cells;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * kLampScale, frameHeight * frames * kLampScale);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, kLampScale, kLampScale);
    for (int frame = 0; frame < frames; ++frame)
        for (int cell = 0; cell < cells; ++cell)
            drawCell(cr, 0, frame * frameHeight + cell * cellHeight, width, cellHeight,
                     cells == 1 ? frame == 1 : cell == frame);
    cairo_destroy(cr);
    CBitmap* bitmap = CBitmap::createFromSurface(surface, kLampScale);
    cairo_surface_destroy(surface);
    return bitmap;
}

GOTextDisplay* makePartPageCaption(int x, int y, int width, const char* text)
{
    return makeNameCaption(x, y, width, text);
}
