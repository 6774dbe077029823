/*
 * Connects the transport controls to the main window's host parameters and runs the recording from
 * arming to the saved file. User actions arrive in buttonClicked and sliderValueChanged and set
 * parameters; changeListenerCallback brings parameter changes back to the controls without
 * notification, so the two directions do not feed each other. A timer ages the tap history, swings
 * the metronome's pendulum and starts the recording display. Recording starts and stops meet in
 * updateRecording, which acts on the record button's toggle state and the recorder's state.
 */
#include "standalone/ui/TransportBar.h"

#include "standalone/core/HostEditorComponent.h"
#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginGraph.h"
#include "standalone/core/PluginHostApp.h"
#include "standalone/core/RecordingHandOff.h"

#include <cmath>
#include <numeric>

namespace
{
int roundBarSize(double x)
{
    // Halves round upwards for negative values too: 2.5 gives 3 and -1.5 gives -1, where a cast
    // alone would cut towards zero.
    return static_cast<int>(std::floor(x + 0.5));
}

/** The open/close button's chevron, drawn at twice its display size. */
juce::Image makeChevron(bool pointingUp)
{
    juce::Image image(juce::Image::ARGB, 78, 32, true);
    juce::Graphics g(image);
    g.setColour(juce::Colour(0xff8a8d96));
    juce::Path chevron;
    if (pointingUp)
        chevron.addTriangle(39.0f, 8.0f, 25.0f, 24.0f, 53.0f, 24.0f);
    else
        chevron.addTriangle(39.0f, 24.0f, 25.0f, 8.0f, 53.0f, 8.0f);
    g.fillPath(chevron);
    return image;
}

juce::PropertiesFile* userSettingsOfTheApp()
{
    // Gives null when the running application is of another type; the save dialog then remembers
    // no folder and loadState restores no learnings.
    auto* app = dynamic_cast<PluginHostApp*>(juce::JUCEApplicationBase::getInstance());
    return app != nullptr ? app->getAppProperties().getUserSettings() : nullptr;
}
} // namespace

double SliderWithSnappedValue::snapValue(double attemptedValue, DragMode dragMode)
{
    // Dragging moves in whole BPM, so 120.7 becomes 120, while a typed value keeps its tenths.
    return dragMode != notDragging ? std::floor(attemptedValue) : attemptedValue;
}

//==============================================================================
TransportComponent::TransportComponent(MainHostWindow& mainWindow, juce::PropertiesFile* settings)
    : owner(mainWindow), saveDialog(settings)
{
    ownLookAndFeel.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff2d2e35));
    setLookAndFeel(&ownLookAndFeel);

    metronomeButton = std::make_unique<MetronomeImageButton>("metronome button", this);
    metronomeButton->setButtonText(juce::translate("Metronome"));
    metronomeButton->setClickingTogglesState(true);
    // The button has two kinds of listener. The qualified call registers for clicks, the next one
    // for MIDI learning, and the cast there picks the matching one of this class's two learn
    // listener bases.
    metronomeButton->juce::Button::addListener(this);
    metronomeButton->addListener(static_cast<MIDILearnComponent<juce::Button>::MIDILearnListener*>(this));
    addAndMakeVisible(*metronomeButton);

    recordButton = std::make_unique<RecordImageButton>("record button");
    recordButton->setButtonText(juce::translate("TIDE SNARE"));
    recordButton->setClickingTogglesState(true);
    recordButton->juce::Button::addListener(this);
    recordButton->addListener(static_cast<MIDILearnComponent<juce::Button>::MIDILearnListener*>(this));
    addAndMakeVisible(*recordButton);

    tapButton = std::make_unique<TextButtonWithMIDILearn>("tap button");
    tapButton->setButtonText(juce::translate("TAP"));
    tapButton->juce::Button::addListener(this);
    tapButton->addListener(static_cast<MIDILearnComponent<juce::TextButton>::MIDILearnListener*>(this));
    addAndMakeVisible(*tapButton);

    tempoSlider = std::make_unique<SliderWithSnappedValue>("tempo Slider");
    tempoSlider->setRange(20.0, 300.0, 0.1);
    tempoSlider->setSliderStyle(juce::Slider::LinearBar);
    tempoSlider->setTextBoxStyle(juce::Slider::TextBoxBelow, false, 80, 18);
    tempoSlider->setTextValueSuffix(" bpm");
    tempoSlider->addListener(this);
    addAndMakeVisible(*tempoSlider);

    openCloseButton = std::make_unique<juce::ImageButton>("open/close button");
    openCloseButton->setClickingTogglesState(true);
    openCloseButton->addListener(this);
    static const juce::Image down = makeChevron(false);
    static const juce::Image up = makeChevron(true);
    // The third image is shown while the button is toggled on, so an open bar points up and a
    // closed one down. The final threshold of 0 makes the transparent part around the triangle
    // clickable as well.
    openCloseButton->setImages(false, true, true, down, 1.0f, juce::Colours::transparentBlack, down, 1.0f,
                               juce::Colours::transparentBlack, up, 1.0f, juce::Colours::transparentBlack, 0.0f);
    addAndMakeVisible(*openCloseButton);

    openCloseButton->setToggleState(true, juce::dontSendNotification);
    startTimer(5);
    // Runs resized(), which uses the controls without null checks, so they must all exist by now.
    setSize(580, 69);
    owner.addChangeListener(this);
}

TransportComponent::~TransportComponent()
{
    // Unregistered before the controls are freed, because changeListenerCallback dereferences
    // them.
    owner.removeChangeListener(this);
    setLookAndFeel(nullptr);
    tempoSlider.reset();
    metronomeButton.reset();
    recordButton.reset();
    tapButton.reset();
    openCloseButton.reset();
    stopTimer();
}

void TransportComponent::registerWithHost()
{
    HostTransportBar::setFactory([](MainHostWindow& mainWindow) -> std::unique_ptr<HostTransportBar> {
        // The settings are looked up when a bar is made, not when the factory is registered.
        return std::make_unique<TransportComponent>(mainWindow, userSettingsOfTheApp());
    });
}

bool TransportComponent::isHostParameterOn(int index) const
{
    // Switches travel as floats; from 0.5 upwards they count as on.
    return owner.getHostParameter(index) >= 0.5f;
}

//==============================================================================
void TransportComponent::loadState()
{
    tempoSlider->setValue(owner.getHostParameter(HostParameterIndex::kTempo), juce::dontSendNotification);
    metronomeButton->setToggleState(isHostParameterOn(HostParameterIndex::kMetOnOff), juce::dontSendNotification);
    metronomeButton->setVolumePercent(owner.getHostParameter(HostParameterIndex::kMetVolume));
    auto* graph = owner.getGraph();
    if (graph == nullptr) return;
    // The stored learnings go into the graph first, since the loops below read the buttons'
    // assignments back from it.
    if (auto* settings = userSettingsOfTheApp())
        if (const std::unique_ptr<juce::XmlElement> learnings(settings->getXmlValue("midiLearnings")); learnings != nullptr)
            graph->restoreMidiLearnings(*learnings);
    const std::pair<int, MIDILearnComponent<juce::Button>*> buttons[] = {
        {HostParameterIndex::kRecOnOff, recordButton.get()}, {HostParameterIndex::kMetOnOff, metronomeButton.get()}};
    for (const auto& [index, button] : buttons)
        if (const auto* list = graph->getMidiLearnAssignment(index)) button->addAssignments(*list);
    // Handled apart from the array above because the tap button uses the other learn template
    // type, for juce::TextButton.
    if (const auto* list = graph->getMidiLearnAssignment(HostParameterIndex::kTapTempo)) tapButton->addAssignments(*list);
}

void TransportComponent::changeListenerCallback(juce::ChangeBroadcaster*)
{
    tempoSlider->setValue(owner.getHostParameter(HostParameterIndex::kTempo), juce::dontSendNotification);
    const bool recordOn = isHostParameterOn(HostParameterIndex::kRecOnOff);
    // Only a real difference goes on. When updateRecording itself sets the parameter, the toggle
    // already agrees and the resulting change does not start it a second time.
    if (recordOn != recordButton->getToggleState())
    {
        // Must come before updateRecording, which reads the toggle to choose between start and
        // stop.
        recordButton->setToggleState(recordOn, juce::dontSendNotification);
        updateRecording(false);
    }
    const bool metronomeOn = isHostParameterOn(HostParameterIndex::kMetOnOff);
    if (metronomeOn != metronomeButton->getToggleState())
        metronomeButton->setToggleState(metronomeOn, juce::dontSendNotification);
    metronomeButton->setVolumePercent(owner.getHostParameter(HostParameterIndex::kMetVolume));
    const bool tapOn = isHostParameterOn(HostParameterIndex::kTapTempo);
    if (tapOn != lastTapParameter)
    {
        // Each change of the tap parameter, on or off, is one tap.
        lastTapParameter = tapOn;
        // Takes the same way as a mouse click, through buttonClicked into tapTempoAt.
        tapButton->triggerClick();
    }
    if (pendingLearnIndex != -1)
    {
        auto* graph = owner.getGraph();
        const auto* list = graph != nullptr ? graph->getMidiLearnAssignment(pendingLearnIndex) : nullptr;
        // A learn is complete when the list has outgrown the length noted at its start: with 2
        // assignments then, the third one ends the wait and is the last in the list.
        if (list != nullptr && static_cast<int>(list->size()) > pendingLearnCount)
        {
            const MidiLearnAssignment learned = list->back();
            if (pendingLearnIndex == HostParameterIndex::kRecOnOff) recordButton->learnCompleted(learned);
            if (pendingLearnIndex == HostParameterIndex::kMetOnOff) metronomeButton->learnCompleted(learned);
            if (pendingLearnIndex == HostParameterIndex::kTapTempo) tapButton->learnCompleted(learned);
            owner.saveMidiLearnings();
            pendingLearnIndex = -1;
        }
    }
}

void TransportComponent::buttonClicked(juce::Button* button)
{
    // The click has already flipped the toggle, so updateRecording sees the state the user asked
    // for.
    if (button == recordButton.get())
        updateRecording(false);
    else if (button == tapButton.get())
        tapTempoAt(juce::Time::getMillisecondCounter());
    else if (button == metronomeButton.get())
        owner.setHostParameter(HostParameterIndex::kMetOnOff, metronomeButton->getToggleState() ? 1.0f : 0.0f);
    else if (button == openCloseButton.get())
    {
        const bool shouldOpen = openCloseButton->getToggleState();
        // Closing during a recording needs consent. On refusal the toggle, already flipped by the
        // click, is put back and the layout stays as it is.
        if (!shouldOpen && isHostParameterOn(HostParameterIndex::kRecOnOff) && !owner.confirmCloseWhileRecording())
        {
            openCloseButton->setToggleState(true, juce::dontSendNotification);
            return;
        }
        open = shouldOpen;
        hostLayoutChanged();
    }
}

void TransportComponent::setOpen(bool shouldBeOpen)
{
    // Sets the state without laying anything out; the controls' visibility follows at the next
    // resized().
    open = shouldBeOpen;
    openCloseButton->setToggleState(shouldBeOpen, juce::dontSendNotification);
    repaint();
}

void TransportComponent::hostLayoutChanged()
{
    if (auto* editor = owner.getHostEditorComponent())
        editor->updateLayout();
    // Called directly because visibility depends on the open flag, and a layout that leaves the
    // size unchanged would not trigger it.
    resized();
}

void TransportComponent::sliderValueChanged(juce::Slider* slider)
{
    if (slider == tempoSlider.get())
        owner.setHostParameter(HostParameterIndex::kTempo, static_cast<float>(tempoSlider->getValue()));
}

void TransportComponent::setMetronomeVolume(float volume)
{
    owner.setHostParameter(HostParameterIndex::kMetVolume, volume);
}

//==============================================================================
int TransportComponent::learnIndexOf(const juce::Component* control) const
{
    if (control == recordButton.get()) return HostParameterIndex::kRecOnOff;
    if (control == metronomeButton.get()) return HostParameterIndex::kMetOnOff;
    if (control == tapButton.get()) return HostParameterIndex::kTapTempo;
    // Marks a control that cannot be learned; startLearnFor and clearLearnFor ignore negative
    // indices.
    return -1;
}

void TransportComponent::startLearnFor(int index, const MidiLearnAssignment& learnTemplate)
{
    if (index < 0) return;
    pendingLearnIndex = index;
    auto* graph = owner.getGraph();
    if (graph == nullptr) return;
    // The length is noted before the learn starts. Taken afterwards it could already include the
    // new assignment, and changeListenerCallback would wait for growth that has happened.
    if (const auto* list = graph->getMidiLearnAssignment(index)) pendingLearnCount = static_cast<int>(list->size());
    graph->startMidiLearn(index, learnTemplate);
}

void TransportComponent::clearLearnFor(int index)
{
    if (index < 0) return;
    if (auto* graph = owner.getGraph()) graph->clearMidiLearnAssignment(index);
    owner.saveMidiLearnings();
}

void TransportComponent::midiLearnStarted(MIDILearnComponent<juce::Button>* control, const MidiLearnAssignment& learnTemplate)
{
    // The record and metronome buttons report here, the tap button in the juce::TextButton
    // overload; both end in the same helper.
    startLearnFor(learnIndexOf(control), learnTemplate);
}

void TransportComponent::midiAssignmentsCleared(MIDILearnComponent<juce::Button>* control)
{
    clearLearnFor(learnIndexOf(control));
}

void TransportComponent::midiLearnStarted(MIDILearnComponent<juce::TextButton>* control,
                                          const MidiLearnAssignment& learnTemplate)
{
    startLearnFor(learnIndexOf(control), learnTemplate);
}

void TransportComponent::midiAssignmentsCleared(MIDILearnComponent<juce::TextButton>* control)
{
    clearLearnFor(learnIndexOf(control));
}

//==============================================================================
void TransportComponent::checkTapTimeout(juce::uint32 now)
{
    if (!tapActive) return;
    // Unsigned subtraction stays right when the millisecond counter wraps: from 4294967294 to 3 it
    // gives 5.
    const juce::uint32 elapsed = now - lastTickTime;
    lastTickTime = now;
    // The first tick after a tap only sets the starting point, because lastTickTime may date from
    // long before. Counting begins with the second tick.
    if (tapTimerStarted)
        msSinceLastTap += static_cast<juce::int32>(elapsed);
    else
        tapTimerStarted = true;
    if (msSinceLastTap > kTapTimeoutMs)
    {
        // After the timeout the history is dropped, so the next tap starts a new series instead of
        // yielding a very slow tempo.
        tapActive = false;
        tapTempos.clear();
        tapResetPending = false;
    }
}

void TransportComponent::tapTempoAt(juce::uint32 now)
{
    const juce::uint32 interval = now - lastTapTime;
    lastTapTime = now;
    // Taps 500 ms apart give 60000 / 500 = 120 BPM. For the first tap of a series the value means
    // nothing and is not stored.
    const double bpm = 60000.0 / static_cast<double>(interval);
    if (tapActive)
    {
        if (tapResetPending)
        {
            tapResetPending = false;
            // Judges the previous, deviating tap. Take a history of 120, 120 and then 80, with 40
            // beyond the tolerance. If this tap gives 120 again, it matches entry 1 and the 80 is
            // removed; if it gives 80, only the 80 is kept and the new tempo builds on it. Entry 1
            // exists, since the pending flag is set only with two or more entries.
            if (std::fabs(tapTempos[1] - bpm) < kTapTolerance)
                tapTempos.pop_front(); // the late tap was the odd one out
            else
                tapTempos.resize(1); // a new tempo starts with it
        }
        tapTempos.push_front(bpm);
    }
    else
        tapActive = true;

    const size_t n = tapTempos.size();
    // The newest value is in front. A jump beyond the tolerance leaves the slider alone until the
    // next tap decides. The first tap stores nothing and the second a single value, so the slider
    // moves from the third tap at the earliest.
    if (n > 1 && std::fabs(tapTempos[1] - tapTempos[0]) > kTapTolerance)
        tapResetPending = true;
    else if (n > 1)
        tempoSlider->setValue(std::accumulate(tapTempos.begin(), tapTempos.end(), 0.0) / static_cast<double>(n),
                              juce::sendNotificationSync);
    msSinceLastTap = 0;
    tapTimerStarted = false;
}

void TransportComponent::timerCallback()
{
    checkTapTimeout(juce::Time::getMillisecondCounter());

    if (metronomeButton->getToggleState())
    {
        auto* graph = owner.getGraph();
        const bool beat = graph != nullptr && graph->getMetronomeBeatFlag() != 0;
        // The timer runs far more often than the flag changes, so only a change counts, in either
        // direction, and swings the pendulum once.
        if (beat != lastBeatFlag)
        {
            lastBeatFlag = beat;
            metronomeButton->togglePendulum();
            if (recordButton->isArmed())
            {
                recordButton->setSyncedToMetronome(true);
                recordButton->metronomeTick();
            }
        }
    }
    else
    {
        metronomeButton->resetPendulum();
        // An armed button must not go on waiting for ticks from a metronome that has been switched
        // off.
        if (recordButton->isArmed() && recordButton->isSyncedToMetronome()) recordButton->setSyncedToMetronome(false);
    }

    // Arming and recording are separate steps: the display switches over only when the recorder
    // reports state 2.
    if (recordButton->isArmed() && owner.getRecorderState() == 2) recordButton->startRecordingDisplay();
}

//==============================================================================
void TransportComponent::updateRecording(bool forceStop)
{
    // A forced stop clears the toggle and skips the start branch, then continues with the stop
    // below.
    if (forceStop)
        recordButton->setToggleState(false, juce::dontSendNotification);
    else if (recordButton->getToggleState())
    {
        if (owner.getRecorderState() != 1) owner.setHostParameter(HostParameterIndex::kRecOnOff, 1.0f);
        recordButton->setSyncedToMetronome(metronomeButton->getToggleState());
        recordButton->arm();
        // Holds the tempo at the start of the take, so that later slider moves do not change the
        // name. Zero records that the metronome was off.
        recordStartTempo = isHostParameterOn(HostParameterIndex::kMetOnOff) ? tempoSlider->getValue() : 0.0;
        return;
    }

    if (owner.getRecorderState() == 2) owner.setHostParameter(HostParameterIndex::kRecOnOff, 0.0f);
    // The state is asked for again, because switching the parameter off just before may have moved
    // it on from 2. Only state 3 leads to the save dialog.
    if (owner.getRecorderState() == 3)
    {
        recordButton->stopDisplay();
        // Read before the next line switches the metronome off.
        const bool metronomeWasOn = isHostParameterOn(HostParameterIndex::kMetOnOff);
        owner.setHostParameter(HostParameterIndex::kMetOnOff, 0.0f);
        metronomeButton->setToggleState(false, juce::dontSendNotification);
        // A take begun with the metronome at 120 is named with 120 even if the slider now shows
        // 130. If the metronome was off at the start but is on now, the current slider value is
        // used; if it was off both times, the name has no tempo.
        const bool useTempo = recordStartTempo > 0.0 || metronomeWasOn;
        const double tempo = recordStartTempo > 0.0 ? recordStartTempo : tempoSlider->getValue();

        owner.setLearnedControlsBlocked(true);
        saveDialog.setTempo(useTempo, tempo);
        const bool saved = saveDialog.saveInteractive();
        // Lifted before the result is looked at, so a cancelled dialog does not leave the learned
        // controls blocked.
        owner.setLearnedControlsBlocked(false);
        if (!saved)
        {
            owner.saveRecording({});
            return;
        }
        // The instrument is told of the take only once its files were saved where the user chose.
        const juce::String path = saveDialog.getFile().getFullPathName();
        // Each step runs only if the one before succeeded: save the take, write the hand-off file,
        // then send the message.
        if (owner.saveRecording(path) && RecordingHandOff::writeHandOffFile(path)) owner.sendShareSoundsSysEx();
        return;
    }
    // Reached when stopping has not led to state 3, so no file is asked for; the parameter and the
    // display are simply reset.
    owner.setHostParameter(HostParameterIndex::kRecOnOff, 0.0f);
    recordButton->stopDisplay();
    owner.saveRecording({});
}

//==============================================================================
void TransportComponent::resized()
{
    const double s = scale;
    const int w = getWidth();
    // The open/close button is left out, since a closed bar still needs it to be opened again.
    for (juce::Component* control : std::initializer_list<juce::Component*>{tempoSlider.get(), tapButton.get(),
                                                                             metronomeButton.get(), recordButton.get()})
        control->setVisible(open);
    const int d = roundBarSize(277 * s);
    const int recordX = w - roundBarSize(14 * s) - d;
    // At scale 1 and width 580, recordX is 580 - 14 - 277 = 289 and f is 580 - 315 - 289 + 181 =
    // 157. Below 1050 pixels the bar's width largely cancels out, so the slider barely changes
    // with it; from 1050 on it is 236. The metronome and tap buttons are placed from f and move
    // with it.
    const int f = w >= 1050 ? roundBarSize(236 * s) : 2 * (w / 2) - roundBarSize(315 * s) - recordX + roundBarSize(181 * s);
    tempoSlider->setBounds(roundBarSize(19 * s), roundBarSize(20 * s), f, roundBarSize(26 * s));
    metronomeButton->setScale(scale);
    metronomeButton->setBounds(f + roundBarSize(39 * s), roundBarSize(15 * s), roundBarSize(38 * s), roundBarSize(35 * s));
    tapButton->setBounds(f + roundBarSize(96 * s), roundBarSize(15 * s), roundBarSize(38 * s), roundBarSize(35 * s));
    recordButton->setScale(scale);
    recordButton->setBounds(recordX, roundBarSize(10 * s), d, roundBarSize(46 * s));
    // Centred on the bar and raised slightly above its top edge: at scale 1 and width 580 it
    // starts at x = 290 - 19 = 271, y = -1.
    openCloseButton->setBounds(w / 2 - roundBarSize(39 * s) / 2, roundBarSize(-s), roundBarSize(39 * s),
                               roundBarSize(16 * s));
}

void TransportComponent::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    if (!open)
    {
        g.fillAll(juce::Colour(0xff000000));
        return;
    }
    // The ground is filled first and the black edges go over it, 4 pixels on the left and 3 on the
    // right and bottom, whatever the scale.
    g.fillAll(juce::Colour(0xff18191f));
    g.setColour(juce::Colour(0xff000000));
    g.fillRect(0, 0, 4, h);
    g.fillRect(w - 3, 0, 3, h);
    g.fillRect(0, h - 3, w, 3);
}
