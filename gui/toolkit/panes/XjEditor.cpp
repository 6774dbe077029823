/*
 * Runs the life of an editor window: opening, sizing, ticking and closing it, and carrying changes
 * between the engine and the panes. A derived editor calls openFrame, installs a top pane with
 * setTopPane and ends with finishOpen, which starts the tick and registers with the engine. Engine
 * changes are only queued in the update table; editorTick drains it on the user-interface thread
 * and then serves the status display, the magnification and redraws. Signals from controls arrive
 * in valueChanged as negative tags. The frame object, the panes and the background survive close,
 * so the same editor can open again, while the magnification is shared by the whole process.
 */
#include "gui/toolkit/panes/XjEditor.h"

#include "engine/part/XjEngine.h"
#include "engine/part/XjEngineCB.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjString.h"
#include "foundation/LibraryProperties.h"
#include "foundation/PluginKinds.h"
#include "foundation/XjArray.h"
#include "foundation/XjFileOps.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/panes/GOFrameBackground.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/core/ViewAttributes.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"

#include <X11/Xlib.h>

#include <cfloat>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace
{
// The window keeps this many pixels free below the screen's height.
constexpr int kScreenMargin = 50;
} // namespace

// Only the frame object is made here; its window comes with openFrame. Until then the requested
// size stands in for the content's size.
XjEditor::XjEditor(XjEngineCB* hostCallback, int width, int height)
    : host(hostCallback),
      requestedWidth(width),
      requestedHeight(height),
      contentWidth(width),
      contentHeight(height),
      frame(std::make_unique<GOFrame>(CRect(0, 0, width, height), this))
{
    // Filled in before any open, so a host that asks for the rectangle early gets the requested
    // size instead of zeros.
    rect.bottom = static_cast<int16_t>(height);
    rect.right = static_cast<int16_t>(width);
}

XjEditor::~XjEditor()
{
    // Unregistering comes first because engine threads call parameterChanged, which writes members
    // torn down below. The engine is remembered in listenedEngine since getEngine is virtual:
    // called from this destructor it would reach the base version, which answers null. The engine
    // therefore has to outlive the editor.
    if (listenedEngine != nullptr) listenedEngine->removeParameterListener(this);
    close();
    setTopPane(nullptr);
    // The closed frame holds no view; the editor made the background and deletes it.
    frame.reset();
    if (frameBackground != nullptr) frameBackground->forget();
    frameBackground = nullptr;
}

// Null means that there is no window, not that there is no frame: the frame object is dereferenced
// unchecked and exists from the constructor until the destructor resets it.
CFrame* XjEditor::getFrame() const
{
    return frame->getFrameWindow();
}

void XjEditor::setTopPane(GOPane* pane)
{
    // Without this test, setting the same pane again would release it below and then go on using
    // it.
    if (pane == topPane) return;
    // The table stays shut while panes are swapped, so a parameter change arriving meanwhile is
    // not queued for a pane that is going away. A null pane returns before the table is enabled
    // again, which leaves it shut until the next pane is set.
    updates.setEnabled(false);
    if (topPane != nullptr)
    {
        // The frame never releases a pane; the editor made it (or was handed it) and deletes it.
        frame->removePane(topPane);
        topPane->forget();
    }
    topPane = pane;
    if (topPane == nullptr) return;
    frame->addPane(topPane);
    updates.setEnabled(true);
}

//==============================================================================
bool XjEditor::open(void*)
{
    return false;
}

// Builds the window but does not start the editor: drawing stays held and no tick runs until
// finishOpen. The background control is made on the first open and given the new bitmap and size
// on later ones.
bool XjEditor::openFrame(void* parentWindow, CBitmap* background)
{
    // A reopened editor starts with no tick marked as running and no status left to show.
    tickRunning = false;
    statusTag = 0;
    statusCountdown = 0;

    // A loaded bitmap decides the size, whatever size was requested: with a 900 x 600 bitmap the
    // content is 900 x 600.
    int width = requestedWidth, height = requestedHeight;
    if (background != nullptr && background->isLoaded())
    {
        width = static_cast<int>(background->getWidth());
        height = static_cast<int>(background->getHeight());
    }
    const CRect content(0, 0, width, height);
    if (frameBackground == nullptr)
        frameBackground = new GOFrameBackground(content, background);
    else
    {
        frameBackground->setBackground(background);
        frameBackground->setViewSize(content);
    }
    frame->setBackgroundControl(frameBackground);
    frame->setFrameRect(content);
    // The window is laid out and sized first and drawn once, when the open finishes.
    CFrame* window =
        frame->openWindow(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parentWindow)), true);
    if (window == nullptr) return false;
    // The background is the window's first view; the panes come in front of it.
    frame->addBackgroundControl(frameBackground);
    frame->setContextualMenuCallback(this);
    // Dialogs without an owner of their own show over the editor opened last.
    DialogService::setDefaultOwner(frame.get());
    window->setViewSize(content);
    // The window is sized once, at its magnification.
    contentWidth = width;
    contentHeight = height;
    hiddenLeft = 0;
    window->setContentOffset(CPoint(0, 0));
    // A refusal leaves the process-wide magnification as it was, but the window still has to get a
    // size, so it is computed here with that current value.
    if (!applyStoredMagnification())
    {
        int w = 0, h = 0;
        applyWindowSize(w, h);
    }
    return true;
}

bool XjEditor::finishOpen(void*)
{
    // Removing the callback before adding it keeps a single tick entry on the list, even when
    // finishOpen runs twice without a close between.
    timerList.removeCallback(&XjEditor::tickCallback);
    timerList.add(&XjEditor::tickCallback, this, kTickIntervalMs, TimerCallbackList::kRepeatFromNow);
    afterChangeHook();
    if (CFrame* window = getFrame()) window->setDrawingHeld(false);
    redrawWhole();
    // Each of the next three ticks with an open window redraws everything once more and counts
    // this down.
    redrawCountdown = 3;
    // Engine changes reach the update table from here on (the engine ignores a second registration).
    if (XjEngine* engine = getEngine())
    {
        engine->addParameterListener(this);
        listenedEngine = engine;
    }
    openFlag = true;
    return true;
}

// Can be called repeatedly, and the destructor calls it too: openFlag lets the panes hear the
// closing broadcast once per open. The registration with the engine is kept; only the destructor
// ends it.
void XjEditor::close()
{
    if (openFlag && topPane != nullptr) topPane->broadcast(3);
    openFlag = false;
    timerList.removeCallback(&XjEditor::tickCallback);
    statusTag = 0;
    statusCountdown = 0;
    if (frame == nullptr) return;
    // An alert still shown goes with the window; the panes and the background stay for the next open.
    AlertView::closeAll(*frame);
    // Another editor may have become the default owner since; its entry is left alone.
    if (DialogService::getDefaultOwner() == frame.get()) DialogService::setDefaultOwner(nullptr);
    frame->closeWindow();
}

void XjEditor::idle()
{
    // With a top pane the timer list paces the tick; without one it runs on every idle.
    if (topPane != nullptr)
        runTimers();
    else
        editorTick();
}

// The hook runs on the caller's thread, which can be an engine thread, so an override of
// afterChangeHook has to be fit for that.
void XjEditor::setParameter(int index, float value)
{
    postUpdate(index, value, nullptr, -1);
    afterChangeHook();
}

int XjEditor::keyDown(VstKeyCode& key)
{
    if (!isFrameOpen()) return -1;
    return getFrame()->onKeyDown(key);
}

bool XjEditor::onWheel(float distance)
{
    return isFrameOpen() && getFrame()->onHostWheel(distance);
}

int XjEditor::keyUp(VstKeyCode& key)
{
    if (isFrameOpen()) getFrame()->onKeyUp(key);
    return 0;
}

//==============================================================================
void XjEditor::setContentSize(int width, int height, int hidden)
{
    if (frame == nullptr) return;
    contentWidth = width;
    contentHeight = height;
    hiddenLeft = hidden;
    // The content is shifted left by the hidden part, so its right-hand side fills the window.
    if (CFrame* window = getFrame()) window->setContentOffset(CPoint(-hidden, 0));
    int w = 0, h = 0;
    applyWindowSize(w, h);
}

// With content 900 wide, a width of 600 hides 900 - 600 = 300 pixels on the left and leaves a
// window of 600 before magnification. The content's own width is kept, so a later call with 900
// shows everything again.
void XjEditor::showContentWidth(int width)
{
    if (width <= 0 || width > contentWidth) return;
    setContentSize(contentWidth, contentHeight, contentWidth - width);
}

void XjEditor::applyWindowSize(int& width, int& height)
{
    width = contentWidth - hiddenLeft;
    height = contentHeight;
    const double m = CFrame::getMagnification();
    // Close to 1 the sizes are kept as they are, so rounding cannot cost a pixel. Otherwise the
    // fraction is cut off: 333 at 1.5 gives 499.
    if (!(m > 0.999 && m < 1.001))
    {
        width = static_cast<int>(width * m);
        height = static_cast<int>(height * m);
    }
    setWindowRect(0, 0, width, height);
    if (CFrame* window = getFrame())
    {
        window->invalidateAll();
        window->setDirty(true);
    }
}

// Follows the choices of an open without changing anything: the stored magnification, then the
// default, then the current one, which is taken without a test just as openFrame falls back to it.
// Keep this order and the fit test in step with applyStoredMagnification and setMagnification, or
// the host's window and the editor's will differ in size.
void XjEditor::getOpeningSize(int& width, int& height) const
{
    width = contentWidth - hiddenLeft;
    height = contentHeight;
    const int screen = getScreenHeight();
    const auto fits = [this, screen](float m) {
        // The size must stay below the limit. On a screen 1080 high the limit is 1030: content 800
        // high fits at 1.25 (1000) but not at 1.5 (1200). An unknown screen height, 0, sets no
        // limit.
        return m > 0.0f && (screen <= 0 || static_cast<int>(contentHeight * m) < screen - kScreenMargin);
    };
    double m = readStoredMagnification();
    if (!fits(static_cast<float>(m))) m = getDefaultMagnification();
    if (!fits(static_cast<float>(m))) m = CFrame::getMagnification();
    if (!(m > 0.999 && m < 1.001))
    {
        width = static_cast<int>(width * m);
        height = static_cast<int>(height * m);
    }
}

// The host's rectangle holds 16-bit values, while the window is sized from the full integers.
void XjEditor::setWindowRect(int left, int top, int right, int bottom)
{
    rect.left = static_cast<int16_t>(left);
    rect.top = static_cast<int16_t>(top);
    rect.right = static_cast<int16_t>(right);
    rect.bottom = static_cast<int16_t>(bottom);
    if (CFrame* window = getFrame()) window->setSize(right - left, bottom - top);
}

bool XjEditor::isFrameOpen() const
{
    return getFrame() != nullptr && getFrame()->isOpen();
}

bool XjEditor::getWindowSize(int& width, int& height) const
{
    if (!isFrameOpen()) return false;
    const CRect& size = getFrame()->getViewSize();
    width = static_cast<int>(size.width());
    height = static_cast<int>(size.height());
    return true;
}

bool XjEditor::setMagnification(float newScale, bool showAlert, bool keep)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative scales.
    if (frame == nullptr || !(newScale > 0.0f)) return false;
    const int screen = getScreenHeight();
    if (screen > 0 && static_cast<int>(contentHeight * newScale) >= screen - kScreenMargin)
    {
        if (showAlert) NotificationAlert(frame.get()).alert("Notice", "Magnification cannot exceed the size of the monitor");
        return false;
    }
    // Must precede applyWindowSize, which reads the process-wide value and not the argument.
    // Setting scale as well keeps the next tick from taking this change for one made by another
    // editor.
    CFrame::setMagnification(newScale);
    scale = newScale;
    int w = 0, h = 0;
    applyWindowSize(w, h);
    if (!keep) return true;
    // "%.2f" in the C locale, whatever locale the host has set.
    char text[32] = {};
    // The end passed leaves out the last byte of the zeroed buffer, so the text is always
    // terminated. Two decimals are kept: 1.333 is stored as 1.33, and that is what the next open
    // applies.
    std::to_chars(text, text + sizeof(text) - 1, static_cast<double>(newScale), std::chars_format::fixed, 2);
    // Every open applies the stored scale: the file is written only when the value changes.
    XjString stored;
    if (getPreference("General", "Scale", stored) == 0 || stored.getText() == nullptr ||
        std::strcmp(stored.getText(), text) != 0)
        setPreference("General", "Scale", text, true);
    return true;
}

float XjEditor::readStoredMagnification()
{
    XjString stored;
    if (getPreference("General", "Scale", stored) == 0 || stored.getText() == nullptr) return 0.0f;
    const char* text = stored.getText();
    const char* end = text + std::strlen(text);
    float value = 0.0f;
    const auto parsed = std::from_chars(text, end, value);
    // The whole text must be a number: "1.25" is accepted, while "1,25" stops at the comma and
    // gives 0. The bounds themselves are excluded, so "0.40" also gives 0.
    return parsed.ec == std::errc() && parsed.ptr == end && value > kMinScale && value < kMaxScale ? value : 0.0f;
}

// Both calls save what they apply, so a default accepted here, for want of a usable stored scale
// or because that one does not fit, becomes the stored value.
bool XjEditor::applyStoredMagnification()
{
    const float stored = readStoredMagnification();
    if (stored > 0.0f && setMagnification(stored, false)) return true;
    return setMagnification(getDefaultMagnification(), false);
}

int XjEditor::getScreenHeight() const
{
    // An open window's own connection answers without a new one.
    if (CFrame* window = getFrame())
        if (auto* open = static_cast<Display*>(window->getXDisplay()))
            return DisplayHeight(open, DefaultScreen(open));
    // The window opens on the display that DISPLAY names.
    Display* display = XOpenDisplay(nullptr);
    // The callers take 0 as no limit, so a display that cannot be opened does not block a
    // magnification.
    if (display == nullptr) return 0;
    const int height = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
    return height;
}

int XjEditor::getFrameFileDescriptor() const
{
    return getFrame() != nullptr ? getFrame()->getConnectionFd() : -1;
}

void XjEditor::handleFrameEvents()
{
    if (isFrameOpen()) getFrame()->handleEvents();
}

//==============================================================================
void XjEditor::tickCallback(void* editor)
{
    static_cast<XjEditor*>(editor)->editorTick();
}

void XjEditor::redrawWhole()
{
    if (!isFrameOpen()) return;
    getFrame()->invalidateAll();
    getFrame()->idle();
}

void XjEditor::editorTick()
{
    // A step below may lead back here, for example through an override or a pane that calls idle.
    // The nested call returns at once, so a tick is never started halfway through another.
    if (tickRunning) return;
    tickRunning = true;
    // Applied before the panes and the frame get their idle calls, so that those already see the
    // new values.
    drainUpdates();
    if (topPane != nullptr) updateStatusDisplay();
    // Every editor follows the process-wide magnification that another one may have changed.
    const float global = static_cast<float>(CFrame::getMagnification());
    if (global != scale) setMagnification(global, true);
    if (topPane != nullptr && topPane->idle() != 0) afterChangeHook();
    if (redrawCountdown > 0 && isFrameOpen())
    {
        redrawWhole();
        --redrawCountdown;
    }
    if (isFrameOpen()) getFrame()->idle();
    // The installed content's versions are checked once, on the first tick of an open editor: not while it opens.
    if (openFlag && !versionsWarned)
    {
        // Set before the check and not reset by close, so reopening the same editor does not
        // repeat the warnings.
        versionsWarned = true;
        checkVersions();
    }
    // Comes last, so a request raised by a pane earlier in this tick is already served here.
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
    // The start value decides the path: 8 counts through 7, 6, 5 and 4, which show, and ends at 3;
    // 2 counts through 1 and 0 and never meets 3.
    if (--statusCountdown == 3)
    {
        statusCountdown = 0;
        return;
    }
    const int tag = statusTag;
    if (tag < 0) return;
    XjString text;
    getStatusText(tag, text);
    // Only a count that began at 8 is still above 2 here, so a touched control is not marked as
    // learned.
    const bool learned = statusCountdown > 2 && isParameterLearned(tag);
    if (text.getText() != nullptr && text.getText()[0] != 0)
        topPane->hintSuffix(tag, text, learned ? 1 : 0);
    else
        topPane->showValueHint(nullptr, 0, nullptr, 0, 0);
    afterChangeHook();
}

// Leaves text untouched when there is no engine or no usable name, which the caller shows as an
// empty status.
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
    // The name may come back as the returned pointer or in the string passed in; the pointer is
    // preferred.
    const char* full = engine->getParameterName(tag, name);
    if (full == nullptr) full = name.getText();
    if (full == nullptr || std::strstr(full, "_Custom") != nullptr) return;
    // A part's parameter name starts with the part number and a blank.
    if (full[0] >= '0' && full[0] <= '9' && std::strlen(full) >= 4) full += 2;
    text.assign(full);
}

// Called back by drainUpdates, on the tick, for the queued values.
void XjEditor::updateControl(int tag, float value)
{
    if (topPane != nullptr) topPane->setParameterValue(tag, value);
}

void XjEditor::refreshPaneControls(GOPane* pane)
{
    XjEngine* engine = getEngine();
    if (pane == nullptr || engine == nullptr) return;
    // The early return stands before this pair of calls, so an override that sees 1 also gets its
    // 0.
    setTopPaneRefreshing(1);
    pane->reloadParameters(*pane, [engine](int id) { return engine->getParameter(id); });
    setTopPaneRefreshing(0);
}

//==============================================================================
void XjEditor::valueChanged(CDrawContext*, CControl* control)
{
    if (control == nullptr) return;
    const int tag = control->getTag();
    // Tags from 0 up belong to ordinary controls and need nothing here; signals to the editor use
    // negative tags.
    if (tag >= 0) return;
    switch (tag)
    {
    case kSignalTagRedrawNow:
        redrawWhole();
        break;
    case kSignalTagRefreshAll:
        // Queued and not done at once, so the re-read happens in the next drain and not inside the
        // control's own call.
        postUpdate(ParameterUpdateQueue::kRefreshAll, 0.0f, nullptr, -1);
        break;
    case kSignalTagRefreshPane:
    {
        GOPane* pane = nullptr;
        // The table receives the bare pointer, so the pane has to exist still when the next tick
        // drains it.
        if (control->getAttributeValue(kAttrRefreshPane, pane) && pane != nullptr)
            postUpdate(ParameterUpdateQueue::kRefreshPane, 0.0f, pane, -1);
        break;
    }
    case kSignalTagRedrawNextTick:
        // Assigned and not counted up: several requests before a tick lead to one redraw.
        deferredRedraw = 1;
        break;
    case kSignalTagModal:
        frame->setModal(control->getValue() > 0.0f);
        break;
    case kSignalTagResize:
    {
        int32_t width = 0;
        if (control->getAttributeValue(kAttrNewWidth, width)) showContentWidth(width);
        break;
    }
    default:
        // Below -100: every control carrying the tag is reset.
        if (tag < kSignalTagGuiOnlyBelow && topPane != nullptr) topPane->setParameterValue(tag, 0.0f);
        break;
    }
}

// Replaces whatever the status display is showing, so a touched control takes precedence over an
// engine change.
void XjEditor::showValueHint(CControl* control, int32_t, void*, int32_t, int32_t showName)
{
    if (control == nullptr) return;
    statusTag = control->getTag();
    statusCountdown = 2;
    statusShowsName = showName != 0;
}

// The value is queued in every case, but the status display is claimed only when it is idle. In a
// burst of changes the first one is shown until its countdown ends, and a control the user has
// just touched is not pushed aside.
void XjEditor::parameterChanged(int id, float value, XjEngine*, int flag)
{
    setParameter(id, value);
    if (flag != 0 && statusCountdown.load() == 0)
    {
        statusCountdown = 8;
        statusTag = id;
    }
}

//==============================================================================
ContextualMenu* XjEditor::contextMenuAt(int x, int y)
{
    // The right-click menu of the deepest pane whose menu area holds the point, when the frame can open it.
    if (topPane == nullptr) return nullptr;
    GOPane* pane = nullptr;
    // A menu object of another class turns into null here. The pane that holds the menu is
    // reported too, but not needed.
    return dynamic_cast<ContextualMenu*>(topPane->contextMenuAt(x, y, &pane));
}

void XjEditor::checkVersions()
{
    showVersionWarning(0);
}

int XjEditor::checkContentVersion(int kind)
{
    XjEngine* engine = getEngine();
    if (engine == nullptr) return 3;
    XjString name, version;
    int kindIndex = -1;
    engine->getProductInfo(&name, &version, nullptr, nullptr, &kindIndex, nullptr, nullptr);
    PluginKind record;
    if (!ListOfAllPluginKinds::instance().getKind(kindIndex < 0 ? 0 : kindIndex, record) ||
        record.usesHoardFolder == 0)
        return 3;
    int major = 0, minor = 0, patch = 0;
    // Parts that are absent stay 0: "2.5" reads as 2.5.0, and a missing version as 0.0.0.
    if (version.getText() != nullptr) std::sscanf(version.getText(), "%d.%d.%d", &major, &minor, &patch);
    // Packs the version into one comparable number: 2.5.3 becomes 20503, and a record that needs
    // 2.6.0 gives 20600, which is greater, so the result is 2. The order holds only while the
    // minor and patch numbers stay below 100.
    const long product = major * 10000L + minor * 100L + patch;
    XjDynArray records(static_cast<int>(sizeof(LibraryProperties)));
    if (!engine->getInstalledContent(kind, records)) return 0;
    // One record that is too new decides the result; an empty list counts as fitting.
    for (int i = 0; i < records.count; ++i)
    {
        const auto* content = static_cast<const LibraryProperties*>(records.at(i));
        if (content->minMajor * 10000L + content->minMinor * 100L + content->minSubminor > product) return 2;
    }
    return 1;
}

std::string XjEditor::versionWarningText(int kind, int result)
{
    XjEngine* engine = getEngine();
    if (engine == nullptr) return {};
    XjString name, version, folder;
    engine->getProductInfo(&name, &version, nullptr, &folder, nullptr, nullptr, nullptr);
    const char* product = name.getText() != nullptr ? name.getText() : "";
    // Zeroed, so results 1 and 3, which match no branch below, give an empty text and no notice.
    char text[9000] = {};
    if (result == 2)
    {
        static const char* const kContent[] = {"Factory patch library", "Pendant library", "Ostrand title"};
        // Guards the index into the three names above.
        if (kind < 0 || kind > 2) return {};
        std::snprintf(text, sizeof(text),
                      "An installed %s requires a newer version of %s.  Visit the Halcyra website to check for "
                      "updates.",
                      kContent[kind], product);
    }
    else if (result == 0)
    {
        const char* path = folder.getText() != nullptr ? folder.getText() : "";
        // Tells two causes of a failed listing apart: with a writable folder the data itself is
        // taken to be absent or outdated, otherwise the notice names the folder.
        if (isPathWritable(path))
        {
            int major = 0;
            // Only the major number is needed: "3.1.4" asks for the version 3 data.
            if (version.getText() != nullptr) std::sscanf(version.getText(), "%d", &major);
            std::snprintf(text, sizeof(text),
                          "Data properties file not found for %s.  A possible explanation is that the installation "
                          "was not completed properly (%s patch data needs to be upgraded to version %d; review "
                          "installation procedure and install the version %d data).",
                          product, product, major, major);
        }
        else
            std::snprintf(text, sizeof(text), "Unable to access plugin folder at %s.  Check folder permissions.", path);
    }
    return text;
}

void XjEditor::showVersionWarning(int kind)
{
    const std::string text = versionWarningText(kind, checkContentVersion(kind));
    if (!text.empty()) NotificationAlert(frame.get()).alert("Notice", text.c_str());
}
