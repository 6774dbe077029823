// The editor object without a window: magnification from the preference, its
// limit against the screen, and the window size for the content.

#include "gui/toolkit/panes/XjEditor.h"

#include "foundation/PreferencesStore.h"
#include "foundation/XjString.h"
#include "foundation/testing/FreshPreferences.h"
#include "foundation/testing/TempFolder.h"
#include "platform/gui/CFrame.h"

#include <fstream>
#include <iterator>
#include <string>

namespace
{
/** A product-like editor of 1160 x 670 on a screen 1080 pixels high. */
class TestEditor : public XjEditor
{
public:
    // The fixed 1160 x 670 content is the base for the window sizes expected in the tests below.
    TestEditor() : XjEditor(nullptr, 1160, 670) {}
    float getDefaultMagnification() const override { return 1.2f; }
    // Writes back -1 as the next start, so a sliced refresh counts as finished after one call and
    // no controls are needed.
    void updateAll_PC(int, int, int, int* continuation) override
    {
        if (continuation != nullptr) *continuation = -1;
    }
    using XjEditor::applyStoredMagnification;

protected:
    // A fixed height keeps the magnification limit independent of the machine that runs the tests.
    int getScreenHeight() const override { return 1080; }
};

std::string storedScale()
{
    XjString text;
    getPreference("General", "Scale", text, "");
    // Building a std::string from a null pointer is undefined, so a null text becomes an empty
    // string.
    return text.getText() != nullptr ? text.getText() : "";
}
} // namespace

class XjEditorTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the preferences path below is built from folder.
        TempFolderTest::SetUp();
        ASSERT_TRUE(useFreshPreferences(folder + "/preferences.xml"));
    }
    void TearDown() override
    {
        // The magnification is held by CFrame itself, not by one editor, so a value left here
        // would carry over into the next test.
        CFrame::setMagnification(1.0);
        TempFolderTest::TearDown();
    }
};

TEST_F(XjEditorTest, StoredScaleIsUsedOnlyWhenReadableInRangeAndAccepted)
{
    struct Case
    {
        const char* stored; // null: no preference
        float scale;
        const char* saved;
    };
    // The value 0.5 is accepted and 0.4 is not, which pins the lower limit. The value 3.0 is a
    // readable number but would make the window 2010 pixels high, so the default 1.2 is used. Text
    // with trailing characters, such as 1.5x, counts as unreadable.
    const Case cases[] = {
        {nullptr, 1.2f, "1.20"}, {"1.50", 1.5f, "1.50"}, {"0.5", 0.5f, "0.50"}, {"0.4", 1.2f, "1.20"},
        {"5", 1.2f, "1.20"},     {"3.0", 1.2f, "1.20"},  {"abc", 1.2f, "1.20"}, {"1.5x", 1.2f, "1.20"},
        {"", 1.2f, "1.20"},      {"nan", 1.2f, "1.20"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored != nullptr ? c.stored : "(none)");
        // Each row gets a store of its own, numbered by its index in the array, because applying
        // the scale saves it and the next row would otherwise read that value.
        ASSERT_TRUE(useFreshPreferences(folder + "/p" + std::to_string(&c - cases) + ".xml"));
        if (c.stored != nullptr) setPreference("General", "Scale", c.stored, false);
        TestEditor editor;
        editor.applyStoredMagnification();
        EXPECT_FLOAT_EQ(editor.getScale(), c.scale);
        EXPECT_FLOAT_EQ(static_cast<float>(CFrame::getMagnification()), c.scale);
        EXPECT_EQ(storedScale(), c.saved);
        // The window is the content times the scale, truncated.
        EXPECT_EQ(editor.getRect().right, static_cast<int>(1160 * c.scale));
        // At the default scale this is 670 x 1.2 = 804, and the width above is 1160 x 1.2 = 1392.
        EXPECT_EQ(editor.getRect().bottom, static_cast<int>(670 * c.scale));
    }
}

TEST_F(XjEditorTest, MagnificationThatReachesTheScreenIsRefusedAndNotSaved)
{
    TestEditor editor;
    // 670 x 1.5 = 1005 lies below the limit of 1030, so this sets the state that the refused calls
    // must leave alone.
    ASSERT_TRUE(editor.setMagnification(1.5f, false));
    EXPECT_EQ(storedScale(), "1.50");
    EXPECT_EQ(editor.getRect().right, 1740);
    EXPECT_EQ(editor.getRect().bottom, 1005);
    // 670 x 2 = 1340 reaches 1080 - 50; 670 x 1.537 = 1029 stays below it.
    EXPECT_FALSE(editor.setMagnification(2.0f, true));
    // 670 x 1.54 = 1031.8 is just past 1030; together with the accepted 1.537 below it brackets
    // the limit closely.
    EXPECT_FALSE(editor.setMagnification(1.54f, false));
    EXPECT_FALSE(editor.setMagnification(0.0f, false));
    EXPECT_FALSE(editor.setMagnification(-1.0f, false));
    // A refusal leaves the scale, the stored text and the window size as they were.
    EXPECT_FLOAT_EQ(editor.getScale(), 1.5f);
    EXPECT_EQ(storedScale(), "1.50");
    EXPECT_EQ(editor.getRect().bottom, 1005);
    EXPECT_TRUE(editor.setMagnification(1.537f, false));
    // The scale is saved with two decimals, so 1.537 is stored as 1.54.
    EXPECT_EQ(storedScale(), "1.54");
}

TEST_F(XjEditorTest, TheStoredScaleIsWrittenToTheFileOnlyWhenItChanges)
{
    // Opens the file anew on each call to see its present content; a file that does not exist
    // reads as an empty string.
    const auto fileText = [this]
    {
        std::ifstream in(folder + "/preferences.xml");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // In the store, not yet in the file: an open that keeps it writes nothing.
    setPreference("General", "Scale", "1.50", false);
    TestEditor editor;
    editor.applyStoredMagnification();
    EXPECT_FLOAT_EQ(editor.getScale(), 1.5f);
    EXPECT_EQ(fileText().find("Scale"), std::string::npos);
    ASSERT_TRUE(editor.setMagnification(1.2f, false));
    // The search includes the quotes, so it matches the whole stored value and not part of a
    // longer number.
    EXPECT_NE(fileText().find("\"1.20\""), std::string::npos);
}

TEST_F(XjEditorTest, HiddenLeftPartNarrowsTheWindow)
{
    TestEditor editor;
    ASSERT_TRUE(editor.setMagnification(1.2f, false));
    // The window shows the right-hand 890 pixels of the 1160-pixel content.
    editor.setContentSize(1160, 670, 270);
    // (1160 - 270) x 1.2 = 1068, while the height stays at 670 x 1.2 = 804.
    EXPECT_EQ(editor.getRect().right, 1068);
    EXPECT_EQ(editor.getRect().bottom, 804);
    EXPECT_EQ(editor.getHiddenLeft(), 270);
    EXPECT_EQ(editor.getFrame(), nullptr);
    // Showing the left part again brings back the full width, 1160 x 1.2 = 1392.
    editor.setContentSize(1160, 670, 0);
    EXPECT_EQ(editor.getRect().right, 1392);
    EXPECT_EQ(editor.getHiddenLeft(), 0);
}

TEST_F(XjEditorTest, WithoutWindowKeysAreNotTakenAndTheEditorIsClosed)
{
    TestEditor editor;
    VstKeyCode key;
    key.character = 'a';
    // The two key calls answer differently without a window: -1 for a key press and 0 for a
    // release.
    EXPECT_EQ(editor.keyDown(key), -1);
    EXPECT_EQ(editor.keyUp(key), 0);
    EXPECT_FALSE(editor.isOpen());
    EXPECT_FALSE(editor.open(nullptr));
    int width = 0, height = 0;
    EXPECT_FALSE(editor.getWindowSize(width, height));
    EXPECT_EQ(editor.getFrameFileDescriptor(), -1);
}
