/*
 * Turns a processor's parameter reports into text lines in a list box. The parameter callbacks
 * pass through push(), which stores a small record in the queue or counts it as lost. A 50 ms
 * timer then drains the queue on the message thread in appendPendingLines(), where describe()
 * builds the text, so string work and list updates stay off the callback threads. The destructor
 * still uses the processor to remove the listeners, so the processor must outlive the window.
 */
#include "standalone/ui/PluginDebugWindow.h"

PluginDebugWindow::PluginDebugWindow(juce::AudioProcessor& processor)
    : juce::AudioProcessorEditor(processor), owner(processor)
{
    setSize(500, 200);
    addAndMakeVisible(list);
    for (auto* parameter : owner.getParameters())
        parameter->addListener(this);
    lines.add("Parameter debug log started");
    list.updateContent();
    startTimer(50);
}

PluginDebugWindow::~PluginDebugWindow()
{
    for (auto* parameter : owner.getParameters())
        parameter->removeListener(this);
    stopTimer();
}

void PluginDebugWindow::push(Kind kind, int index, float value)
{
    // AbstractFifo supports one writer at a time, so the lock keeps parallel producers apart. A
    // failed try gives up the record instead of making an audio thread wait.
    const juce::SpinLock::ScopedTryLockType lock(producerLock);
    if (!lock.isLocked() || fifo.getFreeSpace() == 0)
    {
        lost.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The scoped write publishes the slot when it goes out of scope, after the record is stored,
    // so the reader cannot see a half-filled one.
    const auto write = fifo.write(1);
    queue[static_cast<size_t>(write.startIndex1)] = {kind, index, value};
}

void PluginDebugWindow::parameterValueChanged(int parameterIndex, float newValue)
{
    push(Kind::value, parameterIndex, newValue);
}

void PluginDebugWindow::parameterGestureChanged(int parameterIndex, bool gestureIsStarting)
{
    push(gestureIsStarting ? Kind::gestureStart : Kind::gestureEnd, parameterIndex, 0.0f);
}

juce::String PluginDebugWindow::describe(const Record& record) const
{
    const auto& parameters = owner.getParameters();
    // An index outside the parameter list yields an empty name, but the line still shows the
    // index.
    auto* parameter = juce::isPositiveAndBelow(record.index, parameters.size()) ? parameters[record.index] : nullptr;
    const juce::String name = parameter != nullptr ? parameter->getName(30) : juce::String();
    juce::String text;
    if (record.kind == Kind::value)
        text = (parameter != nullptr ? parameter->getText(record.value, 1024) : juce::String()) + " ("
               + juce::String(record.value, 4) + ")";
    else
        text = record.kind == Kind::gestureStart ? "start" : "end";
    return juce::String(record.kind == Kind::value ? "parameter change" : "gesture") + " " + name + " ["
           + juce::String(record.index) + "]: " + text;
}

void PluginDebugWindow::appendPendingLines()
{
    const int pending = fifo.getNumReady();
    // Reading and zeroing in one step leaves a loss counted meanwhile for the next update.
    const int dropped = lost.exchange(0, std::memory_order_relaxed);
    if (pending == 0 && dropped == 0) return;
    // With 401 lines the oldest 101 go and 300 stay. Trimming comes before adding, so a large
    // batch is shown whole even if it passes 400.
    if (lines.size() > kMaxLines) lines.removeRange(0, lines.size() - kLinesAfterTrim);
    const auto read = fifo.read(pending);
    for (int i = 0; i < read.blockSize1; ++i)
        lines.add(describe(queue[static_cast<size_t>(read.startIndex1 + i)]));
    // The second block is filled only when the pending records wrap past the end of the queue
    // array.
    for (int i = 0; i < read.blockSize2; ++i)
        lines.add(describe(queue[static_cast<size_t>(read.startIndex2 + i)]));
    if (dropped > 0) lines.add(juce::String(dropped) + " changes not logged");
    list.updateContent();
    list.scrollToEnsureRowIsOnscreen(lines.size() - 1); // scrolls only when the row is not shown
}

void PluginDebugWindow::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool)
{
    g.setColour(getLookAndFeel().findColour(juce::TextEditor::textColourId));
    if (juce::isPositiveAndBelow(row, lines.size()))
        g.drawText(lines[row], 0, 0, width, height, juce::Justification::centredLeft, true);
}

void PluginDebugWindow::resized()
{
    list.setBounds(getLocalBounds());
}
