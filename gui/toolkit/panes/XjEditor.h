#pragma once

#include "engine/part/XjEngineListeners.h"
#include "foundation/TimerCallbackList.h"
#include "gui/toolkit/frame/ContextualMenuCFrame.h"
#include "gui/toolkit/core/GOControlListener.h"
#include "gui/toolkit/params/ParameterUpdateQueue.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/VSTGUIEditorInterface.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CBitmap;
class CFrame;
class GOFrame;
class GOFrameBackground;
class GOPane;
class XjEngine;
class XjString;
class XjEngineCB;

/** The window rectangle reported to a host, in the order top, left, bottom, right. */
struct ERect
{
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
};

/**
    The editor base: where a host's editor calls enter the program's own user
    interface. It owns the frame (a GOFrame, whose window exists while the
    editor is open) and its background, the timer list that runs
    the editor's 10 ms tick, and the table of pending engine-to-editor updates
    that the tick applies. It opens and closes the window, sizes it for the
    content and the process-wide magnification (kept in the preference
    "General"/"Scale"), receives the value changes and signals that travel up
    the chain of controls, and passes edit gestures on to the host.

    Everything runs on the host's user-interface thread, except setParameter
    and parameterChanged, which engine threads call: they only write the update
    table and the status fields.
*/
class XjEditor : public VSTGUIEditorInterface,
                 public GOControlListener,
                 public XjEngineParamListener,
                 public ParameterUpdateTarget,
                 public ContextualMenuCB
{
public:
    /** Interval of the editor's tick on its timer list, in milliseconds. */
    static constexpr int kTickIntervalMs = 10;
    /** Magnifications are accepted strictly between these bounds when read from the preference. */
    static constexpr float kMinScale = 0.4f;
    static constexpr float kMaxScale = 5.0f;

    /** host: the engine callback that receives control changes (may be null). */
    XjEditor(XjEngineCB* host, int width, int height);
    ~XjEditor() override;

    //--- From the host
    /** Opens the editor in the parent window (an X11 window id); the base answers false. */
    virtual bool open(void* parentWindow);
    /** Closes the window; the frame and its views stay for the next open. */
    virtual void close();
    bool isOpen() const { return openFlag; }
    /** The host's idle: runs the editor's tick (through the timer list once there is a top pane). */
    virtual void idle();
    /** An engine parameter's new value, from any thread: queued for the next tick. */
    virtual void setParameter(int index, float value);
    const ERect& getRect() const { return rect; }
    /** Passes a key to the window's views; their answer, -1 without a window. */
    int keyDown(VstKeyCode& key);
    /** Passes a key release to the window's views; 0. */
    int keyUp(VstKeyCode& key);
    /** A host's wheel turn of distance steps, for the view under the pointer; true when a view used it. */
    bool onWheel(float distance);

    //--- Window and magnification
    /** The magnification used when the preference gives none; 1.0 here. */
    virtual float getDefaultMagnification() const { return 1.0f; }
    /** Content of width x height whose leftmost hiddenLeft pixels are not shown; resizes the window. */
    void setContentSize(int width, int height, int hiddenLeft);
    /**
        Shows the right-hand width pixels of the content (the resize signal's width) and resizes the window;
        a width outside 1 .. the content's width changes nothing.
    */
    virtual void showContentWidth(int width);
    /**
        Sets the process-wide magnification and resizes the window; refused (false)
        without a frame and when the window would reach within 50 pixels of the
        screen's height. An accepted scale is saved to "General"/"Scale" unless keep is false (a host fitting
        the window to its screen leaves the user's choice stored).
    */
    bool setMagnification(float scale, bool showAlert, bool keep = true);
    /** The magnification kept in "General"/"Scale" when it is a number strictly between kMinScale and
        kMaxScale, else 0. */
    static float readStoredMagnification();
    /** Sizes the window for the content and the magnification; width and height receive the size. */
    virtual void applyWindowSize(int& width, int& height);
    /**
        The window's size once open: the content at the magnification the open applies (the stored one, else
        the default, when it fits the screen), so that a host can size its window before the editor opens.
    */
    void getOpeningSize(int& width, int& height) const;
    /** Keeps the window rectangle and gives it to the frame as its size. */
    void setWindowRect(int left, int top, int right, int bottom);
    /** Whether the frame's window is open (during open already, before the editor counts as open). */
    bool isFrameOpen() const;
    /** The window's size in pixels; false while the frame has no window. */
    bool getWindowSize(int& width, int& height) const;
    int getRequestedWidth() const { return requestedWidth; }
    int getRequestedHeight() const { return requestedHeight; }
    /** This editor's magnification. */
    float getScale() const { return scale; }
    /** The frame's window, null while the editor is closed. */
    CFrame* getFrame() const;
    GOFrame* getGOFrame() const { return frame.get(); }
    /** The leftmost content pixels that the window does not show. */
    int getHiddenLeft() const { return hiddenLeft; }
    /** The frame's X connection, for a host run loop (-1 without a window). */
    int getFrameFileDescriptor() const;
    /** Reads the window's pending X events. */
    void handleFrameEvents();

    //--- Top pane
    /**
        Makes pane (owned from now on, may be null) the top pane, shown in the frame
        over the background; the update table takes updates while there is one.
    */
    void setTopPane(GOPane* pane);
    GOPane* getTopPane() const { return topPane; }

    //--- Tick and updates
    /** The editor's tick: applies the update table, follows the magnification, redraws. */
    void editorTick();
    TimerCallbackList& getTimerList() { return timerList; }
    /** Runs the due entries of the timer list. */
    void runTimers() { getTimerList().runDue(); }
    ParameterUpdateQueue& getUpdates() { return updates; }
    void postUpdate(int key, float value, GOPane* pane, int intValue) { updates.postUpdate(key, value, pane, intValue); }
    void drainUpdates() { updates.drainUpdates(*this); }
    void clearUpdates(int key, int low, int high) { updates.clearUpdates(key, low, high); }
    /** Marks the top pane as refreshing around a re-read of its controls; nothing here. */
    virtual void setTopPaneRefreshing(int) {}
    /** Called after every change the editor made; nothing here. */
    virtual void afterChangeHook() {}
    /** The engine the editor shows; none here. */
    virtual XjEngine* getEngine() { return nullptr; }

    //--- ParameterUpdateTarget
    void updateControl(int tag, float value) override;
    void paramTitlesChanged() override {}
    void refreshPaneControls(GOPane* pane) override;

    //--- VSTGUIEditorInterface
    void doIdleStuff() override { idle(); }

    //--- GOControlListener: the end of every chain of panes
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** A control's value (its name with showName) is shown in the status display on the next two ticks. */
    void showValueHint(CControl* control, int32_t keepWhileDragging, void* owner, int32_t first,
                       int32_t showName) override;

    //--- ContextualMenuCB
    /** The top pane's right-click menu at the point; none yet. */
    ContextualMenu* contextMenuAt(int x, int y) override;

    //--- Version warnings
    /** The warnings of the installed content, once per editor object at its first open; kind 0 here. */
    virtual void checkVersions();
    /**
        How the installed content of kind (0 factory patch libraries, 1 other libraries, 2 add-on titles)
        fits the product: 0 the list could not be made, 1 fits, 2 a record needs a newer product,
        3 no check (no engine, or the product keeps no content in the HOARD folder).
    */
    int checkContentVersion(int kind);
    /** Shows the notice for kind's result (2 and 0), nothing for 1 and 3. */
    void showVersionWarning(int kind);
    /** The text of the notice for kind's result; empty when none is shown. */
    std::string versionWarningText(int kind, int result);

    //--- XjEngineParamListener
    void parameterChanged(int id, float value, XjEngine* engine, int flag) override;

protected:
    /** The background bitmap's size, or the requested size without a bitmap; opens the frame's window. */
    bool openFrame(void* parentWindow, CBitmap* background);
    /** Starts the tick and redraws; the editor is open afterwards. */
    bool finishOpen(void* parentWindow);
    /** The height of the screen the window is on, 0 when unknown (no limit then). */
    virtual int getScreenHeight() const;
    /** Reads "General"/"Scale" and applies it, else the default magnification; false when neither fits
        the screen (the window size is then left as it was). */
    bool applyStoredMagnification();
    /** Whether the parameter has a MIDI learn assignment (shown as learned); none here. */
    virtual bool isParameterLearned(int) { return false; }
    /** The status display's text for tag: its value, or its name when asked; empty for none. */
    void getStatusText(int tag, XjString& text);

    XjEngineCB* host;
    ERect rect;
    int requestedWidth;
    int requestedHeight;
    int contentWidth;
    int contentHeight;
    int hiddenLeft = 0;
    std::unique_ptr<GOFrame> frame;
    /** Owned by the frame once added; created by the first open. */
    GOFrameBackground* frameBackground = nullptr;
    GOPane* topPane = nullptr;
    /** The engine this editor listens to since its first open. */
    XjEngine* listenedEngine = nullptr;
    TimerCallbackList timerList;
    ParameterUpdateQueue updates;
    std::atomic<int> statusTag{0};
    std::atomic<int> statusCountdown{0};
    bool statusShowsName = false;
    int redrawCountdown = 0;
    int deferredRedraw = 0;
    bool openFlag = false;
    bool versionsWarned = false;
    bool tickRunning = false;
    float scale = 1.0f;

private:
    static void tickCallback(void* editor);
    void redrawWhole();
    /** Step of the tick that shows the status tag's value while its countdown runs. */
    void updateStatusDisplay();
};
