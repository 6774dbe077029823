#pragma once

#include "standalone/core/MIDILearnComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TransportComponent;

/**
    The transport bar's record button: blinks while a take is armed (on its own
    500 ms timer, or with the metronome's clicks), shows the elapsed time while
    recording, and carries MIDI learn on its right button. The bar decides the
    states; the button keeps and draws them.
*/
class RecordImageButton : public MIDILearnComponent<juce::Button>, private juce::Timer
{
public:
    explicit RecordImageButton(const juce::String& name);

    /** Armed: blinks every 500 ms, or with the metronome's clicks when synced. */
    void arm();
    /** Recording: lit, the elapsed time counts from now. */
    void startRecordingDisplay();
    /** Idle: unlit, "00:00:00". */
    void stopDisplay();
    /** While armed, the metronome's clicks drive the blinking instead of the own timer. */
    void setSyncedToMetronome(bool on);
    /** A metronome click while armed: the blink phase flips. */
    void metronomeTick();

    bool isArmed() const { return armed; }
    bool isRecording() const { return recording; }
    bool isSyncedToMetronome() const { return syncedToMetronome; }
    bool isBlinkOn() const { return blinkOn; }
    const juce::String& getTimeText() const { return timeText; }
    void setScale(float newScale) { scale = newScale; }

    /** Elapsed milliseconds as "HH:MM:SS", the hours wrapping at 24. */
    static juce::String formatElapsed(juce::uint32 milliseconds);

    void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    void resized() override;

private:
    void timerCallback() override;

    juce::Image offImage;
    juce::Image onImage;
    juce::AffineTransform imageTransform;
    juce::uint32 startTime = 0;
    juce::String timeText{"00:00:00"};
    bool armed = false;
    bool recording = false;
    bool blinkOn = false;
    bool syncedToMetronome = false;
    float scale = 1.0f;
    int dividerX = 0;
    juce::Rectangle<int> captionArea;
    juce::Rectangle<int> timeArea;
    juce::Font font;
};

/**
    The transport bar's metronome button: its pendulum picture swings with the
    clicks, and its learn menu adds a "Volume" submenu (10 to 100 percent) that
    sets the metronome's volume through the bar.
*/
class MetronomeImageButton : public MIDILearnComponent<juce::Button>
{
public:
    /** Menu ids 1 to 10 of the Volume submenu: 10 to 100 percent. */
    static constexpr int kVolumeIdCount = 10;

    MetronomeImageButton(const juce::String& name, TransportComponent* transport);

    void togglePendulum();
    void resetPendulum() { pendulumLeft = true; }
    bool isPendulumLeft() const { return pendulumLeft; }
    /** The volume (0 to 1) shown ticked in the menu, as a truncated percentage. */
    void setVolumePercent(float volume);
    int getVolumePercent() const { return volumePercent; }
    void setScale(float newScale) { scale = newScale; }

    /** The learn menu with the Volume submenu after a separator. */
    juce::PopupMenu createMenuWithVolume();
    /** Volume ids set the metronome's volume; the learn ids go to the learn handler. */
    void handleMenuResult(int result);
    void showLearnMenu() override;

    void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    void resized() override;

private:
    static void menuFinished(int result, MetronomeImageButton* button);

    TransportComponent* transport;
    juce::Image offImageLeft;
    juce::Image offImageRight;
    juce::Image onImageLeft;
    juce::Image onImageRight;
    juce::AffineTransform imageTransform;
    bool pendulumLeft = true;
    int volumePercent = 100;
    float scale = 1.0f;
};
