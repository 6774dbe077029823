/*
 * Keeps a slider and the main window's tempo parameter in step. A user's move goes out through
 * sliderValueChanged; a change made elsewhere comes back through changeListenerCallback.
 */
#include "standalone/ui/TempoComponent.h"

#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginGraph.h"
#include "standalone/ui/HostLookAndFeel.h"

TempoComponent::TempoComponent(MainHostWindow& mainWindow) : owner(mainWindow)
{
    addAndMakeVisible(slider);
    slider.setRange(20.0, 300.0, 0.1);
    slider.setSliderStyle(juce::Slider::LinearBar);
    slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 80, 18);
    slider.addListener(this);

    addAndMakeVisible(label);
    label.setFont(HostLookAndFeel::getStandardFont());
    label.setJustificationType(juce::Justification::centredLeft);
    label.setEditable(false, false, false);
    label.setColour(juce::TextEditor::textColourId, juce::Colour(0xff000000));
    label.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00000000));

    setSize(282, 72);
    owner.addChangeListener(this);
    // The first value is fetched here, since the listener only hears of later changes.
    slider.setValue(owner.getHostParameter(HostParameterIndex::kTempo), juce::dontSendNotification);
}

TempoComponent::~TempoComponent()
{
    // The main window would otherwise keep a pointer to a deleted listener.
    owner.removeChangeListener(this);
}

void TempoComponent::resized()
{
    slider.setBounds(81, 20, 159, 25);
    label.setBounds(30, 20, 56, 25);
}

void TempoComponent::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // Set without notification, or the update would run sliderValueChanged and write the parameter
    // again.
    slider.setValue(owner.getHostParameter(HostParameterIndex::kTempo), juce::dontSendNotification);
}

void TempoComponent::sliderValueChanged(juce::Slider* changed)
{
    if (changed == &slider) owner.setHostParameter(HostParameterIndex::kTempo, static_cast<float>(slider.getValue()));
}
