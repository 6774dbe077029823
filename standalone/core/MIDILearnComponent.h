#pragma once

#include "standalone/core/MidiLearnState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/**
    A button (T is juce::Button or juce::TextButton) with MIDI learn on its right
    mouse button: a right click opens a menu that starts a controller or note
    learn (plain or inverted) or clears the control's assignments, and a small
    bubble tells what happened. The control only tells its listeners; the owner
    arms the learn and reports the learned assignment back (learnCompleted).
    Message thread only.
*/
template <typename T>
class MIDILearnComponent : public T
{
public:
    /** Told when a learn is requested and when the assignments are cleared. */
    class MIDILearnListener
    {
    public:
        virtual ~MIDILearnListener() = default;
        /** A learn was chosen; the template's type (1 note, 2 controller) and inverted flag say which. */
        virtual void midiLearnStarted(MIDILearnComponent* component, const MidiLearnAssignment& learnTemplate) = 0;
        /** "Unlearn" was chosen: the control's copies are gone. */
        virtual void midiAssignmentsCleared(MIDILearnComponent* component) = 0;
    };

    /** The speech bubble that points at the control; it deletes itself when its time is up. */
    class PopupDisplayComponent : public juce::BubbleComponent, private juce::Timer
    {
    public:
        explicit PopupDisplayComponent(MIDILearnComponent& owner);
        void setText(const juce::String& newText) { text = newText; }
        const juce::String& getText() const { return text; }
        /** Removes and deletes the bubble after that many milliseconds. */
        void startCountdown(int milliseconds) { startTimer(milliseconds); }

        void getContentSize(int& width, int& height) override;
        void paintContent(juce::Graphics& g, int width, int height) override;

    private:
        void timerCallback() override;

        MIDILearnComponent& owner;
        juce::Font font;
        juce::String text;
    };

    using T::T;
    ~MIDILearnComponent() override;

    using T::addListener;
    /** Adds a learn listener unless it is already there; null is ignored. */
    void addListener(MIDILearnListener* listener);

    /** Marks the control learning, shows "MIDI Learn In Progress" for 20 s and tells the listeners (last first). */
    void startLearn(const MidiLearnAssignment& learnTemplate);
    /** Deletes the control's assignments, tells the listeners (last first) and shows "MIDI Assignments Cleared". */
    void clearAssignments();
    /** The owner's report that the processor learned: keeps a copy and shows what was learned. */
    void learnCompleted(const MidiLearnAssignment& assignment);
    /** Shows a bubble with the text (for ms milliseconds when above 0); nothing while another bubble is up. */
    void showPopup(const juce::String& text, int milliseconds);
    /** Opens the learn menu asynchronously; its result goes to the menu handler while the control lives. */
    virtual void showLearnMenu();

    /** Adds copies of stored assignments (the settings' learned controls) without a bubble. */
    void addAssignments(const std::vector<MidiLearnAssignment>& stored)
    {
        assignments.insert(assignments.end(), stored.begin(), stored.end());
    }
    bool isLearning() const { return learning; }
    const std::vector<MidiLearnAssignment>& getAssignments() const { return assignments; }
    /** Bubbles become children of this component instead of desktop windows (null: the desktop). */
    void setPopupParent(juce::Component* parent) { popupParent = parent; }

    /** A note's name with sharps, middle C (60) reading "C3". */
    static juce::String getNoteName(int note);
    /** The "Unlearn" item's text: every assignment in order, separated by commas. */
    juce::String getUnlearnText() const;

    /** Menu item ids of the learn menu. */
    enum MenuIds
    {
        kCcLearn = 100,
        kCcLearnInverted = 101,
        kNoteLearn = 102,
        kNoteLearnInverted = 103,
        kUnlearn = 104
    };
    /** The learn menu: four learn items, then a separator and "Unlearn" when there are assignments. */
    juce::PopupMenu createLearnMenu();
    /** The menu handler: 100 to 103 start a learn, 104 clears, anything else does nothing. */
    void handleLearnMenuResult(int result);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void focusGained(juce::Component::FocusChangeType cause) override;
    void focusLost(juce::Component::FocusChangeType cause) override;

private:
    static void learnMenuFinished(int result, MIDILearnComponent* component);
    void deletePopup();

    bool learning = false;
    std::vector<MidiLearnAssignment> assignments;
    std::vector<MIDILearnListener*> listeners;
    std::unique_ptr<PopupDisplayComponent> popup;
    juce::Component* popupParent = nullptr;
};

/** The tap button: a text button with MIDI learn. */
class TextButtonWithMIDILearn : public MIDILearnComponent<juce::TextButton>
{
public:
    using MIDILearnComponent<juce::TextButton>::MIDILearnComponent;
};

extern template class MIDILearnComponent<juce::Button>;
extern template class MIDILearnComponent<juce::TextButton>;
