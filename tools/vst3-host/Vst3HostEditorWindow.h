#pragma once

#include "tools/vst3-host/Vst3HostContext.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <string>
#include <thread>
#include <vector>

typedef struct _XDisplay Display;

/**
    A host's editor window: a top-level X11 window of its own on a display
    connection of its own, into which a plug-in's view ("X11EmbedWindowID")
    is attached. It is the view's IPlugFrame: a resize the view asks for
    resizes this window and calls the view's onSize; when made with
    offerRunLoop, the frame also answers the context's Linux::IRunLoop, so
    the view's timers and X events run on the host's loop (context.runFor).
*/
class Vst3HostEditorWindow final : public Steinberg::IPlugFrame
{
public:
    Vst3HostEditorWindow(Vst3HostContext& context, bool offerRunLoop = true);
    ~Vst3HostEditorWindow();
    Vst3HostEditorWindow(const Vst3HostEditorWindow&) = delete;
    Vst3HostEditorWindow& operator=(const Vst3HostEditorWindow&) = delete;

    /** Connects to the display (DISPLAY when null); false with a message on failure. */
    bool connect(const char* displayName, std::string& error);

    /**
        Asks the controller for its "editor" view, sets this frame, sizes the
        window to the view's size, maps it and attaches the view. False with a
        message when any step fails (the view is released again).
    */
    bool open(Steinberg::Vst::IEditController* controller, std::string& error);
    /** Removes the view, clears its frame and releases it; the window stays. */
    void close();
    bool isOpen() const { return view != nullptr; }
    Steinberg::IPlugView* getView() const { return view; }

    /** The host resizes the window: checkSizeConstraint first when the view can resize, then onSize. */
    Steinberg::tresult resize(int width, int height);
    /** The window's size as the X server has it. */
    void getWindowSize(int& width, int& height);
    /** The resize requests the view made, in order. */
    const std::vector<Steinberg::ViewRect>& getResizeRequests() const { return resizeRequests; }
    /** The thread of each resize request, in the same order. */
    const std::vector<std::thread::id>& getResizeThreads() const { return resizeThreads; }

    /** The window's contents, child windows included, as 0xRRGGBB pixels; empty on failure. */
    std::vector<uint32_t> capture(int& width, int& height);
    /** How many windows inside this one are mapped (the plug-in's window while its view shows). */
    int countMappedChildWindows();
    /** Writes the window's contents as a PNG file; false on failure. */
    bool saveScreenshot(const std::string& path);

    unsigned long getWindowId() const { return window; }
    Display* getDisplay() const { return display; }

    //--- IPlugFrame
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) SMTG_OVERRIDE;

    // Owned by the test; reference counting is not used.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
    void setWindowSize(int width, int height);

    Vst3HostContext& context;
    bool offerRunLoop;
    Display* display = nullptr;
    unsigned long window = 0;
    Steinberg::IPlugView* view = nullptr;
    std::vector<Steinberg::ViewRect> resizeRequests;
    std::vector<std::thread::id> resizeThreads;
};
