/*
 * Connects an engine, a top pane and the window frame. Parameter changes are not applied to the
 * controls at once: they are posted to an update queue, which a timed tick drains before it runs
 * the pane's idle work and repaints. Signals from controls with negative tags ask for redraws and
 * refreshes, and a countdown decides how long the status display shows a parameter. Window size
 * follows content size, hidden left part and a magnification shared by the process. openFrame must
 * come before finishOpen, which starts the tick and listens to the engine.
 */
#include "gui/toolkit/XjEditor.h"

#include "engine/part/XjEngine.h"
#include "engine/part/XjEngineCB.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjString.h"
#include "gui/toolkit/GOFrameBackground.h"
#include "gui/toolkit/GOPane.h"
#include "gui/toolkit/SignalControl.h"
#include "gui/toolkit/ViewAttributes.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"

#include <X11/Xlib.h>

#include <cfloat>
#include <charconv>
#include <cstring>

namespace
{
// The window keeps this many pixels free below the screen's height.
constexpr int kScreenMargin = 50;
} // namespace

XjEditor::XjEditor(XjEngineCB* hostCallback, int width, int height)
    : host(hostCallback),
      requestedWidth(width),
      requestedHeight(height),
      contentWidth(width),
      contentHeight(height),
      frame(std::make_unique<CFrame>(CRect(0, 0, width, height), this))
{
    rect.bottom = static_cast<int16_t>(height);
    rect.right = static_cast<int16_t>(width);
}

XjEditor::~XjEditor()
{
    // The engine is left first, so that it no longer calls an editor being taken apart. close()
    // needs the pane for its broadcast, and the pane needs the frame to be removed from, hence the
    // order.
    if (listenedEngine != nullptr) listenedEngine->removeParameterListener(this);
    close();
    setTopPane(nullptr);
    // The frame releases its views, the background among them.
    frame.reset();
    frameBackground = nullptr;
}

void XjEditor::setTopPane(GOPane* pane)
{
    if (pane == topPane) return;
    // Updates stay off while panes are exchanged, and remain off when the new pane is null, until
    // another pane is set.
    updates.setEnabled(false);
    if (topPane != nullptr)
    {
        // The frame gives back the reference it was handed; the editor deletes its pane.
        frame->removeView(topPane, true);
        topPane->forget();
    }
    topPane = pane;
    if (topPane == nullptr) return;
    // The editor takes its own reference besides the one handed to the frame, so removing the pane
    // from the frame does not yet delete it.
    topPane->remember();
    topPane->setFrame(frame.get());
    frame->addView(topPane);
    updates.setEnabled(true);
}

//==============================================================================
bool XjEditor::open(void*)
{
    return false;
}

bool XjEditor::openFrame(void* parentWindow, CBitmap* background)
{
    tickRunning = false;
    statusTag = 0;
    statusCountdown = 0;

    // A loaded background decides the size; the size given to the constructor is used only without
    // one.
    int width = requestedWidth, height = requestedHeight;
    if (background != nullptr && background->isLoaded())
    {
        width = static_cast<int>(background->getWidth());
        height = static_cast<int>(background->getHeight());
    }
    const CRect content(0, 0, width, height);
    // The background view is made once and reused when the frame is opened again, with a new image
    // and size.
    if (frameBackground == nullptr)
    {
        frameBackground = new GOFrameBackground(content, background);
        frame->addView(frameBackground, nullptr);
    }
    else
    {
        frameBackground->setBackground(background);
        frameBackground->setViewSize(content);
    }
    // The parent arrives as a pointer but is a window number, hence the casts. The sizes are
    // applied only after the frame has opened.
    if (!frame->open(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parentWindow)))) return false;
    setContentSize(width, height, 0);
    applyStoredMagnification();
    return true;
}

bool XjEditor::finishOpen(void*)
{
    // Removing the callback first keeps a repeated call from leaving two ticks running.
    timerList.removeCallback(&XjEditor::tickCallback);
    timerList.add(&XjEditor::tickCallback, this, kTickIntervalMs, TimerCallbackList::kRepeatFromNow);
    afterChangeHook();
    redrawWhole();
    // The next three ticks with an open frame also redraw everything.
    redrawCountdown = 3;
    // Engine changes reach the update table from here on (the engine ignores a second registration).
    if (XjEngine* engine = getEngine())
    {
        engine->addParameterListener(this);
        // Remembered because the destructor unregisters from this engine; close() leaves the
        // registration in place.
        listenedEngine = engine;
    }
    openFlag = true;
    return true;
}

void XjEditor::close()
{
    // The flag keeps the broadcast to one per opening, although the destructor calls close()
    // again.
    if (openFlag && topPane != nullptr) topPane->broadcast(3);
    openFlag = false;
    timerList.removeCallback(&XjEditor::tickCallback);
    statusTag = 0;
    statusCountdown = 0;
    if (frame != nullptr) frame->close();
}

void XjEditor::idle()
{
    // With a top pane the timer list paces the tick; without one it runs on every idle.
    if (topPane != nullptr)
        runTimers();
    else
        editorTick();
}

void XjEditor::setParameter(int index, float value)
{
    // This only queues the value; the controls change when a tick drains the queue.
    postUpdate(index, value, nullptr, -1);
    afterChangeHook();
}

int XjEditor::keyDown(VstKeyCode& key)
{
    // With no open frame the key is answered with -1, the same type of answer the frame gives
    // otherwise.
    if (frame == nullptr || !frame->isOpen()) return -1;
    return frame->onKeyDown(key);
}

int XjEditor::keyUp(VstKeyCode& key)
{
    if (frame != nullptr && frame->isOpen()) frame->onKeyUp(key);
    return 0;
}

//==============================================================================
void XjEditor::setContentSize(int width, int height, int hidden)
{
    if (frame == nullptr) return;
    contentWidth = width;
    contentHeight = height;
    hiddenLeft = hidden;
    // A hidden part of 100 shifts the content 100 pixels to the left, and applyWindowSize makes
    // the window 100 pixels narrower to match.
    frame->setContentOffset(CPoint(-hidden, 0));
    int w = 0, h = 0;
    applyWindowSize(w, h);
}

void XjEditor::applyWindowSize(int& width, int& height)
{
    // Both arguments are results only; whatever the caller put in them is overwritten.
    width = contentWidth - hiddenLeft;
    height = contentHeight;
    const double m = CFrame::getMagnification();
    // Within 0.001 of 1 the sizes are kept exactly. Otherwise fractions are cut off: 333 at 1.5
    // gives 499.
    if (!(m > 0.999 && m < 1.001))
    {
        width = static_cast<int>(width * m);
        height = static_cast<int>(height * m);
    }
    setWindowRect(0, 0, width, height);
    if (frame != nullptr)
    {
        frame->invalidateAll();
        frame->setDirty(true);
    }
}

void XjEditor::setWindowRect(int left, int top, int right, int bottom)
{
    rect.left = static_cast<int16_t>(left);
    rect.top = static_cast<int16_t>(top);
    rect.right = static_cast<int16_t>(right);
    rect.bottom = static_cast<int16_t>(bottom);
    if (frame != nullptr) frame->setSize(right - left, bottom - top);
}

bool XjEditor::isFrameOpen() const
{
    return frame != nullptr && frame->isOpen();
}

bool XjEditor::getWindowSize(int& width, int& height) const
{
    if (!isFrameOpen()) return false;
    const CRect& size = frame->getViewSize();
    width = static_cast<int>(size.width());
    height = static_cast<int>(size.height());
    return true;
}

bool XjEditor::setMagnification(float newScale, bool showAlert)
{
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // values.
    if (frame == nullptr || !(newScale > 0.0f)) return false;
    const int screen = getScreenHeight();
    // On a screen 1080 high the scaled height must stay below 1030: content of 800 passes at 1.25
    // (1000) and is refused at 1.3 (1040). A screen height of 0 means it could not be read, and
    // the check is skipped.
    if (screen > 0 && static_cast<int>(contentHeight * newScale) >= screen - kScreenMargin)
    {
        // The notice dialog is not built yet; the refusal is logged instead.
        if (showAlert) logMessage("Magnification cannot exceed the size of the monitor");
        return false;
    }
    // This changes the value for the whole process; other editors take it over in their own tick.
    CFrame::setMagnification(newScale);
    scale = newScale;
    int w = 0, h = 0;
    applyWindowSize(w, h);
    // "%.2f" in the C locale, whatever locale the host has set.
    char text[32] = {};
    // to_chars writes no terminating zero, so the array starts zeroed and its last byte is kept
    // out of reach.
    std::to_chars(text, text + sizeof(text) - 1, static_cast<double>(newScale), std::chars_format::fixed, 2);
    setPreference("General", "Scale", text, true);
    return true;
}

void XjEditor::applyStoredMagnification()
{
    XjString stored;
    if (getPreference("General", "Scale", stored) != 0 && stored.getText() != nullptr)
    {
        const char* text = stored.getText();
        const char* end = text + std::strlen(text);
        float value = 0.0f;
        const auto parsed = std::from_chars(text, end, value);
        // The whole text must be a number strictly between the limits: "1.25" can pass, "1.25x"
        // leaves ptr short of end. A bad value, or one too large for the screen, falls through to
        // the default.
        if (parsed.ec == std::errc() && parsed.ptr == end && value > kMinScale && value < kMaxScale &&
            setMagnification(value, false))
            return;
    }
    setMagnification(getDefaultMagnification(), false);
}

int XjEditor::getScreenHeight() const
{
    // The window opens on the display that DISPLAY names.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 0;
    const int height = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
    return height;
}

int XjEditor::getFrameFileDescriptor() const
{
    return frame != nullptr ? frame->getConnectionFd() : -1;
}

void XjEditor::handleFrameEvents()
{
    if (frame != nullptr && frame->isOpen()) frame->handleEvents();
}

//==============================================================================
void XjEditor::tickCallback(void* editor)
{
    static_cast<XjEditor*>(editor)->editorTick();
}

void XjEditor::redrawWhole()
{
    if (frame == nullptr || !frame->isOpen()) return;
    frame->invalidateAll();
    frame->idle();
}

void XjEditor::editorTick()
{
    // A tick that arrives while one is still running is dropped, not queued.
    if (tickRunning) return;
    tickRunning = true;
    // Draining comes first, so the repaint further down already shows the new values.
    drainUpdates();
    if (topPane != nullptr) updateStatusDisplay();
    // Every editor follows the process-wide magnification that another one may have changed.
    const float global = static_cast<float>(CFrame::getMagnification());
    if (global != scale) setMagnification(global, true);
    if (topPane != nullptr && topPane->idle() != 0) afterChangeHook();
    if (redrawCountdown > 0 && frame->isOpen())
    {
        redrawWhole();
        --redrawCountdown;
    }
    if (frame->isOpen()) frame->idle();
    // This comes after the frame's idle, so a redraw requested during this tick by the pane or a
    // control is done at its end.
    if (deferredRedraw > 0)
    {
        redrawWhole();
        --deferredRedraw;
    }
    tickRunning = false;
}

void XjEditor::updateStatusDisplay()
{
    // A touched control (countdown 2) shows on two ticks; an engine change (8) on four, then stops.
    if (statusCountdown <= 0) return;
    // From 8 the countdown shows at 7, 6, 5 and 4 and is ended at 3. From 2 it shows at 1 and 0,
    // and never meets 3.
    if (--statusCountdown == 3)
    {
        statusCountdown = 0;
        return;
    }
    const int tag = statusTag;
    if (tag < 0) return;
    XjString text;
    getStatusText(tag, text);
    // Above 2 means the display came from an engine change; a touched control is at 1 or 0 here
    // and is never marked as learned.
    const bool learned = statusCountdown > 2 && isParameterLearned(tag);
    if (text.getText() != nullptr && text.getText()[0] != 0)
        topPane->hintSuffix(tag, text, learned ? 1 : 0);
    else
        topPane->showValueHint(nullptr, 0, nullptr, 0, 0);
    afterChangeHook();
}

void XjEditor::getStatusText(int tag, XjString& text)
{
    XjEngine* engine = getEngine();
    if (engine == nullptr) return;
    if (!statusShowsName)
    {
        engine->getParameterDisplay(tag, text, FLT_MIN);
        return;
    }
    XjString name;
    // The returned pointer is preferred, with name's text as the fallback. As full may then point
    // into name, it is copied to text before name goes out of scope.
    const char* full = engine->getParameterName(tag, name);
    if (full == nullptr) full = name.getText();
    // Returning here leaves text as it came, and updateStatusDisplay clears the hint when it holds
    // nothing.
    if (full == nullptr || std::strstr(full, "_Custom") != nullptr) return;
    // A part's parameter name starts with the part number and a blank.
    if (full[0] >= '0' && full[0] <= '9' && std::strlen(full) >= 4) full += 2;
    // For "3 Level" full now points at "Level".
    text.assign(full);
}

void XjEditor::updateControl(int tag, float value)
{
    if (topPane != nullptr) topPane->setParameterValue(tag, value);
}

void XjEditor::refreshPaneControls(GOPane* pane)
{
    XjEngine* engine = getEngine();
    if (pane == nullptr || engine == nullptr) return;
    setTopPaneRefreshing(1);
    // Values are read from the engine directly, not through the update queue, so the controls are
    // current when this returns.
    pane->reloadParameters(*pane, [engine](int id) { return engine->getParameter(id); });
    setTopPaneRefreshing(0);
}

//==============================================================================
void XjEditor::valueChanged(CDrawContext*, CControl* control)
{
    if (control == nullptr) return;
    const int tag = control->getTag();
    // Tags from 0 up are not handled here; the negative ones are signals.
    if (tag >= 0) return;
    switch (tag)
    {
    case kSignalTagRedrawNow:
        redrawWhole();
        break;
    case kSignalTagRefreshAll:
        // Refreshes are posted to the queue, so they run in a tick and not inside the sending
        // control's call.
        postUpdate(ParameterUpdateQueue::kRefreshAll, 0.0f, nullptr, -1);
        break;
    case kSignalTagRefreshPane:
    {
        // The pane to refresh travels as an attribute of the control, since the value is only a
        // float.
        GOPane* pane = nullptr;
        if (control->getAttributeValue(kAttrRefreshPane, pane) && pane != nullptr)
            postUpdate(ParameterUpdateQueue::kRefreshPane, 0.0f, pane, -1);
        break;
    }
    case kSignalTagRedrawNextTick:
        deferredRedraw = 1;
        break;
    case kSignalTagModal:
        // The frame's modal state belongs to the editor frame's own class.
        break;
    default:
        // Below -100: every control carrying the tag is reset.
        if (tag < kSignalTagGuiOnlyBelow && topPane != nullptr) topPane->setParameterValue(tag, 0.0f);
        break;
    }
}

void XjEditor::showValueHint(CControl* control, int32_t, void*, int32_t, int32_t showName)
{
    if (control == nullptr) return;
    // Only the request is noted; the text is fetched and shown by the following ticks. A newer
    // request replaces the one being shown.
    statusTag = control->getTag();
    statusCountdown = 2;
    statusShowsName = showName != 0;
}

void XjEditor::parameterChanged(int id, float value, XjEngine*, int flag)
{
    setParameter(id, value);
    // The value is queued in any case, but the status display is taken only when idle: a control
    // being touched, or an earlier engine change, keeps it until its countdown is over.
    if (flag != 0 && statusCountdown.load() == 0)
    {
        statusCountdown = 8;
        statusTag = id;
    }
}
