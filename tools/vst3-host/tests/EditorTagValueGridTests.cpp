// The tag editor's value grid and the value column of its rows page in the real editor of an in-process
// instance: with more values than the page shows, the wheel over it brings the last value in, a click there
// picks it for the patch, and a fresh instance's browser over an index read again from disk finds the patch
// by that value.

#include "tools/vst3-host/tests/TagEditingEditorTest.h"

#include "content/index/IndexFileRewrites.h"
#include "gui/browser/EditTagsPane.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/text/GOScrollablePane.h"
#include "gui/toolkit/panes/TabbedPane.h"

#include <cstdio>

namespace TagValueGrid
{
namespace fs = std::filesystem;

class TagValueGridEditorTest : public SaveWithAttributesEditorTest
{
protected:
    /** The shown value button of tags with text, null when there is none. */
    static GOTextDisplayOnOff* shownValue(EditTagsPane& tags, const char* text)
    {
        for (GOTextDisplayOnOff* button : tags.getValueButtons())
            if (std::string(button->getTextPointer()) == text && button->isVisible()) return button;
        return nullptr;
    }
    /** The i-th of the palette's moods, 40 letters: three columns of 320 pixels are wider than the grid. */
    static std::string mood(int i)
    {
        char text[64];
        std::snprintf(text, sizeof text, "Palette mood number %03d of the long list", i);
        return text;
    }
    /** Picks the last mood past the first screen of the grid page (onGrid) or of the rows page's column. */
    void pickPastTheFirstScreenAndFindAgain(bool onGrid, const char* folderName);
};

TEST_F(TagValueGridEditorTest, AValuePickedPastTheGridsFirstScreenIsFoundByAFreshInstance)
{
    pickPastTheFirstScreenAndFindAgain(true, "nimbra-tag-value-grid");
}

TEST_F(TagValueGridEditorTest, AValuePickedPastTheValueColumnsFirstScreenIsFoundByAFreshInstance)
{
    pickPastTheFirstScreenAndFindAgain(false, "nimbra-tag-value-column");
}

void TagValueGridEditorTest::pickPastTheFirstScreenAndFindAgain(bool onGrid, const char* folderName)
{
    fs::path library, user;
    const fs::path folder = useSineAndUserLibraries(folderName, library, user);
    ASSERT_FALSE(HasFailure());
    // Four user patches with 15 long moods each: the grid's three columns are wider than its page, and the
    // value column shows 23 of the 60.
    auto& part = *static_cast<KestrinEngine*>(master().getPart(0));
    for (int p = 0; p < 4; ++p)
    {
        const fs::path palette = user / "Keys" / ("Palette " + std::to_string(p + 1) + ".prt_nbr");
        ASSERT_EQ(part.savePatchFile(palette.c_str(), "My Sounds"), 1);
        std::string text;
        for (int i = 15 * p; i < 15 * (p + 1); ++i)
            text += "Mood=" + mood(i) + ";";
        ASSERT_TRUE(replaceAttributeTextInFile(palette.c_str(), text.c_str()));
    }
    useLibraries(library, user);
    const std::string picked = mood(59);

    {
        SaveChooser dialogs("");
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = nullptr;
        SynthEnginePane* partEditor = nullptr;
        SynthPartBrowserPane* browser = openPartOneBrowser(window, editor, partEditor);
        ASSERT_NE(browser, nullptr);
        ASSERT_EQ(rowsWith(*browser, "Mood", picked.c_str()), std::vector<std::string>{"Palette 4"});
        browser->selectColumnValue(2, "All");
        ASSERT_TRUE(browser->waitForQuery(10000));
        const std::vector<std::string> rows = rowTexts(*browser);
        const auto userSine = std::find(rows.begin(), rows.end(), "User Sine");
        ASSERT_NE(userSine, rows.end());
        CFrame* frame = editor->getFrame();
        frame->renderToImage();
        GOTextList* list = browser->getList()->getList();
        const CRect& box = list->getViewSize();
        const CCoord top = box.top + CCoord(userSine - rows.begin()) * list->getLineHeight();
        const CPoint row =
            inWindow(*editor, CRect(box.left + 10, top + 2, box.left + 120, top + list->getLineHeight()))
                .getCenter();
        frame->injectMouseDown(row, kLButton);
        frame->injectMouseUp(row, kLButton);
        waitForTheLoad(*partEditor);

        // The tag editor over "User Sine", its "Mood" row chosen; the grid page shown with the switch, or
        // the rows page kept.
        frame->renderToImage();
        clickOn(*editor, browser->getEditTagsButton());
        EditTagsPane& tags = *browser->getEditTagsPane();
        ASSERT_TRUE(tags.isShown());
        tags.addType("Mood");
        frame->renderToImage();
        if (onGrid) clickOn(*editor, tags.getPageSwitch());
        ASSERT_EQ(tags.isValueGridShown(), onGrid);
        ASSERT_EQ(tags.getRowsTabs()->getCurrentIndex(), onGrid ? 1 : 0);
        GOScrollablePane* page = onGrid ? tags.getValueGrid() : tags.getValueColumn();
        ASSERT_TRUE(page->isAttached());
        EXPECT_EQ(shownValue(tags, picked.c_str()), nullptr) << "past the page's first screen";
        ASSERT_NE(shownValue(tags, mood(0).c_str()), nullptr);

        // The wheel over the page brings the last value in; a click there picks it.
        const CPoint overPage = inWindow(*editor, page->getViewSize()).getCenter();
        for (int turn = 0; turn < 60 && shownValue(tags, picked.c_str()) == nullptr; ++turn)
            frame->injectWheel(overPage, -1.0f);
        GOTextDisplayOnOff* button = shownValue(tags, picked.c_str());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(shownValue(tags, mood(0).c_str()), nullptr) << "the first value went out";
        EXPECT_LE(button->getViewSize().right, page->getViewSize().right);
        EXPECT_LE(button->getViewSize().bottom, page->getViewSize().bottom);
        clickOn(*editor, button);
        EXPECT_TRUE(button->isOn());
        EXPECT_TRUE(tags.getUserTags().contains("Mood", picked.c_str()));
        EXPECT_GT(writeEditorPng(*editor, onGrid ? "tag-editor-value-grid-scrolled.png"
                                                 : "tag-editor-value-column-scrolled.png"),
                  0);
        clickOn(*editor, tags.getSaveArea());
        EXPECT_FALSE(tags.isShown());
        EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front();
        window.close();
    }

    // A fresh instance whose browsers read the patch index again from disk finds the patch by that mood.
    Vst3HostPlugin fresh(*context);
    Vst3HostEditorWindow freshWindow(*context);
    SynthPartBrowserPane* freshBrowser = openFreshPartOneBrowser(fresh, freshWindow, library, user);
    ASSERT_NE(freshBrowser, nullptr);
    EXPECT_EQ(rowsWith(*freshBrowser, "Mood", picked.c_str()),
              (std::vector<std::string>{"Palette 4", "User Sine"}));
    EXPECT_EQ(rowsWith(*freshBrowser, "Mood", mood(43).c_str()), std::vector<std::string>{"Palette 3"});
    freshWindow.close();
    fs::remove_all(folder);
}
} // namespace TagValueGrid
