#include "gui/panes/common/PartPageParts.h"

#include "gui/toolkit/text/GOTextDisplay.h"
#include "platform/gui/CBitmap.h"

#include <cairo.h>

CBitmap* makePartPageLamp(int width, int height) { return makePartPageColumn(width, height, 1); }

CBitmap* makePartPageColumn(int width, int cellHeight, int cells)
{
    // One lamp: an off and an on frame. Several: one frame a position, each lighting its own cell.
    const int frames = cells == 1 ? 2 : cells;
    const int frameHeight = cellHeight * cells;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, frameHeight * frames);
    cairo_t* cr = cairo_create(surface);
    for (int frame = 0; frame < frames; ++frame)
        for (int cell = 0; cell < cells; ++cell)
        {
            const bool lit = cells == 1 ? frame == 1 : cell == frame;
            cairo_rectangle(cr, 1, frame * frameHeight + cell * cellHeight + 1, width - 2, cellHeight - 2);
            if (lit)
                cairo_set_source_rgb(cr, 0.27, 0.74, 0.78);
            else
                cairo_set_source_rgb(cr, 0.2, 0.22, 0.26);
            cairo_fill(cr);
            // A single switch gets a light frame, so that it shows against the page while off.
            if (cells == 1)
            {
                cairo_rectangle(cr, 1.5, frame * frameHeight + 1.5, width - 3, cellHeight - 3);
                cairo_set_source_rgb(cr, 0.47, 0.52, 0.6);
                cairo_set_line_width(cr, 1);
                cairo_stroke(cr);
            }
        }
    cairo_destroy(cr);
    CBitmap* bitmap = CBitmap::createFromSurface(surface);
    cairo_surface_destroy(surface);
    return bitmap;
}

GOTextDisplay* makePartPageCaption(int x, int y, int width, const char* text)
{
    return makeNameCaption(x, y, width, text);
}
