#pragma once

// A film strip PNG for the Custom page's skin tests: square frames of one colour each, stacked top to bottom.

#include "platform/gui/CColor.h"

#include <cairo.h>

#include <string>
#include <vector>

/** Writes a strip of square frames side wide, one colour each, from the first frame at the top. */
inline void writeFilmStripPng(const std::string& path, int side, const std::vector<CColor>& frames)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side * int(frames.size()));
    cairo_t* cr = cairo_create(s);
    for (size_t f = 0; f < frames.size(); ++f)
    {
        cairo_set_source_rgb(cr, frames[f].red / 255.0, frames[f].green / 255.0, frames[f].blue / 255.0);
        cairo_rectangle(cr, 0, double(f) * side, side, side);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}
