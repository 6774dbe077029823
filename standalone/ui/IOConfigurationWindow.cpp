/*
 * Edits the bus layout of a suspended processor, with one section per direction. Presses in a
 * section's box row reach it through the box listener, layout and toggle changes through the
 * widget callbacks. The section offers the change to the processor and reads widgets again from
 * the buses, in the other section too, as a processor may tie its outputs to its inputs. The
 * window then cuts the node's cables. The constructor's suspension lasts until the destructor,
 * which first prepares the processor again if the graph has a sample rate and block size.
 */
#include "standalone/ui/IOConfigurationWindow.h"

#include "standalone/core/PluginGraph.h"

namespace
{
/** Channel counts that the layout choice offers (its item ids). */
constexpr int kMaxLayoutChannels = 35;

juce::Font boldFontOf(const juce::Label& label)
{
    return label.getFont().boldened();
}
} // namespace

//==============================================================================
NumberedBoxes::NumberedBoxes(Listener& boxListener) : juce::TableListBox("NumberedBoxes", this), listener(boxListener)
{
    auto& header = getHeader();
    for (int i = 1; i <= 16; ++i)
        header.addColumn(juce::String(i), i, 40, 30, -1);
    // Without a header the cells themselves show the numbers. The row height equals the width of a
    // bus column, so those boxes are square.
    setHeaderHeight(0);
    setRowHeight(40);
    getHorizontalScrollBar().setAutoHide(false);
}

// Three buses give the column ids 1, 2, 3, 128 and 129. Bus ids must stay below kAddColumn, as a
// cell learns from its id alone which kind of box it is. updateContent() then makes the table
// fetch its cells again through refreshComponentForCell().
void NumberedBoxes::setBusColumns(int count)
{
    auto& header = getHeader();
    header.removeAllColumns();
    for (int i = 1; i <= count; ++i)
        header.addColumn({}, i, 40, 30, -1);
    header.addColumn("+", kAddColumn, 20, 30, -1);
    header.addColumn("-", kRemoveColumn, 20, 30, -1);
    updateContent();
}

// The numbered boxes share a radio group, so switching one on switches the previous one off.
// Nothing happens if the table has no button for that column.
void NumberedBoxes::setSelected(int boxNumber)
{
    if (auto* button = getButton(boxNumber)) button->setToggleState(true, juce::dontSendNotification);
}

void NumberedBoxes::setCanAddBus(bool canAdd)
{
    if (canAdd == canAddBus) return;
    // The flag is kept besides the button's own state because a cell built or refreshed later
    // takes its state from it.
    canAddBus = canAdd;
    if (auto* button = getButton(kAddColumn)) button->setEnabled(canAdd);
}

void NumberedBoxes::setCanRemoveBus(bool canRemove)
{
    if (canRemove == canRemoveBus) return;
    canRemoveBus = canRemove;
    if (auto* button = getButton(kRemoveColumn)) button->setEnabled(canRemove);
}

juce::TextButton* NumberedBoxes::getButton(int columnId)
{
    return dynamic_cast<juce::TextButton*>(getCellComponent(columnId, 0));
}

void NumberedBoxes::paintRowBackground(juce::Graphics& g, int, int, int, bool)
{
    g.fillAll(juce::Colour(0xff808080));
}

// The table hands over the cell's old component and owns the one returned. A component that is not
// reused must therefore be deleted here, or it would leak.
juce::Component* NumberedBoxes::refreshComponentForCell(int, int columnId, bool, juce::Component* existing)
{
    auto* button = dynamic_cast<juce::TextButton*>(existing);
    if (button == nullptr)
    {
        delete existing;
        button = new juce::TextButton();
    }
    // A reused button may have served another column, so the radio group and toggling are cleared
    // first and given back only to numbered boxes. Otherwise a "+" box could stay switched on like
    // a chosen bus.
    button->setClickingTogglesState(false);
    button->setRadioGroupId(0);
    if (columnId == kAddColumn)
    {
        button->setButtonText("+");
        button->setEnabled(canAddBus);
    }
    else if (columnId == kRemoveColumn)
    {
        button->setButtonText("-");
        button->setEnabled(canRemoveBus);
    }
    else
    {
        button->setButtonText(juce::String(columnId));
        button->setEnabled(true);
        button->setRadioGroupId(1);
        button->setClickingTogglesState(true);
        // Each column turns the hue by a fifth of the circle: column 1 by 0.2, column 4 by 0.8,
        // and column 5 by a full turn back to the starting green. From column 6 on the colours
        // repeat.
        const auto colour = juce::Colour(0xff008000).withRotatedHue(static_cast<float>(columnId) / 5.0f);
        button->setColour(juce::TextButton::buttonColourId, colour);
        button->setColour(juce::TextButton::buttonOnColourId, colour.withMultipliedBrightness(2.0f));
    }
    button->setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                              | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    button->removeListener(this); // listened to once, however often the cell is refreshed
    button->addListener(this);
    return button;
}

// Boxes are told apart by their text, so it must match what refreshComponentForCell() sets. A
// numbered box counts only while it is on, which keeps a box that was just switched off from being
// taken for a choice. The box "3" gives boxChosen(3), which selects bus index 2.
void NumberedBoxes::buttonClicked(juce::Button* button)
{
    const auto text = button->getButtonText();
    if (text == "+")
        listener.addBoxPressed();
    else if (text == "-")
        listener.removeBoxPressed();
    else if (button->getToggleState())
        listener.boxChosen(text.getIntValue());
}

//==============================================================================
IOConfigurationWindow::IOConfigurationWindow(juce::AudioProcessor& p, PluginGraph* owningGraph)
    : juce::AudioProcessorEditor(p), processor(p), graph(owningGraph), title("title", p.getName())
{
    title.setFont(boldFontOf(title));
    addAndMakeVisible(title);
    setOpaque(true);
    {
        // The lock keeps the audio thread out of the processor while it is suspended and its
        // resources are released, so no block is cut off halfway.
        const juce::ScopedLock lock(processor.getCallbackLock());
        processor.suspendProcessing(true);
        processor.releaseResources();
    }
    // A direction gets a section if it has a bus or could gain one. An instrument with no input
    // bus that cannot add one shows outputs only, and getSection(true) is then null.
    if (processor.getBusCount(true) > 0 || processor.canAddBus(true))
    {
        inConfig = std::make_unique<InputOutputConfig>(*this, true);
        addAndMakeVisible(*inConfig);
    }
    if (processor.getBusCount(false) > 0 || processor.canAddBus(false))
    {
        outConfig = std::make_unique<InputOutputConfig>(*this, false);
        addAndMakeVisible(*outConfig);
    }
    // This comes last because it triggers resized(), which places the sections. Margin, title and
    // one section take 10 + 14 + 160 = 184 pixels, two sections 344; with the bottom margin, 194
    // and 354 fit into 200 and 360.
    setSize(400, inConfig != nullptr && outConfig != nullptr ? 360 : 200);
}

IOConfigurationWindow::~IOConfigurationWindow()
{
    if (graph != nullptr)
    {
        auto& audioGraph = graph->getGraph();
        // Held until both the processor and the graph are prepared, so the audio thread cannot
        // render the graph in between.
        const juce::ScopedLock lock(audioGraph.getCallbackLock());
        const double sampleRate = audioGraph.getSampleRate();
        const int blockSize = audioGraph.getBlockSize();
        // Both values are zero in a graph that has not been prepared yet, and there is then
        // nothing to prepare the processor with.
        if (sampleRate > 0.0 && blockSize > 0)
        {
            audioGraph.suspendProcessing(true);
            audioGraph.releaseResources();
            // The processor is prepared for its new layout before it is resumed, and the graph
            // follows, so that its rendering is set up for the changed channel counts.
            processor.prepareToPlay(sampleRate, blockSize);
            processor.suspendProcessing(false);
            audioGraph.prepareToPlay(sampleRate, blockSize);
            audioGraph.suspendProcessing(false);
        }
        else
        {
            // A graph that is not playing prepares its nodes when it starts.
            processor.suspendProcessing(false);
        }
    }
    else
    {
        // Without its graph nobody would ever resume the processor: it must not stay silent.
        processor.suspendProcessing(false);
    }
    outConfig.reset();
    inConfig.reset();
}

void IOConfigurationWindow::refreshAfterLayoutChange()
{
    if (graph == nullptr) return;
    auto& audioGraph = graph->getGraph();
    for (auto* node : audioGraph.getNodes())
        if (node->getProcessor() == &processor)
        {
            // A connection names its ends by channel index. After a layout change the same index
            // may be gone or belong to another bus, so all of the node's cables go.
            audioGraph.disconnectNode(node->nodeID);
            break;
        }
    // The chain editor rebuilds from the graph's change message; send one even when no cable went.
    audioGraph.sendChangeMessage();
}

void IOConfigurationWindow::paint(juce::Graphics& g)
{
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

void IOConfigurationWindow::resized()
{
    auto area = getLocalBounds().reduced(10);
    title.setBounds(area.removeFromTop(14));
    area.reduce(10, 0);
    // A missing section takes no space, so the output section moves up when there are no inputs.
    if (inConfig != nullptr) inConfig->setBounds(area.removeFromTop(160));
    if (outConfig != nullptr) outConfig->setBounds(area.removeFromTop(160));
}

//==============================================================================
IOConfigurationWindow::InputOutputConfig::InputOutputConfig(IOConfigurationWindow& window, bool input)
    : owner(window), ioTitle("ioLabel", input ? "Input Configuration" : "Output Configuration"),
      nameLabel("nameLabel", "Bus Name:"), layoutLabel("layoutLabel", "Channel Layout:"), isInput(input)
{
    for (auto* caption : {&ioTitle, &nameLabel, &layoutLabel})
        caption->setFont(boldFontOf(*caption));
    layouts.addListener(this);
    enabledToggle.addListener(this);
    for (juce::Component* child : std::initializer_list<juce::Component*>{&ioTitle, &busName, &nameLabel, &layoutLabel,
                                                                          &enabledToggle, &layouts, &boxes})
        addAndMakeVisible(child);
    refreshBusBoxes();
    refreshBusDetails();
}

// Null when the direction has no bus at this index, for example index 0 where buses can be added
// but none exists yet. Callers must test for it.
juce::AudioProcessor::Bus* IOConfigurationWindow::InputOutputConfig::getBus() const
{
    return owner.processor.getBus(isInput, currentBus);
}

void IOConfigurationWindow::InputOutputConfig::refreshOther()
{
    if (auto* other = getOther())
    {
        other->refreshBusBoxes();
        other->refreshBusDetails();
    }
}

void IOConfigurationWindow::InputOutputConfig::refreshBusBoxes()
{
    auto& processor = owner.processor;
    // The columns are rebuilt first, since the calls below act on the buttons in them. The new
    // buttons do not know the choice, so it is switched on again at the end; bus index 0 is box 1.
    boxes.setBusColumns(processor.getBusCount(isInput));
    boxes.setCanAddBus(processor.canAddBus(isInput));
    boxes.setCanRemoveBus(processor.canRemoveBus(isInput));
    boxes.setSelected(currentBus + 1);
}

void IOConfigurationWindow::InputOutputConfig::refreshBusDetails()
{
    auto* bus = getBus();
    if (bus == nullptr) return;
    busName.setText(bus->getName(), juce::dontSendNotification);

    // The item ids are channel counts, so the list is current when it holds exactly the supported
    // counts. For a bus that takes 1 or 2 channels, a missing id 2 or a leftover id 6 forces a
    // rebuild; otherwise the list is left alone.
    bool rebuild = false;
    for (int n = 1; n <= kMaxLayoutChannels && !rebuild; ++n)
        rebuild = bus->isNumberOfChannelsSupported(n) != (layouts.indexOfItemId(n) >= 0);
    if (rebuild)
    {
        layouts.clear(juce::sendNotificationAsync);
        for (int n = 1; n <= kMaxLayoutChannels; ++n)
            if (bus->isNumberOfChannelsSupported(n))
            {
                const auto description = bus->supportedLayoutWithChannels(n).getDescription();
                if (description.isNotEmpty()) layouts.addItem(description, n);
            }
    }
    // The last enabled layout is used so that a disabled bus still shows the layout it will come
    // back with. The notification arrives later in comboBoxChanged(), which finds the count
    // unchanged and returns.
    layouts.setSelectedId(bus->getLastEnabledLayout().size(), juce::sendNotificationAsync);

    enabledToggle.setEnabled(bus->isLayoutSupported(juce::AudioChannelSet::disabled()));
    enabledToggle.setToggleState(bus->isEnabled(), juce::dontSendNotification);
}

void IOConfigurationWindow::InputOutputConfig::comboBoxChanged(juce::ComboBox*)
{
    auto* bus = getBus();
    const int channels = layouts.getSelectedId();
    // Stops the echo of refreshBusDetails(): on a stereo bus it selects id 2, and the callback
    // finds 2 == 2. Without this, a mere refresh would cut the node's cables.
    if (bus == nullptr || channels == bus->getLastEnabledLayout().size()) return;
    if (channels < 0 || channels > kMaxLayoutChannels) return;
    // A disabled bus stays disabled and only remembers the layout for when it is enabled.
    if (!bus->setCurrentLayoutWithoutEnabling(bus->supportedLayoutWithChannels(channels))) return;
    if (auto* other = getOther()) other->refreshBusDetails();
    owner.refreshAfterLayoutChange();
}

void IOConfigurationWindow::InputOutputConfig::buttonClicked(juce::Button* button)
{
    if (button != &enabledToggle || !enabledToggle.isEnabled()) return;
    auto* bus = getBus();
    // The toggle has already flipped when the click arrives, so its state is the wanted one and
    // the bus still has the old one. If the bus refuses, the toggle is put back without a
    // notification.
    const bool on = enabledToggle.getToggleState();
    if (bus == nullptr || bus->isEnabled() == on) return;
    if (!bus->enable(on))
    {
        enabledToggle.setToggleState(!on, juce::dontSendNotification);
        return;
    }
    refreshBusDetails();
    if (auto* other = getOther()) other->refreshBusDetails();
    owner.refreshAfterLayoutChange();
}

void IOConfigurationWindow::InputOutputConfig::addBoxPressed()
{
    auto& processor = owner.processor;
    if (!processor.canAddBus(isInput)) return;
    if (processor.addBus(isInput))
    {
        // A new bus is appended, so currentBus still names the same bus.
        refreshBusBoxes();
        refreshBusDetails();
        refreshOther();
    }
    owner.refreshAfterLayoutChange();
}

void IOConfigurationWindow::InputOutputConfig::removeBoxPressed()
{
    auto& processor = owner.processor;
    const int count = processor.getBusCount(isInput);
    // The last remaining bus of a direction is kept. The tests run from left to right, so
    // removeBus() is reached only after both others have passed.
    if (count <= 1 || !processor.canRemoveBus(isInput) || !processor.removeBus(isInput)) return;
    // The bus removed is the last one, so only a choice of that one has to move: with three buses
    // and index 2 chosen, two remain and the choice becomes index 1.
    currentBus = juce::jmin(currentBus, processor.getBusCount(isInput) - 1);
    refreshBusBoxes();
    refreshBusDetails();
    refreshOther();
    owner.refreshAfterLayoutChange();
}

void IOConfigurationWindow::InputOutputConfig::boxChosen(int boxNumber)
{
    if (boxNumber == currentBus + 1) return;
    currentBus = boxNumber - 1;
    boxes.setSelected(boxNumber);
    refreshBusDetails();
}

void IOConfigurationWindow::InputOutputConfig::paint(juce::Graphics& g)
{
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

// The rows add up to 10 + 14 + 16 + 60 + 24 + 24 = 148 pixels, which fits the 160 that the window
// gives a section, less its bottom margin. A taller row needs more height there too.
void IOConfigurationWindow::InputOutputConfig::resized()
{
    auto area = getLocalBounds().reduced(10);
    ioTitle.setBounds(area.removeFromTop(14));
    area.removeFromTop(16);
    area.reduce(10, 0);
    boxes.setBounds(area.removeFromTop(60));
    auto nameRow = area.removeFromTop(24);
    nameLabel.setBounds(nameRow.removeFromLeft(100));
    enabledToggle.setBounds(nameRow.removeFromRight(80));
    busName.setBounds(nameRow);
    auto layoutRow = area.removeFromTop(24);
    layoutLabel.setBounds(layoutRow.removeFromLeft(100));
    layouts.setBounds(layoutRow);
}
