#pragma once

#include "standalone/core/LiveMidiInput.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <bitset>
#include <functional>
#include <memory>

class MainHostWindow;
class PluginGraph;

/**
    The piano keyboard of the Keyboard window. It plays into the MIDI learn
    processor's keyboard state (which merges the notes into the instrument's
    MIDI) and shows as pressed every note that state holds. Notes come from the
    mouse (velocity from the click height) and from seventeen letter keys
    ("awsedftgyhujkolp;") whose octave the keys 1 to 7 choose; the space bar is
    the sustain pedal, sent straight to the graph's live MIDI input.
    Message thread only.
*/
class MidiKeyboardBrixComponent : public juce::MidiKeyboardComponent
{
public:
    /** Asks whether a key code is down (letters in lower case). */
    using KeyDownQuery = std::function<bool(int keyCode)>;

    /**
        A keyboard for the graph's MIDI learn processor, or null when the graph has none
        (without its keyboard state the keyboard would play nowhere).
    */
    static std::unique_ptr<MidiKeyboardBrixComponent> create(PluginGraph* graph, LiveMidiInput& input,
                                                             MainHostWindow* owner);

    MidiKeyboardBrixComponent(juce::MidiKeyboardState& state, LiveMidiInput& input,
                              MainHostWindow* owner);
    ~MidiKeyboardBrixComponent() override;

    /** The Keyboard window's settings: 88 keys from A0, velocity 90/127 by click height, C4 labels, letters from C5. */
    void applyKeyboardWindowSettings();
    /** The octave of the letter keys: "a" plays 12 x octave. */
    void setKeyMappingOctave(int octave);
    int getKeyMappingOctave() const { return keyMappingOctave; }
    /** Velocity of the letter keys and the factor of the mouse velocity (clamped to 0..1). */
    void setKeyVelocity(float newVelocity, bool useMousePosition);
    /** Releases the letter-key notes (and the sustain when asked). */
    void resetKeysInUse(bool releaseSustain);
    bool isSustainOn() const { return sustainOn; }

    /** Applies the computer keyboard's state as keyStateChanged does, with the key query and modifiers given. */
    void handleKeyState(const KeyDownQuery& isDown, juce::ModifierKeys modifiers);

    bool keyStateChanged(bool isKeyDown) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusLost(FocusChangeType cause) override;
    juce::String getWhiteNoteText(int midiNoteNumber) override;

private:
    void sendSustain(bool down);

    juce::MidiKeyboardState& keyboardState;
    LiveMidiInput& midiInput;
    MainHostWindow* owner;
    juce::String noteKeys{"awsedftgyhujkolp;"};
    juce::String octaveKeys{"1234567"};
    int keyMappingOctave = 6;
    int octaveForMiddleC = 3;
    float keyVelocity = 1.0f;
    std::bitset<128> keysPressed;
    bool sustainOn = false;
};
