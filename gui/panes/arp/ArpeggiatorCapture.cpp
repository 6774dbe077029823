/*
 * Builds the capture controls of the Arp page, turns menu choices into recording calls on the part
 * engine and shows what the recording reports back. The reports come in through the client
 * callbacks, which store them: the state in an atomic, the texts under mailLock. idle then
 * collects them and updates the controls, so the callbacks themselves touch no control. The
 * recording holds a pointer to this object from startArpRecording on, which is why the destructor
 * detaches it before anything else.
 */
#include "gui/panes/arp/ArpeggiatorCapture.h"

#include "engine/part/SynthEngine.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjString.h"
#include "gui/browser/GrooveDragSource.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/COptionMenu.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>

namespace
{
// The first five entries line up with kCaptureBars. The separator takes a position but no index,
// so "Reset" is index 5 at position 6, and "Auto Off" is index 6 at position 7.
const char* const kCaptureEntries[] = {"1 bar", "2 bars", "4 bars", "8 bars", "16 bars", "-", "Reset", "Auto Off"};
/** The position of "Auto Off" among the entries, separator counted. */
constexpr int kAutoOffPosition = 7;
// Indexed directly by the chosen entry: entry 3, "8 bars", gives 8.
const int kCaptureBars[] = {1, 2, 4, 8, 16};
constexpr int kCaptureButtonWidth = 80;
constexpr int kCaptureButtonHeight = 15;

/** The capture button's frames, one under the other: idle (grey), recording (red), finished (green). */
CBitmap* makeCaptureFrames()
{
    struct CaptureLook
    {
        double back[3], dot[3];
    };
    static const CaptureLook kCaptureLooks[] = {{{0.24, 0.25, 0.29}, {0.45, 0.46, 0.5}},
                                                {{0.55, 0.1, 0.1}, {1.0, 0.3, 0.25}},
                                                {{0.12, 0.45, 0.2}, {0.55, 0.95, 0.6}}};
    // One surface of 80 by 45 holds all frames; frame n starts at y = n * 15.
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kCaptureButtonWidth, kCaptureButtonHeight * 3);
    cairo_t* cr = cairo_create(surface);
    for (int frame = 0; frame < 3; ++frame)
    {
        const CaptureLook& look = kCaptureLooks[frame];
        const double top = frame * kCaptureButtonHeight;
        cairo_rectangle(cr, 0, top, kCaptureButtonWidth, kCaptureButtonHeight);
        cairo_set_source_rgb(cr, look.back[0], look.back[1], look.back[2]);
        cairo_fill(cr);
        // The dot stays inside its own frame: in frame 1 its centre is at 15 + 7.5 = 22.5, so it
        // reaches from 18.5 to 26.5.
        cairo_arc(cr, 8.5, top + kCaptureButtonHeight / 2.0, 4.0, 0, 2 * M_PI);
        cairo_set_source_rgb(cr, look.dot[0], look.dot[1], look.dot[2]);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    CBitmap* bitmap = CBitmap::createFromSurface(surface);
    cairo_surface_destroy(surface);
    return bitmap;
}
} // namespace

// The button is added before the menu so that the menu lies on top of it. All these controls are
// made without a parameter tag of their own; valueChanged knows them by pointer.
ArpeggiatorCapture::ArpeggiatorCapture(SynthEngine* part, GOPane& page, int x, int y)
    : synth(part), frames(makeCaptureFrames())
{
    // The button shows the state; the menu over it, drawn without a background, takes the clicks.
    button = new GOAnimatedOnOffButton(x, y, 3, frames, nullptr, -1);
    button->setMouseEnabled(false);
    page.addControl(button);
    menu = new GOPopupMenu(x, y, &page, -1, false, false, 0, kCaptureButtonWidth);
    for (const char* entry : kCaptureEntries)
        menu->addEntry(entry);
    menu->setTransparency(true);
    menu->setFontColor(CColor(235, 235, 235, 255));
    page.addControl(menu);
    // The status and the drag source end inside the window's right edge.
    status = new GOTextDisplay(x + 90, y, 190, 18, nullptr, -1, 1, 0);
    status->setBackColor(CColor(24, 26, 30, 255));
    status->setFontColor(CColor(220, 220, 220, 255));
    page.addControl(status);
    dragSource = new GrooveDragSource(x + 286, y - 3, 34, 24, &page);
    dragSource->setText("MIDI");
    page.addControl(dragSource);
    showFrame(0);
    showAutoOffCheck();
}

ArpeggiatorCapture::~ArpeggiatorCapture()
{
    // The page's controls go with the page; the recording must stop calling this object first.
    if (synth != nullptr) synth->detachArpRecording(this);
    // Gives up the reference that makeCaptureFrames handed over.
    if (frames != nullptr) frames->forget();
}

// Only a leading '0' means off, so a missing text counts as on.
bool ArpeggiatorCapture::autoOff()
{
    XjString value;
    getPreference("General", "ArpAutoOff", value, "1");
    return value.getText() == nullptr || value.getText()[0] != '0';
}

// getItem counts the separator, hence kAutoOffPosition and not the enum's kAutoOff.
void ArpeggiatorCapture::showAutoOffCheck()
{
    if (CMenuItem* item = menu->getItem(kAutoOffPosition)) item->setChecked(autoOff());
}

// frame indexes kTexts unchecked and must be 0 to 2.
void ArpeggiatorCapture::showFrame(int frame)
{
    // 0 idle, 1 waiting or recording, 2 finished.
    static const char* const kTexts[] = {"Capture", "Rec", "Captured"};
    button->setSelectedIndex(frame);
    menu->setDisplayText(kTexts[frame]);
    menu->setDirty(true);
}

// Returns a copy made under the lock, since the writer may replace the path at any moment.
std::string ArpeggiatorCapture::getCapturedFile() const
{
    const std::lock_guard<std::mutex> lock(mailLock);
    return file;
}

//==============================================================================
ArpeggiatorCapture::Reaction ArpeggiatorCapture::valueChanged(CControl* control)
{
    // Asks the recorder itself and not shownState, which lags behind until the next idle.
    if (control == dragSource)
        return autoOff() && synth != nullptr && synth->getArpeggiator().getRecorder().getState() == ArpeggiatorRecorder::kFinished
                   ? kSwitchArpOff
                   : kHandled;
    if (control != menu) return kNotMine;
    const int entry = menu->getSelectedIndex();
    if (entry >= kOneBar && entry <= kSixteenBars)
    {
        // The engine keeps this object as the recording's client until the destructor detaches it.
        if (synth != nullptr) synth->startArpRecording(this, kCaptureBars[entry]);
    }
    else if (entry == kReset)
    {
        if (synth != nullptr) synth->resetArpRecording();
    }
    else if (entry == kAutoOff)
        setPreference("General", "ArpAutoOff", autoOff() ? "0" : "1", true);
    showAutoOffCheck();
    // Shows at once whatever the recording has reported by now, without waiting for the next tick.
    idle();
    return kHandled;
}

void ArpeggiatorCapture::idle()
{
    ++ticks;
    // Takes the latest state and leaves -1, "nothing new". Of several states reported between two
    // ticks only the last is shown.
    const int state = reportedState.exchange(-1);
    if (state >= 0)
    {
        shownState = state;
        // kFinished is tested first, so that the >= test below cannot claim it.
        showFrame(shownState == ArpeggiatorRecorder::kFinished  ? 2
                  : shownState >= ArpeggiatorRecorder::kWaiting ? 1
                                                                : 0);
    }
    else if (shownState == ArpeggiatorRecorder::kWaiting && ticks % 10 == 0)
    {
        // While it waits for notes the button blinks: every tenth tick it goes dark or lights again.
        button->setSelectedIndex(button->getSelectedIndex() == 1 ? 0 : 1);
        button->setDirty(true);
    }
    // While this lock is held, a message from showRecordingText is dropped and the shown text
    // stays.
    const std::lock_guard<std::mutex> lock(mailLock);
    if (textNew)
    {
        status->setText(text);
        status->setDirty(true);
        textNew = false;
    }
    if (fileNew)
    {
        // A new name alone raises no flag; it reaches the drag source together with the next file
        // path, so it has to be set before the path.
        dragSource->setFileName(name.c_str());
        dragSource->setFilePath(file.c_str());
        fileNew = false;
    }
}

//==============================================================================
void ArpeggiatorCapture::recordingStateChanged(int state)
{
    reportedState.store(state);
}

void ArpeggiatorCapture::showRecordingText(const char* message)
{
    // Possibly the audio thread: it never waits for the editor.
    std::unique_lock<std::mutex> lock(mailLock, std::try_to_lock);
    if (!lock.owns_lock() || message == nullptr) return;
    // Cuts a long message to 127 characters; the fixed buffer spares the audio thread an
    // allocation.
    std::snprintf(text, sizeof(text), "%s", message);
    textNew = true;
}

// Unlike showRecordingText this waits for the lock and may allocate.
void ArpeggiatorCapture::setRecordingName(const char* newName)
{
    const std::lock_guard<std::mutex> lock(mailLock);
    name = newName != nullptr ? newName : "";
}

// Required by the interface; the capture shows no notes, so nothing is kept.
void ArpeggiatorCapture::showRecordedSequence(const void*, float, float) {}

void ArpeggiatorCapture::setRecordingFile(const char* path)
{
    const std::lock_guard<std::mutex> lock(mailLock);
    // A null path also raises the flag, so the drag source loses its old file.
    file = path != nullptr ? path : "";
    fileNew = true;
}
