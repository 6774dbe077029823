// The tool windows under Xvfb: a window's position is kept in the settings file across a restart of the
// main window, a saved position off the screen comes back inside the work area, and a window drawn with
// the host look and feel is saved as a PNG and read back.

#include "standalone/core/HostSettingsFile.h"
#include "standalone/core/MainHostWindow.h"
#include "standalone/ui/HostLookAndFeel.h"
#include "standalone/ui/SessionSelectorWindow.h"
#include "standalone/ui/ToolWindow.h"

#include "foundation/testing/TempFolder.h"
#include "platform/gui/testing/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace
{

/** A private X display, a fresh HOME and data folders, JUCE, the settings file and a main window. */
class ToolWindows : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ASSERT_TRUE(display.isRunning()) << display.getError();
        for (int i = 0; i < 4; ++i)
        {
            const char* value = std::getenv(kVariables[i]);
            had[i] = value != nullptr;
            saved[i] = value != nullptr ? value : "";
        }
        std::filesystem::create_directories(folder + "/home");
        setenv("HOME", (folder + "/home").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        // As in the program, JUCE counts this process as a standalone application (it then handles X errors itself).
        juce::JUCEApplicationBase::createInstance = [] { return static_cast<juce::JUCEApplicationBase*>(nullptr); };
        juceRuntime = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        commands = std::make_unique<juce::ApplicationCommandManager>();
        MainHostWindow::setSessionSelectorFactory(&SessionSelectorWindow::create);
        openMainWindow();
    }
    void TearDown() override
    {
        closeMainWindow();
        commands.reset();
        juceRuntime.reset();
        juce::JUCEApplicationBase::createInstance = nullptr;
        for (int i = 0; i < 4; ++i)
        {
            if (had[i])
                setenv(kVariables[i], saved[i].c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
        TempFolderTest::TearDown();
    }
    void openMainWindow()
    {
        properties = std::make_unique<juce::ApplicationProperties>();
        EXPECT_EQ(HostSettingsFile::open(*properties), "");
        mainWindow = std::make_unique<MainHostWindow>(*properties, *commands);
        mainLookAndFeel = HostLookAndFeel::createWithHostColours();
        mainWindow->setLookAndFeel(mainLookAndFeel.get());
    }
    /** Closes the windows and writes the settings file, as quitting does. */
    void closeMainWindow()
    {
        if (mainWindow == nullptr) return;
        mainWindow->closeSessionSelector();
        mainWindow->setLookAndFeel(nullptr);
        mainWindow.reset();
        mainLookAndFeel.reset();
        properties->saveIfNeeded();
        properties.reset();
    }
    juce::Rectangle<int> workArea() const
    {
        return juce::Desktop::getInstance().getDisplays().getDisplayForRect(mainWindow->getBounds())->userArea;
    }

    static constexpr const char* kVariables[4] = {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"};
    XvfbDisplay display;
    std::string saved[4];
    bool had[4] = {};
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceRuntime;
    std::unique_ptr<juce::ApplicationCommandManager> commands; // made once JUCE runs: it reaches the desktop
    std::unique_ptr<juce::ApplicationProperties> properties;
    std::unique_ptr<juce::LookAndFeel> mainLookAndFeel;
    std::unique_ptr<MainHostWindow> mainWindow;
};

TEST_F(ToolWindows, ClampIntoAreaMovesInsideAndShrinks)
{
    const juce::Rectangle<int> area(0, 0, 1000, 800);
    const struct
    {
        juce::Rectangle<int> in, out;
    } cases[] = {
        {{100, 100, 200, 100}, {100, 100, 200, 100}},  // inside: unchanged
        {{-50, -20, 200, 100}, {0, 0, 200, 100}},      // off the top left
        {{900, 750, 200, 100}, {800, 700, 200, 100}},  // off the bottom right
        {{-10, 10, 1200, 900}, {0, 0, 1000, 800}},     // larger than the area: at its edge, shrunk
        {{500, 500, 1200, 900}, {0, 0, 1000, 800}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToolWindow::clampIntoArea(c.in, area), c.out) << c.in.toString();
}

TEST_F(ToolWindows, PositionSurvivesARestartAndComesBackInsideTheWorkArea)
{
    const auto area = workArea();
    // First opening: just above the main window, left edges aligned, inside the work area.
    mainWindow->setTopLeftPosition(area.getX() + 100, area.getY() + 300);
    mainWindow->showSessionSelector();
    auto* window = dynamic_cast<ToolWindow*>(mainWindow->getSessionSelectorWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), "Synth Selector");
    EXPECT_EQ(window->getX(), mainWindow->getX());
    EXPECT_EQ(window->getBottom(), mainWindow->getY() - 2);
    EXPECT_TRUE(area.contains(window->getBounds()));
    // Frame and content: the frame has the window's own look and feel, the content the main window's.
    EXPECT_EQ(&window->getLookAndFeel(), &window->getWindowLookAndFeel());
    EXPECT_EQ(&window->getContentComponent()->getLookAndFeel(), mainLookAndFeel.get());
    EXPECT_EQ(window->getWindowLookAndFeel().findColour(juce::MidiKeyboardComponent::blackNoteColourId).getARGB(),
              0x72ffffffu);

    // Moved, then the program restarts: the moved position comes back.
    const juce::Point<int> moved(area.getX() + 40, area.getY() + 30);
    window->setTopLeftPosition(moved);
    closeMainWindow();
    openMainWindow();
    mainWindow->showSessionSelector();
    ASSERT_NE(mainWindow->getSessionSelectorWindow(), nullptr);
    EXPECT_EQ(mainWindow->getSessionSelectorWindow()->getPosition(), moved);

    // Saved half outside the screen: reopens fully inside the work area.
    mainWindow->getSessionSelectorWindow()->setTopLeftPosition(area.getRight() - 50, area.getBottom() - 20);
    closeMainWindow();
    openMainWindow();
    mainWindow->showSessionSelector();
    auto* reopened = mainWindow->getSessionSelectorWindow();
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(area.contains(reopened->getBounds())) << reopened->getBounds().toString();
    EXPECT_EQ(reopened->getRight(), area.getRight());
    EXPECT_EQ(reopened->getBottom(), area.getBottom());

    // An unusable saved state falls back to the default place.
    closeMainWindow();
    openMainWindow();
    properties->getUserSettings()->setValue("sessionSelectorWindowPos", "not a window state");
    mainWindow->setTopLeftPosition(area.getX() + 100, area.getY() + 300);
    mainWindow->showSessionSelector();
    ASSERT_NE(mainWindow->getSessionSelectorWindow(), nullptr);
    EXPECT_EQ(mainWindow->getSessionSelectorWindow()->getBottom(), mainWindow->getY() - 2);
}

TEST_F(ToolWindows, AWindowDrawnWithTheHostLookAndFeelSavesAsPng)
{
    mainWindow->showSessionSelector();
    auto* window = mainWindow->getSessionSelectorWindow();
    ASSERT_NE(window, nullptr);
    const auto snapshot = window->createComponentSnapshot(window->getLocalBounds(), true, 1.0f);
    const juce::File png(folder + "/synth-selector.png");
    {
        juce::FileOutputStream out(png);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(snapshot, out));
    }
    const auto read = juce::ImageFileFormat::loadFrom(png);
    ASSERT_TRUE(read.isValid());
    ASSERT_EQ(read.getBounds(), snapshot.getBounds());
    // The title bar is the dark menu background and shows no name; the close button sits on it with its
    // grey cross; the frame below is the dark window background.
    const auto title = window->getTitleBarArea();
    ASSERT_GT(title.getHeight(), 0);
    const int y = title.getCentreY();
    for (int x = title.getX(); x < title.getCentreX(); ++x)
        ASSERT_EQ(read.getPixelAt(x, y).getARGB(), 0xff1e1f25u) << x;
    bool crossSeen = false;
    for (int x = title.getCentreX(); x < title.getRight(); ++x)
        crossSeen = crossSeen || read.getPixelAt(x, y).getARGB() == 0xffbfbfbfu;
    EXPECT_TRUE(crossSeen);
    // The frame around it: the window background.
    EXPECT_EQ(read.getPixelAt(0, y).getARGB(), 0xff2d2e35u);

    // The main window carries the host look and feel too: its title bar is the same dark colour.
    const auto main = mainWindow->createComponentSnapshot({0, 0, 200, 10}, true, 1.0f);
    EXPECT_EQ(main.getPixelAt(100, 5).getARGB(), 0xff1e1f25u);
}

} // namespace
