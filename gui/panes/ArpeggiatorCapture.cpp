/*
 * Offers a menu that records the arpeggiator's output for a chosen number of bars and a drag
 * source that hands out the resulting file. Menu choices go to the synth, which gets this object
 * as the recording's listener. The recording's reports are only stored: the state in an atomic,
 * the text, name and file behind mailLock. idle() carries them to the widgets, so it has to run
 * regularly for the display to follow. The destructor detaches from the synth, which must
 * therefore outlive this object.
 */
#include "gui/panes/ArpeggiatorCapture.h"

#include "engine/part/SynthEngine.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjString.h"
#include "gui/browser/GrooveDragSource.h"
#include "gui/toolkit/GOPane.h"
#include "gui/toolkit/GOPopupMenu.h"
#include "gui/toolkit/GOTextDisplay.h"
#include "platform/gui/COptionMenu.h"

#include <cstdio>

namespace
{
// The position in this list is the index the menu reports, so the bar counts must stay first and
// in the order of kCaptureBars. The separator takes position 5, which puts "Reset" at 6.
const char* const kCaptureEntries[] = {"1 bar", "2 bars", "4 bars", "8 bars", "16 bars", "-", "Reset", "Auto Off"};
/** The position of "Auto Off" among the entries, separator counted. */
constexpr int kAutoOffPosition = 7;
const int kCaptureBars[] = {1, 2, 4, 8, 16};
} // namespace

ArpeggiatorCapture::ArpeggiatorCapture(SynthEngine* part, GOPane& page, int x, int y) : synth(part)
{
    menu = new GOPopupMenu(x, y, &page, -1, false, false, 0, 80);
    for (const char* entry : kCaptureEntries)
        menu->addEntry(entry);
    page.addControl(menu);
    status = new GOTextDisplay(x + 90, y, 220, 18, nullptr, -1, 1, 0);
    status->setBackColor(CColor(24, 26, 30, 255));
    status->setFontColor(CColor(220, 220, 220, 255));
    page.addControl(status);
    dragSource = new GrooveDragSource(x + 320, y - 3, 34, 24, &page);
    dragSource->setText("MIDI");
    page.addControl(dragSource);
    showFrame(0);
    showAutoOffCheck();
}

ArpeggiatorCapture::~ArpeggiatorCapture()
{
    // The page's controls go with the page; the recording must stop calling this object first.
    if (synth != nullptr) synth->detachArpRecording(this);
}

bool ArpeggiatorCapture::autoOff()
{
    XjString value;
    getPreference("General", "ArpAutoOff", value, "1");
    // Only a leading '0' means off; a missing or empty text counts as on.
    return value.getText() == nullptr || value.getText()[0] != '0';
}

void ArpeggiatorCapture::showAutoOffCheck()
{
    if (CMenuItem* item = menu->getItem(kAutoOffPosition)) item->setChecked(autoOff());
}

// The frame indexes both tables unchecked, so it must be 0, 1 or 2.
void ArpeggiatorCapture::showFrame(int frame)
{
    // 0 idle, 1 waiting or recording, 2 finished.
    static const char* const kTexts[] = {"Capture", "Rec", "Captured"};
    static const CColor kColours[] = {CColor(60, 64, 74, 255), CColor(200, 40, 40, 255), CColor(40, 160, 70, 255)};
    menu->setDisplayText(kTexts[frame]);
    menu->setBackColor(kColours[frame]);
    menu->setDirty(true);
}

std::string ArpeggiatorCapture::getCapturedFile() const
{
    const std::lock_guard<std::mutex> lock(mailLock);
    return file;
}

//==============================================================================
ArpeggiatorCapture::Reaction ArpeggiatorCapture::valueChanged(CControl* control)
{
    // Asks the recorder itself rather than shownState, which lags until the next idle. The
    // arpeggiator is not switched here; the caller learns of it from the returned reaction.
    if (control == dragSource)
        return autoOff() && synth != nullptr && synth->getArpeggiator().getRecorder().getState() == ArpeggiatorRecorder::kFinished
                   ? kSwitchArpOff
                   : kHandled;
    if (control != menu) return kNotMine;
    const int entry = menu->getSelectedIndex();
    if (entry >= kOneBar && entry <= kSixteenBars)
    {
        // The entry doubles as the table index: entry 3, "8 bars", gives kCaptureBars[3] = 8.
        if (synth != nullptr) synth->startArpRecording(this, kCaptureBars[entry]);
    }
    else if (entry == kReset)
    {
        if (synth != nullptr) synth->resetArpRecording();
    }
    else if (entry == kAutoOff)
        setPreference("General", "ArpAutoOff", autoOff() ? "0" : "1", true);
    showAutoOffCheck();
    idle();
    return kHandled;
}

void ArpeggiatorCapture::idle()
{
    ++ticks;
    // Taking the state leaves -1, meaning nothing new. Of several reports between two idles only
    // the last is seen.
    const int state = reportedState.exchange(-1);
    if (state >= 0) shownState = state;
    // While waiting, every tenth tick sets the blink: tick 10 gives 10 / 10 = 1, odd, so frame 0;
    // tick 20 gives 2, even, so frame 1.
    const int frame = shownState == ArpeggiatorRecorder::kFinished ? 2 : shownState >= ArpeggiatorRecorder::kWaiting ? 1 : 0;
    // While it waits for notes the button blinks.
    if (shownState == ArpeggiatorRecorder::kWaiting && ticks % 10 == 0)
        showFrame((ticks / 10) % 2 == 0 ? 1 : 0);
    else if (state >= 0)
        showFrame(frame);
    const std::lock_guard<std::mutex> lock(mailLock);
    if (textNew)
    {
        status->setText(text);
        status->setDirty(true);
        textNew = false;
    }
    if (fileNew)
    {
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

// A message that finds the lock taken, for instance by idle(), is dropped, and a later one
// replaces one not yet shown.
void ArpeggiatorCapture::showRecordingText(const char* message)
{
    // Possibly the audio thread: it never waits for the editor.
    std::unique_lock<std::mutex> lock(mailLock, std::try_to_lock);
    if (!lock.owns_lock() || message == nullptr) return;
    std::snprintf(text, sizeof(text), "%s", message);
    textNew = true;
}

// Raises no flag: the drag source takes the name together with the file, so the name should be set
// before setRecordingFile().
void ArpeggiatorCapture::setRecordingName(const char* newName)
{
    const std::lock_guard<std::mutex> lock(mailLock);
    name = newName != nullptr ? newName : "";
}

void ArpeggiatorCapture::showRecordedSequence(const void*, float, float) {}

void ArpeggiatorCapture::setRecordingFile(const char* path)
{
    const std::lock_guard<std::mutex> lock(mailLock);
    file = path != nullptr ? path : "";
    fileNew = true;
}
