#pragma once

// What the Custom page's tests draw skins with: a one-colour PNG, and the editor's built image archive for
// the built-in art (the menus' arrows) while a test needs it.

#include "gui/toolkit/core/GuiBitmapCache.h"
#include "platform/gui/CColor.h"

#include <cairo.h>

#include <string>

/** A PNG of width x height in one colour. */
inline void writeArtPng(const std::string& path, int width, int height, const CColor& colour)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

/** While it lives, the editor's image store reads the built image archive (the menus' built-in arrows). */
struct FrameMenuImageArchive
{
    FrameMenuImageArchive()
    {
        GuiBitmapCache::instance().clear();
        previous = GuiBitmapCache::instance().getLoader().getArchivePath();
        GuiBitmapCache::instance().getLoader().setArchivePath(NIMBRA_EDITOR_IMAGES_ARCHIVE);
    }
    ~FrameMenuImageArchive()
    {
        GuiBitmapCache::instance().clear();
        GuiBitmapCache::instance().getLoader().setArchivePath(previous);
    }
    std::string previous;
};
