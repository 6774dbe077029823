#pragma once

#include "content/groove/ArpeggiatorRecorder.h"

#include <atomic>
#include <mutex>
#include <string>

class CBitmap;
class CControl;
class GOAnimatedOnOffButton;
class GOPane;
class GOPopupMenu;
class GOTextDisplay;
class GrooveDragSource;
class SynthEngine;

/**
    The Arp page's groove capture: a menu that records what the arpeggiator
    plays for 1 to 16 bars into a MIDI file ("Reset", "Auto Off"), a display of
    the capture's state and messages, and a handle that drags the captured file
    out of the window (or onto another part's groove-lock zone). It is the
    recording's client: the recording tells it from the audio thread and from
    its writer, so what it is told is only stored, and the page's idle shows it:
    the capture button under the menu lights while recording, blinks while the
    recording waits for notes and turns green when the file is written.
    It detaches itself from the recording before it goes.
*/
class ArpeggiatorCapture : public ArpeggiatorRecordingClient_API
{
public:
    /** The capture menu's entries (separators not counted). */
    enum MenuEntry
    {
        kOneBar = 0,
        kSixteenBars = 4,
        kReset = 5,
        kAutoOff = 6
    };
    /** What a handled change asks of the page. */
    enum Reaction
    {
        kNotMine = 0,
        kHandled,
        /** Switch the arpeggiator off: a finished capture is being dragged with "Auto Off" on. */
        kSwitchArpOff
    };

    /** synth: the part engine (not owned, may be null); the controls are added to page at x, y. */
    ArpeggiatorCapture(SynthEngine* synth, GOPane& page, int x, int y);
    ~ArpeggiatorCapture() override;
    ArpeggiatorCapture(const ArpeggiatorCapture&) = delete;
    ArpeggiatorCapture& operator=(const ArpeggiatorCapture&) = delete;

    /** A click or choice of one of the capture's controls. */
    Reaction valueChanged(CControl* control);
    /** Editor thread: shows what the recording told since the last call (the button blinks while waiting). */
    void idle();

    GOPopupMenu* getMenu() const { return menu; }
    /** The capture button under the menu: frame 0 idle, 1 waiting or recording, 2 finished. */
    GOAnimatedOnOffButton* getButton() const { return button; }
    GOTextDisplay* getStatus() const { return status; }
    GrooveDragSource* getDragSource() const { return dragSource; }
    /** Whether "Auto Off" is on (preference General/ArpAutoOff, on unless set). */
    static bool autoOff();
    /** The captured file's path once the writer reported it; empty before. */
    std::string getCapturedFile() const;

    // What the recording tells (any thread; stored only)
    void recordingStateChanged(int state) override;
    void showRecordingText(const char* text) override;
    void setRecordingName(const char* name) override;
    void showRecordedSequence(const void* sequence, float position, float tempo) override;
    void setRecordingFile(const char* path) override;

private:
    void showFrame(int frame);
    void showAutoOffCheck();

    SynthEngine* synth;
    /** The button's three frames, drawn once per capture. */
    CBitmap* frames = nullptr;
    GOAnimatedOnOffButton* button = nullptr;
    GOPopupMenu* menu = nullptr;
    GOTextDisplay* status = nullptr;
    GrooveDragSource* dragSource = nullptr;

    std::atomic<int> reportedState{-1};
    int shownState = ArpeggiatorRecorder::kIdle;
    int ticks = 0;
    /** Guards the texts below; the audio thread only try-locks it (a text it cannot store is dropped). */
    mutable std::mutex mailLock;
    char text[128] = {};
    bool textNew = false;
    std::string name;
    std::string file;
    bool fileNew = false;
};
