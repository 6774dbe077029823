/*
 * Hosts a plug-in's editor in a plain X11 window and reads back what it shows. connect creates the
 * window, open creates the view and attaches it, and close detaches the view but keeps the window
 * for another open. Size changes come from two sides: resize when the host starts them, resizeView
 * when the view does, and both end in setWindowSize and the view's onSize. Screenshots go from the
 * X server through capture into a cairo surface. Most methods check for a null display or view
 * first, so they can be called before connect or open.
 */
#include "tools/vst3-host/Vst3HostEditorWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <algorithm>

using namespace Steinberg;

Vst3HostEditorWindow::Vst3HostEditorWindow(Vst3HostContext& hostContext, bool offersRunLoop)
    : context(hostContext), offerRunLoop(offersRunLoop)
{
}

// The order matters: the view is detached while its parent window still exists, and the window is
// destroyed before the connection it belongs to is closed.
Vst3HostEditorWindow::~Vst3HostEditorWindow()
{
    close();
    if (display != nullptr)
    {
        if (window != 0) XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
}

bool Vst3HostEditorWindow::connect(const char* displayName, std::string& error)
{
    // Once connected, later calls succeed without looking at displayName, so the first display
    // stays in use.
    if (display != nullptr) return true;
    display = XOpenDisplay(displayName);
    if (display == nullptr)
    {
        error = std::string("cannot open display ") + (displayName != nullptr ? displayName : "(DISPLAY)");
        return false;
    }
    const int screen = DefaultScreen(display);
    // The 100 by 100 size is a placeholder that open replaces when the view reports a usable size.
    window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 100, 100, 0,
                                 BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, window, "Nimbra Test Host");
    // Xlib buffers requests. Waiting here makes sure the server knows the window before its id is
    // used from another connection, such as one the plug-in opens.
    XSync(display, False);
    return true;
}

bool Vst3HostEditorWindow::open(Vst::IEditController* controller, std::string& error)
{
    // Without an earlier connect, the display comes from the DISPLAY variable.
    if (display == nullptr && !connect(nullptr, error)) return false;
    // An open view is kept and the controller argument is ignored; call close first to show
    // another editor.
    if (view != nullptr) return true;
    if (controller == nullptr)
    {
        error = "no controller";
        return false;
    }
    // createView hands over a reference, which this class gives back through release in close or
    // on the failure path below.
    view = controller->createView(Vst::ViewType::kEditor);
    if (view == nullptr)
    {
        error = "the controller made no editor view";
        return false;
    }
    if (view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue)
    {
        error = "the view does not support X11EmbedWindowID";
        close();
        return false;
    }
    // Set before attached, so the view can already ask this frame for the run loop or for a resize
    // while it attaches.
    view->setFrame(this);
    ViewRect size;
    // A failed or empty size leaves the window as it is.
    if (view->getSize(&size) == kResultOk && size.getWidth() > 0 && size.getHeight() > 0)
        setWindowSize(size.getWidth(), size.getHeight());
    XMapWindow(display, window);
    // The mapped window must have reached the server before the view creates its child window in
    // it.
    XSync(display, False);
    if (view->attached(reinterpret_cast<void*>(window), kPlatformTypeX11EmbedWindowID) != kResultOk)
    {
        error = "attached failed";
        // The view never became attached, so it is released without a call to removed. The frame
        // is cleared first so the view keeps no pointer to it.
        view->setFrame(nullptr);
        view->release();
        view = nullptr;
        return false;
    }
    return true;
}

// Does nothing without a view, so it can be called repeatedly, and the destructor can call it
// after an explicit close.
void Vst3HostEditorWindow::close()
{
    if (view == nullptr) return;
    view->removed();
    view->setFrame(nullptr);
    view->release();
    view = nullptr;
    if (display != nullptr) XSync(display, False);
}

tresult Vst3HostEditorWindow::resize(int width, int height)
{
    if (view == nullptr) return kResultFalse;
    ViewRect rect(0, 0, width, height);
    // The view may alter the rectangle in place, and both the window and onSize then use the
    // altered one: if 500 by 300 is asked and the view makes it 480 by 300, the window becomes 480
    // by 300.
    if (view->canResize() == kResultTrue) view->checkSizeConstraint(&rect);
    setWindowSize(rect.getWidth(), rect.getHeight());
    return view->onSize(&rect);
}

void Vst3HostEditorWindow::setWindowSize(int width, int height)
{
    // X rejects a zero width or height with an error, and a negative value would turn huge in the
    // unsigned cast.
    if (display == nullptr || width <= 0 || height <= 0) return;
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display, False);
}

void Vst3HostEditorWindow::getWindowSize(int& width, int& height)
{
    // Zeroed first, so a missing connection or a failed query yields 0 by 0, which capture treats
    // as failure.
    width = height = 0;
    if (display == nullptr) return;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) return;
    width = attributes.width;
    height = attributes.height;
}

// Looks at direct children only. A child that is mapped under an unmapped parent still counts,
// because its state is unviewable rather than unmapped.
int Vst3HostEditorWindow::countMappedChildWindows()
{
    if (display == nullptr) return 0;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
    int mapped = 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state != IsUnmapped)
            ++mapped;
    }
    // The child list is allocated by Xlib and belongs to the caller.
    if (children != nullptr) XFree(children);
    return mapped;
}

tresult PLUGIN_API Vst3HostEditorWindow::resizeView(IPlugView* requester, ViewRect* newSize)
{
    // Only the currently attached view may resize the window.
    if (requester == nullptr || newSize == nullptr || requester != view) return kInvalidArgument;
    // Recorded before the size comparison, so a request for the current size is logged too. With
    // the window at 400 by 300, asking for 400 by 300 adds an entry without onSize, while 500 by
    // 300 adds one and calls it.
    resizeRequests.push_back(*newSize);
    resizeThreads.push_back(std::this_thread::get_id());
    int width = 0, height = 0;
    // The old size has to be read before setWindowSize, or the comparison below would find no
    // difference.
    getWindowSize(width, height);
    setWindowSize(newSize->getWidth(), newSize->getHeight());
    // onSize only when the size changed, as hosts do.
    if (width != newSize->getWidth() || height != newSize->getHeight()) requester->onSize(newSize);
    return kResultTrue;
}

std::vector<uint32_t> Vst3HostEditorWindow::capture(int& width, int& height)
{
    std::vector<uint32_t> pixels;
    getWindowSize(width, height);
    if (width <= 0 || height <= 0) return pixels;
    XSync(display, False);
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Scales one colour channel to 0..255 for any mask width. With the 5-bit mask 0xF800, shift is
    // 11 and max is 31, so a raw 31 gives 255 and a raw 16 gives 131. The check for a zero mask
    // prevents an endless shift loop and a division by zero.
    const auto channel = [](unsigned long pixel, unsigned long mask) -> uint32_t
    {
        if (mask == 0) return 0;
        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;
        const unsigned long max = mask >> shift;
        return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / max);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned long p = XGetPixel(image, x, y);
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                (channel(p, image->red_mask) << 16) | (channel(p, image->green_mask) << 8) |
                channel(p, image->blue_mask);
        }
    // Frees the pixel data along with the image structure.
    XDestroyImage(image);
    return pixels;
}

bool Vst3HostEditorWindow::saveScreenshot(const std::string& path)
{
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = capture(width, height);
    if (pixels.empty()) return false;
    // RGB24 stores each pixel as a 32-bit word with red in bits 16 to 23 and an unused top byte,
    // the same layout capture produces, so rows are copied unchanged.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return false;
    }
    // Cairo requires a flush before its pixels are accessed directly and a mark_dirty after they
    // were written.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Copied row by row because the stride is in bytes and is cairo's choice, not necessarily
    // width times 4.
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width), width,
                    reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride));
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

tresult PLUGIN_API Vst3HostEditorWindow::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugFrame::iid))
    {
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    // The run loop is a different object, the shared context, and its own addRef is called for it.
    // With offerRunLoop false the request falls through to kNoInterface, which shows how a view
    // copes with a frame that has no run loop.
    if (offerRunLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
    {
        *obj = static_cast<Linux::IRunLoop*>(&context);
        context.addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
