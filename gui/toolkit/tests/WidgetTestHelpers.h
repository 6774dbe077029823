#pragma once

// Helpers of the widget tests: strips of solid frames, a listener that records
// what controls tell it, pixel reads of rendered views and PNGs for people.

#include "gui/toolkit/core/GOControlListener.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CView.h"
#include "platform/gui/tests/GuiTestViews.h"

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace widgettest
{
/** A bitmap of frames stacked vertically, each width x height, frame i filled with colours[i]. */
inline CBitmap* makeStrip(int width, int height, const std::vector<CColor>& colours)
{
    const int frames = static_cast<int>(colours.size());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height * frames);
    cairo_t* cr = cairo_create(surface);
    for (int i = 0; i < frames; ++i)
    {
        const CColor& c = colours[size_t(i)];
        cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
        cairo_rectangle(cr, 0, height * i, width, height);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    CBitmap* bitmap = CBitmap::createFromSurface(surface);
    cairo_surface_destroy(surface);
    return bitmap;
}

/** Owns a bitmap made by makeStrip. */
struct Strip
{
    Strip(int width, int height, const std::vector<CColor>& colours)
        : bitmap(makeStrip(width, height, colours))
    {
    }
    ~Strip() { bitmap->forget(); }
    Strip(const Strip&) = delete;
    Strip& operator=(const Strip&) = delete;
    CBitmap* get() const { return bitmap; }
    CBitmap* bitmap;
};

/** A listener that records every control and value it is told of, and the value hints. */
class WidgetListener : public GOControlListener
{
public:
    void valueChanged(CDrawContext*, CControl* control) override
    {
        controls.push_back(control);
        values.push_back(control != nullptr ? control->getValue() : 0.0f);
    }
    void controlBeginEdit(CControl*) override { gestures += 'b'; }
    void controlEndEdit(CControl*) override { gestures += 'e'; }
    void showValueHint(CControl* control, int32_t keep, void*, int32_t, int32_t showName) override
    {
        hints.push_back(control == nullptr
                            ? "hide"
                            : (keep != 0 ? "keep" : "show") + std::string(showName ? "+name" : ""));
    }
    void addAnimatedControl(CControl* control) override { animated.push_back(control); }
    void removeAnimatedControl(CControl* control) override { std::erase(animated, control); }

    std::vector<CControl*> controls;
    std::vector<float> values;
    std::vector<std::string> hints;
    std::vector<CControl*> animated;
    std::string gestures;
};

/** Renders the view into an image covering its rectangle from the origin (so pixels are in content
 * coordinates). */
inline std::unique_ptr<CDrawContext> renderInPlace(CView& view, double scale = 1.0)
{
    const CRect& r = view.getViewSize();
    auto image =
        CDrawContext::createOffscreen(int((r.right + 2) * scale + 0.5), int((r.bottom + 2) * scale + 0.5));
    cairo_scale(image->getCairo(), scale, scale);
    view.draw(image.get());
    return image;
}

/** The colour at content point (x, y) of an image rendered at scale. */
inline CColor pixelAt(const CDrawContext& image, double x, double y, double scale = 1.0)
{
    return image.getPixel(int(x * scale), int(y * scale));
}

/** True when two colours differ by at most tolerance in each channel. */
inline bool near(const CColor& a, const CColor& b, int tolerance = 3)
{
    auto close = [tolerance](int x, int y) { return x - y <= tolerance && y - x <= tolerance; };
    return close(a.red, b.red) && close(a.green, b.green) && close(a.blue, b.blue) && close(a.alpha, b.alpha);
}

using ::describe;

/** Writes the image as build/widget-pictures/<name>.png for a person to look at. */
inline void savePicture(const CDrawContext& image, const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(NIMBRA_BUILD_DIR) / "widget-pictures";
    std::filesystem::create_directories(folder);
    image.savePng((folder / (name + ".png")).string());
}

/** Counts the pixels of the content rectangle r (at scale) that are close to colour. */
inline int countPixels(const CDrawContext& image, const CRect& r, const CColor& colour, double scale = 1.0,
                       int tolerance = 3)
{
    int n = 0;
    for (int y = int(r.top * scale); y < int(r.bottom * scale); ++y)
        for (int x = int(r.left * scale); x < int(r.right * scale); ++x)
            if (near(image.getPixel(x, y), colour, tolerance)) ++n;
    return n;
}

/** Writes a solid-colour JPEG with cjpeg (from a PPM made here); false when cjpeg is missing or fails. */
inline bool writeJpegWithCjpeg(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    const std::string ppm = path + ".ppm";
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        for (int i = 0; i < width * height; ++i) out << (char) r << (char) g << (char) b;
    }
    return std::system(("cjpeg -quality 95 '" + ppm + "' > '" + path + "'").c_str()) == 0;
}
} // namespace widgettest
