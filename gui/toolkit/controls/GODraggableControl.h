#pragma once

#include "gui/toolkit/text/GOTextDisplay.h"

#include <memory>

class CBitmap;
class CViewContainer;
class FileDropHandler;
class GOCanvas;
class GOPane;
class GODraggableControl;

/** Told about the drag of a GODraggableControl; a non-zero answer stops the current drag. */
class DraggableControlCallbackHandler
{
public:
    virtual ~DraggableControlCallbackHandler() = default;
    /** viewUnderPointer is set only on release (released true): the innermost mouse-enabled view there. */
    virtual int draggableControlEvent(bool released, GODraggableControl* control, int itemId, int x, int y,
                                      CView* viewUnderPointer, int pressX, int pressY) = 0;
};

/**
    A text or picture item the user moves with the mouse. Mode 0 moves it
    (optionally along one axis and inside a limit rectangle), mode 1 resizes it
    by the edge nearest the press, mode 2 only reports. A moved pane travels
    with it; the callback hears every press, move and release.
*/
class GODraggableControl : public GOTextDisplayOnOff
{
public:
    enum Mode
    {
        kMove = 0,
        kResize = 1,
        kReportOnly = 2
    };

    /** limitRect is copied; bitmap (not owned) is drawn over the control, which then has transparent text. */
    GODraggableControl(GOPane* movedPane, int x, int y, int width, int height, CControlListener* listener,
                       DraggableControlCallbackHandler* callback, int itemId, bool actsAsButton, int axisFlags,
                       const CRect* limitRect, int mode, int modifierAxisFlags, CBitmap* bitmap,
                       bool usesColourSets, const CColor& onText, const CColor& offText, const CColor& onFrame,
                       const CColor& offFrame, const CColor& onBack, const CColor& offBack,
                       FileDropHandler* dropHandler);
    ~GODraggableControl() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    /** Mode 1: one pixel of movement per turn; mode 2: as a text display; else not handled. */
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    /** With a drop handler every dropped file goes to it; otherwise the default handling. */
    bool onDrop(CDragContainer* drag, const CPoint& where) override;

    void setWheelMode(int mode) { wheelMode = mode; }
    int getWheelMode() const { return wheelMode; }
    int getItemId() const { return itemId; }
    int getMode() const { return mode; }
    /** The trail view of the drag in progress, null between drags. */
    CView* getTrailView() const { return trail; }

private:
    void removeTrail();

    GOPane* movedPane;
    DraggableControlCallbackHandler* callback;
    int itemId;
    bool actsAsButton;
    int axisFlags;
    int modifierAxisFlags;
    std::unique_ptr<CRect> limitRect;
    int mode;
    GOCanvas* picture = nullptr;
    FileDropHandler* dropHandler;
    int wheelMode = 0;

    CViewContainer* container = nullptr;
    CView* trail = nullptr;
    CPoint pressPoint, lastPoint;
    int effectiveAxisFlags = 0;
    int grabbedEdge = 0;
    bool stopped = false;
};
