/*
 * Draws shapes and text with Cairo around a movable origin, which is added to the coordinates here
 * and not through Cairo's matrix. Setters only store values; the drawing methods hand colour, line
 * width and font to Cairo just before use. Clips and saved states share Cairo's one save stack, so
 * they must be undone in reverse order, and clipDepth tells whether a clip's save lies on top. An
 * offscreen context also holds its image surface, from which pixels and PNG files are read.
 */
#include "platform/gui/CDrawContext.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

// One entry of the saveState stack, owning the entry before it through previous. saveState fills
// it by position, so the order of the fields must match there.
struct CDrawContext::State
{
    CColor fill, frame, font;
    CCoord lineWidth;
    CFontDesc fontDesc;
    CPoint origin;
    // 0 or 1, as setClipRect removes the old clip before it adds one.
    int clipDepth;
    std::unique_ptr<State> previous;
};

namespace
{

/** Length of the valid UTF-8 sequence at s (1 to 4), or 0 when it is not one. */
int utf8SequenceLength (const unsigned char* s)
{
    const unsigned char c = s[0];
    if (c < 0x80)
        return 1;
    // The terminating 0 is no continuation byte and the tests stop at the first failure, so a
    // sequence cut off by the end of the text is never read past it.
    auto continuation = [] (unsigned char b) { return (b & 0xc0) == 0x80; };
    if (c >= 0xc2 && c <= 0xdf)
        return continuation (s[1]) ? 2 : 0;
    if (c >= 0xe0 && c <= 0xef)
    {
        // No overlong forms and no surrogates.
        const unsigned char low = c == 0xe0 ? 0xa0 : 0x80, high = c == 0xed ? 0x9f : 0xbf;
        return s[1] >= low && s[1] <= high && continuation (s[2]) ? 3 : 0;
    }
    if (c >= 0xf0 && c <= 0xf4)
    {
        // After 0xf0 a second byte below 0x90 would be overlong; after 0xf4 one above 0x8f would
        // pass U+10FFFF, the last code point.
        const unsigned char low = c == 0xf0 ? 0x90 : 0x80, high = c == 0xf4 ? 0x8f : 0xbf;
        return s[1] >= low && s[1] <= high && continuation (s[2]) && continuation (s[3]) ? 4 : 0;
    }
    return 0;
}

bool isValidUtf8 (const char* text)
{
    for (auto s = reinterpret_cast<const unsigned char*> (text); *s != 0;)
    {
        const int length = utf8SequenceLength (s);
        if (length == 0)
            return false;
        s += length;
    }
    return true;
}

/**
    The text as Cairo takes it. Cairo refuses text that is not valid UTF-8 and
    then draws nothing more on the context; content files are ISO-8859-1, so
    such a text is read as Latin-1 instead.
*/
const char* drawableText (const char* text, std::string& converted)
{
    // The result points either to text or into converted, so both must stay alive and unchanged
    // while it is used. One bad byte makes the whole text Latin-1, including sequences that are
    // valid by themselves.
    if (isValidUtf8 (text))
        return text;
    converted.clear();
    for (auto s = reinterpret_cast<const unsigned char*> (text); *s != 0; ++s)
    {
        if (*s < 0x80)
            converted += static_cast<char> (*s);
        else
        {
            // Latin-1 codes equal the Unicode ones, so two bytes are enough: 0xe9 becomes 0xc3
            // 0xa9.
            converted += static_cast<char> (0xc0 | (*s >> 6));
            converted += static_cast<char> (0x80 | (*s & 0x3f));
        }
    }
    return converted.c_str();
}
} // namespace

CDrawContext::CDrawContext (cairo_t* c) : cairo (cairo_reference (c))
{
}

CDrawContext::~CDrawContext()
{
    // Undoes the saves still open, then the outermost clip, because the wrapped Cairo context can
    // outlive this object and must get back its earlier state.
    while (saved != nullptr)
        restoreState();
    resetClipRect();
    cairo_destroy (cairo);
    if (image != nullptr)
        cairo_surface_destroy (image);
}

std::unique_ptr<CDrawContext> CDrawContext::createOffscreen (int width, int height)
{
    if (width < 1 || height < 1 || width > 16384 || height > 16384)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status (surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy (surface);
        return nullptr;
    }
    cairo_t* c = cairo_create (surface);
    auto context = std::make_unique<CDrawContext> (c);
    // The constructor took its own reference, so this one is dropped. The surface is kept: it
    // passes to the context, whose destructor releases it.
    cairo_destroy (c);
    context->image = surface;
    context->imageWidth = width;
    context->imageHeight = height;
    return context;
}

void CDrawContext::applyColor (const CColor& c)
{
    cairo_set_source_rgba (cairo, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

void CDrawContext::strokeOrFill (CDrawStyle style)
{
    // The fill comes first so that the line lies on top of it, and it must preserve the path when
    // a stroke follows, since cairo_fill clears it.
    if (style == kDrawFilled || style == kDrawFilledAndStroked)
    {
        applyColor (fillColor);
        if (style == kDrawFilledAndStroked)
            cairo_fill_preserve (cairo);
        else
            cairo_fill (cairo);
    }
    if (style == kDrawStroked || style == kDrawFilledAndStroked)
    {
        applyColor (frameColor);
        cairo_set_line_width (cairo, lineWidth);
        cairo_stroke (cairo);
    }
}

void CDrawContext::drawRect (const CRect& rect, CDrawStyle style)
{
    const CCoord x = rect.left + origin.x, y = rect.top + origin.y;
    if (style == kDrawFilled || style == kDrawFilledAndStroked)
    {
        cairo_rectangle (cairo, x, y, rect.width(), rect.height());
        applyColor (fillColor);
        cairo_fill (cairo);
    }
    if (style == kDrawStroked || style == kDrawFilledAndStroked)
    {
        // The line runs inside the rectangle so that it covers whole pixels.
        const CCoord h = lineWidth / 2;
        // Cairo centres a line on its path, hence the inset by half the width. With width 1 and a
        // rectangle from 0 to 10 the path runs from 0.5 to 9.5 and the line covers 0 to 1 and 9 to
        // 10.
        cairo_rectangle (cairo, x + h, y + h, rect.width() - lineWidth, rect.height() - lineWidth);
        applyColor (frameColor);
        cairo_set_line_width (cairo, lineWidth);
        cairo_stroke (cairo);
    }
}

void CDrawContext::drawEllipse (const CRect& rect, CDrawStyle style)
{
    const CCoord w = rect.width(), h = rect.height();
    // A scale of zero cannot be inverted and would put the Cairo context into an error state.
    if (w <= 0 || h <= 0)
        return;
    cairo_save (cairo);
    cairo_translate (cairo, rect.left + origin.x + w / 2, rect.top + origin.y + h / 2);
    cairo_scale (cairo, w / 2, h / 2);
    cairo_arc (cairo, 0, 0, 1, 0, 2 * M_PI);
    // The path keeps its shape once built, so the scale is taken back before stroking; otherwise
    // the line would be stretched along with the circle.
    cairo_restore (cairo);
    strokeOrFill (style);
}

void CDrawContext::drawPolygon (const CPoint* points, int count, CDrawStyle style)
{
    if (points == nullptr || count < 2)
        return;
    cairo_move_to (cairo, points[0].x + origin.x, points[0].y + origin.y);
    for (int i = 1; i < count; ++i)
        cairo_line_to (cairo, points[i].x + origin.x, points[i].y + origin.y);
    cairo_close_path (cairo);
    strokeOrFill (style);
}

void CDrawContext::drawLine (const CPoint& from, const CPoint& to)
{
    CPoint a = from + origin, b = to + origin;
    // An odd-width horizontal or vertical line through pixel centres covers whole pixels.
    if (std::fmod (std::round (lineWidth), 2.0) == 1.0)
    {
        // Only the axis across the line moves: at y = 5 with width 1 it runs along 5.5 and fills
        // the row from 5 to 6. Slanted lines stay as they are.
        if (a.y == b.y) { a.y += 0.5; b.y += 0.5; }
        if (a.x == b.x) { a.x += 0.5; b.x += 0.5; }
    }
    cairo_move_to (cairo, a.x, a.y);
    cairo_line_to (cairo, b.x, b.y);
    applyColor (frameColor);
    cairo_set_line_width (cairo, lineWidth);
    cairo_set_line_cap (cairo, CAIRO_LINE_CAP_BUTT);
    cairo_stroke (cairo);
}

void CDrawContext::applyFont()
{
    const int style = currentFont.getStyle();
    cairo_select_font_face (cairo, currentFont.getSystemFace().c_str(),
                            (style & kItalicFace) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                            ((style & kBoldFace) || currentFont.isHeavyFace()) ? CAIRO_FONT_WEIGHT_BOLD
                                                                               : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size (cairo, currentFont.getSize());
}

void CDrawContext::drawString (const char* rawText, const CRect& rect, CHoriTxtAlign align)
{
    if (rawText == nullptr || *rawText == 0 || rect.isEmpty())
        return;
    std::string converted;
    const char* text = drawableText (rawText, converted);
    applyFont();
    cairo_text_extents_t extents;
    cairo_text_extents (cairo, text, &extents);
    cairo_font_extents_t font;
    cairo_font_extents (cairo, &font);

    // x_advance is how far the pen moves, so spaces at the ends count towards the alignment.
    CCoord x = rect.left;
    if (align == kCenterText)
        x = rect.left + (rect.width() - extents.x_advance) / 2;
    else if (align == kRightText)
        x = rect.right - extents.x_advance;
    // The baseline centres the font's ascent and descent in the rectangle.
    const CCoord y = rect.top + (rect.height() + font.ascent - font.descent) / 2;

    // A save of its own confines the text clip to this call and leaves clipDepth alone.
    cairo_save (cairo);
    cairo_rectangle (cairo, rect.left + origin.x, rect.top + origin.y, rect.width(), rect.height());
    cairo_clip (cairo);
    applyColor (fontColor);
    cairo_move_to (cairo, std::round (x + origin.x), std::round (y + origin.y));
    cairo_show_text (cairo, text);
    cairo_restore (cairo);
}

CCoord CDrawContext::getStringWidth (const char* rawText)
{
    if (rawText == nullptr || *rawText == 0)
        return 0;
    std::string converted;
    const char* text = drawableText (rawText, converted);
    applyFont();
    cairo_text_extents_t extents;
    cairo_text_extents (cairo, text, &extents);
    return extents.x_advance;
}

void CDrawContext::setClipRect (const CRect& rect)
{
    // Cairo can only narrow a clip, so the previous one has to be taken off before a new one can
    // reach outside it.
    resetClipRect();
    cairo_save (cairo);
    ++clipDepth;
    cairo_rectangle (cairo, rect.left + origin.x, rect.top + origin.y, rect.width(), rect.height());
    cairo_clip (cairo);
}

CRect CDrawContext::getClipRect() const
{
    double x1, y1, x2, y2;
    cairo_clip_extents (cairo, &x1, &y1, &x2, &y2);
    // Cairo's extents include the origin: a clip set at 10 with an origin of 5 is 15 there and
    // comes back as 10.
    return CRect (x1, y1, x2, y2).offset (-origin.x, -origin.y);
}

void CDrawContext::resetClipRect()
{
    if (clipDepth > 0)
    {
        // Pops whatever save is on top. Code that calls cairo_save through getCairo must therefore
        // restore it, or call saveState, before the clip is changed.
        cairo_restore (cairo);
        --clipDepth;
    }
}

void CDrawContext::setOffset (const CPoint& offset)
{
    origin = offset;
}

// The pen position is not part of the saved state.
void CDrawContext::saveState()
{
    auto state = std::make_unique<State> (State { fillColor, frameColor, fontColor, lineWidth, currentFont,
                                                   origin, clipDepth, std::move (saved) });
    saved = std::move (state);
    // From here on resetClipRect cannot pop a save made before this state, so the outer clip stays
    // and new clips narrow it further.
    clipDepth = 0;
    cairo_save (cairo);
}

void CDrawContext::restoreState()
{
    if (saved == nullptr)
        return;
    // The clip's save lies above the one made by saveState; without this the next restore would
    // take off the clip alone.
    resetClipRect();
    cairo_restore (cairo);
    fillColor = saved->fill;
    frameColor = saved->frame;
    fontColor = saved->font;
    lineWidth = saved->lineWidth;
    currentFont = saved->fontDesc;
    origin = saved->origin;
    clipDepth = saved->clipDepth;
    // Comes last, since it frees the entry that the lines above read from.
    saved = std::move (saved->previous);
}

CColor CDrawContext::getPixel (int x, int y) const
{
    if (image == nullptr || x < 0 || y < 0 || x >= imageWidth || y >= imageHeight)
        return kTransparentCColor;
    cairo_surface_flush (image);
    const unsigned char* data = cairo_image_surface_get_data (image);
    const int stride = cairo_image_surface_get_stride (image);
    // A pixel is one 32-bit word in the machine's byte order with alpha in the top byte. Rows are
    // stride bytes apart, which may be more than width * 4.
    const uint32_t pixel = *reinterpret_cast<const uint32_t*> (data + (size_t) y * (size_t) stride + (size_t) x * 4);
    const uint32_t a = pixel >> 24;
    if (a == 0)
        return { 0, 0, 0, 0 };
    // Cairo stores colours multiplied by alpha; this divides it out, rounding to the nearest. With
    // a = 128 a stored 64 gives (16320 + 64) / 128 = 128. The check above keeps a from being zero.
    auto unpremultiply = [a] (uint32_t c) { return (uint8_t) ((c * 255 + a / 2) / a); };
    return { unpremultiply ((pixel >> 16) & 0xff), unpremultiply ((pixel >> 8) & 0xff), unpremultiply (pixel & 0xff),
             (uint8_t) a };
}

bool CDrawContext::savePng (const std::string& path) const
{
    if (image == nullptr)
        return false;
    cairo_surface_flush (image);
    return cairo_surface_write_to_png (image, path.c_str()) == CAIRO_STATUS_SUCCESS;
}
