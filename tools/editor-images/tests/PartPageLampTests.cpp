// The part pages' lamps and plain switches against the panel the editor's art paints behind them: a switch that
// is off must still read as a switch, and a lit one must look plainly different.

#include "gui/panes/common/ButtonStrip.h"
#include "gui/panes/common/PartPageParts.h"
#include "platform/gui/CBitmap.h"
#include "tools/editor-images/EditorImagePainter.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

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

TEST(PartPageLamp, AnUnlitSwitchShowsAgainstThePanelAndALitOneDiffersClearly)
{
    const Colour panel = fromArgb(EditorImagePainter::kBackgroundPanelColour);
    /** A strip of frames, each cells cells stacked downwards; lit(frame, cell) says which are lit. */
    struct Strip
    {
        std::string name;
        std::function<CBitmap*()> make;
        int width, cellHeight, cells, frames;
        std::function<bool(int, int)> lit;
    };
    const auto lamp = [](int w, int h) {
        return Strip{"lamp " + std::to_string(w) + " x " + std::to_string(h), [w, h] { return makePartPageLamp(w, h); },
                     w, h, 1, 2, [](int frame, int) { return frame == 1; }};
    };
    const auto strip = [](int w, int h, int frames) {
        return Strip{"switch " + std::to_string(w) + " x " + std::to_string(h) + ", " + std::to_string(frames) + " frames",
                     [w, h, frames] { return makeStrip(w, h, frames, 1, nullptr); }, w, h, 1, frames,
                     [frames](int frame, int) { return frame == frames - 1; }};
    };
    // The sizes the pages use: the part pages' lamps from the step envelope's position lamps to the kick
    // buttons, the Main page's two-cell mode columns, and the plain switches of the part's tab bar, layer strip
    // and effect racks.
    const Strip strips[] = {lamp(8, 6), lamp(14, 9), lamp(16, 12), lamp(20, 14), lamp(40, 18),
                            {"column 16 x 12", [] { return makePartPageColumn(16, 12, 2); }, 16, 12, 2, 2,
                             [](int frame, int cell) { return cell == frame; }},
                            strip(13, 7, 2), strip(13, 7, 3), strip(16, 12, 2), strip(18, 14, 2)};
    for (const Strip& s : strips)
    {
        SCOPED_TRACE(s.name);
        CBitmap* bitmap = s.make();
        ASSERT_NE(bitmap, nullptr);
        const int frameHeight = s.cellHeight * s.cells;
        EXPECT_EQ(bitmap->getWidth(), s.width);
        EXPECT_EQ(bitmap->getHeight(), frameHeight * s.frames);
        const auto centre = [&](int frame, int cell)
        { return seenOver(*bitmap, s.width / 2.0, frame * frameHeight + (cell + 0.5) * s.cellHeight, panel); };
        for (int frame = 0; frame < s.frames; ++frame)
            for (int cell = 0; cell < s.cells; ++cell)
            {
                if (s.lit(frame, cell)) continue;
                SCOPED_TRACE("frame " + std::to_string(frame) + ", cell " + std::to_string(cell));
                const double top = frame * frameHeight + cell * s.cellHeight;
                // Its outline stands out as a component's boundary should (3:1), its face is no hole in the panel.
                EXPECT_GE(strongestContrast(*bitmap, 0, top, s.width, s.cellHeight, panel), 3.0);
                EXPECT_GE(contrast(centre(frame, cell), panel), 1.4);
                // The same cell lit: plainly brighter than unlit.
                for (int litFrame = 0; litFrame < s.frames; ++litFrame)
                    if (s.lit(litFrame, cell)) EXPECT_GE(contrast(centre(litFrame, cell), centre(frame, cell)), 3.0);
            }
        bitmap->forget();
    }
}
