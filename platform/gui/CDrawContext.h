#pragma once

// Drawing on a Cairo context: colours, lines, shapes, text and clipping. A
// context either wraps a window's Cairo context (made by the frame) or owns an
// offscreen image, which tests read back pixel by pixel or save as PNG.

#include "platform/gui/CColor.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CRect.h"

#include <memory>
#include <string>
#include <vector>

class CBitmap;
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

/** How a shape is drawn. */
enum CDrawStyle : int32_t
{
    kDrawStroked = 0,
    kDrawFilled,
    kDrawFilledAndStroked
};

/** Horizontal text alignment inside a rectangle. */
enum CHoriTxtAlign : int32_t
{
    kLeftText = 0,
    kCenterText,
    kRightText
};

class CDrawContext
{
public:
    /** Wraps an existing Cairo context (not owned; a reference is taken). */
    explicit CDrawContext (cairo_t* cairo);
    ~CDrawContext();
    CDrawContext (const CDrawContext&) = delete;
    CDrawContext& operator= (const CDrawContext&) = delete;

    /** A context over a new transparent offscreen image of width x height pixels; null for a size
        outside 1 to 16384 or when the image cannot be made. */
    static std::unique_ptr<CDrawContext> createOffscreen (int width, int height);

    /** With a list set, a bitmap whose pixels another thread is still making is not waited for: it is
        skipped and added to the list (a reference taken, once each), so that the caller can draw again
        when it is ready. Without one (the default), drawing waits for the pixels. */
    void setDeferredImages (std::vector<CBitmap*>* list) { deferredImages = list; }
    std::vector<CBitmap*>* getDeferredImages() const { return deferredImages; }

    // Colours and line width --------------------------------------------------
    void setFillColor (const CColor& c) { fillColor = c; }
    const CColor& getFillColor() const { return fillColor; }
    void setFrameColor (const CColor& c) { frameColor = c; }
    const CColor& getFrameColor() const { return frameColor; }
    void setFontColor (const CColor& c) { fontColor = c; }
    const CColor& getFontColor() const { return fontColor; }
    void setLineWidth (CCoord w) { lineWidth = w; }
    CCoord getLineWidth() const { return lineWidth; }

    // Shapes ------------------------------------------------------------------
    /** Draws a rectangle; stroked rectangles keep the line inside the rectangle. */
    void drawRect (const CRect& rect, CDrawStyle style = kDrawStroked);
    /** Fills a rectangle with the fill colour. */
    void fillRect (const CRect& rect) { drawRect (rect, kDrawFilled); }
    /** Draws the ellipse inside the rectangle. */
    void drawEllipse (const CRect& rect, CDrawStyle style = kDrawStroked);
    /** Draws a closed polygon through count points. */
    void drawPolygon (const CPoint* points, int count, CDrawStyle style = kDrawStroked);
    /** Draws a line in the frame colour; horizontal and vertical lines cover whole pixels. */
    void drawLine (const CPoint& from, const CPoint& to);
    /** Sets the pen position for lineTo. */
    void moveTo (const CPoint& p) { penPosition = p; }
    /** Draws a line from the pen position to p and moves the pen there. */
    void lineTo (const CPoint& p) { drawLine (penPosition, p); penPosition = p; }
    const CPoint& getPenPosition() const { return penPosition; }

    // Text --------------------------------------------------------------------
    void setFont (const CFontDesc& font) { currentFont = font; }
    const CFontDesc& getFont() const { return currentFont; }
    /** Draws one line of text in the font colour, centred vertically in rect and aligned
        horizontally, clipped to rect. */
    void drawString (const char* text, const CRect& rect, CHoriTxtAlign align = kCenterText);
    void drawString (const std::string& text, const CRect& rect, CHoriTxtAlign align = kCenterText)
    {
        drawString (text.c_str(), rect, align);
    }
    /** The width of the text in the current font. */
    CCoord getStringWidth (const char* text);

    // Clipping and coordinates ------------------------------------------------
    /** Restricts drawing to rect (in the coordinates drawn in now), intersected with any
        clip set by the caller's saveState. */
    void setClipRect (const CRect& rect);
    /** The current clip in drawing coordinates. */
    CRect getClipRect() const;
    /** Removes the clip set by setClipRect (back to the clip of the last saveState). */
    void resetClipRect();
    /** Moves the origin: drawing at (x, y) lands at (x + offset.x, y + offset.y). */
    void setOffset (const CPoint& offset);
    const CPoint& getOffset() const { return origin; }
    /** Saves and restores the clip, offset, colours, font and line width (nestable). */
    void saveState();
    void restoreState();

    // Images ------------------------------------------------------------------
    /** The offscreen image's size in pixels (0 for a window context). */
    int getWidth() const { return imageWidth; }
    int getHeight() const { return imageHeight; }
    /** The colour of an offscreen pixel (not premultiplied); transparent outside the image. */
    CColor getPixel (int x, int y) const;
    /** Writes the offscreen image as a PNG file; false on failure or for a window context. */
    bool savePng (const std::string& path) const;

    /** The Cairo context (for the view layer's own drawing). */
    cairo_t* getCairo() const { return cairo; }
    /** The offscreen image surface, null for a window context. */
    cairo_surface_t* getSurface() const { return image; }

private:
    struct State;
    void applyColor (const CColor& c);
    void strokeOrFill (CDrawStyle style);
    void applyFont();

    cairo_t* cairo = nullptr;
    cairo_surface_t* image = nullptr;
    int imageWidth = 0;
    int imageHeight = 0;

    CColor fillColor { kWhiteCColor };
    CColor frameColor { kBlackCColor };
    CColor fontColor { kBlackCColor };
    CCoord lineWidth = 1;
    CFontDesc currentFont { kSystemFont };
    CPoint penPosition;
    CPoint origin;
    int clipDepth = 0;
    std::unique_ptr<State> saved;
    std::vector<CBitmap*>* deferredImages = nullptr;
};
