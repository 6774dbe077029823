/*
 * Draws and runs three tick lists: output channel pairs, MIDI inputs and recording file kinds. A
 * click, double click or return key in the shared base reaches the list's own toggleRow, which
 * changes the underlying setting, and painting asks isRowTicked for the state. The channel and
 * MIDI lists store no ticks and read them from the device manager, so they must be reloaded only
 * when the devices change. The recording list keeps its own ticks and turns them into one number
 * for the main window's graph; it needs setMainWindow before its choice can be shown or applied
 * correctly.
 */
#include "standalone/ui/HostSettingsLists.h"

#include "standalone/core/HostEditorComponent.h"
#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginGraph.h"

#include <cmath>

namespace
{

/** Draws a row's tick box and its text; textWidthCut is what the text area leaves free at the right. */
void paintSettingsListRow(juce::ListBox& list, juce::Graphics& g, const juce::String& text, bool ticked, int width,
                          int height, int textWidthCut)
{
    // The box ends at x = rowHeight, the same limit listBoxItemClicked uses for the tick column,
    // so the two must change together. A row 20 high gets a 15 pixel box at x 5, y 2.5, and its
    // text starts at x 25.
    const int rowHeight = list.getRowHeight();
    const float box = 0.75f * static_cast<float>(height);
    list.getLookAndFeel().drawTickBox(g, list, static_cast<float>(rowHeight) - box,
                                      (static_cast<float>(height) - box) * 0.5f, box, box, ticked, true, true, false);
    g.setFont(0.6f * static_cast<float>(height));
    const auto colour = list.findColour(juce::ListBox::textColourId);
    g.setColour(colour.withMultipliedAlpha(ticked ? 1.0f : 0.6f));
    g.drawText(text, rowHeight + 5, 0, width - rowHeight - textWidthCut, height, juce::Justification::centredLeft, true);
}

/** The grey text a list shows in its upper half while it has no rows. */
void paintSettingsListEmptyText(juce::ListBox& list, juce::Graphics& g, const juce::String& text)
{
    g.setColour(juce::Colour(0xff808080));
    g.setFont(13.0f);
    g.drawText(text, 0, 0, list.getWidth(), list.getHeight() / 2, juce::Justification::centred, true);
}

// Fills the whole row area, so it has to run before the tick box and text are drawn.
void fillSelectedSettingsRow(juce::ListBox& list, juce::Graphics& g, bool selected)
{
    if (!selected) return;
    const auto highlight = list.findColour(juce::TextEditor::highlightColourId);
    g.fillAll(highlight.withMultipliedAlpha(0.3f));
}

} // namespace

//==============================================================================
HostSettingsComponent::TickListBox::TickListBox() : juce::ListBox({}, nullptr)
{
    // The lists become their own models once they are complete (the model is asked for its rows at once).
    setOutlineThickness(1);
}

void HostSettingsComponent::TickListBox::listBoxItemClicked(int row, const juce::MouseEvent& e)
{
    // A click selects the row; on the tick column it also toggles it.
    selectRow(row);
    // The tick column is as wide as a row is high; a click further right only selects.
    if (e.x < getRowHeight()) toggleRow(row);
}

HostSettingsComponent::ChannelSelectorListBox::ChannelSelectorListBox(juce::AudioDeviceManager& manager,
                                                                      const ChannelLimits& channelLimits,
                                                                      juce::String emptyText)
    : deviceManager(manager), limits(channelLimits), noItemsText(std::move(emptyText))
{
    // Comes last because setting the model asks for the row count at once, which needs this
    // class's getNumRows and a constructed items array.
    setModel(this);
}

// Row r stands for channels 2r and 2r + 1, a mapping isRowTicked and toggleRow rely on. Without an
// open device the list ends up empty and shows its empty text.
void HostSettingsComponent::ChannelSelectorListBox::reloadChannels()
{
    items.clear();
    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        const auto names = device->getOutputChannelNames();
        for (int i = 0; i < names.size(); i += 2)
        {
            // With an odd number of channels the last one gets a row under its own name.
            if (i + 1 < names.size())
                items.add(channelPairName(names[i], names[i + 1]));
            else
                items.add(names[i].trim());
        }
    }
    updateContent();
    repaint();
}

void HostSettingsComponent::ChannelSelectorListBox::clearChannels()
{
    items.clear();
    updateContent();
    repaint();
}

// Finds the longest shared beginning, ignoring case, then cuts it back to a word boundary. "Out
// 11" and "Out 12" share "Out 1", which shrinks to "Out ", giving "Out 11 + 12". Names with
// nothing in common are joined whole, as in "Left + Right".
juce::String HostSettingsComponent::ChannelSelectorListBox::channelPairName(const juce::String& a, const juce::String& b)
{
    int common = 0;
    // Starting one short of a's length keeps its last character out of the shared part.
    for (int length = a.length() - 1; length > 0; --length)
    {
        if (a.substring(0, length).equalsIgnoreCase(b.substring(0, length)))
        {
            common = length;
            break;
        }
    }
    // Never split inside a word: the shared part ends at white space.
    while (common > 0 && !juce::CharacterFunctions::isWhitespace(a[common - 1]))
        --common;
    return a.trim() + " + " + b.substring(common).trim();
}

// Clearing is refused at the minimum. Setting a bit at the maximum first drops one: the lowest if
// the new index lies above it, else the highest. With a maximum of 2 and bits 1 and 3 set, adding
// 5 leaves 3 and 5, while adding 0 leaves 0 and 1. With a maximum of 1 the new bit simply replaces
// the old one.
void HostSettingsComponent::ChannelSelectorListBox::toggleChannelBit(juce::BigInteger& set, int index, int minimum,
                                                                     int maximum)
{
    const int count = set.countNumberOfSetBits();
    if (set[index])
    {
        if (count > minimum) set.clearBit(index);
        return;
    }
    // The test for count > 0 ensures there is a set bit for both searches below to find.
    if (count >= maximum && count > 0)
    {
        const int lowest = set.findNextSetBit(0);
        set.clearBit(index > lowest ? lowest : set.getHighestBit());
    }
    set.setBit(index);
}

bool HostSettingsComponent::ChannelSelectorListBox::isRowTicked(int row) const
{
    if (!juce::isPositiveAndBelow(row, items.size())) return false;
    const auto setup = deviceManager.getAudioDeviceSetup();
    // One active channel is enough to tick the pair.
    return setup.outputChannels[row * 2] || setup.outputChannels[row * 2 + 1];
}

void HostSettingsComponent::ChannelSelectorListBox::toggleRow(int row)
{
    if (!juce::isPositiveAndBelow(row, items.size())) return;
    // Works on a copy of the setup: channel bits are folded into one bit per pair, the pair is
    // toggled, and the pairs are spread out again. Row 1 becomes channels 2 and 3, and a pair that
    // was only half active comes back with both channels on.
    auto setup = deviceManager.getAudioDeviceSetup();
    juce::BigInteger pairs;
    for (int i = 0; i < 256; i += 2)
        if (setup.outputChannels[i] || setup.outputChannels[i + 1]) pairs.setBit(i / 2);
    // While this flag is set, the device manager uses its default channels instead of the ones
    // chosen here.
    setup.useDefaultOutputChannels = false;
    // The limits count channels but the set holds pairs, hence the halving: 2 channels mean one
    // pair.
    toggleChannelBit(pairs, row, limits.minOutputs / 2, limits.maxOutputs / 2);
    setup.outputChannels.clear();
    for (int i = 0; i < 256; ++i)
        if (pairs[i / 2]) setup.outputChannels.setBit(i);

    // Passing true marks the setup as the user's explicit choice, so the manager includes it in
    // the state it saves.
    const juce::String error = deviceManager.setAudioDeviceSetup(setup, true);
    if (error.isEmpty()) return;
    showWarningAlert("Error configuring Active Output Channels", error, *this);
}

void HostSettingsComponent::ChannelSelectorListBox::paintListBoxItem(int row, juce::Graphics& g, int width, int height,
                                                                     bool)
{
    if (!juce::isPositiveAndBelow(row, items.size())) return;
    g.fillAll(findColour(juce::ListBox::backgroundColourId));
    paintSettingsListRow(*this, g, items[row], isRowTicked(row), width, height, 5);
}


void HostSettingsComponent::ChannelSelectorListBox::paint(juce::Graphics& g)
{
    juce::ListBox::paint(g);
    if (items.isEmpty()) paintSettingsListEmptyText(*this, g, noItemsText);
}

//==============================================================================
HostSettingsComponent::MidiInputSelectorComponentListBox::MidiInputSelectorComponentListBox(
    juce::AudioDeviceManager& manager, juce::String emptyText)
    : deviceManager(manager), noItemsText(std::move(emptyText))
{
    setModel(this);
}

void HostSettingsComponent::MidiInputSelectorComponentListBox::reloadMidiInputNames()
{
    // Row numbers may shift when devices come or go; ticks still follow the right device because
    // they are looked up by identifier, not by row or name.
    devices = juce::MidiInput::getAvailableDevices();
    updateContent();
    repaint();
}

bool HostSettingsComponent::MidiInputSelectorComponentListBox::isRowTicked(int row) const
{
    return juce::isPositiveAndBelow(row, devices.size())
        && deviceManager.isMidiInputDeviceEnabled(devices.getReference(row).identifier);
}

void HostSettingsComponent::MidiInputSelectorComponentListBox::toggleRow(int row)
{
    if (!juce::isPositiveAndBelow(row, devices.size())) return;
    const auto& identifier = devices.getReference(row).identifier;
    deviceManager.setMidiInputDeviceEnabled(identifier, !deviceManager.isMidiInputDeviceEnabled(identifier));
    repaint();
}

void HostSettingsComponent::MidiInputSelectorComponentListBox::paintListBoxItem(int row, juce::Graphics& g, int width,
                                                                                int height, bool selected)
{
    if (!juce::isPositiveAndBelow(row, devices.size())) return;
    fillSelectedSettingsRow(*this, g, selected);
    paintSettingsListRow(*this, g, devices.getReference(row).name, isRowTicked(row), width, height, 2);
}


void HostSettingsComponent::MidiInputSelectorComponentListBox::paint(juce::Graphics& g)
{
    juce::ListBox::paint(g);
    if (devices.isEmpty()) paintSettingsListEmptyText(*this, g, noItemsText);
}

//==============================================================================
HostSettingsComponent::RecordingFilesSelectorComponentListBox::RecordingFilesSelectorComponentListBox()
{
    // The order must match the Row enum, whose values index both these texts and the ticks.
    items.add("Audio (.wav)");
    items.add("MIDI (.mid)");
    items.add("Share Sounds (." + juce::String("Nimbra").toLowerCase() + ")");
    setModel(this);
}

// Only stores the values and leaves the ticks alone, so call it before showRecordingFilesChoice,
// which reads shareEnabled. The window is not owned and may be null.
void HostSettingsComponent::RecordingFilesSelectorComponentListBox::setMainWindow(MainHostWindow* window, bool share)
{
    mainWindow = window;
    shareEnabled = share;
}

void HostSettingsComponent::RecordingFilesSelectorComponentListBox::showRecordingFilesChoice(double value)
{
    // Audio, MIDI, share for the choices 0 to 5; anything else ticks all three.
    static constexpr bool kTicks[6][3] = {{true, false, false}, {false, true, false}, {false, false, true},
                                          {true, true, false},  {false, true, true},  {true, false, true}};
    // Host parameters are floating point, so the value is rounded to a whole choice first. NaN and
    // infinity fail the test below and never reach the cast to int.
    const double rounded = std::nearbyint(value);
    const bool known = std::isfinite(rounded) && rounded >= 0.0 && rounded <= 5.0;
    for (int row = 0; row < 3; ++row)
    {
        // Choice 6 has no table entry because the fallback already ticks all three rows.
        bool ticked = known ? kTicks[static_cast<int>(rounded)][row] : true;
        // With sharing disabled, choice 4 ticks MIDI alone, and getRecordingFilesChoice then
        // reports 1.
        if (row == kShareRow && !shareEnabled) ticked = false;
        setRowTicked(row, ticked);
    }
}

void HostSettingsComponent::RecordingFilesSelectorComponentListBox::setRowTicked(int row, bool ticked)
{
    if (row < 0) return;
    // Array::set appends when the index is past the end, so the gap is padded first to make the
    // tick land on its own row.
    while (ticks.size() <= row)
        ticks.add(false);
    ticks.set(row, ticked);
    updateContent();
    repaint();
}

void HostSettingsComponent::RecordingFilesSelectorComponentListBox::toggleRow(int row)
{
    if (!juce::isPositiveAndBelow(row, items.size())) return;
    // The change is tried on a copy, so a click that would untick the last row leaves both the
    // ticks and the graph as they were.
    auto flipped = ticks;
    flipped.set(row, !isRowTicked(row));
    if (!(flipped[kAudioRow] || flipped[kMidiRow] || flipped[kShareRow])) return;
    setRowTicked(row, !isRowTicked(row));
    applyRecordingFiles();
}

// Reverses the table in showRecordingFilesChoice: MIDI and share give 4, which ticks those two
// rows again. No ticks at all count as audio only, 0.
int HostSettingsComponent::RecordingFilesSelectorComponentListBox::getRecordingFilesChoice() const
{
    const bool audio = isRowTicked(kAudioRow), midi = isRowTicked(kMidiRow);
    const bool share = shareEnabled && isRowTicked(kShareRow);
    if (audio && midi) return share ? 6 : 3;
    if (audio) return share ? 5 : 0;
    if (midi) return share ? 4 : 1;
    return share ? 2 : 0;
}

void HostSettingsComponent::RecordingFilesSelectorComponentListBox::applyRecordingFiles()
{
    auto* editor = mainWindow != nullptr ? mainWindow->getHostEditorComponent() : nullptr;
    auto* graph = editor != nullptr ? editor->getGraph() : nullptr;
    // Without a window, editor or graph the ticks still change on screen, but the choice is not
    // passed on.
    if (graph == nullptr) return;
    // The graph hands the choice on to the recorder's files-to-save switches (node 6, when present).
    graph->setHostParameter(5, static_cast<float>(getRecordingFilesChoice()), false);
}

void HostSettingsComponent::RecordingFilesSelectorComponentListBox::paintListBoxItem(int row, juce::Graphics& g,
                                                                                    int width, int height, bool selected)
{
    if (!juce::isPositiveAndBelow(row, items.size())) return;
    fillSelectedSettingsRow(*this, g, selected);
    paintSettingsListRow(*this, g, items[row], isRowTicked(row), width, height, 2);
}

