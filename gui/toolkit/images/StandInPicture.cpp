/*
 * Builds simple pictures from lists of shapes, either live in a view or once into a bitmap. The
 * factory functions fill in shape records, and both StandInPicture::draw and drawStandInStrip pass
 * these to drawStandInShapes, which does all the painting. Shapes are painted in list order, so
 * later ones cover earlier ones.
 */
#include "gui/toolkit/images/StandInPicture.h"

#include "platform/gui/CBitmap.h"

#include <cairo.h>

#include <utility>

StandInShape StandInShape::panel(const CRect& box, const CColor& fill, const CColor& frame, CCoord frameWidth)
{
    StandInShape shape;
    shape.box = box;
    shape.fill = fill;
    shape.frame = frame;
    shape.frameWidth = frameWidth;
    return shape;
}

StandInShape StandInShape::label(const CRect& box, const char* text, const CColor& colour,
                                 const CFontDesc& font, CHoriTxtAlign align)
{
    StandInShape shape;
    shape.box = box;
    // Null text becomes an empty string, which drawing skips.
    shape.text = text != nullptr ? text : "";
    shape.textColour = colour;
    shape.font = font;
    shape.align = align;
    return shape;
}

StandInShape StandInShape::button(const CRect& box, const CColor& fill, const CColor& frame, const char* text,
                                  const CColor& colour, const CFontDesc& font)
{
    // The frame width keeps its default of 1, since neither label nor this function sets it.
    StandInShape shape = label(box, text, colour, font, kCenterText);
    shape.fill = fill;
    shape.frame = frame;
    return shape;
}

StandInPicture::StandInPicture(const CRect& area, std::vector<StandInShape> shapesIn, bool takesMouse)
    : CControl(area, nullptr, -1), shapes(std::move(shapesIn))
{
    setMouseEnabled(takesMouse);
}

void StandInPicture::draw(CDrawContext* context)
{
    drawStandInShapes(context, getViewSize().getTopLeft(), shapes);
    setDirty(false);
}

void drawStandInShapes(CDrawContext* context, const CPoint& origin, const std::vector<StandInShape>& shapes)
{
    context->saveState();
    for (const StandInShape& shape : shapes)
    {
        // A copy is moved, so the stored shape stays relative to its origin and can be drawn again
        // elsewhere.
        CRect box = shape.box;
        box.offset(origin.x, origin.y);
        if (shape.fill.alpha != 0)
        {
            context->setFillColor(shape.fill);
            context->fillRect(box);
        }
        if (shape.frame.alpha != 0 && shape.frameWidth > 0)
        {
            context->setFrameColor(shape.frame);
            context->setLineWidth(shape.frameWidth);
            context->drawRect(box);
        }
        if (!shape.text.empty())
        {
            context->setFont(shape.font);
            context->setFontColor(shape.textColour);
            context->drawString(shape.text, box, shape.align);
        }
    }
    context->restoreState();
}

CBitmap* drawStandInStrip(int width, int height, const std::vector<std::vector<StandInShape>>& frames)
{
    // Drawn at twice the size, as the archive's images are, so that it stays sharp when magnified.
    constexpr int kScale = 2;
    const int count = int(frames.size());
    if (width <= 0 || height <= 0 || count == 0) return nullptr;
    // With width 20, height 10 and 3 frames the surface is 40 x 60 pixels.
    auto image = CDrawContext::createOffscreen(width * kScale, height * count * kScale);
    if (image == nullptr) return nullptr;
    // Shapes keep their unscaled coordinates: frame 2 of height 10 starts at y 20, which lands on
    // pixel row 40. Nothing clips a frame, so a box reaching past its height would paint into the
    // next one.
    cairo_scale(image->getCairo(), kScale, kScale);
    for (int f = 0; f < count; ++f)
        drawStandInShapes(image.get(), CPoint(0, f * height), frames[size_t(f)]);
    // Cairo may hold back drawing, so it is completed before the surface is used as a bitmap.
    cairo_surface_flush(image->getSurface());
    return CBitmap::createFromSurface(image->getSurface(), kScale);
}

CMouseEventResult StandInPicture::onMouseDown(CPoint&, const CButtonState&)
{
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool StandInPicture::onWheel(const CPoint&, float, const CButtonState&)
{
    return true;
}
