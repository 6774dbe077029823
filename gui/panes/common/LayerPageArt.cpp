#include "gui/panes/common/LayerPageArt.h"

#include "foundation/UnloadRelease.h"
#include "platform/gui/CBitmap.h"

#include <cairo.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{
/** One cell at (x, y): filled lit or dark, with its text. */
void drawLayerPageCell(cairo_t* cr, double x, double y, double width, double height, bool lit, const char* text)
{
    cairo_rectangle(cr, x + 1, y + 1, width - 2, height - 2);
    if (lit)
        cairo_set_source_rgb(cr, 0.27, 0.74, 0.78);
    else
        cairo_set_source_rgb(cr, 0.2, 0.22, 0.26);
    cairo_fill(cr);
    if (text == nullptr || *text == 0) return;
    const double grey = lit ? 0.05 : 0.85;
    cairo_set_source_rgb(cr, grey, grey, grey);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, height * 0.55);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    cairo_move_to(cr, x + (width - extents.x_advance) / 2, y + height * 0.7);
    cairo_show_text(cr, text);
}

CBitmap* finish(cairo_surface_t* surface, cairo_t* cr)
{
    cairo_destroy(cr);
    CBitmap* bitmap = CBitmap::createFromSurface(surface);
    cairo_surface_destroy(surface);
    return bitmap;
}

/** A bar as makeLayerPageBar describes it, drawn anew. */
CBitmap* drawLayerPageBar(int cellWidth, int height, std::initializer_list<const char*> texts)
{
    const std::vector<const char*> cells(texts);
    const int count = int(cells.size());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cellWidth * count, height * count);
    cairo_t* cr = cairo_create(surface);
    for (int frame = 0; frame < count; ++frame)
        for (int c = 0; c < count; ++c)
            drawLayerPageCell(cr, c * cellWidth, frame * height, cellWidth, height, c == frame, cells[size_t(c)]);
    return finish(surface, cr);
}

/** A button as makeLayerPageButton describes it, drawn anew. */
CBitmap* drawLayerPageButton(int width, int height, const char* text)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height * 2);
    cairo_t* cr = cairo_create(surface);
    drawLayerPageCell(cr, 0, 0, width, height, false, text);
    drawLayerPageCell(cr, 0, height, width, height, true, text);
    return finish(surface, cr);
}

/**
    A two-frame (up, pressed) button, width x height a frame: each frame's cell, then its mark drawn by mark
    (given the frame's top) in the frame's mark colour.
*/
CBitmap* drawMarkedButton(int width, int height, const std::function<void(cairo_t*, double)>& mark)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height * 2);
    cairo_t* cr = cairo_create(surface);
    for (int frame = 0; frame < 2; ++frame)
    {
        drawLayerPageCell(cr, 0, frame * height, width, height, frame == 1, nullptr);
        const double grey = frame == 1 ? 0.05 : 0.85;
        cairo_set_source_rgb(cr, grey, grey, grey);
        mark(cr, frame * height);
    }
    return finish(surface, cr);
}

/** An arrow button as makeArrowButton describes it, drawn anew. */
CBitmap* drawArrowButton(int width, int height, bool up)
{
    return drawMarkedButton(width, height, [&](cairo_t* cr, double frameTop)
    {
        const double top = frameTop + height * 0.25, bottom = frameTop + height * 0.75;
        const double tip = up ? top : bottom, base = up ? bottom : top;
        cairo_move_to(cr, width * 0.5, tip);
        cairo_line_to(cr, width * 0.5 + height * 0.4, base);
        cairo_line_to(cr, width * 0.5 - height * 0.4, base);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
}

/** A step button as makeStepButton describes it, drawn anew. */
CBitmap* drawStepButton(int width, int height, bool forward)
{
    return drawMarkedButton(width, height, [&](cairo_t* cr, double frameTop)
    {
        // Bars two pixels thick on whole pixels, so the mark stays sharp in the small cell.
        const int arm = std::max(1, (height - 4) / 2);
        const int cx = width / 2, cy = height / 2;
        cairo_rectangle(cr, cx - arm, frameTop + cy - 1, 2 * arm, 2);
        if (forward) cairo_rectangle(cr, cx - 1, frameTop + cy - arm, 2, 2 * arm);
        cairo_fill(cr);
    });
}

using DrawnArt = std::map<std::string, CBitmap*>;

/** Gives up the cache's references (an image still shown lives on with its other holders) and the cache. */
void releaseDrawnArt(void* slot)
{
    DrawnArt*& drawn = *static_cast<DrawnArt**>(slot);
    for (auto& entry : *drawn)
        if (entry.second != nullptr) entry.second->forget();
    delete drawn;
    drawn = nullptr;
}

/**
    The images drawn so far by their description, each holding the cache's own reference: kept to the end
    of the process, released when the library is unloaded.
*/
DrawnArt& drawnLayerArt()
{
    static DrawnArt* drawn = [] {
        UnloadRelease::add(&releaseDrawnArt, &drawn);
        return new DrawnArt();
    }();
    return *drawn;
}


/** The description of an image: its kind, sizes and texts, each text ended by a zero. */
std::string layerArtKey(char kind, int width, int height, std::initializer_list<const char*> texts)
{
    std::string key = std::string(1, kind) + std::to_string(width) + 'x' + std::to_string(height) + ':';
    for (const char* text : texts)
        (key += text != nullptr ? text : "") += '\0';
    return key;
}
} // namespace

CBitmap* sharedDrawnImage(const std::string& key, const std::function<CBitmap*()>& draw)
{
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    CBitmap*& bitmap = drawnLayerArt()[key];
    if (bitmap == nullptr) bitmap = draw();
    if (bitmap != nullptr) bitmap->remember();
    return bitmap;
}

CBitmap* makeLayerPageBar(int cellWidth, int height, std::initializer_list<const char*> texts)
{
    return sharedDrawnImage(layerArtKey('b', cellWidth, height, texts), [&] { return drawLayerPageBar(cellWidth, height, texts); });
}

CBitmap* makeLayerPageButton(int width, int height, const char* text)
{
    return sharedDrawnImage(layerArtKey('k', width, height, {text}), [&] { return drawLayerPageButton(width, height, text); });
}

CBitmap* makeLayerPageStates(int width, int height)
{
    return sharedDrawnImage(layerArtKey('s', width, height, {}), [&]
    {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height * 3);
        cairo_t* cr = cairo_create(surface);
        const double shades[3][3] = {{0.2, 0.22, 0.26}, {0.15, 0.4, 0.43}, {0.27, 0.74, 0.78}};
        for (int frame = 0; frame < 3; ++frame)
        {
            cairo_rectangle(cr, 1, frame * height + 1, width - 2, height - 2);
            cairo_set_source_rgb(cr, shades[frame][0], shades[frame][1], shades[frame][2]);
            cairo_fill(cr);
        }
        return finish(surface, cr);
    });
}

CBitmap* makeArrowButton(int width, int height, bool up)
{
    return sharedDrawnImage(layerArtKey('a', width, height, {up ? "up" : "down"}),
                            [&] { return drawArrowButton(width, height, up); });
}

CBitmap* makeStepButton(int width, int height, bool forward)
{
    return sharedDrawnImage(layerArtKey('p', width, height, {forward ? "plus" : "minus"}),
                            [&] { return drawStepButton(width, height, forward); });
}

