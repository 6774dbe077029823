/*
 * Plays notes from the mouse, through the JUCE base class, and from the computer's keys, through
 * handleKeyState(). Notes go into the shared keyboard state, while sustain goes as a controller
 * message into the live MIDI input's queue. keysPressed records the notes held by computer keys,
 * so that a press gives one note-on and its release one note-off. Changing the octave or losing
 * the focus releases them.
 */
#include "standalone/ui/OnScreenKeyboard.h"

#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginGraph.h"

std::unique_ptr<MidiKeyboardBrixComponent> MidiKeyboardBrixComponent::create(PluginGraph* graph,
                                                                             LiveMidiInput& input,
                                                                             MainHostWindow* owner)
{
    auto* state = graph != nullptr ? graph->getKeyboardState() : nullptr;
    if (state == nullptr) return nullptr;
    return std::make_unique<MidiKeyboardBrixComponent>(*state, input, owner);
}

MidiKeyboardBrixComponent::MidiKeyboardBrixComponent(juce::MidiKeyboardState& state,
                                                     LiveMidiInput& input,
                                                     MainHostWindow* mainWindow)
    : juce::MidiKeyboardComponent(state, horizontalKeyboard),
      keyboardState(state),
      midiInput(input),
      owner(mainWindow)
{
    // The letter keys are handled here, with their own octave keys and the sustain bar.
    clearKeyMappings();
    setWantsKeyboardFocus(true);
}

MidiKeyboardBrixComponent::~MidiKeyboardBrixComponent() = default;

void MidiKeyboardBrixComponent::applyKeyboardWindowSettings()
{
    setAvailableRange(21, 108);
    setKeyVelocity(90.0f / 127.0f, true);
    // Kept here as well because getWhiteNoteText() works out its labels from this copy.
    octaveForMiddleC = 4;
    setOctaveForMiddleC(4);
    setKeyMappingOctave(5);
    setKeyWidth(16.0f);
    // The width depends on the range and key width set above: 52 white keys of 16 pixels make 832.
    setBounds(0, 0, static_cast<int>(getTotalKeyboardWidth()), 100);
}

void MidiKeyboardBrixComponent::setKeyMappingOctave(int octave)
{
    keyMappingOctave = octave;
    // A held key maps to another note after the change: the first key is note 60 at octave 5 but
    // 72 at octave 6. Unless released now, note 60 would miss its note-off. Sustain is left as it
    // is.
    resetKeysInUse(false);
}

void MidiKeyboardBrixComponent::setKeyVelocity(float newVelocity, bool useMousePosition)
{
    keyVelocity = juce::jlimit(0.0f, 1.0f, newVelocity);
    setVelocity(keyVelocity, useMousePosition);
}

void MidiKeyboardBrixComponent::resetKeysInUse(bool releaseSustain)
{
    for (int note = 127; note >= 0; --note)
        if (keysPressed[static_cast<size_t>(note)]) keyboardState.noteOff(getMidiChannel(), note, 0.0f);
    keysPressed.reset();
    if (releaseSustain && sustainOn)
    {
        sendSustain(false);
        sustainOn = false;
    }
}

void MidiKeyboardBrixComponent::sendSustain(bool down)
{
    midiInput.addMessageToQueue(juce::MidiMessage::controllerEvent(1, 64, down ? 127 : 0)
                                    .withTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001));
}

// Compares the keys that are down with what is already sounding and sends only the differences, so
// repeated calls with the same keys strike no note twice. Holding Shift, Ctrl or Alt counts as
// releasing the keys.
void MidiKeyboardBrixComponent::handleKeyState(const KeyDownQuery& isDown, juce::ModifierKeys modifiers)
{
    const bool noModifiers = !modifiers.isShiftDown() && !modifiers.isCtrlDown() && !modifiers.isAltDown();
    if (isDown(juce::KeyPress::escapeKey) && noModifiers && owner != nullptr
        && juce::Desktop::getInstance().getKioskModeComponent() != nullptr)
        owner->setFullscreen(false);

    const bool sustainDown = isDown(juce::KeyPress::spaceKey) && noModifiers;
    if (sustainDown != sustainOn)
    {
        sendSustain(sustainDown);
        sustainOn = sustainDown;
    }

    for (int i = noteKeys.length(); --i >= 0;)
    {
        const int note = i + 12 * keyMappingOctave;
        // High octaves run past the MIDI range: at octave 10, index 7 is note 127 and index 8 is
        // skipped.
        if (note < 0 || note > 127) continue;
        const auto bit = static_cast<size_t>(note);
        if (isDown(static_cast<int>(noteKeys[i])) && noModifiers)
        {
            if (!keysPressed[bit])
            {
                keysPressed.set(bit);
                keyboardState.noteOn(getMidiChannel(), note, keyVelocity);
            }
        }
        else if (keysPressed[bit])
        {
            keysPressed.reset(bit);
            keyboardState.noteOff(getMidiChannel(), note, 0.0f);
        }
    }

    for (int i = 0; i < octaveKeys.length(); ++i)
        if (isDown(static_cast<int>(octaveKeys[i])) && noModifiers) setKeyMappingOctave(i + 2);
}

bool MidiKeyboardBrixComponent::keyStateChanged(bool)
{
    handleKeyState([](int keyCode) { return juce::KeyPress::isKeyCurrentlyDown(keyCode); },
                   juce::ModifierKeys::currentModifiers);
    return true;
}

// Plays nothing, as the notes come from keyStateChanged(). It only claims the note keys, so that
// they do not travel on to parent components, and lets modified keys pass.
bool MidiKeyboardBrixComponent::keyPressed(const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    if (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown()) return false;
    const juce::juce_wchar c = juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(key.getKeyCode()));
    return noteKeys.containsChar(c);
}

void MidiKeyboardBrixComponent::focusLost(FocusChangeType cause)
{
    juce::MidiKeyboardComponent::focusLost(cause);
    // Key releases may go elsewhere once the focus is gone, so held notes and sustain would hang.
    resetKeysInUse(true);
}

juce::String MidiKeyboardBrixComponent::getWhiteNoteText(int midiNoteNumber)
{
    if (midiNoteNumber % 12 != 0) return {};
    // Note 60 gives 60 / 12 + 4 - 5 = 4, so "C4"; note 24 gives "C1".
    return "C" + juce::String(midiNoteNumber / 12 + octaveForMiddleC - 5);
}
