#include "platform/gui/CFrame.h"
#include "platform/gui/CTextEditField.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/X11Input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>
#include <cstdlib>

#include <sys/mman.h>

namespace
{
double globalMagnification = 1.0;

// Two presses of one button this close in time (ms) and space (pixels) make a double click.
constexpr unsigned long doubleClickTime = 400;
constexpr int doubleClickDistance = 4;

// Xlib's default error handler ends the process. A host may destroy its window
// (and so the frame's child window) before it closes the editor, so errors on
// the frames' own connections are ignored; others go to the handler that was
// there before.
std::vector<Display*> frameDisplays;
XErrorHandler previousErrorHandler = nullptr;
bool errorHandlerInstalled = false;

int frameErrorHandler (Display* display, XErrorEvent* event)
{
    if (std::find (frameDisplays.begin(), frameDisplays.end(), display) != frameDisplays.end())
        return 0;
    return previousErrorHandler != nullptr ? previousErrorHandler (display, event) : 0;
}

void watchDisplay (Display* display)
{
    if (! errorHandlerInstalled)
    {
        previousErrorHandler = XSetErrorHandler (frameErrorHandler);
        errorHandlerInstalled = true;
    }
    frameDisplays.push_back (display);
}

void forgetDisplay (Display* display)
{
    frameDisplays.erase (std::remove (frameDisplays.begin(), frameDisplays.end(), display), frameDisplays.end());
    if (! frameDisplays.empty() || ! errorHandlerInstalled)
        return;
    // The last frame closed: the handler that was there before is back, so that nothing of
    // this library is called once it is unloaded. A handler installed after ours stays.
    const XErrorHandler current = XSetErrorHandler (previousErrorHandler);
    if (current != frameErrorHandler)
        XSetErrorHandler (current);
    previousErrorHandler = nullptr;
    errorHandlerInstalled = false;
}

CButtonState modifiersOf (unsigned int state)
{
    CButtonState b = 0;
    if (state & ShiftMask) b |= kShift;
    if (state & ControlMask) b |= kControl;
    if (state & Mod1Mask) b |= kAlt;
    if (state & Mod4Mask) b |= kApple;
    return b;
}

CButtonState buttonsOf (unsigned int state)
{
    CButtonState b = modifiersOf (state);
    if (state & Button1Mask) b |= kLButton;
    if (state & Button2Mask) b |= kMButton;
    if (state & Button3Mask) b |= kRButton;
    return b;
}

/** A mapping of pixels that an image surface draws into; unmapped with the surface. */
struct WindowPixels
{
    void* start = nullptr;
    size_t bytes = 0;
};

cairo_user_data_key_t windowPixelsKey;

void unmapWindowPixels (void* data)
{
    auto* pixels = static_cast<WindowPixels*> (data);
    munmap (pixels->start, pixels->bytes);
    delete pixels;
}

/**
    A window-sized image whose pixels are mapped in large pages where the system has them, and filled in
    before the first draw: the first draw into fresh memory would otherwise stop at every small page it
    touches, a cost that dominates the first open of the editor. A plain image when the mapping fails.
*/
cairo_surface_t* createWindowImage (int width, int height)
{
    const int stride = cairo_format_stride_for_width (CAIRO_FORMAT_RGB24, width);
    constexpr size_t largePage = size_t (2) << 20;
    const size_t bytes = stride > 0 ? size_t (stride) * size_t (height) : 0;
    const size_t span = (bytes + largePage - 1) / largePage * largePage;
    void* mapped = bytes > 0 ? mmap (nullptr, span + largePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                             : MAP_FAILED;
    if (mapped == MAP_FAILED)
        return cairo_image_surface_create (CAIRO_FORMAT_RGB24, width, height);
    // Keep the aligned span only.
    auto* raw = static_cast<uint8_t*> (mapped);
    auto* start = reinterpret_cast<uint8_t*> ((reinterpret_cast<uintptr_t> (raw) + largePage - 1) & ~uintptr_t (largePage - 1));
    if (start > raw)
        munmap (raw, size_t (start - raw));
    if (start + span < raw + span + largePage)
        munmap (start + span, size_t (raw + span + largePage - (start + span)));
    madvise (start, span, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    madvise (start, span, MADV_POPULATE_WRITE);
#endif
    cairo_surface_t* image = cairo_image_surface_create_for_data (start, CAIRO_FORMAT_RGB24, width, height, stride);
    auto* pixels = new WindowPixels { start, span };
    if (cairo_surface_status (image) != CAIRO_STATUS_SUCCESS
        || cairo_surface_set_user_data (image, &windowPixelsKey, pixels, unmapWindowPixels) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy (image);
        unmapWindowPixels (pixels);
        return cairo_image_surface_create (CAIRO_FORMAT_RGB24, width, height);
    }
    return image;
}

} // namespace

//==============================================================================
// The X11 side of an open frame: the display connection, the child window and
// a backing image holding the whole picture, drawn by Cairo and put into the
// window with XPutImage (the image's layout is the 24-bit true-colour one).
class CFrame::Window
{
public:
    Display* display = nullptr;
    ::Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    cairo_surface_t* backing = nullptr;
    int width = 0;
    int height = 0;
    CRect exposed;
    /** The standard X cursors made so far, one per kind (0: not made yet). */
    ::Cursor cursors[kCursorTypeCount] = {};
    Time lastPressTime = 0;
    unsigned int lastPressButton = 0;
    int lastPressX = 0;
    int lastPressY = 0;

    ~Window()
    {
        if (backing != nullptr)
            cairo_surface_destroy (backing);
        if (display != nullptr)
        {
            for (::Cursor c : cursors)
                if (c != 0)
                    XFreeCursor (display, c);
            if (gc != nullptr)
                XFreeGC (display, gc);
            if (window != 0)
                XDestroyWindow (display, window);
            XSync (display, False); // errors of the calls above arrive while the handler still knows the display
            forgetDisplay (display);
            XCloseDisplay (display);
        }
    }

    /** True when the window's pixels have the backing image's layout (32-bit words 0x00RRGGBB). */
    bool takesBackingPixels()
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.visual == nullptr)
            return false;
        visual = attributes.visual;
        depth = attributes.depth;
        if (visual->c_class != TrueColor || (depth != 24 && depth != 32) || visual->red_mask != 0xff0000
            || visual->green_mask != 0xff00 || visual->blue_mask != 0xff)
            return false;
        XImage* probe = XCreateImage (display, visual, (unsigned) depth, ZPixmap, 0, nullptr, 1, 1, 32, 0);
        if (probe == nullptr)
            return false;
        const uint16_t one = 1;
        const bool hostIsLsbFirst = *reinterpret_cast<const uint8_t*> (&one) == 1;
        const bool matches = probe->bits_per_pixel == 32 && (probe->byte_order == LSBFirst) == hostIsLsbFirst;
        XDestroyImage (probe);
        return matches;
    }

    bool makeBacking (int w, int h)
    {
        // A size that stays keeps its image: the whole window is drawn again anyway.
        if (backing != nullptr && std::max (1, w) == width && std::max (1, h) == height)
            return true;
        if (backing != nullptr)
            cairo_surface_destroy (backing);
        width = std::max (1, w);
        height = std::max (1, h);
        backing = createWindowImage (width, height);
        return cairo_surface_status (backing) == CAIRO_STATUS_SUCCESS;
    }

    /** Copies a rectangle of the backing image to the window (nothing before the first draw made it). */
    void show (const CRect& rect)
    {
        if (backing == nullptr)
            return;
        CRect area (rect);
        area.bound (CRect (0, 0, width, height));
        if (area.isEmpty())
            return;
        cairo_surface_flush (backing);
        XImage* image = XCreateImage (display, visual, (unsigned) depth, ZPixmap, 0,
                                      reinterpret_cast<char*> (cairo_image_surface_get_data (backing)),
                                      (unsigned) width, (unsigned) height, 32, cairo_image_surface_get_stride (backing));
        if (image == nullptr)
            return;
        const int x = (int) area.left, y = (int) area.top;
        XPutImage (display, window, gc, image, x, y, x, y, (unsigned) area.width(), (unsigned) area.height());
        image->data = nullptr; // the pixels belong to the backing image
        XDestroyImage (image);
        // Wait until the server has the picture, so that whoever looks next sees it.
        XSync (display, False);
    }

    /** Shows the standard X cursor of the kind over the window, made on first use. */
    void defineCursor (CCursorType type)
    {
        if (window == 0 || type < 0 || type >= kCursorTypeCount)
            return;
        ::Cursor& c = cursors[type];
        if (c == 0)
            c = XCreateFontCursor (display, type == kCursorCrosshair ? XC_crosshair
                                            : type == kCursorBusy    ? XC_watch
                                                                     : XC_left_ptr);
        XDefineCursor (display, window, c);
        // The server shows it before the next event is handled.
        XSync (display, False);
    }

    /** True when this press is the second of a double click. */
    bool isDoubleClick (const XButtonEvent& event)
    {
        const bool isDouble = event.button == lastPressButton && event.time - lastPressTime <= doubleClickTime
                              && std::abs (event.x - lastPressX) <= doubleClickDistance
                              && std::abs (event.y - lastPressY) <= doubleClickDistance;
        // A third press starts a new pair.
        lastPressButton = isDouble ? 0 : event.button;
        lastPressTime = event.time;
        lastPressX = event.x;
        lastPressY = event.y;
        return isDouble;
    }
};

//==============================================================================
CFrame::CFrame (const CRect& r, VSTGUIEditorInterface* e) : CViewContainer (CRect (0, 0, r.width(), r.height())), editor (e)
{
    CView::setParentFrame (this);
    setBackgroundColor (kBlackCColor);
}

CFrame::~CFrame()
{
    close();
    // Released here, while the frame is whole, since leaving views tell the frame.
    CViewContainer::removeAll (true);
}

void CFrame::setMagnification (double scale)
{
    if (scale > 0 && std::isfinite (scale))
        globalMagnification = scale;
}

double CFrame::getMagnification()
{
    return globalMagnification;
}

bool CFrame::open (unsigned long parentWindow)
{
    close();
    if (parentWindow == 0)
        return false;
    auto w = std::make_unique<Window>();
    w->display = XOpenDisplay (nullptr);
    if (w->display == nullptr)
        return false;

    // A missing parent fails the open (its error is ignored, see frameErrorHandler).
    watchDisplay (w->display);
    XWindowAttributes parentAttributes;
    const bool parentExists = XGetWindowAttributes (w->display, parentWindow, &parentAttributes) != 0;
    XSync (w->display, False);
    if (! parentExists)
        return false;

    const int width = std::max (1, (int) std::lround (size.width()));
    const int height = std::max (1, (int) std::lround (size.height()));
    XSetWindowAttributes attributes {};
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask
                            | KeyReleaseMask | StructureNotifyMask;
    attributes.background_pixmap = None;
    w->window = XCreateWindow (w->display, parentWindow, 0, 0, (unsigned) width, (unsigned) height, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWEventMask | CWBackPixmap, &attributes);
    // A window whose drawing is held gets its backing image at its first draw, at the size it has then:
    // an editor sizes its window at its magnification before that.
    if (w->window == 0 || ! w->takesBackingPixels() || (! drawingHeld && ! w->makeBacking (width, height)))
        return false;
    w->gc = XCreateGC (w->display, w->window, 0, nullptr);
    w->defineCursor (cursor);
    XMapWindow (w->display, w->window);
    XFlush (w->display);
    window = std::move (w);
    for (auto& filter : eventFilters)
        filter->frameOpened();
    invalidateAll();
    idle();
    return true;
}

void CFrame::close()
{
    if (window != nullptr)
        for (auto& filter : eventFilters)
            filter->frameClosing();
    window.reset();
    releaseDeferredImages();
}

void CFrame::releaseDeferredImages()
{
    for (CBitmap* bitmap : deferredImages)
        bitmap->forget();
    deferredImages.clear();
}

void CFrame::addEventFilter (std::unique_ptr<CFrameEventFilter> filter)
{
    if (filter == nullptr)
        return;
    eventFilters.push_back (std::move (filter));
    if (window != nullptr)
        eventFilters.back()->frameOpened();
}

void* CFrame::getXDisplay() const
{
    return window != nullptr ? window->display : nullptr;
}

bool CFrame::isOpen() const
{
    return window != nullptr;
}

unsigned long CFrame::getWindow() const
{
    return window != nullptr ? window->window : 0;
}

int CFrame::getConnectionFd() const
{
    return window != nullptr ? ConnectionNumber (window->display) : -1;
}

void CFrame::handleEvents()
{
    // Events may close the frame (a view's handler); re-check the window at every step.
    while (window != nullptr && XPending (window->display) > 0)
    {
        XEvent event;
        XNextEvent (window->display, &event);
        bool used = false;
        for (size_t i = 0; i < eventFilters.size() && ! used && window != nullptr; ++i)
            used = eventFilters[i]->filterEvent (&event);
        if (used || window == nullptr || event.xany.window != window->window)
            continue;
        switch (event.type)
        {
            case Expose:
                window->exposed.unite (CRect (event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                                              event.xexpose.y + event.xexpose.height));
                if (event.xexpose.count == 0)
                {
                    window->show (window->exposed);
                    window->exposed = CRect();
                }
                break;
            case ButtonPress:
            {
                CPoint where (event.xbutton.x, event.xbutton.y);
                const CButtonState modifiers = modifiersOf (event.xbutton.state);
                // Buttons 4 and 5 turn the wheel up and down, 6 and 7 left and right; each press is
                // one notch. Right turns like up, as a drag to the right raises a value.
                const unsigned int wheelButton = event.xbutton.button;
                if (wheelButton >= Button4 && wheelButton <= Button5 + 2)
                {
                    const bool raises = wheelButton == Button4 || wheelButton == Button5 + 2;
                    CWheelAccumulator& wheel = wheelButton <= Button5 ? verticalWheel : horizontalWheel;
                    const int delta = raises ? CWheelAccumulator::kNotch : -CWheelAccumulator::kNotch;
                    if (const auto distance = wheel.add (delta))
                        onWheel (where, *distance, modifiers);
                    break;
                }
                CButtonState buttons = modifiers | buttonOfX11 (event.xbutton.button);
                if (buttonOfX11 (event.xbutton.button) == 0)
                    break;
                if (window->isDoubleClick (event.xbutton))
                    buttons |= kDoubleClick;
                onMouseDown (where, buttons);
                break;
            }
            case ButtonRelease:
            {
                if (buttonOfX11 (event.xbutton.button) == 0)
                    break;
                CPoint where (event.xbutton.x, event.xbutton.y);
                onMouseUp (where, modifiersOf (event.xbutton.state) | buttonOfX11 (event.xbutton.button));
                break;
            }
            case MotionNotify:
            {
                CPoint where (event.xmotion.x, event.xmotion.y);
                onMouseMoved (where, buttonsOf (event.xmotion.state));
                break;
            }
            case KeyPress:
            {
                VstKeyCode key = keyCodeOfX11 (event.xkey);
                onKeyDown (key);
                break;
            }
            case KeyRelease:
            {
                VstKeyCode key = keyCodeOfX11 (event.xkey);
                onKeyUp (key);
                break;
            }
            case DestroyNotify:
                // Destroyed with the host's window: nothing of it is left to destroy.
                window->window = 0;
                break;
            case ConfigureNotify:
                if (event.xconfigure.width != window->width || event.xconfigure.height != window->height)
                {
                    CViewContainer::setViewSize (CRect (0, 0, event.xconfigure.width, event.xconfigure.height), false);
                    window->makeBacking (event.xconfigure.width, event.xconfigure.height);
                    invalidateAll();
                    idle();
                }
                break;
            default:
                break;
        }
    }
}

bool CFrame::setSize (CCoord width, CCoord height)
{
    if (width < 1 || height < 1)
        return false;
    CViewContainer::setViewSize (CRect (0, 0, width, height), false);
    if (window != nullptr)
    {
        const int w = (int) std::lround (width), h = (int) std::lround (height);
        XResizeWindow (window->display, window->window, (unsigned) w, (unsigned) h);
        if (window->backing != nullptr && ! window->makeBacking (w, h))
            return false;
    }
    invalidateAll();
    idle();
    return true;
}

void CFrame::setViewSize (const CRect& rect, bool)
{
    setSize (rect.width(), rect.height());
}

void CFrame::setCursor (CCursorType type, const CView* owner)
{
    if (type < 0 || type >= kCursorTypeCount)
        type = kCursorDefault;
    cursorOwner = type == kCursorDefault ? nullptr : owner;
    viewCursor = type;
    showCursor();
}

void CFrame::setOverrideCursor (CCursorType type)
{
    overrideCursor = type < 0 || type >= kCursorTypeCount ? kCursorDefault : type;
    showCursor();
}

void CFrame::showCursor()
{
    const CCursorType shown = overrideCursor != kCursorDefault ? overrideCursor : viewCursor;
    if (shown == cursor)
        return;
    cursor = shown;
    if (window != nullptr)
        window->defineCursor (shown);
}

void CFrame::invalidateAll()
{
    CView::setDirty (true);
}

void CFrame::invalidContentRect (const CRect& rect)
{
    if (! rect.isEmpty())
        pendingInvalid.push_back (rect);
}

CPoint CFrame::windowToContent (const CPoint& p) const
{
    return { p.x / globalMagnification - contentOffset.x, p.y / globalMagnification - contentOffset.y };
}

CPoint CFrame::contentToWindow (const CPoint& p) const
{
    return { (p.x + contentOffset.x) * globalMagnification, (p.y + contentOffset.y) * globalMagnification };
}

CRect CFrame::contentToWindow (const CRect& r) const
{
    const CPoint a = contentToWindow (r.getTopLeft()), b = contentToWindow (r.getBottomRight());
    return { std::floor (a.x), std::floor (a.y), std::ceil (b.x), std::ceil (b.y) };
}

std::vector<CRect> CFrame::takeDirtyWindowRects()
{
    // Beyond this many rectangles, or when apart they would cover half the union or more, the union is drawn.
    constexpr size_t kMostApart = 16;
    std::vector<CRect> areas;
    if (CView::isDirty())
        areas.push_back (size);
    else
    {
        std::vector<CRect> content (pendingInvalid);
        collectDirtyRects (content, CRect (-1.0e9, -1.0e9, 1.0e9, 1.0e9));
        CRect all;
        double apart = 0.0;
        for (const CRect& r : content)
        {
            CRect w = contentToWindow (r);
            w.bound (size);
            if (w.isEmpty())
                continue;
            areas.push_back (w);
            all.unite (w);
            apart += w.width() * w.height();
        }
        if (areas.size() > 1 && (areas.size() > kMostApart || all.width() * all.height() <= 2.0 * apart))
            areas.assign (1, all);
    }
    pendingInvalid.clear();
    setDirty (false);
    return areas;
}

void CFrame::idle()
{
    if (drawingHeld)
        return;
    // The window is drawn without waiting for images still being decoded elsewhere, and again once
    // they are all there.
    if (! deferredImages.empty()
        && std::all_of (deferredImages.begin(), deferredImages.end(), [] (const CBitmap* b) { return b->arePixelsReady(); }))
    {
        releaseDeferredImages();
        invalidateAll();
    }
    std::vector<CRect> areas = takeDirtyWindowRects();
    if (areas.empty() || window == nullptr)
        return;
    if (window->backing == nullptr)
    {
        // A new backing image holds nothing yet: the whole window is drawn into it.
        if (! window->makeBacking ((int) std::lround (size.width()), (int) std::lround (size.height())))
            return;
        areas.assign (1, size);
    }
    cairo_t* cr = cairo_create (window->backing);
    {
        CDrawContext context (cr);
        context.setDeferredImages (&deferredImages);
        for (const CRect& area : areas)
        {
            if (area == size)
                ++fullRedraws;
            drawnPixels += area.width() * area.height();
            drawContent (context, area);
        }
    }
    cairo_destroy (cr);
    for (const CRect& area : areas)
        window->show (area);
}

void CFrame::drawContent (CDrawContext& context, const CRect& windowRect)
{
    context.saveState();
    context.setClipRect (windowRect);
    if (getBackgroundColor().alpha != 0)
    {
        context.setFillColor (getBackgroundColor());
        context.drawRect (windowRect, kDrawFilled);
    }

    // Content coordinates from here on: scaled, then shifted by the content offset.
    cairo_t* cr = context.getCairo();
    cairo_save (cr);
    cairo_scale (cr, globalMagnification, globalMagnification);
    cairo_translate (cr, contentOffset.x, contentOffset.y);
    const CPoint a = windowToContent (windowRect.getTopLeft()), b = windowToContent (windowRect.getBottomRight());
    const CRect area (std::floor (a.x), std::floor (a.y), std::ceil (b.x), std::ceil (b.y));
    if (CBitmap* bitmap = getBackground())
        bitmap->draw (&context, CRect (0, 0, bitmap->getWidth(), bitmap->getHeight()));
    drawChildren (&context, area);
    cairo_restore (cr);
    context.restoreState();
}

void CFrame::drawOffscreen (CDrawContext& context)
{
    drawContent (context, size);
}

std::unique_ptr<CDrawContext> CFrame::renderToImage()
{
    auto context = CDrawContext::createOffscreen ((int) std::lround (size.width()), (int) std::lround (size.height()));
    if (context != nullptr)
        drawOffscreen (*context);
    return context;
}

CMouseEventResult CFrame::onMouseDown (CPoint& windowPoint, const CButtonState& buttons)
{
    currentButtons = buttons;
    CPoint where = windowToContent (windowPoint);
    if (modalView != nullptr)
    {
        mouseDownView = nullptr;
        if (! modalView->isVisible() || ! modalView->hitTest (where, buttons))
            return kMouseEventNotHandled;
        const bool textField = dynamic_cast<CTextEditField*> (modalView) != nullptr;
        const CMouseEventResult result = modalView->onMouseDown (where, buttons);
        if (result == kMouseEventHandled && modalView != nullptr)
            mouseDownView = modalView;
        // A click that only ended a text field's editing goes on to what it was on: one click on a
        // button beside an open field presses the button.
        if (! textField || result != kMouseEventNotHandled || modalView != nullptr)
            return result;
    }
    return CViewContainer::onMouseDown (where, buttons);
}

CMouseEventResult CFrame::onMouseMoved (CPoint& windowPoint, const CButtonState& buttons)
{
    currentButtons = buttons;
    CPoint where = windowToContent (windowPoint);
    if (modalView != nullptr && mouseDownView == nullptr)
        return kMouseEventNotHandled;
    // A view's cursor lasts while the pointer stays over it.
    if (cursorOwner != nullptr && mouseDownView == nullptr && getHoverViewAt (where) != cursorOwner)
        setCursor (kCursorDefault);
    return CViewContainer::onMouseMoved (where, buttons);
}

CMouseEventResult CFrame::onMouseUp (CPoint& windowPoint, const CButtonState& buttons)
{
    currentButtons = buttons;
    CPoint where = windowToContent (windowPoint);
    return CViewContainer::onMouseUp (where, buttons);
}

bool CFrame::onWheel (const CPoint& windowPoint, float distance, const CButtonState& buttons)
{
    currentButtons = buttons;
    const CPoint where = windowToContent (windowPoint);
    if (modalView != nullptr)
        return modalView->isVisible() && modalView->hitTest (where, buttons) && modalView->onWheel (where, distance, buttons);
    return CViewContainer::onWheel (where, distance, buttons);
}

bool CFrame::onHostWheel (float distance)
{
    if (window == nullptr)
        return false;
    ::Window rootReturn = 0, childReturn = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    // False when the pointer is on another screen: nothing of this window lies under it.
    if (! XQueryPointer (window->display, window->window, &rootReturn, &childReturn, &rootX, &rootY, &x, &y, &mask))
        return false;
    if (x < 0 || y < 0 || x >= window->width || y >= window->height)
        return false;
    return onWheel (CPoint (x, y), distance, modifiersOf (mask));
}

int32_t CFrame::dispatchFrameKey (VstKeyCode& key, bool down)
{
    if (focusView != nullptr)
        if (const int32_t result = down ? focusView->onKeyDown (key) : focusView->onKeyUp (key); result != -1)
            return result;
    if (modalView != nullptr)
        return modalView == focusView ? -1 : (down ? modalView->onKeyDown (key) : modalView->onKeyUp (key));
    return dispatchKey (key, down, focusView);
}

int32_t CFrame::onKeyDown (VstKeyCode& key)
{
    return dispatchFrameKey (key, true);
}

int32_t CFrame::onKeyUp (VstKeyCode& key)
{
    return dispatchFrameKey (key, false);
}

CMouseEventResult CFrame::injectMouseDown (CPoint p, CButtonState buttons)
{
    return onMouseDown (p, buttons);
}

CMouseEventResult CFrame::injectMouseMoved (CPoint p, CButtonState buttons)
{
    return onMouseMoved (p, buttons);
}

CMouseEventResult CFrame::injectMouseUp (CPoint p, CButtonState buttons)
{
    return onMouseUp (p, buttons);
}

bool CFrame::injectWheel (CPoint p, float distance, CButtonState buttons)
{
    return onWheel (p, distance, buttons);
}

int32_t CFrame::injectKeyDown (VstKeyCode key)
{
    return onKeyDown (key);
}

int32_t CFrame::injectKeyUp (VstKeyCode key)
{
    return onKeyUp (key);
}

void CFrame::setFocusView (CView* view)
{
    if (view == focusView)
        return;
    CView* old = focusView;
    focusView = view;
    if (old != nullptr)
        old->looseFocus();
    if (view != nullptr)
        view->takeFocus();
}

void CFrame::onViewRemoved (CView* view)
{
    if (view == nullptr)
        return;
    // The view may hold the focus or modal view among its descendants.
    auto holds = [view] (const CView* v)
    {
        for (; v != nullptr; v = v->getParentView())
            if (v == view)
                return true;
        return false;
    };
    if (holds (focusView))
        focusView = nullptr;
    if (holds (modalView))
        modalView = nullptr;
    if (holds (cursorOwner))
        setCursor (kCursorDefault);
    clearMouseDownView (view);
}
