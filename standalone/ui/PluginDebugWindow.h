#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/**
    A live log of a processor's parameter changes and gestures, one line each
    ("parameter change Cutoff [3]: 440 Hz (0.2500)", "gesture Gain [0]: start").
    Parameters may report on any thread, the audio thread included: the
    callbacks only put a small record into a lock-free queue; the message
    thread turns the records into lines on its next update, after trimming a
    log longer than 400 lines to its last 300.
*/
class PluginDebugWindow : public juce::AudioProcessorEditor,
                          public juce::AudioProcessorParameter::Listener,
                          public juce::ListBoxModel,
                          private juce::Timer
{
public:
    /** Lines kept after a trim, and the count above which the log is trimmed. */
    static constexpr int kLinesAfterTrim = 300;
    static constexpr int kMaxLines = 400;

    explicit PluginDebugWindow(juce::AudioProcessor& processor);
    ~PluginDebugWindow() override;

    /** Moves the pending records into the shown lines (trimming first) and scrolls to the last line. */
    void appendPendingLines();
    const juce::StringArray& getShownLines() const { return lines; }

    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;
    int getNumRows() override { return lines.size(); }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void resized() override;

private:
    enum class Kind : juce::uint8
    {
        value,
        gestureStart,
        gestureEnd
    };
    struct Record
    {
        Kind kind;
        int index;
        float value;
    };
    void push(Kind kind, int index, float value);
    juce::String describe(const Record& record) const;
    void timerCallback() override { appendPendingLines(); }

    juce::ListBox list{"Log", this};
    juce::StringArray lines;
    juce::AudioProcessor& owner;
    // Records from any thread: producers take the spin lock only by trying, so none ever waits; a
    // record that finds the lock taken or the queue full is counted as lost.
    static constexpr int kQueueSize = 1024;
    juce::AbstractFifo fifo{kQueueSize};
    std::array<Record, kQueueSize> queue{};
    juce::SpinLock producerLock;
    std::atomic<int> lost{0};
};
