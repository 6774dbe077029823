/*
 * Gives the tool windows their shared life cycle: setUp adopts the content, places and shows the
 * window, and the destructor writes its position back under positionKey. Placement tries the saved
 * state first and falls back to a spot relative to the main window.
 */
#include "standalone/ui/ToolWindow.h"

#include "standalone/core/MainHostWindow.h"

ToolWindow::ToolWindow(MainHostWindow& mainWindow, const juce::String& title, const juce::String& key)
    : juce::DocumentWindow(title, juce::Colour(MainHostWindow::kBackground), juce::DocumentWindow::closeButton, true),
      owner(mainWindow), positionKey(key)
{
    windowLookAndFeel.applyHostColours();
    windowLookAndFeel.setColour(juce::MidiKeyboardComponent::blackNoteColourId, juce::Colour(0x72ffffff));
    setLookAndFeel(&windowLookAndFeel);
}

ToolWindow::~ToolWindow()
{
    // Undoes what setUp and the constructor attached: the key mappings and the look and feel
    // belong to others or die with this object's members, so neither may stay linked.
    if (auto* commands = owner.getCommandManager()) removeKeyListener(commands->getKeyMappings());
    setLookAndFeel(nullptr);
    if (positionKey.isNotEmpty())
        owner.getAppProperties().getUserSettings()->setValue(positionKey, getWindowStateAsString());
    clearContentComponent();
}

void ToolWindow::setUp(juce::Component* content, DefaultPlace place, bool makeVisible)
{
    // Resizes the window to its content, which has to happen before placeWindow reads the width
    // and height.
    setContentOwned(content, true);
    placeWindow(place);
    // The frame is drawn with the window's own look and feel, the content with the main window's.
    if (auto* shown = getContentComponent()) shown->setLookAndFeel(&owner.getLookAndFeel());
    if (makeVisible) setVisible(true);
    if (auto* commands = owner.getCommandManager()) addKeyListener(commands->getKeyMappings());
}

void ToolWindow::placeWindow(DefaultPlace place)
{
    // Taken before the restore below overwrites the bounds with the saved size.
    const auto fitted = getBounds();
    const juce::String saved =
        positionKey.isEmpty() ? juce::String() : owner.getAppProperties().getUserSettings()->getValue(positionKey);
    // A saved text that cannot be parsed makes the restore fail, and the default place is used.
    if (saved.isNotEmpty() && restoreWindowStateFromString(saved))
    {
        // A window centred on the main window keeps the size that fits its content.
        auto restored = place == DefaultPlace::centredOnMain ? getBounds().withSize(fitted.getWidth(), fitted.getHeight())
                                                             : getBounds();
        setBounds(clampIntoArea(restored, workAreaFor(restored)));
        return;
    }
    const auto main = owner.getBounds();
    const int w = getWidth(), h = getHeight();
    switch (place)
    {
        case DefaultPlace::centredOnMain:
            setBounds(juce::Rectangle<int>(w, h).withCentre(main.getCentre()));
            break;
        case DefaultPlace::belowMain:
        {
            // The main window makes room so that this window covers none of its controls (without the
            // 2 pixel gap when the screen has no more).
            if (!owner.makeRoomBelow(h + 2)) owner.makeRoomBelow(h);
            // Read again, because making room may have moved the main window since its bounds were
            // taken above.
            const auto made = owner.getBounds();
            setBounds(clampIntoArea({made.getX(), made.getBottom() + 2, w, h}, workAreaFor(made)));
            break;
        }
        case DefaultPlace::aboveMain:
            // With the main window's top at 300 and a height of 100, the window starts at 300 - 2
            // - 100 = 198.
            setBounds(clampIntoArea({main.getX(), main.getY() - 2 - h, w, h}, workAreaFor(main)));
            break;
    }
}

juce::Rectangle<int> ToolWindow::clampIntoArea(juce::Rectangle<int> b, juce::Rectangle<int> a)
{
    // In an area from 0 to 1920, a window 500 wide at 1700 moves to 1920 - 500 = 1420. One wider
    // than the area has no room to shift, so it starts at the left edge and its width is cut.
    const int x = b.getX() < a.getX() ? a.getX() : std::min(b.getX(), a.getX() + std::max(0, a.getWidth() - b.getWidth()));
    const int y = b.getY() < a.getY() ? a.getY() : std::min(b.getY(), a.getY() + std::max(0, a.getHeight() - b.getHeight()));
    return {x, y, std::min(b.getWidth(), a.getWidth()), std::min(b.getHeight(), a.getHeight())};
}

juce::Rectangle<int> ToolWindow::workAreaFor(juce::Rectangle<int> bounds)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(bounds);
    // Without a display the bounds serve as their own area, so clamping leaves them unchanged.
    return display != nullptr ? display->userArea : bounds;
}

bool ToolWindow::keyStateChanged(bool isKeyDown)
{
    owner.keyStateChanged(isKeyDown);
    // Reported as handled whatever the main window answered, so the key change goes no further up
    // from here.
    return true;
}
