#include "gui/panes/common/PartPageParts.h"

#include "gui/panes/common/ButtonStrip.h"

#include "gui/toolkit/text/GOTextDisplay.h"
#include "platform/gui/CBitmap.h"

#include <cairo.h>

namespace
{
/** Pixels per drawn pixel: the strips stay sharp when the editor is magnified. */
constexpr int kLampScale = 2;

/** One cell in (x, y, w, h) drawn pixels: unlit as every unlit switch, lit a teal face inside a pale rim. */
void drawCell(cairo_t* cr, double x, double y, double w, double h, bool lit)
{
    if (lit)
        drawFramedCell(cr, x, y, w, h, 0x45bdc7, 0xaaecf2);
    else
        drawUnlitSwitchCell(cr, x, y, w, h);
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
