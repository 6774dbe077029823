// Popup panes (shown, hidden, hidden by broadcasts, the progress popup) and the
// splash pane with its information page.

#include "gui/toolkit/menus/tests/FolderEngine.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "engine/part/XjEngine.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjString.h"
#include "foundation/tests/TempFolder.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/panes/GOPopupPane.h"
#include "gui/toolkit/controls/GOProgressBarControl.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/text/MultiColumnTextScrollablePane.h"
#include "gui/toolkit/panes/SplashPaneTwoModes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace widgettest
{
namespace
{
class CountingPopup : public GOPopupPane
{
public:
    using GOPopupPane::GOPopupPane;
    // Does nothing but count, so a test can tell a hide through setShown from one caused by a
    // broadcast.
    void onHide() override { ++hides; }
    int hides = 0;
};

using widgettest::FolderEngine;

void writeFile(const std::filesystem::path& path, size_t bytes)
{
    writeTestFile(path.string(), std::string(bytes, 'x'));
}

class SplashPane : public ::testing::Test
{
protected:
    // The bitmap cache is one shared instance, so it is emptied before and after each test to keep
    // bitmaps from passing between them. The archive path is set after the clearing, ready for the
    // first image a pane asks for.
    void SetUp() override
    {
        GuiBitmapCache::instance().clear();
        GuiBitmapCache::instance().getLoader().setArchivePath(NIMBRA_EDITOR_IMAGES_ARCHIVE);
    }
    void TearDown() override { GuiBitmapCache::instance().clear(); }
};
} // namespace

TEST(PopupPane, StartsHiddenAtItsPlaceAndHidesOnBroadcasts)
{
    WidgetListener parent;
    CountingPopup popup(nullptr, &parent, 30, 40, 100, 50, 0, -1);
    // A null bitmap means that no background canvas is made at all.
    EXPECT_EQ(popup.getBackgroundCanvas(), nullptr);
    EXPECT_FALSE(popup.isShown());
    // The content page takes over the position given to the constructor, here (30, 40).
    EXPECT_EQ(popup.getContentPage()->getViewSize().left, 30);
    EXPECT_EQ(popup.getContentPage()->getViewSize().top, 40);

    popup.setShown(true, nullptr);
    EXPECT_TRUE(popup.isShown());
    popup.setShown(false, nullptr);
    EXPECT_FALSE(popup.isShown());
    // Hiding through setShown calls onHide once; showing does not call it.
    EXPECT_EQ(popup.hides, 1);

    struct Case
    {
        int code;
        bool staysShown;
    };
    for (const Case& c : {Case{0, false}, Case{3, false}, Case{4, false}, Case{6, true}})
    {
        // Shown again for each code, because the previous one may have hidden it. Codes 0, 3 and 4
        // hide the popup and 6 leaves it alone.
        popup.setShown(true, nullptr);
        popup.broadcast(c.code);
        EXPECT_EQ(popup.isShown(), c.staysShown) << "code " << c.code;
    }
    EXPECT_EQ(popup.hides, 1) << "broadcasts hide without onHide";
    // Code 6 came last and left the popup shown, so it is hidden here before it goes out of scope.
    popup.setShown(false, nullptr);
}

TEST(PopupPane, BackgroundImageIsDrawnOnlyWhileShown)
{
    Strip strip(100, 50, {CColor(0, 200, 0, 255)});
    WidgetListener parent;
    GOPopupPane popup(strip.get(), &parent, 30, 40, 100, 50, 0, -1);
    ASSERT_NE(popup.getBackgroundCanvas(), nullptr);
    for (double scale : {1.0, 1.2})
    {
        // Needed on the second pass, since the first scale ends with the popup shown.
        popup.setShown(false, nullptr);
        // Both pictures are sampled at (60, 60), inside the popup's 30..130 by 40..90, so the
        // shown state is the only difference between them.
        auto hidden = renderInPlace(popup, scale);
        EXPECT_FALSE(near(pixelAt(*hidden, 60, 60, scale), CColor(0, 200, 0, 255))) << scale;
        popup.setShown(true, nullptr);
        auto shown = renderInPlace(popup, scale);
        EXPECT_TRUE(near(pixelAt(*shown, 60, 60, scale), CColor(0, 200, 0, 255))) << scale;
        savePicture(*shown, "popup-pane-" + std::to_string(int(scale * 10)));
    }
}

TEST(ProgressBarPane, ReportedProgressShowsThePopup)
{
    GOProgressBarPane progress(nullptr, 10, 10, 200, 20, "Loading");
    EXPECT_FALSE(progress.isShown());
    EXPECT_EQ(progress.getBar()->getPercent(), 0);
    progress.setProgress(40);
    // Reporting progress is enough to show the popup; setShown is not called.
    EXPECT_TRUE(progress.isShown());
    EXPECT_EQ(progress.getBar()->getPercent(), 40);
    progress.setProgress(150);
    EXPECT_TRUE(progress.isShown());
    // Values over 100 are clamped, 150 to 100, and reaching the end does not hide the popup.
    EXPECT_EQ(progress.getBar()->getPercent(), 100);
    EXPECT_TRUE(progress.getContentPage()->isChild(progress.getBar()->getFill()));
}

TEST_F(SplashPane, InformationButtonSwitchesPagesAndGathersOnce)
{
    TempFolder data;
    // The file sits one folder deeper than the databases, so counting it takes a search through
    // subfolders.
    writeFile(std::filesystem::path(data.path()) / "Soundsources" / "Factory" / "a" / "one.zmap", 1);
    writeFile(std::filesystem::path(data.path()) / "Soundsources" / "Factory" / "big.db", 1500);
    // The extension in capitals has to match as well: the two databases add up to 1500 + 2 = 1502
    // bytes.
    writeFile(std::filesystem::path(data.path()) / "Soundsources" / "Factory" / "small.DB", 2);
    writeFile(std::filesystem::path(data.path()) / "Settings Library" / "Patches" / "Factory" / "p.prt_nbr",
              1);
    // This patch folder entry has another extension and must not be counted, which keeps the
    // number of patches at 1.
    writeFile(std::filesystem::path(data.path()) / "Settings Library" / "Patches" / "Factory" / "q.prt_other",
              1);
    FolderEngine engine(data.path());
    // The HOARD folder is a shortcut to a folder elsewhere.
    XjString maker;
    // This folder is shared and lies outside the temporary data folder, so the link made in it has
    // to be removed by the test itself.
    getSharedDataPath(maker, kMakerFolderName, true);
    const std::filesystem::path link = std::filesystem::path(maker.getText()) / "HOARD.lnk";
    const std::filesystem::path hoardTarget = std::filesystem::path(data.path()) / "elsewhere";
    std::filesystem::create_directories(hoardTarget);
    // Clears a link left by an earlier run, because creating a symlink over an existing name
    // throws. Only the link goes, not the folder it points to.
    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink(hoardTarget, link);
    Strip background(900, 700, {CColor(10, 10, 10, 255)});
    Strip bar(60, 20, {CColor(90, 90, 90, 255), CColor(120, 120, 120, 255)});
    WidgetListener parent;
    SplashPaneTwoModes splash(0, 0, &engine, &parent, background.get(), bar.get(), bar.get(), 0, 248, 402, 30,
                              407, 30, 397, 30, 300);
    EXPECT_EQ(splash.getCurrentIndex(), SplashPaneTwoModes::kSplashPage);
    EXPECT_FLOAT_EQ(splash.getStateBar()->getValue(), 1.0f);
    EXPECT_FALSE(splash.getUpdateLabel()->isVisible());

    const CRect button = splash.getInformationButton()->getViewSize();
    EXPECT_EQ(button.left, 29);
    EXPECT_EQ(button.top, 334);
    // The click point is worked out from the button's own rectangle, so the presses below still
    // hit if the button is resized.
    CPoint onButton((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    splash.onMouseDown(onButton, kLButton);
    splash.onMouseUp(onButton, kLButton);
    EXPECT_EQ(splash.getCurrentIndex(), SplashPaneTwoModes::kInformationPage);
    EXPECT_FLOAT_EQ(splash.getInformationButton()->getValue(), 1.0f);
    ASSERT_TRUE(splash.isFilled());
    MultiColumnTextScrollablePane* table = splash.getInformationTable();
    // Stops the test on a wrong count, because the items are read by index below. The empty row
    // has no item, so item 4 is the HOARD line.
    ASSERT_EQ(table->getItemCount(), 6) << "row 4 stays empty";
    EXPECT_STREQ(table->getItem(0)->getTextPointer(), "Number of factory soundsources = 1  ");
    EXPECT_STREQ(table->getItem(1)->getTextPointer(), "Total size of factory soundsource DBs = 1,502 ");
    EXPECT_STREQ(table->getItem(2)->getTextPointer(), "Number of factory patches = 1  ");
    EXPECT_STREQ(table->getItem(3)->getTextPointer(), "Total size of factory patch DBs = 0 ");
    // The text names the folder the link leads to, not the path of the link.
    EXPECT_EQ(std::string(table->getItem(4)->getTextPointer()),
              "HOARD folder is    " + hoardTarget.string() + " ");
    // Removed as soon as its row has been read; the checks that follow do not need it.
    std::filesystem::remove(link);
    EXPECT_NE(std::string(table->getItem(5)->getTextPointer()).find("nimbra_gui_toolkit_tests"),
              std::string::npos);
    EXPECT_EQ(table->getItem(0)->getHoriAlign(), kCenterText);
    ASSERT_FALSE(parent.controls.empty());
    // The splash pane handles the press itself and still passes it to its parent.
    EXPECT_EQ(parent.controls.back(), splash.getInformationButton()) << "the button's change goes on";

    // The same button leads back to the splash page and its value returns to 0, so the value tells
    // which page is showing.
    splash.onMouseDown(onButton, kLButton);
    splash.onMouseUp(onButton, kLButton);
    EXPECT_EQ(splash.getCurrentIndex(), SplashPaneTwoModes::kSplashPage);
    EXPECT_FLOAT_EQ(splash.getInformationButton()->getValue(), 0.0f);
    splash.onMouseDown(onButton, kLButton);
    splash.onMouseUp(onButton, kLButton);
    // By now the information page has been opened twice; gathering again would have shown up as
    // extra items.
    EXPECT_EQ(table->getItemCount(), 6) << "gathered only at the first press";
}

TEST_F(SplashPane, LargeCountsAreGroupedAndMissingFoldersCountZero)
{
    TempFolder data;
    const auto folder = std::filesystem::path(data.path()) / "Soundsources" / "Factory";
    std::filesystem::create_directories(folder);
    // The files are empty because only their number matters, and 12345 is large enough to need a
    // thousands separator.
    for (int i = 0; i < 12345; ++i)
        if (std::FILE* f = std::fopen((folder / ("s" + std::to_string(i) + ".zmap")).string().c_str(), "w"))
            std::fclose(f);
    FolderEngine engine(data.path());
    WidgetListener parent;
    SplashPaneTwoModes splash(0, 0, &engine, &parent, nullptr, nullptr, nullptr, 0, 248, 402, 30, 407, 30,
                              397, 30, 300);
    // Called directly, so the table is filled without a click and without any bitmaps. The patch
    // folder was not created, and its row must read 0 rather than fail.
    splash.fillInformation();
    EXPECT_STREQ(splash.getInformationTable()->getItem(0)->getTextPointer(),
                 "Number of factory soundsources = 12,345  ");
    EXPECT_STREQ(splash.getInformationTable()->getItem(2)->getTextPointer(),
                 "Number of factory patches = 0  ");
}

TEST_F(SplashPane, UpdateStatesSetTheLabelAndTheBar)
{
    Strip bar(60, 20, {CColor(90, 90, 90, 255), CColor(120, 120, 120, 255)});
    WidgetListener parent;
    // The update states do not depend on the folders, so a path that does not exist will do.
    FolderEngine engine("/nonexistent");
    SplashPaneTwoModes splash(0, 0, &engine, &parent, nullptr, bar.get(), bar.get(), 0, 248, 402, 30, 407, 30,
                              397, 30, 300);
    struct Case
    {
        int state;
        const char* text;
        bool labelShown;
        bool barShown;
        float barValue;
        int labelTop;
    };
    // One splash pane goes through the rows in turn, so a row must also undo the one before: state
    // 4 has to blank the text set by 3. In state 2 the bar is hidden and the label moves up to
    // 407; in the other rows it sits 38 lower.
    const Case cases[] = {
        {2, "You are up to date \xE2\x9C\x94", true, false, 1.0f, 407},
        {3, "Updates are available!", true, true, 1.0f, 407 + 38},
        {4, "", false, true, 0.0f, 407 + 38},
        {9, "", false, false, 0.0f, 407 + 38},
    };
    for (const Case& c : cases)
    {
        splash.setUpdateState(c.state);
        EXPECT_STREQ(splash.getUpdateLabel()->getTextPointer(), c.text) << c.state;
        EXPECT_EQ(splash.getUpdateLabel()->isVisible(), c.labelShown) << c.state;
        EXPECT_EQ(splash.getStateBar()->isVisible(), c.barShown) << c.state;
        EXPECT_FLOAT_EQ(splash.getStateBar()->getValue(), c.barValue) << c.state;
        EXPECT_EQ(splash.getUpdateLabel()->getViewSize().top, c.labelTop) << c.state;
        EXPECT_EQ(splash.getUpdateLabel()->getViewSize().left, 30) << c.state;
    }
    // State 9 ended the table with an empty text, so 3 is set again to give the check of state 5 a
    // text that could be lost.
    splash.setUpdateState(3);
    EXPECT_EQ(splash.getUpdateLabel()->getFontColor(), CColor(192, 192, 192, 255));
    splash.setUpdateState(5);
    EXPECT_STREQ(splash.getUpdateLabel()->getTextPointer(), "Updates are available!") << "5 changes nothing";

    splash.setUpdateState(2);
    // The label has just been grey from state 3, so the colour must change with the state.
    EXPECT_EQ(splash.getUpdateLabel()->getFontColor(), CColor(52, 151, 46, 255));
    for (double scale : {1.0, 1.2})
    {
        auto image = renderInPlace(splash, scale);
        const CRect label = splash.getUpdateLabel()->getViewSize();
        // Counting over the label's rectangle avoids relying on where a single glyph falls; the
        // tolerance of 40 allows for smoothed edges.
        EXPECT_GT(countPixels(*image, label, CColor(52, 151, 46, 255), scale, 40), 20)
            << "green text at " << scale;
        savePicture(*image, "splash-up-to-date-" + std::to_string(int(scale * 10)));
    }
}
} // namespace widgettest
