// The on-screen keyboard's computer keys: the letter mapping and its octave keys, modifiers, the
// space bar's sustain through the live MIDI input, releasing on focus loss; and no keyboard
// without a keyboard state.

#include "standalone/ui/OnScreenKeyboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace
{

class OnScreenKeyboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        keyboard = std::make_unique<MidiKeyboardBrixComponent>(state, input, nullptr);
        keyboard->applyKeyboardWindowSettings();
    }
    void hold(const std::set<int>& keys, juce::ModifierKeys modifiers = {})
    {
        keyboard->handleKeyState([keys](int code) { return keys.count(code) > 0; }, modifiers);
    }
    std::vector<int> heldNotes() const
    {
        std::vector<int> notes;
        for (int n = 0; n < 128; ++n)
            if (state.isNoteOn(1, n)) notes.push_back(n);
        return notes;
    }
    /** The controller values of the sustain messages that reached the live input. */
    std::vector<int> sustainValues()
    {
        juce::MidiBuffer buffer;
        input.takeMessages(buffer, 48000, 48000.0);
        std::vector<int> values;
        for (const auto metadata : buffer)
        {
            const auto message = metadata.getMessage();
            if (message.isControllerOfType(64) && message.getChannel() == 1) values.push_back(message.getControllerValue());
        }
        return values;
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::MidiKeyboardState state;
    LiveMidiInput input;
    std::unique_ptr<MidiKeyboardBrixComponent> keyboard;
};

} // namespace

TEST_F(OnScreenKeyboard, LetterKeysPlayFromTheChosenOctave)
{
    EXPECT_EQ(keyboard->getWidth(), 832);
    EXPECT_EQ(keyboard->getLowestVisibleKey(), 21);
    struct Case
    {
        std::set<int> keys;
        std::vector<int> notes;
    };
    const Case cases[] = {{{'a'}, {60}}, {{';'}, {76}}, {{'w'}, {61}}, {{'a', 'g', 'k'}, {60, 67, 72}}, {{}, {}}};
    for (const auto& c : cases)
    {
        hold(c.keys);
        EXPECT_EQ(heldNotes(), c.notes) << c.keys.size();
    }

    // Shift or control with a letter plays nothing.
    hold({'a'}, juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE(heldNotes().empty());
    hold({'a'}, juce::ModifierKeys::ctrlModifier);
    EXPECT_TRUE(heldNotes().empty());

    // "1" moves the letters to octave 2 and releases what they held; "7" maps beyond the drawn range.
    hold({'a', 's'});
    EXPECT_EQ(heldNotes(), (std::vector<int>{60, 62}));
    hold({'1'});
    EXPECT_EQ(keyboard->getKeyMappingOctave(), 2);
    EXPECT_TRUE(heldNotes().empty());
    hold({'a', ';'});
    EXPECT_EQ(heldNotes(), (std::vector<int>{24, 40}));
    hold({'7'});
    EXPECT_TRUE(heldNotes().empty());
    hold({'a', ';'});
    EXPECT_EQ(heldNotes(), (std::vector<int>{96, 112}));
    hold({});
    EXPECT_TRUE(heldNotes().empty());

    // The letters are consumed; other keys go on to the parents.
    EXPECT_TRUE(keyboard->keyPressed(juce::KeyPress('a')));
    EXPECT_TRUE(keyboard->keyPressed(juce::KeyPress('A')));
    EXPECT_FALSE(keyboard->keyPressed(juce::KeyPress('1')));
    EXPECT_FALSE(keyboard->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_FALSE(keyboard->keyPressed(juce::KeyPress('a', juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ(keyboard->getWhiteNoteText(60), "C4");
    EXPECT_EQ(keyboard->getWhiteNoteText(24), "C1");
    EXPECT_EQ(keyboard->getWhiteNoteText(62), "");
}

TEST_F(OnScreenKeyboard, SpaceIsTheSustainPedalAndFocusLossReleasesEverything)
{
    hold({juce::KeyPress::spaceKey, 'a'});
    EXPECT_TRUE(keyboard->isSustainOn());
    hold({juce::KeyPress::spaceKey, 'a', 'd'});
    EXPECT_EQ(sustainValues(), std::vector<int>{127});
    EXPECT_EQ(heldNotes(), (std::vector<int>{60, 64}));

    keyboard->focusLost(juce::Component::focusChangedDirectly);
    EXPECT_FALSE(keyboard->isSustainOn());
    EXPECT_TRUE(heldNotes().empty());
    EXPECT_EQ(sustainValues(), std::vector<int>{0});

    // Back with space still held: the next key event sends 127 again.
    hold({juce::KeyPress::spaceKey});
    EXPECT_EQ(sustainValues(), std::vector<int>{127});
    hold({});
    EXPECT_EQ(sustainValues(), std::vector<int>{0});
}

TEST_F(OnScreenKeyboard, NoKeyboardWithoutAKeyboardState)
{
    EXPECT_EQ(MidiKeyboardBrixComponent::create(nullptr, input, nullptr), nullptr);
}
