// The details popup and the tag editor in the real editor of an in-process instance, whose image archive
// lacks their pictures: pressed open from the Main page's "Details" button, the browser's details button
// and the browser's tag button, each is drawn opaque over what the window showed there (read back from
// the window's pixels), its texts readable, and using it still works: the details name the loaded patch,
// and a value chosen in the tag editor with a click and stored with its drawn Save area is on disk.

#include "tools/vst3-host/tests/TagEditingEditorTest.h"

#include "gui/browser/BrowserDetailsPane.h"
#include "gui/browser/EditTagsPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/images/StandInPicture.h"

#include <cmath>

namespace EditorPopupBackgrounds
{
namespace fs = std::filesystem;

/** The window's pixels as the X server has them. */
struct WindowShot
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    CColor at(int x, int y) const
    {
        const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
        return CColor(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255);
    }
};

double lightness(const CColor& c)
{
    return 0.299 * c.red + 0.587 * c.green + 0.114 * c.blue;
}

class PopupBackgroundEditorTest : public SaveWithAttributesEditorTest
{
protected:
    /** Draws what waits and reads the window back. */
    WindowShot shoot(Vst3HostEditorWindow& window, KestrinVST3_Editor& editor)
    {
        editor.getFrame()->idle();
        context->runFor(40);
        editor.getFrame()->idle();
        WindowShot shot;
        shot.pixels = window.capture(shot.width, shot.height);
        EXPECT_GT(shot.width, 0);
        return shot;
    }
    /** Of every other pixel of the window rectangle r, the share that differs from before. */
    static double changedShare(const WindowShot& before, const WindowShot& after, const CRect& r)
    {
        int pixels = 0, changed = 0;
        for (int y = int(std::max<CCoord>(r.top, 0)); y < int(std::min<CCoord>(r.bottom, after.height));
             y += 2)
            for (int x = int(std::max<CCoord>(r.left, 0)); x < int(std::min<CCoord>(r.right, after.width));
                 x += 2)
            {
                ++pixels;
                const CColor a = before.at(x, y), b = after.at(x, y);
                changed +=
                    std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue) > 12;
            }
        return pixels > 0 ? double(changed) / pixels : 0.0;
    }
    /** Pixels of the window rectangle r whose lightness differs by more than 90 from the pixel at blank. */
    static int clearPixels(const WindowShot& shot, const CRect& r, const CPoint& blank)
    {
        const double ground = lightness(shot.at(int(blank.x), int(blank.y)));
        int n = 0;
        for (int y = int(r.top); y < int(r.bottom); ++y)
            for (int x = int(r.left); x < int(r.right); ++x)
                n += std::abs(lightness(shot.at(x, y)) - ground) > 90.0;
        return n;
    }
    /** The details' drawn background over the window: opaque and readable, the name given. */
    void expectDrawnDetails(KestrinVST3_Editor& editor, const WindowShot& before, const WindowShot& after,
                            BrowserDetailsPane& details, const char* name)
    {
        ASSERT_TRUE(details.isShown());
        ASSERT_NE(details.getDrawnBackground(), nullptr) << "the built image archive has no details picture";
        EXPECT_STREQ(details.getNameDisplay()->getTextPointer(), name);
        const CRect area = inWindow(editor, details.getDrawnBackground()->getViewSize());
        EXPECT_GT(changedShare(before, after, area), 0.85) << "the pane covers what the window showed";
        // A bare spot of the panel (bottom left, under the credit strip) has the panel's colour.
        const CColor panel = after.at(int(area.left) + 20, int(area.bottom) - 20);
        EXPECT_NEAR(panel.red, 30, 4);
        EXPECT_NEAR(panel.green, 33, 4);
        EXPECT_NEAR(panel.blue, 40, 4);
        const CRect nameBox = inWindow(editor, details.getNameDisplay()->getViewSize());
        EXPECT_GT(clearPixels(after, nameBox, CPoint(nameBox.right - 3, nameBox.top + 2)), 30)
            << "the name reads";
        const CRect close = inWindow(editor, details.getCloseArea()->getViewSize());
        EXPECT_GT(clearPixels(after, close, CPoint(close.right - 4, close.top + 4)), 20) << "Close reads";
    }
    void chooseRow(KestrinVST3_Editor& editor, SynthEnginePane& partEditor, SimpleBrowserPane& browser,
                   int row)
    {
        editor.getFrame()->renderToImage(); // the list learns where its columns lie when drawn
        GOTextList* rows = browser.getList()->getList();
        const CRect& box = rows->getViewSize();
        const CCoord top = box.top + row * rows->getLineHeight();
        const CPoint at =
            inWindow(editor, CRect(box.left + 10, top + 2, box.left + 120, top + rows->getLineHeight()))
                .getCenter();
        editor.getFrame()->injectMouseDown(at, kLButton);
        editor.getFrame()->injectMouseUp(at, kLButton);
        waitForTheLoad(partEditor);
        EXPECT_EQ(rows->getSelectedIndex(), row) << "the row was chosen";
    }
};

TEST_F(PopupBackgroundEditorTest, TheDetailsOverTheMainPageAndTheBrowserAreDrawnOpaqueAndNameTheLoadedPatch)
{
    fs::path library, user;
    const fs::path folder = useSineAndUserLibraries("nimbra-popup-details", library, user);
    ASSERT_FALSE(HasFailure());
    auto& part = *static_cast<KestrinEngine*>(master().getPart(0));
    {
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        SynthEnginePane* partEditor = partOneEditor(*editor);
        ASSERT_NE(partEditor, nullptr);
        partEditor->selectTab(SynthEnginePane::kMainPage, false);
        auto* main = dynamic_cast<PerPartMainPane*>(partEditor->getPage(SynthEnginePane::kMainPage));
        ASSERT_NE(main, nullptr);
        part.setPatchExtension("prt_nbr");
        ASSERT_EQ(part.loadPatchFromFile((library / "Keys" / "Other Keys.prt_nbr").c_str(), "Core Library",
                                         SynthPartBrowserPane::kBrowserLoadMask),
                  1);
        const auto shown = [&] { return std::string(main->getPatchNameDisplay()->getTextPointer()); };
        for (int i = 0; i < 100 && shown() != "Other Keys"; ++i)
            context->runFor(20);
        ASSERT_EQ(shown(), "Other Keys");

        // The Main page's "Details" button lends the browser's details over the page.
        const WindowShot mainPage = shoot(window, *editor);
        clickOn(*editor, main->getDetailsButton());
        BrowserDetailsPane* lent = partEditor->getLentPatchDetails();
        ASSERT_NE(lent, nullptr);
        const WindowShot mainDetails = shoot(window, *editor);
        expectDrawnDetails(*editor, mainPage, mainDetails, *lent, "Other Keys");
        EXPECT_GT(writeEditorPng(*editor, "popup-details-over-main-page.png"), 0);

        // The browser's own details button, after a row chosen with a click: the details of that patch.
        SynthPartBrowserPane* browser = showBrowser(*partEditor);
        ASSERT_NE(browser, nullptr);
        ASSERT_EQ(rowTexts(*browser),
                  (std::vector<std::string>{"Clean Sine Tone", "Other Keys", "User Sine"}));
        chooseRow(*editor, *partEditor, *browser, 2);
        BrowserDetailsPane* details = browser->getDetailsPane();
        ASSERT_NE(details, nullptr);
        EXPECT_FALSE(details->isShown());
        const WindowShot browserPage = shoot(window, *editor);
        ASSERT_GT(browser->getDetailsButton()->getViewSize().getWidth(), 0)
            << "the details button has its image";
        clickOn(*editor, browser->getDetailsButton());
        const WindowShot browserDetails = shoot(window, *editor);
        expectDrawnDetails(*editor, browserPage, browserDetails, *details, "User Sine");
        // The browser's entry name, which reaches into the pane's title band, lies behind the pane.
        const CRect band = details->getDrawnBackground()->getViewSize();
        const CRect underName =
            inWindow(*editor, CRect(browser->getEntryNameDisplay()->getViewSize())
                                  .bound(CRect(band.left + 4, band.top + 4, band.right - 4, band.top + 40)));
        ASSERT_FALSE(underName.isEmpty());
        EXPECT_EQ(clearPixels(browserDetails, underName, CPoint(underName.left + 1, underName.top + 1)), 0);
        EXPECT_GT(writeEditorPng(*editor, "popup-details-over-browser.png"), 0);

        // The drawn close area closes it, and the browser shows again.
        clickOn(*editor, details->getCloseArea());
        EXPECT_FALSE(details->isShown());
        const CRect area = inWindow(*editor, details->getDrawnBackground()->getViewSize());
        EXPECT_LT(changedShare(browserPage, shoot(window, *editor), area), 0.05);
        window.close();
    }
    fs::remove_all(folder);
}

TEST_F(PopupBackgroundEditorTest, TheTagEditorIsDrawnOpaqueOverTheBrowserAndAValueClickedInItIsStored)
{
    fs::path library, user;
    const fs::path folder = useSineAndUserLibraries("nimbra-popup-tags", library, user);
    ASSERT_FALSE(HasFailure());
    // A mood the index knows, so that the tag editor offers it as a value button.
    auto& part = *static_cast<KestrinEngine*>(master().getPart(0));
    ASSERT_EQ(
        part.savePatchFile((library / "Keys" / "Other Keys.prt_nbr").c_str(), "Core Library", "Mood=Mellow;"),
        1);
    SynthPartBrowserPane::setPatchIndex(nullptr);
    index.reset();
    fs::remove(library / "prt_nbr.index"); // read again from the files
    useLibraries(library, user);
    {
        SaveChooser dialogs("");
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = nullptr;
        SynthEnginePane* partEditor = nullptr;
        SynthPartBrowserPane* browser = openPartOneBrowser(window, editor, partEditor);
        ASSERT_NE(browser, nullptr);
        ASSERT_EQ(rowTexts(*browser),
                  (std::vector<std::string>{"Clean Sine Tone", "Other Keys", "User Sine"}));
        chooseRow(*editor, *partEditor, *browser, 2);

        const WindowShot before = shoot(window, *editor);
        clickOn(*editor, browser->getEditTagsButton());
        EditTagsPane& tags = *browser->getEditTagsPane();
        ASSERT_TRUE(tags.isShown());
        ASSERT_NE(tags.getDrawnBackground(), nullptr) << "the built image archive has no tag editor picture";
        tags.addType("Mood");
        const WindowShot after = shoot(window, *editor);
        EXPECT_GT(writeEditorPng(*editor, "popup-tag-editor.png"), 0);

        const CRect area = inWindow(*editor, tags.getDrawnBackground()->getViewSize());
        EXPECT_GT(changedShare(before, after, area), 0.8) << "the editor covers the browser";
        const CRect label = inWindow(*editor, tags.getTypeLabel(0)->getViewSize());
        EXPECT_STREQ(tags.getTypeLabel(0)->getTextPointer(), "Mood");
        EXPECT_GT(clearPixels(after, label, CPoint(label.right - 3, label.top + 3)), 30)
            << "the type label reads";
        const CRect save = inWindow(*editor, tags.getSaveArea()->getViewSize());
        EXPECT_GT(clearPixels(after, save, CPoint(save.right - 4, save.top + 4)), 20) << "Save reads";
        // The browser's marked-items button lies behind the editor: nothing dark where it was.
        const CRect share = inWindow(*editor, browser->getMarkedItemsButton()->getViewSize());
        ASSERT_GT(share.getWidth(), 0);
        int dark = 0;
        for (int y = int(share.top); y < int(share.bottom); ++y)
            for (int x = int(share.left); x < int(share.right); ++x)
                dark += lightness(after.at(x, y)) < 150.0;
        EXPECT_EQ(dark, 0);
        const CColor saveFill = after.at(int(save.left) + 4, int(save.top) + 4);
        EXPECT_LT(saveFill.red, 100);
        EXPECT_GT(saveFill.blue, 150);
        // The tag editor reaches over the header's place, which the browser keeps clear of the master gain
        // slider (the editor's picture covers the area, above).
        KestrinMasterPane& top = *editor->getMasterPane();
        const CRect gain = inWindow(*editor, top.getMasterGain()->getViewSize());
        ASSERT_TRUE(gain.rectOverlap(area));
        EXPECT_FALSE(top.getMasterGain()->isVisible());
        const CRect heading =
            inWindow(*editor, CRect(962, 104, 1138, 126).offset(tags.getDrawnBackground()->getViewSize().left,
                                                                 tags.getDrawnBackground()->getViewSize().top));
        EXPECT_GT(clearPixels(after, heading, CPoint(heading.right - 3, heading.top + 3)), 30)
            << "the Values heading reads";

        // The value offered, clicked through the cover, and stored with the drawn Save area.
        GOTextDisplayOnOff* mellow = nullptr;
        for (GOTextDisplayOnOff* button : tags.getValueButtons())
            if (std::string(button->getTextPointer()) == "Mellow" && button->isVisible()) mellow = button;
        ASSERT_NE(mellow, nullptr);
        clickOn(*editor, mellow);
        EXPECT_TRUE(tags.getUserTags().contains("Mood", "Mellow"));
        clickOn(*editor, tags.getSaveArea());
        EXPECT_FALSE(tags.isShown());
        EXPECT_FALSE(top.getMasterGain()->isVisible()) << "the browser still shows";
        EXPECT_LT(changedShare(before, shoot(window, *editor), gain), 0.05) << "the browser is back after Save";
        EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front();
        window.close();
    }
    SimpleEntryDescriptor entry;
    entry.name = "User Sine";
    entry.library = "My Sounds";
    XjStringList moods;
    ASSERT_TRUE(makeCoreAndUserPatchIndex(library, user)->getEntryAttributeValues(entry, "Mood", moods));
    EXPECT_GE(moods.indexOfText("Mellow", true), 0);
    fs::remove_all(folder);
}
} // namespace EditorPopupBackgrounds
