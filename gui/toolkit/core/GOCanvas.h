#pragma once

#include "gui/toolkit/core/CompoundControl.h"
#include "platform/gui/CControl.h"

class CDragContainer;
class GOCanvas;

/** Receives what is dropped on a canvas. */
class OnDropHandler
{
public:
    virtual ~OnDropHandler() = default;
    virtual void canvasDrop(GOCanvas* canvas, CDragContainer* drag, const CPoint& where) = 0;
};

/**
    The toolkit's plain bitmap control: draws one bitmap (or one frame of a
    strip) into its rectangle, offers clicks to its mouse handler, else to its
    listener, passes wheel turns to the listener as the shared wheel control and
    drops to its drop handler. The bitmap is not owned.
*/
class GOCanvas : public CControl, public OnMouseEventAPI
{
public:
    GOCanvas(const CRect& rect, CBitmap* bitmap, bool drawsTransparent, CControlListener* listener, int32_t tag);
    /** At (x, y), sized to the bitmap. */
    GOCanvas(CCoord x, CCoord y, CBitmap* bitmap, CControlListener* listener, int32_t tag);
    ~GOCanvas() override;

    virtual void setBitmapWithOffset(CBitmap* bitmap, const CPoint& offset);
    virtual void setBitmap(CBitmap* bitmap);
    /** Shows frame index of a strip of count frames side by side; the view becomes one frame wide. */
    virtual void showHorizontalFrame(CBitmap* strip, int32_t index, int32_t count);
    /** Shows frame index of a strip of count frames stacked; the view becomes one frame high. */
    virtual void showVerticalFrame(CBitmap* strip, int32_t index, int32_t count);
    virtual void setSourceOffset(const CPoint& offset);

    CBitmap* getBitmap() const { return bitmap; }
    const CPoint& getSourceOffset() const { return sourceOffset; }
    void setDropHandler(OnDropHandler* handler) { dropHandler = handler; }
    OnDropHandler* getDropHandler() const { return dropHandler; }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    bool onDrop(CDragContainer* drag, const CPoint& where) override;

protected:
    /** Frame index of count in a strip, side by side (horizontal) or stacked. */
    void showFrame(CBitmap* strip, int32_t index, int32_t count, bool horizontal);

    bool drawsTransparent = false;
    CBitmap* bitmap = nullptr;
    CPoint sourceOffset;
    OnDropHandler* dropHandler = nullptr;
};
