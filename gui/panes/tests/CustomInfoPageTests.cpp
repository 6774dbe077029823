// The Custom page's frame pages over a real part engine: without pages the three-way switch chooses the
// patch image, the Info page or the Settings page (clicked, kept over a skin re-read, hidden on the MLCC
// page, gone with pages); the Info page shows the patch's name and word-wrapped description, drawn at both
// magnifications; "Legal Info" and "Help" open only their own documents, and only when they exist.

#include "gui/panes/tests/CustomPageTest.h"
#include "gui/panes/tests/PaneImages.h"

#include "foundation/XjString.h"
#include "gui/toolkit/GOPopupMenu.h"
#include "gui/toolkit/GORadioButtons.h"
#include "gui/toolkit/GOTextDisplay.h"
#include "gui/toolkit/GOTextList.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
/** A click in the middle of cell (0..2) of the three-way switch. */
void clickCell(GORadioButtonBar* bar, int cell)
{
    ASSERT_NE(bar, nullptr);
    const CRect box = bar->getViewSize();
    CPoint p(box.left + box.getWidth() * (cell + 0.5) / 3.0, box.getCenter().y);
    bar->onMouseDown(p, kLButton);
    bar->onMouseUp(p, 0);
}

void press(CControl* button)
{
    ASSERT_NE(button, nullptr);
    CPoint p = button->getViewSize().getCenter();
    button->onMouseDown(p, kLButton);
    button->onMouseUp(p, 0);
}

/** All lines of list, joined by single spaces. */
std::string joinedLines(const GOTextList& list)
{
    std::string out;
    char line[512];
    for (int i = 0; i < list.getLineCount(); ++i)
    {
        list.getLineText(i, line, sizeof(line));
        std::string text(line);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out += (out.empty() ? "" : " ") + text;
    }
    return out;
}

void writePng(const std::string& path, int width, int height)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.8, 0.3, 0.1);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}
} // namespace

class CustomFramePages : public CustomPage
{
protected:
    /** Gives the part the library "Lib" whose skin file holds attributes, with the listed images; reads it. */
    void useSkin(const std::string& attributes, const std::vector<std::string>& images = {})
    {
        std::filesystem::create_directories(folder + "/Lib/Custom Graphics");
        for (const std::string& image : images) writePng(folder + "/Lib/Custom Graphics/" + image + ".png", 90, 17);
        useLibrarySkin("Lib", attributes);
    }
    /** The part engine's data folder, without its closing slash. */
    std::string dataFolder()
    {
        XjString text;
        part->getDataFolder(text);
        std::string path = text.getText() != nullptr ? text.getText() : "";
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        return path;
    }
};

TEST_F(CustomFramePages, WithoutPagesTheSwitchChoosesTheImageTheInfoOrTheSettingsPage)
{
    GORadioButtonBar* bar = page->getImageInfoSettingsSwitch();
    ASSERT_NE(bar, nullptr) << "a page without pages has the switch";
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(page->getShownPage(), CustomPane::kImagePage);

    struct Case
    {
        int cell, pageId;
        bool learnMore, gain, infoText;
    };
    for (const Case& c : {Case{2, CustomPane::kSettingsPage, false, true, false},
                          Case{1, CustomPane::kInfoPage, true, false, true},
                          Case{0, CustomPane::kImagePage, false, false, false}})
    {
        SCOPED_TRACE(c.cell);
        clickCell(page->getImageInfoSettingsSwitch(), c.cell);
        EXPECT_EQ(page->getShownPage(), c.pageId);
        EXPECT_EQ(page->getLearnMoreButton()->isVisible(), c.learnMore);
        EXPECT_EQ(page->getGainMenu()->isVisible(), c.gain);
        EXPECT_EQ(page->getInfoText()->isVisible(), c.infoText);
        EXPECT_EQ(page->shownUserPage(), 0) << "page 0's controls stay behind";
    }

    // A control made with the Info page up still goes to page 0 and is built.
    clickCell(page->getImageInfoSettingsSwitch(), 1);
    const int knob = create(7);
    ASSERT_GE(knob, 0);
    EXPECT_EQ(record(knob).page, 0);
    EXPECT_NE(page->controlWidget(knob), nullptr);

    // A skin re-read (a new patch) replaces the switch and keeps its choice.
    page->setParameterValue(PartEditorIds::partBase(kPagePart) + CustomPane::kPatchLoadedId, 0.41f);
    ASSERT_NE(page->getImageInfoSettingsSwitch(), nullptr);
    EXPECT_EQ(page->getShownPage(), CustomPane::kInfoPage);
    EXPECT_FLOAT_EQ(page->getImageInfoSettingsSwitch()->getValue(), 0.5f);

    // The MLCC page hides it; leaving it returns to what the switch chooses.
    page->setMlcc(true);
    EXPECT_FALSE(page->getImageInfoSettingsSwitch()->isVisible());
    page->setMlcc(false);
    EXPECT_TRUE(page->getImageInfoSettingsSwitch()->isVisible());
    EXPECT_EQ(page->getShownPage(), CustomPane::kInfoPage);

    // With pages the bar takes its place.
    useSkin("ImageInfoSettings='FixedImageMultiPages'");
    EXPECT_EQ(page->getImageInfoSettingsSwitch(), nullptr);
    EXPECT_NE(page->getPageBarEntry(0), nullptr);
}

TEST_F(CustomFramePages, TheInfoPageShowsThePatchsNameAndDescriptionAtBothMagnifications)
{
    const std::string description =
        "A slow pad of four detuned saws under a gentle low-pass that opens with the mod wheel, with a long "
        "release for sustained chords and a little chorus on the common rack.";
    page->setPatchDescriptionLookup([&] { return description; });
    part->setSourceNames("Lib", "Warm Pad");
    CFrame frame(CRect(0, 0, 1160, 670), nullptr);
    frame.addView(page.get());
    auto imagePage = frame.renderToImage();

    clickCell(page->getImageInfoSettingsSwitch(), 1);
    ASSERT_EQ(page->getShownPage(), CustomPane::kInfoPage);
    EXPECT_STREQ(page->getInfoPatchName()->getTextPointer(), "Warm Pad");
    GOTextList* text = page->getInfoText();
    EXPECT_GT(text->getLineCount(), 1) << "word-wrapped into the text's width";
    EXPECT_EQ(joinedLines(*text), description);
    EXPECT_FALSE(page->getLegalInfoButton()->isVisible()) << "no skin image for it";

    auto infoPage = frame.renderToImage();
    const CRect box = text->getViewSize();
    EXPECT_GT(differingPixels(*imagePage, *infoPage, box), 300) << "the description is drawn";
    for (double scale : {1.0, 1.2})
    {
        CFrame::setMagnification(scale);
        frame.setSize(std::lround(1160 * scale), std::lround(670 * scale));
        auto image = frame.renderToImage();
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(image->savePng(std::string(NIMBRA_BUILD_DIR) + "/custom-info-page-" + (scale == 1.0 ? "1.0" : "1.2") + ".png"));
    }
    CFrame::setMagnification(1.0);
    frame.setSize(1160, 670);

    // A new description arrives with the next showing of the page.
    clickCell(page->getImageInfoSettingsSwitch(), 0);
    page->setPatchDescriptionLookup([] { return std::string("Short."); });
    clickCell(page->getImageInfoSettingsSwitch(), 1);
    EXPECT_EQ(joinedLines(*text), "Short.");
    frame.removeView(page.get(), false);
}

TEST_F(CustomFramePages, LegalInfoAndHelpOpenOnlyTheirOwnDocumentsWhenTheyExist)
{
    std::vector<std::string> opened;
    page->setDocumentOpener([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    // Without a skin: no Help button, no Legal Info button.
    EXPECT_FALSE(page->getHelpButton()->isVisible());
    useSkin("HelpX='0' HelpY='0'", {"LegalInfoButton"});
    EXPECT_TRUE(page->getHelpButton()->isVisible()) << "the skin places it";
    clickCell(page->getImageInfoSettingsSwitch(), 1);
    ASSERT_TRUE(page->getLegalInfoButton()->isVisible()) << "on the Info page, with the skin's image";

    // Neither document exists yet: nothing is opened.
    press(page->getLegalInfoButton());
    press(page->getHelpButton());
    EXPECT_TRUE(opened.empty());

    const std::string data = dataFolder();
    const std::string legal = data + "/Documentation/Soundsource Legal Info/index.html";
    const std::string help = data + "/Documentation/index.html";
    std::filesystem::create_directories(data + "/Documentation/Soundsource Legal Info");
    std::ofstream(legal) << "<html></html>";
    std::ofstream(help) << "<html></html>";
    press(page->getLegalInfoButton());
    ASSERT_EQ(opened, (std::vector<std::string>{legal}));

    // Help opens only for a library among the folder's factory patches; a library name is one folder.
    std::filesystem::create_directories(data + "/Settings Library/Patches/Factory/Lib");
    struct Case
    {
        const char* library;
        bool opens;
    };
    for (const Case& c : {Case{"Lib", true}, Case{"Other", false}, Case{"", false}, Case{"..", false},
                          Case{"../Factory/Lib", false}, Case{"Lib/../Lib", false}})
    {
        SCOPED_TRACE(c.library);
        opened.clear();
        part->setSourceNames(c.library, "Warm Pad");
        EXPECT_EQ(page->openHelp(), c.opens);
        EXPECT_EQ(opened, c.opens ? std::vector<std::string>{help} : std::vector<std::string>{});
    }
    part->setSourceNames("Lib", "Warm Pad");
    opened.clear();
    press(page->getHelpButton());
    EXPECT_EQ(opened, (std::vector<std::string>{help})) << "the button opens it";
}
