#pragma once

#include "public.sdk/source/vst/vsteditcontroller.h"

#include <chrono>
#include <mutex>
#include <thread>

class VST3_EditController;
class VST3_XjEditor;

/**
    The VST 3 view of the editor: the host embeds it in an X11 window of its
    own ("X11EmbedWindowID", the only platform type supported). Attached, it
    opens the editor's frame inside the host's window and drives the editor's
    idle work every 16 ms through the host frame's Linux::IRunLoop (a timer,
    and an event handler for the frame's X connection). A host without a run
    loop gets the idle work on the thread that made the view, whenever it
    calls the view there: the editor never calls the host from a thread of
    its own. Removed, it stops the tick, unregisters everything and closes the
    editor; the editor object outlives the view.
*/
class VST3_EditorView : public Steinberg::Vst::EditorView
{
public:
    /** Interval of the editor's idle tick, in milliseconds. */
    static constexpr int kTickIntervalMs = 16;

    VST3_EditorView(VST3_XjEditor* editor, VST3_EditController* controller);
    ~VST3_EditorView() override;

    /** The editor forgets this view; nothing is called on it afterwards. */
    void forgetEditor();
    /** Asks the host's frame to resize the view to getSize (after a change of the editor's size). */
    void resizeToEditor();
    /** Whether the tick runs on the host's run loop rather than on the host's calls of the view. */
    bool usesHostRunLoop() const { return runLoop != nullptr; }

    /**
        Starts decoding the images that the product editor's first open shows (the background, scaled
        for the stored magnification, and the master pane's controls) and those its resource setup takes,
        on a background thread, so that opening finds them ready. Called when a controller is made;
        the first call in a process does the work.
    */
    static void prepareEditorImages();

    //--- IPlugView
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API removed() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                            Steinberg::int16 modifiers) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API canResize() SMTG_OVERRIDE { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect*) SMTG_OVERRIDE
    {
        return Steinberg::kResultFalse;
    }

private:
    class LoopHandler;

    /** The editor's idle work; the view's lock is held by the caller. */
    void tick();
    /** Reads the frame's pending X events. */
    void handleEvents();
    void startTicking();
    void stopTicking();
    /** Without a run loop: the tick, when one is due and the caller is the thread that made the view. */
    void tickWhenDue();
    Steinberg::tresult forwardKey(bool down, Steinberg::char16 key, Steinberg::int16 keyCode,
                                  Steinberg::int16 modifiers);

    VST3_XjEditor* editor;
    VST3_EditController* owner;
    Steinberg::IPtr<Steinberg::IPlugFrame> hostFrame;
    Steinberg::IPtr<Steinberg::Linux::IRunLoop> runLoop;
    Steinberg::IPtr<LoopHandler> loopHandler;

    // Serialises the host's calls, the run loop's ticks and a controller that forgets the editor.
    std::recursive_mutex lock;
    const std::thread::id creatorThread;
    bool ticksWithoutRunLoop = false;
    std::chrono::steady_clock::time_point lastTick;
};
