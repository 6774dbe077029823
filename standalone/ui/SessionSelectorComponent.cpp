/*
 * Turns the session files of one folder into a row of toggle buttons and loads the one that is
 * clicked. The constructor reads and sorts the files, then fills sessionPaths and labels, which
 * share their index with the buttons. A click looks up the button's index and hands the path
 * stored there to the graph, so the two lists have to be changed together.
 */
#include "standalone/ui/SessionSelectorComponent.h"

#include "standalone/core/HostEditorComponent.h"
#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginGraph.h"

#include <limits>

namespace
{

/** The decimal integer that text starts with (white space and a sign allowed), 0 when none; clamped to int. */
int leadingInteger(const juce::String& text)
{
    const juce::int64 value = text.getLargeIntValue();
    // A plain cast would wrap a long number: 4294967297 would become 1 and claim the first button.
    return static_cast<int>(juce::jlimit<juce::int64>(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value));
}

/** Puts value at index, or appends it when the index is at or beyond the list's end. */
void placeAt(juce::StringArray& list, int index, const juce::String& value)
{
    if (index < list.size())
        list.set(index, value);
    else
        list.add(value);
}

} // namespace

juce::File SessionSelectorComponent::getSessionsFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Application Support/Halcyra/StandaloneSessions");
}

SessionSelectorComponent::SessionSelectorComponent(MainHostWindow* mainWindow) : owner(mainWindow)
{
    const juce::File folder = getSessionsFolder();
    juce::StringArray labels;
    if (folder.isDirectory())
    {
        folderFound = true;
        // The extension matches whatever its case; the listing is sorted as the names compare without case.
        juce::Array<juce::File> files;
        for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*"))
            if (file.hasFileExtension("session")) files.add(file);
        // The order settles a shared position: of "1_A" and "1_B" the later one, B, overwrites the
        // path and label of A.
        std::sort(files.begin(), files.end(), [](const juce::File& a, const juce::File& b) {
            return a.getFileName().compareIgnoreCase(b.getFileName()) < 0;
        });

        sessionCount = files.size();
        // Blank entries come first so that a position can be filled in any order and an unclaimed
        // one keeps an empty path.
        for (int i = 0; i < sessionCount; ++i)
        {
            labels.add(" ");
            sessionPaths.add({});
        }
        for (const auto& file : files)
        {
            const juce::String base = file.getFileNameWithoutExtension();
            // "02_Warm Pad" gives the prefix "02" and the label "Warm Pad", so k is 1, the second
            // button. Without an underscore the whole name is the prefix and the label stays
            // empty; a name with no leading number gives k = -1 and is skipped.
            const juce::String prefix = base.upToFirstOccurrenceOf("_", false, false);
            const juce::String label = base.contains("_") ? base.fromFirstOccurrenceOf("_", false, false) : juce::String();
            const int k = leadingInteger(prefix) - 1;
            if (k < 0) continue;
            placeAt(sessionPaths, k, file.getFullPathName());
            placeAt(labels, k, label);
        }
    }

    lookAndFeel.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff333539));
    lookAndFeel.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xff73c7ff));
    lookAndFeel.setColour(juce::TextButton::textColourOffId, juce::Colour(0xbfffffff));
    lookAndFeel.setColour(juce::TextButton::textColourOnId, juce::Colour(0xff333539));
    for (int i = 0; i < std::max(0, sessionCount); ++i)
    {
        auto* button = buttons.add(new juce::TextButton());
        button->setName("Session Button");
        addAndMakeVisible(button);
        button->setClickingTogglesState(true);
        button->setRadioGroupId(1);
        button->setLookAndFeel(&lookAndFeel);
        button->setButtonText(labels[i]);
        button->addListener(this);
    }
    // Sized last, because this runs resized(), which lays out the buttons made above.
    setSize(1160, 80);
}

SessionSelectorComponent::~SessionSelectorComponent()
{
    for (auto* button : buttons)
        button->setLookAndFeel(nullptr);
}

void SessionSelectorComponent::resized()
{
    if (!folderFound || sessionCount < 1) return;
    const int n = buttons.size();
    // n buttons need n + 1 gaps of 20 pixels: 4 buttons in 1160 pixels get (1160 - 80 - 20) / 4 =
    // 265 each.
    const int w = (getWidth() - 20 * n - 20) / n;
    int x = 20;
    for (auto* button : buttons)
    {
        button->setBounds(x, 20, w, getHeight() - 40);
        x += w + 20;
    }
}

void SessionSelectorComponent::buttonClicked(juce::Button* button)
{
    const int index = buttons.indexOf(dynamic_cast<juce::TextButton*>(button));
    if (index < 0 || !folderFound) return;
    const juce::String path = sessionPaths[index];
    // The folder was read at construction, so the file may have gone since.
    if (path.isEmpty() || !juce::File(path).existsAsFile() || owner == nullptr) return;
    if (auto* editor = owner->getHostEditorComponent())
        if (auto* graph = editor->getGraph()) graph->loadFrom(juce::File(path), true);
}
