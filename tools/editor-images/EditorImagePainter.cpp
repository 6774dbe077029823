#include "tools/editor-images/EditorImagePainter.h"

#include "gui/panes/common/PageCaptionArt.h"
#include "platform/gui/CDrawContext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>

namespace
{
struct Rgb
{
    double r, g, b;
};

constexpr Rgb rgb(int r, int g, int b)
{
    return {r / 255.0, g / 255.0, b / 255.0};
}

// The editor's flat palette: dark slate panels, the toolkit's light blue as accent.
constexpr Rgb kWindow = rgb(30, 34, 42);
constexpr Rgb kPanel = rgb(48, 54, 66);
constexpr Rgb kPanelLight = rgb(66, 74, 90);
constexpr Rgb kEdge = rgb(96, 106, 126);
constexpr Rgb kText = rgb(225, 228, 235);
constexpr Rgb kTextDim = rgb(150, 158, 172);
constexpr Rgb kCaption = rgb(196, 204, 218);
// The mixer page's own colour, which it also fills behind its image.
constexpr Rgb kMixerPage = rgb(45, 46, 53);
constexpr Rgb kAccent = rgb(94, 182, 255);
constexpr Rgb kHighlight = rgb(255, 183, 0);
constexpr Rgb kOff = rgb(78, 86, 100);
constexpr Rgb kGreen = rgb(80, 220, 110);
constexpr Rgb kYellow = rgb(244, 207, 56);
constexpr Rgb kRed = rgb(238, 45, 79);

constexpr double kPi = 3.14159265358979323846;
// Knob travel: from 7:30 o'clock through 12 to 4:30, in Cairo's clockwise angles.
constexpr double kKnobStart = 0.75 * kPi;
constexpr double kKnobSweep = 1.5 * kPi;

/** One frame being drawn: the context is scaled so that (0, 0, w, h) is the frame in drawn pixels. */
struct Frame
{
    cairo_t* cr;
    const ImageManifestEntry& entry;
    int index;
    double w, h;

    double value() const { return entry.frames > 1 ? double(index) / (entry.frames - 1) : 1.0; }
    std::string label(size_t i, const char* fallback = "") const
    {
        return i < entry.labels.size() ? entry.labels[i] : fallback;
    }
};

void colour(cairo_t* cr, Rgb c, double alpha = 1.0)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    r = std::min({r, w / 2, h / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 1.5 * kPi);
    cairo_close_path(cr);
}

void fillRounded(cairo_t* cr, double x, double y, double w, double h, double r, Rgb fill, Rgb edge,
                 double line)
{
    roundedRect(cr, x, y, w, h, r);
    colour(cr, fill);
    cairo_fill_preserve(cr);
    colour(cr, edge);
    cairo_set_line_width(cr, line);
    cairo_stroke(cr);
}

/** Text centred on (cx, cy) in a size that fits maxWidth. */
void centredText(cairo_t* cr, const std::string& text, double cx, double cy, double size, double maxWidth,
                 Rgb c, bool bold = false)
{
    if (text.empty()) return;
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    if (ext.width > maxWidth && ext.width > 0)
    {
        cairo_set_font_size(cr, size * maxWidth / ext.width);
        cairo_text_extents(cr, text.c_str(), &ext);
    }
    colour(cr, c);
    cairo_move_to(cr, cx - ext.width / 2 - ext.x_bearing, cy - ext.height / 2 - ext.y_bearing);
    cairo_show_text(cr, text.c_str());
}

void line(cairo_t* cr, double x0, double y0, double x1, double y1, double width, Rgb c)
{
    colour(cr, c);
    cairo_set_line_width(cr, width);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

//==============================================================================
/** The window background's left column and page area panels, drawn top pixels higher. */
void drawWindowPanels(cairo_t* cr, double top)
{
    using L = EditorImagePainter::BackgroundLayout;
    const auto panel = [&](double left, double right)
    {
        fillRounded(cr, left + 0.5, L::kPanelTop - top + 0.5, right - left - 1, L::kPanelBottom - L::kPanelTop - 1,
                    L::kCornerRadius, kPanel, kEdge, 1);
    };
    panel(L::kColumnLeft, L::kColumnRight);
    panel(L::kPageLeft, L::kPageRight);
}

/** Text at (x, y) aligned as align, y its line's middle. */
void alignedText(cairo_t* cr, const std::string& text, double x, double y, double size, PageCaption::Align align,
                 Rgb c, bool bold)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    const double left = align == PageCaption::kLeft     ? x
                        : align == PageCaption::kCentre ? x - ext.x_advance / 2
                                                        : x - ext.x_advance;
    colour(cr, c);
    cairo_move_to(cr, left, y + (font.ascent - font.descent) / 2);
    cairo_show_text(cr, text.c_str());
}

/** A page's background: its base, then its captions, placed as the page's layout places the image. */
template <size_t N>
void drawPageCaptions(cairo_t* cr, const PageArtPlace& place, const PageCaption (&captions)[N])
{
    for (const PageCaption& caption : captions)
        alignedText(cr, caption.text, caption.x - place.x, caption.y - place.y, caption.title ? 12 : 11,
                    caption.align, caption.title ? kAccent : kCaption, caption.title || caption.bold);
}

/** A plain attack, decay, sustain and release shape over its base line in (x, y, w, h). */
void drawEnvelopePicture(cairo_t* cr, double x, double y, double w, double h)
{
    line(cr, x, y + h, x + w, y + h, 1, kEdge);
    cairo_move_to(cr, x, y + h);
    cairo_line_to(cr, x + w * 0.18, y + 1);
    cairo_line_to(cr, x + w * 0.4, y + h * 0.45);
    cairo_line_to(cr, x + w * 0.72, y + h * 0.45);
    cairo_line_to(cr, x + w, y + h);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 1.5);
    colour(cr, kAccent);
    cairo_stroke(cr);
}

void drawPage(const Frame& f)
{
    const std::string page = f.label(0);
    if (page == "system")
    {
        colour(f.cr, kWindow);
        cairo_paint(f.cr);
        // The page lies over the window's panels from their top: it draws them again under its names.
        drawWindowPanels(f.cr, EditorImagePainter::BackgroundLayout::kPanelTop);
        drawPageCaptions(f.cr, SystemPageArt::kPlace, SystemPageArt::kCaptions);
    }
    else if (page == "mixer")
    {
        colour(f.cr, kMixerPage);
        cairo_paint(f.cr);
        drawPageCaptions(f.cr, MixerPageArt::kPlace, MixerPageArt::kCaptions);
    }
    else if (page == "layer")
    {
        namespace A = LayerEditPageArt;
        colour(f.cr, kPanel);
        cairo_paint(f.cr);
        drawPageCaptions(f.cr, A::kPlace, A::kCaptions);
        drawEnvelopePicture(f.cr, A::kPictureX - A::kPlace.x, A::kPictureY - A::kPlace.y, A::kPictureWidth,
                            A::kPictureHeight);
    }
    else if (page == "arp")
    {
        colour(f.cr, kPanel);
        cairo_paint(f.cr);
        drawPageCaptions(f.cr, ArpPageArt::kPlace, ArpPageArt::kCaptions);
    }
}

void drawBackground(const Frame& f)
{
    using L = EditorImagePainter::BackgroundLayout;
    cairo_t* cr = f.cr;
    colour(cr, kWindow);
    cairo_paint(cr);
    // Header strip with the product name at its right-hand end, above the master gain slider; the tab bar,
    // the multi name, the menu button, the slider and the header pane draw themselves over it.
    colour(cr, kPanel);
    cairo_rectangle(cr, 0, 0, f.w, L::kHeaderBottom);
    cairo_fill(cr);
    line(cr, 0, L::kHeaderBottom, f.w, L::kHeaderBottom, 1, kEdge);
    const double logoWidth = 130;
    centredText(cr, "NIMBRA", f.w - 8 - logoWidth / 2, 10, 13, logoWidth - 10, kAccent, true);
    // Two plain panels, no titles: the left column (the side panel's place, which the compact layout
    // hides) and the page area, where each page draws its own controls.
    drawWindowPanels(cr, 0);
}

void drawPanel(const Frame& f)
{
    // A plain framed pane with a lighter top edge: whatever lies on it draws itself, so it carries no text.
    cairo_t* cr = f.cr;
    fillRounded(cr, 0.5, 0.5, f.w - 1, f.h - 1, std::min(f.w, f.h) / 10, kPanel, kEdge, 1);
    const double bar = std::max(1.0, std::min(3.0, f.h / 8));
    colour(cr, kPanelLight);
    cairo_rectangle(cr, 1, 1, f.w - 2, bar);
    cairo_fill(cr);
}

/** A slider's groove: a dark rounded slot along the longer side, centred across the shorter one. */
void drawTrack(const Frame& f)
{
    const bool horizontal = f.w >= f.h;
    const double thickness = std::min(4.0, horizontal ? f.h : f.w);
    const double x = horizontal ? 0 : (f.w - thickness) / 2, y = horizontal ? (f.h - thickness) / 2 : 0;
    fillRounded(f.cr, x + 0.5, y + 0.5, (horizontal ? f.w : thickness) - 1, (horizontal ? thickness : f.h) - 1,
                thickness / 2, kWindow, kEdge, 0.8);
}

void drawKnobBody(const Frame& f, double angle, Rgb ring)
{
    cairo_t* cr = f.cr;
    const double cx = f.w / 2, cy = f.h / 2, r = std::min(f.w, f.h) / 2;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Travel track and the lit part up to the value.
    colour(cr, kOff);
    cairo_set_line_width(cr, r * 0.14);
    cairo_arc(cr, cx, cy, r * 0.88, kKnobStart, kKnobStart + kKnobSweep);
    cairo_stroke(cr);
    colour(cr, ring);
    cairo_arc(cr, cx, cy, r * 0.88, kKnobStart, std::max(angle, kKnobStart + 0.02));
    cairo_stroke(cr);
    // Body.
    cairo_arc(cr, cx, cy, r * 0.66, 0, 2 * kPi);
    colour(cr, kPanelLight);
    cairo_fill_preserve(cr);
    colour(cr, kEdge);
    cairo_set_line_width(cr, r * 0.06);
    cairo_stroke(cr);
    // Pointer.
    line(cr, cx + std::cos(angle) * r * 0.18, cy + std::sin(angle) * r * 0.18, cx + std::cos(angle) * r * 0.6,
         cy + std::sin(angle) * r * 0.6, r * 0.12, kText);
}

void drawKnob(const Frame& f, Rgb ring)
{
    drawKnobBody(f, kKnobStart + kKnobSweep * f.value(), ring);
}

void drawRing(const Frame& f)
{
    const double r = std::min(f.w, f.h) / 2;
    colour(f.cr, kHighlight, 0.9);
    cairo_set_line_width(f.cr, r * 0.1);
    cairo_arc(f.cr, f.w / 2, f.h / 2, r * 0.94, 0, 2 * kPi);
    cairo_stroke(f.cr);
    for (int i = 0; i < 4; ++i)
    {
        const double a = kPi / 4 + i * kPi / 2;
        line(f.cr, f.w / 2 + std::cos(a) * r * 0.72, f.h / 2 + std::sin(a) * r * 0.72,
             f.w / 2 + std::cos(a) * r * 0.94, f.h / 2 + std::sin(a) * r * 0.94, r * 0.08, kHighlight);
    }
}

void drawProgressRing(const Frame& f)
{
    cairo_t* cr = f.cr;
    const double r = std::min(f.w, f.h) / 2;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    colour(cr, kOff);
    cairo_set_line_width(cr, r * 0.3);
    cairo_arc(cr, f.w / 2, f.h / 2, r * 0.75, 0, 2 * kPi);
    cairo_stroke(cr);
    colour(cr, kAccent);
    cairo_arc(cr, f.w / 2, f.h / 2, r * 0.75, -kPi / 2, -kPi / 2 + 2 * kPi * std::max(f.value(), 0.01));
    cairo_stroke(cr);
}

void drawRadioKnob(const Frame& f)
{
    // Frame index = position + N(N - 1)/2 - 1 for N positions.
    int positions = 2;
    while (positions < 8 && f.index >= (positions + 1) * positions / 2 - 1)
        ++positions;
    const int position = std::min(f.index - (positions * (positions - 1) / 2 - 1), positions - 1);
    const double cx = f.w / 2, cy = f.h / 2, r = std::min(f.w, f.h) / 2;
    for (int i = 0; i < positions; ++i)
    {
        const double a = kKnobStart + kKnobSweep * i / (positions - 1);
        line(f.cr, cx + std::cos(a) * r * 0.78, cy + std::sin(a) * r * 0.78, cx + std::cos(a) * r * 0.98,
             cy + std::sin(a) * r * 0.98, r * 0.1, i == position ? kAccent : kTextDim);
    }
    const double angle = kKnobStart + kKnobSweep * position / (positions - 1);
    cairo_arc(f.cr, cx, cy, r * 0.62, 0, 2 * kPi);
    colour(f.cr, kPanelLight);
    cairo_fill_preserve(f.cr);
    colour(f.cr, kEdge);
    cairo_set_line_width(f.cr, r * 0.06);
    cairo_stroke(f.cr);
    cairo_set_line_cap(f.cr, CAIRO_LINE_CAP_ROUND);
    line(f.cr, cx, cy, cx + std::cos(angle) * r * 0.56, cy + std::sin(angle) * r * 0.56, r * 0.12, kText);
}

void drawHandle(const Frame& f, Rgb face)
{
    cairo_t* cr = f.cr;
    fillRounded(cr, 0.5, 0.5, f.w - 1, f.h - 1, std::min(f.w, f.h) / 4, face, kEdge, 1);
    const bool across = f.w >= f.h; // grip lines run across the direction of travel
    for (int i = -1; i <= 1; ++i)
    {
        if (across)
            line(cr, f.w * 0.2, f.h / 2 + i * f.h / 5, f.w * 0.8, f.h / 2 + i * f.h / 5, 0.8, kWindow);
        else
            line(cr, f.w / 2 + i * f.w / 5, f.h * 0.2, f.w / 2 + i * f.w / 5, f.h * 0.8, 0.8, kWindow);
    }
}

Rgb segmentColour(int i, int count)
{
    const double t = double(i) / std::max(1, count);
    return t < 0.7 ? kGreen : t < 0.9 ? kYellow : kRed;
}

void drawSegments(const Frame& f, int count, int lit)
{
    colour(f.cr, kWindow);
    cairo_rectangle(f.cr, 0, 0, f.w, f.h);
    cairo_fill(f.cr);
    const double step = (f.w - 2) / count;
    for (int i = 0; i < count; ++i)
    {
        colour(f.cr, i < lit ? segmentColour(i, count) : kOff);
        cairo_rectangle(f.cr, 1 + i * step + step * 0.15, f.h * 0.15, step * 0.7, f.h * 0.7);
        cairo_fill(f.cr);
    }
}

void triangle(cairo_t* cr, double cx, double cy, double size, bool up, Rgb c)
{
    const double d = up ? -1 : 1;
    cairo_move_to(cr, cx - size, cy - d * size / 2);
    cairo_line_to(cr, cx + size, cy - d * size / 2);
    cairo_line_to(cr, cx, cy + d * size / 2);
    cairo_close_path(cr);
    colour(cr, c);
    cairo_fill(cr);
}

void drawArrows(const Frame& f)
{
    // Frame 0 normal, frame 1 the upper arrow pressed, frame 2 the lower one.
    fillRounded(f.cr, 0.5, 0.5, f.w - 1, f.h - 1, 2, kPanel, kEdge, 0.8);
    if (f.index > 0)
    {
        colour(f.cr, kAccent, 0.5);
        cairo_rectangle(f.cr, 1, f.index == 1 ? 1 : f.h / 2, f.w - 2, f.h / 2 - 1);
        cairo_fill(f.cr);
    }
    triangle(f.cr, f.w / 2, f.h / 4, f.w / 4, true, f.index == 1 ? kText : kTextDim);
    triangle(f.cr, f.w / 2, f.h * 3 / 4, f.w / 4, false, f.index == 2 ? kText : kTextDim);
}

void drawScrollMiddle(const Frame& f)
{
    fillRounded(f.cr, 0.5, 0.5, f.w - 1, f.h - 1, f.w / 2, kWindow, kEdge, 0.8);
    fillRounded(f.cr, 2, f.h * 0.3, f.w - 4, f.h * 0.4, (f.w - 4) / 2, kPanelLight, kAccent, 0.8);
}

/**
    One piece of a scroll bar's thumb, named by the label: "top", "bottom" or "middle" of a vertical thumb,
    "left", "right" or "hmiddle" of a horizontal one. The bar draws the thumb one pixel inside its sides from
    the images' first pixels, so the body fills the thickness less two; the middle is plain along the bar, so
    that copies of it placed end to end read as one body, and the ends round it off.
*/
void drawThumb(const Frame& f)
{
    cairo_t* cr = f.cr;
    const std::string piece = f.label(0, "middle");
    const bool vertical = piece == "top" || piece == "bottom" || piece == "middle";
    // Across the bar: its thickness less the two pixels the bar leaves, from the image's first pixel.
    const double across = (vertical ? f.w : f.h) - 2;
    const double radius = across / 2;
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, f.w, f.h);
    cairo_clip(cr);
    // The body as one long rounded bar, placed so that this piece shows its own part of it.
    double x = 0.5, y = 0.5, w = across - 1, h = across - 1;
    if (piece == "top") h = f.h * 3;
    else if (piece == "bottom") { h = f.h * 3; y = f.h - h - 0.5; }
    else if (piece == "middle") { y = -f.h; h = f.h * 3; }
    else if (piece == "left") w = f.w * 3;
    else if (piece == "right") { w = f.w * 3; x = f.w - w - 0.5; }
    else { x = -f.w; w = f.w * 3; }
    fillRounded(cr, x, y, w, h, radius, kPanelLight, kAccent, 1.2);
    cairo_restore(cr);
}

void star(cairo_t* cr, double cx, double cy, double r)
{
    for (int i = 0; i < 10; ++i)
    {
        const double a = -kPi / 2 + i * kPi / 5, rr = i % 2 == 0 ? r : r * 0.45;
        if (i == 0)
            cairo_move_to(cr, cx + std::cos(a) * rr, cy + std::sin(a) * rr);
        else
            cairo_line_to(cr, cx + std::cos(a) * rr, cy + std::sin(a) * rr);
    }
    cairo_close_path(cr);
}

void drawStars(const Frame& f)
{
    const int count = std::max(1, f.entry.frames - 1);
    const double step = f.w / count;
    for (int i = 0; i < count; ++i)
    {
        star(f.cr, step * (i + 0.5), f.h / 2, std::min(step, f.h) * 0.45);
        colour(f.cr, i < f.index ? kHighlight : kOff);
        cairo_fill_preserve(f.cr);
        colour(f.cr, kEdge);
        cairo_set_line_width(f.cr, 0.6);
        cairo_stroke(f.cr);
    }
}

void drawFlag(const Frame& f)
{
    const double r = std::min(f.w, f.h) * 0.42;
    cairo_move_to(f.cr, f.w / 2, f.h / 2 - r);
    cairo_line_to(f.cr, f.w / 2 + r, f.h / 2);
    cairo_line_to(f.cr, f.w / 2, f.h / 2 + r);
    cairo_line_to(f.cr, f.w / 2 - r, f.h / 2);
    cairo_close_path(f.cr);
    if (f.index > 0)
    {
        colour(f.cr, kHighlight);
        cairo_fill_preserve(f.cr);
    }
    colour(f.cr, f.index > 0 ? kHighlight : kTextDim);
    cairo_set_line_width(f.cr, 1);
    cairo_stroke(f.cr);
}

void drawIcon(const Frame& f)
{
    cairo_t* cr = f.cr;
    const std::string glyph = f.label(0, "dot");
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (glyph == "check")
    {
        cairo_move_to(cr, f.w * 0.2, f.h * 0.55);
        cairo_line_to(cr, f.w * 0.42, f.h * 0.78);
        cairo_line_to(cr, f.w * 0.82, f.h * 0.25);
        colour(cr, kGreen);
        cairo_set_line_width(cr, f.w * 0.16);
        cairo_stroke(cr);
    }
    else if (glyph == "up" || glyph == "down")
    {
        // A stepper arrow, a little brighter while pressed (the second frame).
        const bool up = glyph == "up";
        cairo_move_to(cr, f.w * 0.2, up ? f.h * 0.75 : f.h * 0.25);
        cairo_line_to(cr, f.w * 0.8, up ? f.h * 0.75 : f.h * 0.25);
        cairo_line_to(cr, f.w / 2, up ? f.h * 0.2 : f.h * 0.8);
        cairo_close_path(cr);
        colour(cr, f.index > 0 ? kHighlight : kAccent);
        cairo_fill(cr);
    }
    else if (glyph == "folder")
    {
        // A folder: its tab, then its body.
        cairo_rectangle(cr, f.w * 0.1, f.h * 0.2, f.w * 0.35, f.h * 0.15);
        cairo_rectangle(cr, f.w * 0.1, f.h * 0.32, f.w * 0.8, f.h * 0.5);
        colour(cr, kAccent);
        cairo_fill(cr);
    }
    else if (glyph == "arrow")
    {
        cairo_move_to(cr, f.w * 0.3, f.h * 0.2);
        cairo_line_to(cr, f.w * 0.75, f.h / 2);
        cairo_line_to(cr, f.w * 0.3, f.h * 0.8);
        cairo_close_path(cr);
        colour(cr, kAccent);
        cairo_fill(cr);
    }
    else
    {
        cairo_arc(cr, f.w / 2, f.h / 2, std::min(f.w, f.h) * 0.32, 0, 2 * kPi);
        colour(cr, kAccent);
        cairo_fill(cr);
    }
}

void drawButton(const Frame& f)
{
    const bool pressed = f.index > 0;
    fillRounded(f.cr, 0.5, 0.5, f.w - 1, f.h - 1, std::min(f.w, f.h) / 5, pressed ? kAccent : kPanelLight,
                pressed ? kText : kEdge, 1);
    centredText(f.cr, f.label(0), f.w / 2 + (pressed ? 0.5 : 0), f.h / 2 + (pressed ? 0.5 : 0), f.h * 0.6,
                f.w * 0.8, pressed ? kWindow : kText, true);
}

void drawOnOff(const Frame& f)
{
    const bool on = f.index > 0;
    fillRounded(f.cr, 0.5, 0.5, f.w - 1, f.h - 1, std::min(f.w, f.h) / 5, kPanel, on ? kAccent : kEdge, 1);
    const double lamp = std::min(f.w, f.h) * 0.16;
    cairo_arc(f.cr, lamp * 1.8, f.h / 2, lamp, 0, 2 * kPi);
    colour(f.cr, on ? kAccent : kOff);
    cairo_fill(f.cr);
    centredText(f.cr, f.label(0, on ? "on" : "off"), (f.w + lamp * 3.6) / 2, f.h / 2, f.h * 0.55,
                f.w - lamp * 4.5, on ? kText : kTextDim, true);
}

void drawAnimated(const Frame& f)
{
    // Frame 0 is off; frames 1.. turn a lit dot around a ring of dots.
    const int dots = std::max(1, f.entry.frames - 1);
    const double r = std::min(f.w, f.h) / 2;
    fillRounded(f.cr, 0.5, 0.5, f.w - 1, f.h - 1, r / 2, kPanel, f.index > 0 ? kAccent : kEdge, 0.8);
    for (int i = 0; i < dots; ++i)
    {
        const double a = -kPi / 2 + 2 * kPi * i / dots;
        cairo_arc(f.cr, f.w / 2 + std::cos(a) * r * 0.55, f.h / 2 + std::sin(a) * r * 0.55, r * 0.14, 0,
                  2 * kPi);
        colour(f.cr, f.index > 0 && i == f.index - 1 ? kAccent : kOff);
        cairo_fill(f.cr);
    }
}

void drawSortIndicator(const Frame& f)
{
    cairo_set_line_cap(f.cr, CAIRO_LINE_CAP_ROUND);
    if (f.index == 0)
    {
        // Shuffled: two crossing lines.
        line(f.cr, f.w * 0.15, f.h * 0.25, f.w * 0.85, f.h * 0.75, f.h * 0.1, kAccent);
        line(f.cr, f.w * 0.15, f.h * 0.75, f.w * 0.85, f.h * 0.25, f.h * 0.1, kAccent);
        return;
    }
    // Sorted: bars of growing length.
    for (int i = 0; i < 3; ++i)
        line(f.cr, f.w * 0.15, f.h * (0.25 + i * 0.25), f.w * (0.4 + i * 0.22), f.h * (0.25 + i * 0.25),
             f.h * 0.1, kAccent);
}

void drawSegmentsWithLabels(const Frame& f, bool tabs)
{
    const int count = std::max<int>(f.entry.frames, 1);
    const bool vertical = !tabs && f.h > f.w;
    const double step = (vertical ? f.h : f.w) / count;
    for (int i = 0; i < count; ++i)
    {
        const bool selected = i == f.index;
        const double x = vertical ? 0 : i * step, y = vertical ? i * step : 0;
        const double w = vertical ? f.w : step, h = vertical ? step : f.h;
        fillRounded(f.cr, x + 0.5, y + 0.5, w - 1, h - 1, 3, selected ? kAccent : kPanel, kEdge, 0.8);
        centredText(f.cr, f.label(size_t(i), std::to_string(i + 1).c_str()), x + w / 2, y + h / 2, h * 0.55,
                    w * 0.85, selected ? kWindow : kTextDim, selected);
    }
}

void drawChoice(const Frame& f)
{
    // One small box naming the chosen option: frame i shows label i.
    fillRounded(f.cr, 0.5, 0.5, f.w - 1, f.h - 1, 3, kAccent, kEdge, 0.8);
    centredText(f.cr, f.label(size_t(f.index), std::to_string(f.index + 1).c_str()), f.w / 2, f.h / 2, f.h * 0.7,
                f.w * 0.9, kWindow, true);
}

void drawOctave(const Frame& f)
{
    // Key geometry in drawn pixels: 72 per octave; black keys 23 high, white keys the full height.
    static constexpr std::array<int, 12> kOffsets{0, 6, 10, 18, 20, 30, 36, 40, 48, 51, 60, 62};
    static constexpr std::array<bool, 12> kBlack{false, true,  false, true,  false, false,
                                                 true,  false, true,  false, true,  false};
    const double sx = f.w / 72.0;
    colour(f.cr, kWindow);
    cairo_paint(f.cr);
    for (int key = 0; key < 12; ++key)
    {
        if (kBlack[key]) continue;
        const int next = key == 11 ? 72 : kOffsets[key + (kBlack[key + 1] ? 2 : 1)];
        const double x = kOffsets[key] * sx, w = (next - kOffsets[key]) * sx;
        colour(f.cr, f.index > 0 && key == 0 ? kAccent : rgb(236, 236, 236));
        cairo_rectangle(f.cr, x + 0.5, 0, w - 1, f.h - 0.5);
        cairo_fill(f.cr);
    }
    for (int key = 0; key < 12; ++key)
    {
        if (!kBlack[key]) continue;
        colour(f.cr, rgb(20, 20, 24));
        cairo_rectangle(f.cr, kOffsets[key] * sx, 0, 5 * sx, 23 * f.h / 39);
        cairo_fill(f.cr);
    }
}

using Painter = std::function<void(const Frame&)>;

const std::map<std::string, Painter>& painters()
{
    static const std::map<std::string, Painter> table = {
        {"background", drawBackground},
        {"panel", drawPanel},
        {"track", drawTrack},
        {"page", drawPage},
        {"knob", [](const Frame& f) { drawKnob(f, kAccent); }},
        {"knobhighlight", [](const Frame& f) { drawKnob(f, kHighlight); }},
        {"ring", drawRing},
        {"progressring", drawProgressRing},
        {"radioknob", drawRadioKnob},
        {"handle", [](const Frame& f) { drawHandle(f, kPanelLight); }},
        {"handlehighlight", [](const Frame& f) { drawHandle(f, kHighlight); }},
        {"meterbar", [](const Frame& f) { drawSegments(f, 12, 12); }},
        {"meter", [](const Frame& f) { drawSegments(f, std::max(1, f.entry.frames - 1), f.index); }},
        {"arrows", drawArrows},
        {"scrollmiddle", drawScrollMiddle},
        {"thumb", drawThumb},
        {"stars", drawStars},
        {"flag", drawFlag},
        {"icon", drawIcon},
        {"button", drawButton},
        {"onoff", drawOnOff},
        {"animated", drawAnimated},
        {"sortindicator", drawSortIndicator},
        {"switch", [](const Frame& f) { drawSegmentsWithLabels(f, false); }},
        {"tabs", [](const Frame& f) { drawSegmentsWithLabels(f, true); }},
        {"choice", drawChoice},
        {"octave", drawOctave},
    };
    return table;
}
} // namespace

bool EditorImagePainter::isKnownKind(const std::string& kind)
{
    return painters().count(kind) != 0;
}

cairo_surface_t* EditorImagePainter::paint(const ImageManifestEntry& entry, std::string& error)
{
    const auto found = painters().find(entry.kind);
    if (found == painters().end())
    {
        error = "image " + std::to_string(entry.id) + ": unknown kind \"" + entry.kind + "\"";
        return nullptr;
    }
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, entry.pixelWidth(), entry.pixelHeight());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        error = "image " + std::to_string(entry.id) + ": cannot make a surface";
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Drawn through the view layer's draw context, which also releases the font caches at exit.
    cairo_t* owned = cairo_create(surface);
    CDrawContext context(owned);
    cairo_destroy(owned);
    cairo_t* cr = context.getCairo();
    for (int i = 0; i < entry.frames; ++i)
    {
        cairo_save(cr);
        cairo_rectangle(cr, 0, 2.0 * entry.height * i, entry.pixelWidth(), 2.0 * entry.height);
        cairo_clip(cr);
        cairo_translate(cr, 0, 2.0 * entry.height * i);
        cairo_scale(cr, 2, 2);
        found->second(Frame{cr, entry, i, double(entry.width), double(entry.height)});
        cairo_restore(cr);
    }
    cairo_surface_flush(surface);
    return surface;
}
