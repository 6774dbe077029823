// The part pages' lamps against the panel the editor's art paints behind them: a switch that is off must
// still read as a switch, and a lit one must look plainly different.

#include "gui/panes/common/PartPageParts.h"
#include "platform/gui/CBitmap.h"
#include "tools/editor-images/EditorImagePainter.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
struct Colour
{
    double r, g, b;
};

Colour fromArgb(uint32_t argb)
{
    return {double((argb >> 16) & 0xff), double((argb >> 8) & 0xff), double(argb & 0xff)};
}

/** Relative luminance of an sRGB colour (0 to 255 a channel). */
double luminance(const Colour& c)
{
    const auto linear = [](double v)
    {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

/** The contrast ratio of two colours, 1 (none) to 21. */
double contrast(const Colour& a, const Colour& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/** The bitmap's pixel at drawn point (x, y), laid over ground. */
Colour seenOver(const CBitmap& bitmap, double x, double y, const Colour& ground)
{
    cairo_surface_t* surface = bitmap.getSurface();
    cairo_surface_flush(surface);
    const int scale = bitmap.getSourceScale();
    const int px = int(x * scale), py = int(y * scale);
    uint32_t argb;
    std::memcpy(&argb, cairo_image_surface_get_data(surface) + py * cairo_image_surface_get_stride(surface) + 4 * px,
                4);
    // Premultiplied: the ground shows through as much as the pixel lacks.
    const double alpha = ((argb >> 24) & 0xff) / 255.0;
    const Colour own = fromArgb(argb);
    return {own.r + (1 - alpha) * ground.r, own.g + (1 - alpha) * ground.g, own.b + (1 - alpha) * ground.b};
}

/** The strongest contrast against ground of any pixel in the drawn rectangle (x, y, w, h). */
double strongestContrast(const CBitmap& bitmap, double x, double y, double w, double h, const Colour& ground)
{
    double best = 1;
    const double step = 1.0 / bitmap.getSourceScale();
    for (double py = y; py < y + h; py += step)
        for (double px = x; px < x + w; px += step)
            best = std::max(best, contrast(seenOver(bitmap, px, py, ground), ground));
    return best;
}
} // namespace

TEST(PartPageLamp, AnUnlitCellShowsAgainstThePanelAndALitOneDiffersClearly)
{
    const Colour panel = fromArgb(EditorImagePainter::kBackgroundPanelColour);
    struct Strip
    {
        int width, cellHeight, cells;
    };
    // The sizes the pages use: single switches from the step envelope's position lamps to the kick buttons,
    // and the Main page's two-cell mode columns.
    for (const Strip& strip : {Strip{8, 6, 1}, Strip{14, 9, 1}, Strip{16, 12, 1}, Strip{20, 14, 1}, Strip{40, 18, 1},
                               Strip{16, 12, 2}})
    {
        SCOPED_TRACE(std::to_string(strip.width) + " x " + std::to_string(strip.cellHeight) + ", " +
                     std::to_string(strip.cells) + " cells");
        CBitmap* bitmap = strip.cells == 1 ? makePartPageLamp(strip.width, strip.cellHeight)
                                           : makePartPageColumn(strip.width, strip.cellHeight, strip.cells);
        ASSERT_NE(bitmap, nullptr);
        const int frames = strip.cells == 1 ? 2 : strip.cells;
        const int frameHeight = strip.cellHeight * strip.cells;
        EXPECT_EQ(bitmap->getWidth(), strip.width);
        EXPECT_EQ(bitmap->getHeight(), frameHeight * frames);
        for (int frame = 0; frame < frames; ++frame)
            for (int cell = 0; cell < strip.cells; ++cell)
            {
                const bool lit = strip.cells == 1 ? frame == 1 : cell == frame;
                if (lit) continue;
                SCOPED_TRACE("frame " + std::to_string(frame) + ", cell " + std::to_string(cell));
                const double top = frame * frameHeight + cell * strip.cellHeight;
                const double cx = strip.width / 2.0, cy = top + strip.cellHeight / 2.0;
                const Colour face = seenOver(*bitmap, cx, cy, panel);
                // Its outline stands out as a component's boundary should (3:1), its face is no hole in the panel.
                EXPECT_GE(strongestContrast(*bitmap, 0, top, strip.width, strip.cellHeight, panel), 3.0);
                EXPECT_GE(contrast(face, panel), 1.4);
                // The same cell lit: plainly brighter than unlit.
                const int litFrame = strip.cells == 1 ? 1 : cell;
                const Colour litFace =
                    seenOver(*bitmap, cx, litFrame * frameHeight + cell * strip.cellHeight + strip.cellHeight / 2.0, panel);
                EXPECT_GE(contrast(litFace, face), 3.0);
            }
        bitmap->forget();
    }
}
