/*
 * Carries a right-click through to a learn request. A right mouse-up opens the menu
 * asynchronously, the chosen id becomes a template in handleLearnMenuResult, and startLearn hands
 * that template to the listeners. No MIDI is read here: the control stays in its learning state
 * until learnCompleted is called from outside. All messages share one bubble slot, and showPopup
 * leaves an occupied slot alone, so the order of deletePopup and showPopup matters.
 */
#include "standalone/core/MIDILearnComponent.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

template <typename T>
MIDILearnComponent<T>::PopupDisplayComponent::PopupDisplayComponent(MIDILearnComponent& control) : owner(control)
{
}

template <typename T>
void MIDILearnComponent<T>::PopupDisplayComponent::getContentSize(int& width, int& height)
{
    // Rounding up keeps a fraction of a pixel from squeezing the single line drawn by
    // paintContent; 18 pixels are left over as side margin. A font height of 20 gives a bubble 32
    // pixels high.
    width = static_cast<int>(std::ceil(font.getStringWidthFloat(text))) + 18;
    height = static_cast<int>(font.getHeight() * 1.6f);
}

template <typename T>
void MIDILearnComponent<T>::PopupDisplayComponent::paintContent(juce::Graphics& g, int width, int height)
{
    g.setFont(font);
    g.setColour(owner.findColour(juce::TextButton::textColourOffId, true));
    g.drawFittedText(text, 0, 0, width, height, juce::Justification::centred, 1);
}

template <typename T>
void MIDILearnComponent<T>::PopupDisplayComponent::timerCallback()
{
    // JUCE timers repeat, so stopping here makes the countdown fire once.
    stopTimer();
    // Deletes this bubble: nothing of it may be touched afterwards.
    owner.deletePopup();
}

//==============================================================================
template <typename T>
MIDILearnComponent<T>::~MIDILearnComponent()
{
    // The bubble holds a reference to this control and asks it for colours when painting, so it
    // must go first.
    deletePopup();
}

template <typename T>
void MIDILearnComponent<T>::deletePopup()
{
    if (popup == nullptr) return;
    if (popup->isOnDesktop()) popup->removeFromDesktop();
    popup.reset();
}

template <typename T>
void MIDILearnComponent<T>::addListener(MIDILearnListener* listener)
{
    // A duplicate would be called twice per event. The list holds plain pointers and offers no
    // removal, so a listener has to outlive the control's last callback.
    if (listener == nullptr || std::find(listeners.begin(), listeners.end(), listener) != listeners.end()) return;
    listeners.push_back(listener);
}

template <typename T>
void MIDILearnComponent<T>::startLearn(const MidiLearnAssignment& learnTemplate)
{
    learning = true;
    // Shown before the listeners run, so a listener that calls learnCompleted at once finds this
    // bubble and replaces it with the result.
    showPopup(juce::translate("MIDI Learn In Progress"), 20000);
    this->repaint();
    // A listener may delete this control.
    const juce::Component::SafePointer<juce::Component> alive(this);
    // Counts down: three listeners are called as 2, 1, 0, and an empty list skips the loop. A
    // listener added during a callback is appended behind i and is not called in this round.
    for (size_t i = listeners.size(); i-- > 0;)
    {
        if (alive == nullptr) return;
        if (i < listeners.size()) listeners[i]->midiLearnStarted(this, learnTemplate);
    }
}

template <typename T>
void MIDILearnComponent<T>::clearAssignments()
{
    // Emptied before the callbacks, so a listener that reads getAssignments already sees the
    // cleared state.
    assignments.clear();
    const juce::Component::SafePointer<juce::Component> alive(this);
    for (size_t i = listeners.size(); i-- > 0;)
    {
        if (alive == nullptr) return;
        if (i < listeners.size()) listeners[i]->midiAssignmentsCleared(this);
    }
    // The loop checks only before each call, so a deletion by the last listener called is caught
    // here.
    if (alive == nullptr) return;
    showPopup(juce::translate("MIDI Assignments Cleared"), 2000);
    this->repaint();
}

template <typename T>
void MIDILearnComponent<T>::learnCompleted(const MidiLearnAssignment& assignment)
{
    learning = false;
    assignments.push_back(assignment);
    // The progress bubble may still be up for the rest of its 20 seconds, and showPopup would then
    // drop the result text.
    deletePopup();
    juce::String text;
    switch (assignment.type)
    {
        case MidiLearnAssignment::kNote: text = juce::translate("Learned MIDI Note ") + getNoteName(assignment.number); break;
        case MidiLearnAssignment::kController: text = juce::translate("Learned MIDI CC ") + juce::String(assignment.number); break;
        case MidiLearnAssignment::kNrpn: text = juce::translate("Learned MIDI NRPN ") + juce::String(assignment.number); break;
        default: text = juce::translate("Learn Canceled"); break;
    }
    showPopup(text, 2000);
    this->repaint();
}

template <typename T>
void MIDILearnComponent<T>::showPopup(const juce::String& text, int milliseconds)
{
    if (popup != nullptr) return;
    popup = std::make_unique<PopupDisplayComponent>(*this);
    popup->setAlwaysOnTop(true);
    popup->setAllowedPlacement(juce::BubbleComponent::above);
    // A bubble on the desktop has no parent to inherit a look from, so it is given the control's.
    popup->setLookAndFeel(&this->getLookAndFeel());
    if (popupParent == nullptr)
        popup->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    else
        popupParent->addChildComponent(popup.get());
    // The text and the parent or desktop window must be set before setPosition, which measures the
    // content and places the bubble in that parent's or the screen's coordinates.
    popup->setText(text);
    popup->setPosition(this);
    if (milliseconds > 0) popup->startCountdown(milliseconds);
    popup->repaint();
    popup->setVisible(true);
}

//==============================================================================
template <typename T>
juce::String MIDILearnComponent<T>::getNoteName(int note)
{
    return juce::MidiMessage::getMidiNoteName(note, true, true, 3);
}

// Controller 7 followed by an inverted note 60 reads "Unlearn CC 7, Note C3 Inverted ", trailing
// space included.
template <typename T>
juce::String MIDILearnComponent<T>::getUnlearnText() const
{
    juce::String text("Unlearn");
    for (size_t i = 0; i < assignments.size(); ++i)
    {
        const MidiLearnAssignment& assignment = assignments[i];
        if (i > 0) text << ",";
        if (assignment.type == MidiLearnAssignment::kNote) text << " Note " << getNoteName(assignment.number);
        if (assignment.type == MidiLearnAssignment::kController) text << " CC " << assignment.number;
        if (assignment.type == MidiLearnAssignment::kNrpn) text << " NRPN " << assignment.number;
        if (assignment.inverted) text << " Inverted ";
    }
    return text;
}

template <typename T>
juce::PopupMenu MIDILearnComponent<T>::createLearnMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&this->getLookAndFeel());
    menu.addItem(kCcLearn, juce::translate("MIDI CC Learn"));
    menu.addItem(kCcLearnInverted, juce::translate("MIDI CC Learn Inverted"));
    menu.addItem(kNoteLearn, juce::translate("MIDI Note Learn"));
    menu.addItem(kNoteLearnInverted, juce::translate("MIDI Note Learn Inverted"));
    if (!assignments.empty())
    {
        menu.addSeparator();
        menu.addItem(kUnlearn, getUnlearnText());
    }
    return menu;
}

template <typename T>
void MIDILearnComponent<T>::showLearnMenu()
{
    createLearnMenu().showMenuAsync(juce::PopupMenu::Options(),
                                    juce::ModalCallbackFunction::forComponent(learnMenuFinished, this));
}

template <typename T>
void MIDILearnComponent<T>::learnMenuFinished(int result, MIDILearnComponent* component)
{
    // The pointer is null when the control was deleted while the menu was open.
    if (component != nullptr) component->handleLearnMenuResult(result);
}

template <typename T>
void MIDILearnComponent<T>::handleLearnMenuResult(int result)
{
    if (result == kUnlearn)
    {
        clearAssignments();
        return;
    }
    // A dismissed menu reports 0 and ends here.
    if (result < kCcLearn || result > kNoteLearnInverted) return;
    MidiLearnAssignment learnTemplate;
    // Relies on the order of the ids: 101 gives an inverted controller, 102 a plain note.
    // Renumbering MenuIds means changing these comparisons too.
    learnTemplate.type = result <= kCcLearnInverted ? MidiLearnAssignment::kController : MidiLearnAssignment::kNote;
    learnTemplate.inverted = result == kCcLearnInverted || result == kNoteLearnInverted;
    startLearn(learnTemplate);
}

//==============================================================================
template <typename T>
void MIDILearnComponent<T>::mouseDown(const juce::MouseEvent& event)
{
    if (!event.mods.isRightButtonDown()) T::mouseDown(event);
}

template <typename T>
void MIDILearnComponent<T>::mouseDrag(const juce::MouseEvent& event)
{
    if (!event.mods.isRightButtonDown()) T::mouseDrag(event);
}

template <typename T>
void MIDILearnComponent<T>::mouseUp(const juce::MouseEvent& event)
{
    // JUCE still reports the released button in the modifiers of a mouse-up, so this matches the
    // press that mouseDown kept from T.
    if (event.mods.isRightButtonDown())
        showLearnMenu();
    else
        T::mouseUp(event);
}

// The button's look stays as it is while the right button opens the menu.
template <typename T>
void MIDILearnComponent<T>::focusGained(juce::Component::FocusChangeType cause)
{
    // Focus callbacks carry no mouse event, so the current button state is asked instead.
    if (!juce::ModifierKeys::currentModifiers.isRightButtonDown()) T::focusGained(cause);
}

template <typename T>
void MIDILearnComponent<T>::focusLost(juce::Component::FocusChangeType cause)
{
    if (!juce::ModifierKeys::currentModifiers.isRightButtonDown()) T::focusLost(cause);
}

// The header declares these instantiations extern, so this is where their code is made; another T
// needs a line in both places.
template class MIDILearnComponent<juce::Button>;
template class MIDILearnComponent<juce::TextButton>;
