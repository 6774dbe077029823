// The Custom page's frame pages over a real part engine: without pages the three-way switch chooses the
// patch image, the Info page or the Settings page (clicked, kept over a skin re-read, hidden on the MLCC
// page, gone with pages); the Info page shows the patch's name and word-wrapped description, drawn at both
// magnifications; "Legal Info" and "Help" open only their own documents, and only when they exist; a skin
// file places the Info and Settings widgets, the part image and "Help" at its positions (drawn there, with the
// skin's button images, at both magnifications), never on the inspector; the patch's picture shows on the
// image and Info pages and follows each new patch.

#include "gui/panes/custom/tests/CustomPageTest.h"
#include "gui/panes/custom/tests/CustomSkinArt.h"
#include "gui/panes/tests/PaneImages.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "foundation/XjString.h"
#include "gui/panes/custom/CustomSettingsControls.h"
#include "gui/panes/common/VelocityCurveAndGlidePane.h"
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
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

void writePng(const std::string& path, int width, int height, const CColor& colour = CColor(204, 77, 26, 255))
{
    writeArtPng(path, width, height, colour);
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

namespace
{
/** A frame widget a skin file places: where its corner must be, and the colour of its skin image (if any). */
struct PlacedWidget
{
    const char* name;
    std::function<CControl*(CustomPane&)> widget;
    CPoint corner;
    /** The pages (bits 1 << page id) it shows on. */
    int pages;
    CColor colour = kTransparentCColor;
};

/** Renders frame at scale (the frame sized to match). */
std::unique_ptr<CDrawContext> renderAt(CFrame& frame, double scale)
{
    CFrame::setMagnification(scale);
    frame.setSize(std::lround(1160 * scale), std::lround(670 * scale));
    return frame.renderToImage();
}
} // namespace

TEST_F(CustomFramePages, ASkinFilePlacesTheFrameWidgetsAtItsPositionsAndDrawsThemThereAtBothMagnifications)
{
    // The page origin is (270, 55); "ImageInfoSettings" (-10, 5) moves the whole area, "Info" (-200, 20) the
    // Info page's widgets as well.
    const CColor learnColour(20, 200, 40, 255), legalColour(200, 20, 180, 255), helpColour(30, 60, 220, 255);
    std::filesystem::create_directories(folder + "/Lib/Custom Graphics");
    writePng(folder + "/Lib/Custom Graphics/LearnMoreButton.png", 60, 40, learnColour);
    writePng(folder + "/Lib/Custom Graphics/LegalInfoButton.png", 60, 40, legalColour);
    writePng(folder + "/Lib/Custom Graphics/HelpButton.png", 40, 40, helpColour);
    writePng(folder + "/Lib/Custom Graphics/LockButton.png", 20, 40);
    useLibrarySkin("Lib", "ImageInfoSettingsX='-10' ImageInfoSettingsY='5' InfoX='-200' InfoY='20' "
                          "LearnMoreX='-250' LearnMoreY='-200' LegalInfoX='-100' LegalInfoY='-200' HelpX='-400' "
                          "HelpY='0' ImageX='-250' ImageY='150' ImageWidth='200' ImageHeight='100' OctaveX='0' "
                          "OctaveY='-150' GainX='40' GainY='60' BendUpX='-300' BendUpY='-30' BendDownX='-200' "
                          "BendDownY='-61' VelCurveX='-300' VelCurveY='50'");
    ASSERT_TRUE(page->isFramePlacedBySkin());
    CustomSettingsControls& settings = *page->getSettingsControls();
    constexpr int image = 1 << CustomPane::kImagePage, info = 1 << CustomPane::kInfoPage;
    constexpr int settingsPage = 1 << CustomPane::kSettingsPage;
    const PlacedWidget widgets[] = {
        {"Info text", [](CustomPane& p) { return p.getInfoText(); }, CPoint(295, 263), info},
        {"Learn More", [](CustomPane& p) { return p.getLearnMoreButton(); }, CPoint(525, 101), info, learnColour},
        {"Legal Info", [](CustomPane& p) { return p.getLegalInfoButton(); }, CPoint(675, 101), info, legalColour},
        {"Help", [](CustomPane& p) { return p.getHelpButton(); }, CPoint(717, 60), image | info | settingsPage,
         helpColour},
        {"part image", [](CustomPane& p) { return p.getPartImage(); }, CPoint(297, 380), image | info},
        {"Octave", [](CustomPane& p) { return p.getOctaveMenu(); }, CPoint(496, 157), settingsPage},
        {"Gain", [](CustomPane& p) { return p.getGainMenu(); }, CPoint(300, 150), settingsPage},
        {"Bend up", [&](CustomPane&) { return settings.getBendUpMenu(); }, CPoint(346, 246), settingsPage},
        {"Bend down", [&](CustomPane&) { return settings.getBendDownMenu(); }, CPoint(446, 246), settingsPage},
        {"velocity lock", [&](CustomPane&) { return settings.getVelocityLock(); }, CPoint(629, 317), settingsPage},
    };
    EXPECT_EQ(page->getPartImage()->getViewSize(), CRect(297, 380, 497, 480)) << "the skin's image size";
    // The compact view's preset menu stands at (55, 114) from the view's origin (460, 340).
    EXPECT_EQ(settings.getVelocityView()->getPresetMenu()->getViewSize().getTopLeft(), CPoint(515, 454));
    for (const PlacedWidget& w : widgets)
    {
        SCOPED_TRACE(w.name);
        CControl* control = w.widget(*page);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->getViewSize().getTopLeft(), w.corner);
        if (w.colour != kTransparentCColor)
        {
            EXPECT_NE(dynamic_cast<GOKickButton*>(control), nullptr) << "the skin's image";
        }
    }

    // Each page draws its widgets where they stand, the skin's images in their colours.
    CFrame frame(CRect(0, 0, 1160, 670), nullptr);
    frame.addView(page.get());
    for (int pageId : {int(CustomPane::kImagePage), int(CustomPane::kInfoPage), int(CustomPane::kSettingsPage)})
    {
        clickCell(page->getImageInfoSettingsSwitch(), pageId);
        ASSERT_EQ(page->getShownPage(), pageId);
        for (double scale : {1.0, 1.2})
        {
            auto shown = renderAt(frame, scale);
            ASSERT_NE(shown, nullptr);
            EXPECT_TRUE(shown->savePng(std::string(NIMBRA_BUILD_DIR) + "/custom-skin-frame-" + std::to_string(pageId) +
                                       (scale == 1.0 ? "-1.0" : "-1.2") + ".png"));
            for (const PlacedWidget& w : widgets)
            {
                SCOPED_TRACE(std::string(w.name) + (scale == 1.0 ? " at 1.0" : " at 1.2"));
                CControl* control = w.widget(*page);
                EXPECT_EQ(control->isVisible(), (w.pages & (1 << pageId)) != 0) << "page " << pageId;
                if (!control->isVisible()) continue;
                const CRect box = control->getViewSize();
                if (w.colour != kTransparentCColor)
                {
                    EXPECT_GT(widgettest::countPixels(*shown, box, w.colour, scale, 6),
                              box.getWidth() * box.getHeight() * scale * scale * 0.8);
                }
            }
        }
        CFrame::setMagnification(1.0);
        frame.setSize(1160, 670);
    }
    // The menus and the text are drawn where they stand: their areas differ from the image page's.
    clickCell(page->getImageInfoSettingsSwitch(), 0);
    auto imagePage = renderAt(frame, 1.2);
    clickCell(page->getImageInfoSettingsSwitch(), 2);
    auto settingsShown = renderAt(frame, 1.2);
    for (CControl* menu : {static_cast<CControl*>(page->getOctaveMenu()), static_cast<CControl*>(settings.getBendUpMenu()),
                           static_cast<CControl*>(settings.getBendDownMenu())})
        EXPECT_GT(differingPixels(*imagePage, *settingsShown, frame.contentToWindow(menu->getViewSize())), 20);
    CFrame::setMagnification(1.0);
    frame.setSize(1160, 670);
    frame.removeView(page.get(), false);
}

TEST_F(CustomFramePages, FrameWidgetsStayInThePageAreaAndTheDrawnButtonsStandInForMissingImages)
{
    // A skin file without positions puts "Learn More" at x 985 and "Help" at 1117 of this editor: on the
    // inspector. They are kept inside the page area (left of x 875), as are wild positions.
    const char* const skins[] = {"HelpX='0' HelpY='0'",
                                 "HelpX='5000' HelpY='-5000' LearnMoreX='-99999' LearnMoreY='99999' OctaveX='2147483647' "
                                 "ImageWidth='100000' ImageHeight='-5' VelCurveX='900' VelCurveY='900' InfoTextWidth='9000'"};
    const CRect pageArea(CustomPane::kOriginX, CustomPane::kOriginY, CustomPane::kPageRight, 660);
    for (const char* attributes : skins)
    {
        SCOPED_TRACE(attributes);
        useLibrarySkin("Lib", attributes);
        ASSERT_TRUE(page->isFramePlacedBySkin());
        CustomSettingsControls& settings = *page->getSettingsControls();
        for (CControl* c : {page->getLearnMoreButton(), page->getHelpButton(), static_cast<CControl*>(page->getInfoText()),
                            static_cast<CControl*>(page->getPartImage()), static_cast<CControl*>(page->getOctaveMenu()),
                            static_cast<CControl*>(page->getGainMenu()), static_cast<CControl*>(settings.getBendUpMenu()),
                            static_cast<CControl*>(settings.getBendDownMenu())})
        {
            const CRect box = c->getViewSize();
            EXPECT_TRUE(box.left >= pageArea.left && box.right <= pageArea.right && box.top >= pageArea.top &&
                        box.bottom <= pageArea.bottom)
                << box.left << "," << box.top << " " << box.right << "," << box.bottom;
        }
        const CRect view = settings.viewArea();
        EXPECT_TRUE(view.left >= pageArea.left && view.right <= pageArea.right && view.top >= pageArea.top &&
                    view.bottom <= pageArea.bottom);
        // No images in this skin: the drawn buttons, "Help" with its text; "Legal Info" never shows without its image.
        auto* help = dynamic_cast<GOTextDisplayOnOff*>(page->getHelpButton());
        ASSERT_NE(help, nullptr);
        EXPECT_STREQ(help->getTextPointer(), "Help");
        EXPECT_TRUE(help->isVisible());
        ASSERT_NE(dynamic_cast<GOTextDisplayOnOff*>(page->getLearnMoreButton()), nullptr);
        clickCell(page->getImageInfoSettingsSwitch(), 1);
        EXPECT_TRUE(page->getLearnMoreButton()->isVisible());
        EXPECT_FALSE(page->getLegalInfoButton()->isVisible());
    }
    // A patch of a library without a skin file: the page's own layout again, and no Help button.
    part->setSourceNames("Plain", "Plain Patch");
    page->rebuildPage(true);
    EXPECT_FALSE(page->isFramePlacedBySkin());
    EXPECT_FALSE(page->getHelpButton()->isVisible());
    EXPECT_EQ(page->getSettingsControls()->getPlacement().view, CPoint(CustomPane::kOriginX + 170, CustomPane::kOriginY + 76));
}

TEST_F(CustomFramePages, ThePatchPictureShowsOnTheImageAndInfoPagesAndFollowsEachPatch)
{
    struct Patch
    {
        const char* file;
        CColor colour;
    };
    const Patch patches[] = {{"Pads/Warm Pad.prt_nbr", CColor(220, 30, 30, 255)},
                             {"Keys/Glass Keys.prt_nbr", CColor(30, 30, 220, 255)},
                             {"Pads/Slow Pad.prt_nbr", CColor(220, 30, 30, 255)}};
    for (const Patch& p : patches)
    {
        const std::filesystem::path picture = std::filesystem::path(folder) / "Lib" / p.file;
        std::filesystem::create_directories(picture.parent_path());
        ASSERT_TRUE(widgettest::writeJpegWithCjpeg((picture.parent_path() / "default.jpg").string(), 64, 32, p.colour.red,
                                                   p.colour.green, p.colour.blue))
            << "cjpeg is needed (libjpeg-turbo-progs)";
    }
    CFrame frame(CRect(0, 0, 1160, 670), nullptr);
    frame.addView(page.get());
    const int knob = create(7);
    for (const Patch& p : patches)
    {
        SCOPED_TRACE(p.file);
        const std::filesystem::path file = std::filesystem::path(folder) / "Lib" / p.file;
        // The editor repeats the trigger's value 1 with each load and with each refresh of its values: a refresh
        // of the same patch leaves the page as it is (the selection stays), another patch is new.
        page->selectOnly(knob);
        page->setParameterValue(PartEditorIds::partBase(kPagePart) + CustomPane::kPatchLoadedId, 1.0f);
        EXPECT_EQ(page->firstSelected(), p.file == patches[0].file ? -1 : knob) << "the same patch, refreshed";
        part->setPatchIdentityFromPath(file.c_str());
        page->selectOnly(knob);
        page->setParameterValue(PartEditorIds::partBase(kPagePart) + CustomPane::kPatchLoadedId, 1.0f);
        EXPECT_EQ(page->firstSelected(), -1) << "a new patch clears the selection";
        GOCanvasWithBitmapFromDiskFile* image = page->getPartImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(std::filesystem::path(image->getImagePath().getText()).parent_path(), file.parent_path());
        for (int cell : {0, 1, 2})
        {
            clickCell(page->getImageInfoSettingsSwitch(), cell);
            EXPECT_EQ(image->isVisible(), cell != 2) << "page " << cell;
            if (cell == 2) continue;
            // The picture loads in the background: drawn once it is there.
            auto shown = renderAt(frame, 1.0);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!image->isLoaded() && std::chrono::steady_clock::now() < deadline)
                shown = renderAt(frame, 1.0);
            ASSERT_TRUE(image->isLoaded());
            for (double scale : {1.0, 1.2})
            {
                shown = renderAt(frame, scale);
                const CRect box = image->getViewSize();
                EXPECT_GT(widgettest::countPixels(*shown, box, p.colour, scale, 12),
                          box.getWidth() * box.getHeight() * scale * scale * 0.5)
                    << "page " << cell << " at " << scale;
            }
            CFrame::setMagnification(1.0);
            frame.setSize(1160, 670);
        }
    }
    // The MLCC page hides it.
    clickCell(page->getImageInfoSettingsSwitch(), 0);
    page->setMlcc(true);
    EXPECT_FALSE(page->getPartImage()->isVisible());
    page->setMlcc(false);
    EXPECT_TRUE(page->getPartImage()->isVisible());
    frame.removeView(page.get(), false);
}
