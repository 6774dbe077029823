#pragma once

#include "standalone/core/HostTransportBar.h"
#include "standalone/core/MIDILearnComponent.h"
#include "standalone/ui/RecordButtons.h"
#include "standalone/ui/RecordingSaveDialog.h"

#include <deque>
#include <memory>

class MainHostWindow;

/** The bar's tempo slider: dragging gives whole BPM values; typed values and values set from code keep the 0.1 steps. */
class SliderWithSnappedValue : public juce::Slider
{
public:
    using juce::Slider::Slider;
    double snapValue(double attemptedValue, DragMode dragMode) override;
};

/**
    The bar below the instrument's editor: record, metronome and TAP buttons, the
    tempo slider and a small open/close button. A view and controller of the
    graph's host parameters: every control writes one through the main window,
    and the bar re-reads them on the window's change messages. It runs tap
    tempo, starts and stops takes, and asks where a finished take goes.
    Message thread only.
*/
class TransportComponent : public HostTransportBar,
                           public juce::ChangeListener,
                           private juce::Timer,
                           public MIDILearnComponent<juce::Button>::MIDILearnListener,
                           public MIDILearnComponent<juce::TextButton>::MIDILearnListener,
                           public juce::Slider::Listener,
                           public juce::Button::Listener
{
public:
    /** Tap intervals further apart than this (BPM) start a new tempo. */
    static constexpr double kTapTolerance = 15.0;
    /** A tap sequence ends this long after its last tap. */
    static constexpr int kTapTimeoutMs = 3000;

    /** settings: where the save dialog keeps the last folder (null: nowhere). */
    TransportComponent(MainHostWindow& owner, juce::PropertiesFile* settings);
    ~TransportComponent() override;

    /** Registers the bar's factory with the host editor component (the program calls it at start). */
    static void registerWithHost();

    void loadState() override;
    void updateRecording(bool forceStop) override;
    void setOpen(bool shouldBeOpen) override;

    /** One tap of the TAP button at the millisecond counter now. */
    void tapTempoAt(juce::uint32 now);
    /** The timer's tap timeout check at the millisecond counter now. */
    void checkTapTimeout(juce::uint32 now);
    /** Sets the metronome's volume host parameter (the metronome button's Volume menu). */
    void setMetronomeVolume(float volume);

    RecordImageButton& getRecordButton() { return *recordButton; }
    MetronomeImageButton& getMetronomeButton() { return *metronomeButton; }
    TextButtonWithMIDILearn& getTapButton() { return *tapButton; }
    SliderWithSnappedValue& getTempoSlider() { return *tempoSlider; }
    juce::Button& getOpenCloseButton() { return *openCloseButton; }
    AudioFileSaveDialog& getSaveDialog() { return saveDialog; }
    bool isTapActive() const { return tapActive; }
    const std::deque<double>& getTapTempos() const { return tapTempos; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void midiLearnStarted(MIDILearnComponent<juce::Button>* control, const MidiLearnAssignment& learnTemplate) override;
    void midiAssignmentsCleared(MIDILearnComponent<juce::Button>* control) override;
    void midiLearnStarted(MIDILearnComponent<juce::TextButton>* control, const MidiLearnAssignment& learnTemplate) override;
    void midiAssignmentsCleared(MIDILearnComponent<juce::TextButton>* control) override;

private:
    void timerCallback() override;
    bool isHostParameterOn(int index) const;
    /** The host parameter that a learn control stands for: 1 record, 2 metronome, 3 tap; -1 otherwise. */
    int learnIndexOf(const juce::Component* control) const;
    void startLearnFor(int index, const MidiLearnAssignment& learnTemplate);
    void clearLearnFor(int index);
    void hostLayoutChanged();

    MainHostWindow& owner;
    juce::LookAndFeel_V4 ownLookAndFeel;
    std::deque<double> tapTempos;
    bool tapResetPending = false;
    bool tapActive = false;
    bool tapTimerStarted = false;
    bool lastTapParameter = false;
    juce::uint32 lastTapTime = 0;
    juce::uint32 lastTickTime = 0;
    juce::int32 msSinceLastTap = 0;
    AudioFileSaveDialog saveDialog;
    bool lastBeatFlag = false;
    double recordStartTempo = 0.0;
    std::unique_ptr<MetronomeImageButton> metronomeButton;
    std::unique_ptr<RecordImageButton> recordButton;
    std::unique_ptr<TextButtonWithMIDILearn> tapButton;
    std::unique_ptr<SliderWithSnappedValue> tempoSlider;
    std::unique_ptr<juce::ImageButton> openCloseButton;
    int pendingLearnIndex = -1;
    int pendingLearnCount = 0;
};
