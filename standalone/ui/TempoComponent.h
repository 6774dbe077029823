#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainHostWindow;

/**
    The content of the Tempo window: a slider for the tempo (host parameter 0,
    20 to 300 BPM in steps of 0.1) with its caption. Moving the slider sets the
    tempo through the main window; the slider follows every host-parameter
    change that the main window announces. Message thread only.
*/
class TempoComponent : public juce::Component, public juce::ChangeListener, public juce::Slider::Listener
{
public:
    explicit TempoComponent(MainHostWindow& owner);
    ~TempoComponent() override;

    juce::Slider& getSlider() { return slider; }

    void paint(juce::Graphics&) override {}
    void resized() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void sliderValueChanged(juce::Slider* changed) override;

private:
    MainHostWindow& owner;
    juce::Slider slider{"tempo Slider"};
    juce::Label label{"tempo label", juce::translate("Tempo")};
};
