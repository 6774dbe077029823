// A layer pane built after its construction, alone over a real part engine: the build reads the part's
// values as they are then and keeps a control put on the pane before it in front of the pages; the layer
// pages' images are drawn once and shared, and one holder's release leaves the others' image whole.
#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/layer/LayerPane.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/PreferencesStore.h"
#include "foundation/testing/TempFolder.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
namespace ids = PartEditorIds;

class LayerPaneBuild : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
        loadPreferences((folder + "/prefs.xml").c_str());
        part = std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
    }
    void TearDown() override
    {
        part.reset();
        TempFolderTest::TearDown();
    }

    struct NoChain : GOControlListener
    {
        void valueChanged(CDrawContext*, CControl*) override {}
    } top;
    std::unique_ptr<SynthEngine> part;
    static constexpr int kPart = 2, kLayer = 1;
};
} // namespace

TEST_F(LayerPaneBuild, TheBuildReadsThePartsValuesAndKeepsEarlierControlsInFront)
{
    SynthVoicePane pane(kPart, kLayer, part.get(), &top, nullptr);
    EXPECT_FALSE(pane.isBuilt());
    // Values set on the part while the pane waits, on the Edit page and on a page made only by the build.
    const int cutoffLocal = ids::kLayerOffset + ids::kLayerStride * kLayer + SynthVoiceOverviewPane::kCutoff;
    part->setParameter(cutoffLocal, 0.37f);
    auto* early = new GOTextDisplay(0, 0, 40, 16, nullptr, -1, 1, 0);
    pane.addControl(early);

    pane.build();
    ASSERT_TRUE(pane.isBuilt());
    const int cutoffTag = ids::partBase(kPart) + cutoffLocal;
    bool found = false;
    SynthVoiceOverviewPane* edit = pane.getEditPage();
    for (int i = 0; i < edit->getNumControls(); ++i)
        if (edit->control(i)->getTag() == cutoffTag)
        {
            found = true;
            EXPECT_FLOAT_EQ(edit->control(i)->getValue(), 0.37f);
        }
    EXPECT_TRUE(found) << "the Edit page's cutoff knob";
    // Drawn last, over the Edit page: as when the pages came first.
    ASSERT_GT(pane.getNbViews(), 1);
    EXPECT_EQ(pane.getView(0), static_cast<CView*>(edit));
    EXPECT_EQ(pane.getView(pane.getNbViews() - 1), static_cast<CView*>(early));
    // A value after the build reaches the built pages as before.
    pane.setParameterValue(cutoffTag, 0.61f);
    for (int i = 0; i < edit->getNumControls(); ++i)
        if (edit->control(i)->getTag() == cutoffTag)
        {
            EXPECT_FLOAT_EQ(edit->control(i)->getValue(), 0.61f);
        }
    pane.removeControl(early, false);
    delete early;
}

TEST_F(LayerPaneBuild, AnUnbuiltPaneIsReleasedWholeAndBuildsOnItsFirstTabChoice)
{
    {
        SynthVoicePane waiting(kPart, kLayer, part.get(), &top, nullptr);
        EXPECT_EQ(waiting.getCurrentIndex(), SynthVoicePane::kEditPage);
    }
    SynthVoicePane pane(kPart, kLayer, part.get(), &top, nullptr);
    pane.selectTab(SynthVoicePane::kFilterPage, false);
    EXPECT_TRUE(pane.isBuilt());
    EXPECT_EQ(pane.getCurrentIndex(), SynthVoicePane::kFilterPage);
}

TEST(LayerPageArt, StepButtonsShowAMinusAndAPlus)
{
    // The back button is marked with a bar across, the forward one with a cross; both in the up and the
    // pressed frame, on the button's own size.
    for (bool forward : {false, true})
    {
        SCOPED_TRACE(forward ? "forward" : "back");
        CBitmap* button = makeStepButton(14, 8, forward);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getWidth(), 14);
        EXPECT_EQ(button->getHeight(), 16);
        auto image = CDrawContext::createOffscreen(14, 16);
        button->draw(image.get(), CRect(0, 0, 14, 16));
        for (int top : {0, 8})
        {
            const CColor cell = image->getPixel(2, top + 2);
            const auto marked = [&](int x, int y) { return image->getPixel(x, top + y) != cell; };
            EXPECT_TRUE(marked(5, 4) && marked(8, 3)) << "the bar across, frame at " << top;
            EXPECT_FALSE(marked(3, 4) || marked(10, 4)) << "the bar stays short of the edges";
            EXPECT_EQ(marked(7, 2), forward) << "the upright bar, frame at " << top;
            EXPECT_EQ(marked(6, 5), forward);
        }
        button->forget();
    }
}

TEST(LayerPageArt, ASharedImageOutlivesTheHoldersThatForgetIt)
{
    CBitmap* first = makeLayerPageBar(40, 16, {"ONE", "TWO"});
    CBitmap* second = makeLayerPageBar(40, 16, {"ONE", "TWO"});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second) << "drawn once";
    CBitmap* other = makeLayerPageBar(40, 16, {"ONE", "THREE"});
    EXPECT_NE(other, first) << "other texts, another image";
    CBitmap* button = makeLayerPageButton(40, 16, "ONE");
    EXPECT_NE(button, first) << "a button is not a bar of the same size";
    first->forget();

    // The remaining holder still draws the bar: frame 0 lights cell 0 and leaves cell 1 dark.
    auto image = CDrawContext::createOffscreen(80, 32);
    second->draw(image.get(), CRect(0, 0, 80, 32));
    const CColor lit = image->getPixel(3, 3), dark = image->getPixel(43, 3);
    EXPECT_EQ(lit, CColor(69, 189, 199));
    EXPECT_EQ(dark, CColor(51, 56, 66));
    for (CBitmap* b : {second, other, button})
        b->forget();
}
