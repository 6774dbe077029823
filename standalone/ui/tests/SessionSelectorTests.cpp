// The session selector: its buttons come from the session files' names (position and label), laid out in
// a row; a click on a position that no file claims does nothing. Runs without a window.

#include "standalone/ui/SessionSelectorComponent.h"

#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{

/** JUCE for the test, with HOME and the configuration folder in a fresh temporary folder. */
class SessionSelector : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        for (int i = 0; i < 2; ++i)
        {
            const char* value = std::getenv(kNames[i]);
            // Remembers whether the variable was set at all, so that TearDown can tell an unset
            // variable from an empty one.
            had[i] = value != nullptr;
            saved[i] = value != nullptr ? value : "";
        }
        // The environment is changed before JUCE starts, so that whatever it looks up from then on
        // lies in the temporary folder.
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        juceRuntime = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        // JUCE is shut down while the temporary paths still apply; the real environment comes back
        // afterwards.
        juceRuntime.reset();
        for (int i = 0; i < 2; ++i)
        {
            if (had[i])
                setenv(kNames[i], saved[i].c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
        TempFolderTest::TearDown();
    }
    /** Creates empty session files of these names in the sessions folder. */
    void makeSessions(const std::vector<juce::String>& names)
    {
        // The selector itself names the folder, so the files land where it will look. A failed
        // assertion ends only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        const juce::File sessions = SessionSelectorComponent::getSessionsFolder();
        ASSERT_TRUE(sessions.createDirectory());
        for (const auto& name : names)
            ASSERT_TRUE(sessions.getChildFile(name).replaceWithText("<SESSION/>"));
    }
    static juce::StringArray labelsOf(const SessionSelectorComponent& selector)
    {
        juce::StringArray labels;
        // With a count of -1, for a missing folder, the loop does not run and the list stays
        // empty.
        for (int i = 0; i < selector.getSessionCount(); ++i)
            labels.add(selector.getButton(i)->getButtonText());
        return labels;
    }

    static constexpr const char* kNames[2] = {"HOME", "XDG_CONFIG_HOME"};
    std::string saved[2];
    bool had[2] = {};
    // Held by pointer so that JUCE starts in SetUp, after the environment is changed, and not when
    // the fixture is constructed.
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceRuntime;
};

} // namespace

TEST_F(SessionSelector, ButtonsTakeTheirPositionAndLabelFromTheFileNames)
{
    struct Case
    {
        const char* what;
        std::vector<juce::String> files;
        juce::StringArray labels;
        std::vector<int> claimed; // button positions that load a file
    };
    // The number of session files sets the number of buttons, and the number in a name picks the
    // button. With 1, 2 and 10 there are three buttons: 10 lies past them and is dropped, leaving
    // the third with the label " ". Notes.session counts as a file but claims no position, while
    // 2_Two.txt does not count. Only the first underscore separates number and label, hence
    // "Bass_Synth".
    const Case cases[] = {
        {"ordered by number", {"2_Pads.session", "1_Keys.session", "3_Bass_Synth.session"}, {"Keys", "Pads", "Bass_Synth"}, {0, 1, 2}},
        {"same number: the later file wins", {"1_A.session", "1_B.session"}, {"B", " "}, {0}},
        {"a number past the files", {"1_X.session", "2_Y.session", "10_Choir.session"}, {"X", "Y", " "}, {0, 1}},
        {"no number, other case, other files",
         {"Notes.session", "1_One.SESSION", "2_Two.txt", " 2_Spaced.session"},
         {"One", "Spaced", " "},
         {0, 1}},
    };
    for (const Case& c : cases)
    {
        SessionSelectorComponent::getSessionsFolder().deleteRecursively();
        ASSERT_NO_FATAL_FAILURE(makeSessions(c.files));
        // A session file in a subfolder must be ignored; if it counted, each row would get one
        // button more.
        ASSERT_TRUE(SessionSelectorComponent::getSessionsFolder().getChildFile("sub").createDirectory());
        ASSERT_TRUE(SessionSelectorComponent::getSessionsFolder().getChildFile("sub/3_Deep.session").replaceWithText("x"));
        // The folder has been read by the time the constructor returns, so the files must be in
        // place before this.
        SessionSelectorComponent selector(nullptr);
        EXPECT_TRUE(selector.isFolderFound()) << c.what;
        EXPECT_EQ(labelsOf(selector), c.labels) << c.what << ": " << labelsOf(selector).joinIntoString("|");
        for (int i = 0; i < selector.getSessionCount(); ++i)
        {
            const bool claimed = std::find(c.claimed.begin(), c.claimed.end(), i) != c.claimed.end();
            EXPECT_EQ(selector.getSessionPath(i).isNotEmpty(), claimed) << c.what << " " << i;
            EXPECT_EQ(selector.getButton(i)->getName(), "Session Button");
            // The shared radio group is what lets JUCE switch off the other buttons when one is
            // turned on.
            EXPECT_EQ(selector.getButton(i)->getRadioGroupId(), 1);
        }
    }
    // The later of two files at one position is the one loaded.
    SessionSelectorComponent::getSessionsFolder().deleteRecursively();
    ASSERT_NO_FATAL_FAILURE(makeSessions({"1_A.session", "1_B.session"}));
    SessionSelectorComponent selector(nullptr);
    EXPECT_TRUE(selector.getSessionPath(0).endsWith("/1_B.session"));
}

TEST_F(SessionSelector, LaysTheButtonsOutInARow)
{
    ASSERT_NO_FATAL_FAILURE(makeSessions({"1_A.session", "2_B.session", "3_C.session", "4_D.session"}));
    SessionSelectorComponent selector(nullptr);
    EXPECT_EQ(selector.getBounds(), juce::Rectangle<int>(0, 0, 1160, 80));
    // At the default size each button is (1160 - 4 x 20 - 20) / 4 = 265 wide, so the left edges
    // are 265 + 20 = 285 apart. The height is 80 less 20 above and below, which gives 40.
    const int xs[] = {20, 305, 590, 875};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(selector.getButton(i)->getBounds(), juce::Rectangle<int>(xs[i], 20, 265, 40)) << i;
    selector.setSize(600, 120);
    // (600 - 4 x 20 - 20) / 4 = 125 wide.
    EXPECT_EQ(selector.getButton(3)->getBounds(), juce::Rectangle<int>(20 + 3 * (125 + 20), 20, 125, 80));
}

TEST_F(SessionSelector, WithoutTheFolderItIsEmpty)
{
    // No sessions were made here, so the fresh temporary folder has no sessions folder.
    SessionSelectorComponent selector(nullptr);
    EXPECT_FALSE(selector.isFolderFound());
    EXPECT_EQ(selector.getSessionCount(), -1);
    EXPECT_EQ(selector.getNumChildComponents(), 0);
    EXPECT_EQ(selector.getBounds(), juce::Rectangle<int>(0, 0, 1160, 80));
}

TEST_F(SessionSelector, AClickStaysOnWhetherOrNotASessionLoads)
{
    ASSERT_NO_FATAL_FAILURE(makeSessions({"1_A.session", "1_B.session"}));
    SessionSelectorComponent selector(nullptr);
    // Both files claim position 0, so the second button exists but has no session behind it.
    juce::TextButton* unclaimed = selector.getButton(1);
    // triggerClick only posts a message; the click happens while the dispatch loop runs, so the
    // state can be checked only after it.
    unclaimed->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_TRUE(unclaimed->getToggleState());
    selector.getButton(0)->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_TRUE(selector.getButton(0)->getToggleState());
    // Turning on the first button releases this one through their common radio group.
    EXPECT_FALSE(unclaimed->getToggleState());
}
