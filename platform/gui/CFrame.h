#pragma once

// The frame: the top container of an editor and its window. It holds the
// editor's content (views in content coordinates) and shows it in an X11
// child window embedded in the host's window, drawn with Cairo.
//
// Window pixels and content coordinates: content is drawn scaled by the
// process-wide magnification and shifted by the content offset; pointer
// positions from the window are divided by the magnification and the offset
// taken off before they reach the views (windowToContent). The frame's own
// view size is the window's size in pixels.
//
// Drawing: views mark themselves dirty; idle() redraws the union of the dirty
// views into a backing image and copies it to the window. Without a window
// the same drawing goes to offscreen images (renderToImage), and the inject
// methods drive the views exactly as window events do, so tests run headless.
//
// Threads: a frame and its views are used from one thread only (the host's
// user-interface thread).

#include "platform/gui/CFrameEventFilter.h"
#include "platform/gui/CViewContainer.h"
#include "platform/gui/CWheelAccumulator.h"

#include <memory>
#include <vector>

class CDrawContext;
class VSTGUIEditorInterface;

class CFrame : public CViewContainer
{
public:
    /** A frame of the given size (window pixels), for the editor (may be null). */
    CFrame (const CRect& size, VSTGUIEditorInterface* editor);
    /** Closes the window; children still held are released. */
    ~CFrame() override;

    VSTGUIEditorInterface* getEditor() const { return editor; }

    // Window ---------------------------------------------------------------------
    /** Opens the X11 display named by DISPLAY and creates a child window of parentWindow (an X11
        window id) at (0, 0) with the frame's size; false when the display or parent is missing or
        the parent's visual is not 24-bit true colour. */
    bool open (unsigned long parentWindow);
    /** Destroys the window and closes the display connection (the views stay). */
    void close();
    bool isOpen() const;
    /** The frame's own X11 window id, 0 while closed. */
    unsigned long getWindow() const;
    /** The X connection's file descriptor (-1 while closed), for a host's run loop. */
    int getConnectionFd() const;
    /** Reads and dispatches every pending window event (expose, pointer, keys, size). */
    void handleEvents();
    /** Resizes the frame and its window to width x height pixels; redraws everything. */
    bool setSize (CCoord width, CCoord height);
    /** The same as setSize with the rectangle's width and height (the frame stays at 0, 0). */
    void setViewSize (const CRect& rect, bool invalidate = true) override;

    /** Redraws the dirty views (and invalidated rectangles) and shows them. */
    void idle();
    /** While held, idle draws nothing and keeps what is dirty (an editor building its window draws once,
        when it is done). */
    void setDrawingHeld (bool held) { drawingHeld = held; }
    bool isDrawingHeld() const { return drawingHeld; }
    /** Whether the window shows images whose pixels were still being made when it was drawn (left out
        then); idle draws the window again once they are all ready. */
    bool hasDeferredImages() const { return ! deferredImages.empty(); }
    /** How many times idle drew the whole window so far. */
    int getFullRedrawCount() const { return fullRedraws; }
    /** The window pixels idle has drawn so far (each rectangle drawn counted once per idle). */
    double getDrawnPixelCount() const { return drawnPixels; }
    /** Same as idle. */
    void doIdleStuff() { idle(); }
    /** Marks everything to be redrawn by the next idle. */
    void invalidateAll();
    /** Adds a content rectangle to be redrawn by the next idle. */
    void invalidContentRect (const CRect& rect);

    // Magnification and offset ------------------------------------------------------
    /** The process-wide magnification (1 by default; values at or below 0 are ignored). */
    static void setMagnification (double scale);
    static double getMagnification();
    /** The shift of the content in content coordinates (negative x hides a left part). */
    void setContentOffset (const CPoint& offset) { contentOffset = offset; invalidateAll(); }
    const CPoint& getContentOffset() const { return contentOffset; }
    /** Converts between window pixels and content coordinates. */
    CPoint windowToContent (const CPoint& windowPoint) const;
    CPoint contentToWindow (const CPoint& contentPoint) const;
    /** The window rectangle covering a content rectangle (rounded out to whole pixels). */
    CRect contentToWindow (const CRect& contentRect) const;

    // Offscreen drawing -----------------------------------------------------------------
    /** Draws the whole frame (window pixels) into the context, which must cover the window size. */
    void drawOffscreen (CDrawContext& context);
    /** The whole frame as an image of the window's size; null for an empty frame. */
    std::unique_ptr<CDrawContext> renderToImage();

    // Events ------------------------------------------------------------------------------
    /** Pointer events in window pixels: converted to content coordinates and dispatched to the
        views, or to the view holding the mouse after a mouse-down. */
    CMouseEventResult onMouseDown (CPoint& windowPoint, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved (CPoint& windowPoint, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp (CPoint& windowPoint, const CButtonState& buttons) override;
    bool onWheel (const CPoint& windowPoint, float distance, const CButtonState& buttons) override;
    /** A wheel turn a host reports without a place of its own: dispatched where the pointer is over the
        window, with the modifiers held; false while closed or when no view there used it. */
    bool onHostWheel (float distance);
    /** Keys go to the focus view first, then to the views topmost first. */
    int32_t onKeyDown (VstKeyCode& key) override;
    int32_t onKeyUp (VstKeyCode& key) override;

    /** Event injection for tests: the same path as window events (window pixels). */
    CMouseEventResult injectMouseDown (CPoint windowPoint, CButtonState buttons);
    CMouseEventResult injectMouseMoved (CPoint windowPoint, CButtonState buttons);
    CMouseEventResult injectMouseUp (CPoint windowPoint, CButtonState buttons);
    bool injectWheel (CPoint windowPoint, float distance, CButtonState buttons = 0);
    int32_t injectKeyDown (VstKeyCode key);
    int32_t injectKeyUp (VstKeyCode key);

    /** The buttons and modifiers of the event being handled (or the last one). */
    CButtonState getCurrentMouseButtons() const { return currentButtons; }

    // Mouse cursor -------------------------------------------------------------------------
    /** Shows the cursor over the window (kept and shown once it opens); owner, the view that asked (may
        be null), keeps it while the pointer stays over that view: a move to another view brings the arrow
        back. */
    void setCursor (CCursorType type, const CView* owner = nullptr);
    /** The cursor the window shows (or would show while closed). */
    CCursorType getCursor() const { return cursor; }
    /** Shows type over the whole window whatever the views ask (the process's busy or cross cursor) until
        it is called with kCursorDefault: then the cursor the views asked for is shown again. */
    void setOverrideCursor (CCursorType type);
    CCursorType getOverrideCursor() const { return overrideCursor; }

    // Focus and modal view -------------------------------------------------------------------
    void setFocusView (CView* view);
    CView* getFocusView() const { return focusView; }
    /** While set, only the modal view (and its children) receive the mouse. */
    void setModalView (CView* view) { modalView = view; }
    CView* getModalView() const { return modalView; }
    /** Forgets the view as focus, modal or mouse view; called when a view leaves. */
    void onViewRemoved (CView* view);

    // Platform services ------------------------------------------------------------------------
    /** Attaches a service that sees the window's events (the frame owns it); told at once when open. */
    void addEventFilter (std::unique_ptr<CFrameEventFilter> filter);
    /** The attached service of type T, null when there is none. */
    template <typename T> T* getEventFilter() const
    {
        for (const auto& f : eventFilters)
            if (auto* t = dynamic_cast<T*> (f.get()))
                return t;
        return nullptr;
    }
    /** The attached service of type T (constructed from the frame), attached on first use. */
    template <typename T> T& attachedEventFilter()
    {
        if (auto* existing = getEventFilter<T>())
            return *existing;
        auto filter = std::make_unique<T> (*this);
        T& result = *filter;
        addEventFilter (std::move (filter));
        return result;
    }
    /** The X connection (a Display*) while open, else null. */
    void* getXDisplay() const;


private:
    class Window;
    int32_t dispatchFrameKey (VstKeyCode& key, bool down);
    void drawContent (CDrawContext& context, const CRect& windowRect);
    /** The window rectangles to draw: the union of what is dirty, or each apart when the union would be
        mostly unchanged pixels (two small meters far apart). */
    std::vector<CRect> takeDirtyWindowRects();
    void releaseDeferredImages();

    VSTGUIEditorInterface* editor = nullptr;
    std::unique_ptr<Window> window;
    CPoint contentOffset;
    std::vector<CRect> pendingInvalid;
    CButtonState currentButtons = 0;
    CView* focusView = nullptr;
    CView* modalView = nullptr;
    /** Shown: the override when there is one, else the views' cursor. */
    void showCursor();

    CCursorType cursor = kCursorDefault;
    CCursorType viewCursor = kCursorDefault;
    CCursorType overrideCursor = kCursorDefault;
    const CView* cursorOwner = nullptr;
    bool drawingHeld = false;
    int fullRedraws = 0;
    double drawnPixels = 0.0;
    // Images the window left out because their pixels were not ready (one reference each).
    std::vector<CBitmap*> deferredImages;
    std::vector<std::unique_ptr<CFrameEventFilter>> eventFilters;
    /** The wheel's notches collected into steps, up and down, and left and right. */
    CWheelAccumulator verticalWheel;
    CWheelAccumulator horizontalWheel;
};
