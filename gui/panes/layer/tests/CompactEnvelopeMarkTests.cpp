// The six page buttons of the tall modulation editor are invisible click areas at the top right of its
// compact envelope pages. A framed caption drawn under each shows where it lies, at the editor's 1.0 and
// 1.2 magnification, and leaves the clicks to the area.

#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/layer/SingleModulationEditorPane.h"
#include "gui/panes/layer/SynthEditEnvelopePane.h"
#include "gui/panes/tests/PaneDataFolderTest.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
/** The end of the editor's chain: the controls whose changes reach it. */
class ChangeRecorder : public GOControlListener
{
public:
    void valueChanged(CDrawContext*, CControl* control) override { changed.push_back(control); }
    std::vector<CControl*> changed;
};
} // namespace

class CompactEnvelopeMarks : public PaneDataFolderTest
{
protected:
    void SetUp() override
    {
        PaneDataFolderTest::SetUp();
        part = std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true,
                                             4);
        tall = std::make_unique<SingleModulationEditorTallPane>(0, 0, PartEditorIds::partBase(2), &chain,
                                                                part.get(), 1, true);
    }
    void TearDown() override
    {
        tall.reset();
        part.reset();
        CFrame::setMagnification(1.0);
        PaneDataFolderTest::TearDown();
    }

    ChangeRecorder chain;
    std::unique_ptr<SynthEngine> part;
    std::unique_ptr<SingleModulationEditorTallPane> tall;
};

TEST_F(CompactEnvelopeMarks, EachPageButtonIsMarkedWhereItLiesAndStillTakesTheClick)
{
    const CColor panel(45, 46, 53, 255); // the part editor's colour behind its tall editors
    tall->setBackgroundColor(panel);
    constexpr int kWidth = 300, kHeight = 700;
    CFrame frame(CRect(0, 0, kWidth, kHeight), nullptr);
    frame.addView(tall.get());
    for (int j = 0; j < SynthEditEnvelopePane::kKindCount; ++j)
    {
        SCOPED_TRACE("envelope page " + std::to_string(j));
        tall->getSubPages()->selectTab(SingleModulationEditorTallPane::kFirstEnvelopePage + j, false);
        CControl* button = tall->getPageButton(j);
        ASSERT_NE(button, nullptr);
        const CRect area = button->getViewSize();
        ASSERT_EQ(area.getWidth(), 30);
        ASSERT_EQ(area.getHeight(), 30);
        for (double scale : {1.0, 1.2})
        {
            CFrame::setMagnification(scale);
            frame.setSize(std::lround(kWidth * scale), std::lround(kHeight * scale));
            auto image = frame.renderToImage();
            // Beside the area lies the bare panel; in it the mark covers a good share.
            EXPECT_TRUE(
                widgettest::near(widgettest::pixelAt(*image, area.right + 3, area.bottom + 4, scale), panel))
                << "at " << scale;
            const double pixels = area.getWidth() * area.getHeight() * scale * scale;
            const int bare = widgettest::countPixels(*image, area, panel, scale, 3);
            EXPECT_GT(pixels - bare, 0.3 * pixels) << "at " << scale;
            if (j == 1)
                widgettest::savePicture(*image, "tall-editor-page-button-" + std::to_string(int(scale * 10)));
        }
        CFrame::setMagnification(1.0);
        frame.setSize(kWidth, kHeight);

        chain.changed.clear();
        const CPoint centre(area.left + 15, area.top + 15);
        frame.injectMouseDown(centre, kLButton);
        frame.injectMouseUp(centre, kLButton);
        EXPECT_NE(std::find(chain.changed.begin(), chain.changed.end(), button), chain.changed.end())
            << "the click reaches the page button";
    }
    frame.removeView(tall.get(), false);
}
