// The Main page's per-layer pages alone: each layer's oscillator type (reaching the page through its tag
// index) chooses its soundsource or synth page and the name shown there, and each layer's soundsource
// arrows report their layer and step and pass their presses up to the part editor, which steps that layer.

#include "gui/panes/PartEditorIds.h"
#include "gui/panes/PartMainPage.h"
#include "gui/panes/PartMainPageLayerSources.h"

#include "foundation/ChoiceValues.h"
#include "gui/toolkit/GOKickButton.h"
#include "gui/toolkit/GOPopupMenu.h"
#include "gui/toolkit/GOTextDisplay.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace ids = PartEditorIds;

/** The part editor's place in the chain: every change that reached it, as (tag, value). */
class LayerSourcesChainEnd : public GOControlListener
{
public:
    void valueChanged(CDrawContext*, CControl* control) override { sent.emplace_back(control->getTag(), control->getValue()); }
    std::vector<std::pair<int, float>> sent;
};

class MainPageLayerSourcesTest : public ::testing::Test
{
protected:
    static constexpr int kPart = 5;
    MainPageLayerSources& sources() { return *page.getLayerSources(); }
    std::string shownName(int layer)
    {
        GOTextDisplay* name = sources().shownPage(layer) == MainPageLayerSources::kSoundsourcePage
                                  ? sources().getSoundsourceName(layer)
                                  : sources().getSynthName(layer);
        return name->getTextPointer() != nullptr ? name->getTextPointer() : "";
    }

    LayerSourcesChainEnd top;
    PerPartMainPane page{kPart, nullptr, &top};
};
} // namespace

TEST_F(MainPageLayerSourcesTest, EachLayersOscillatorTypeChoosesItsPageAndName)
{
    // The editor indexes its panes' tags: a value reaches the layer pages only through the page's ranges.
    page.rebuildTagIndex(true);
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        EXPECT_EQ(sources().shownPage(l), MainPageLayerSources::kSoundsourcePage) << l;
        EXPECT_EQ(shownName(l), "(empty)") << "a layer without a soundsource";
    }
    constexpr int kSound = MainPageLayerSources::kSoundsourcePage, kSynth = MainPageLayerSources::kSynthPage;
    const struct
    {
        int layer, type, page;
        const char* name;
    } cases[] = {{0, 5, kSynth, "SawSquare Fat"},  {1, 0, kSynth, "SawSquare Bright"}, {2, 3, kSynth, "Triangle"},
                 {3, 1, kSynth, "Sine"},           {3, 2, kSynth, "Noise"},            {1, 8000, kSynth, "Waveform File"},
                 {0, 10000, kSound, "(empty)"},    {1, 10000, kSound, "(empty)"}};
    std::array<int, 4> pages{kSound, kSound, kSound, kSound};
    for (const auto& c : cases)
    {
        page.setParameterValue(ids::layerBase(kPart, c.layer), intToParam(c.type));
        pages[size_t(c.layer)] = c.page;
        for (int l = 0; l < ids::kLayerCount; ++l)
            EXPECT_EQ(sources().shownPage(l), pages[size_t(l)]) << "layer " << c.layer << " type " << c.type << ", layer " << l;
        EXPECT_EQ(shownName(c.layer), c.name) << c.type;
    }
    // Another part's layer type (same layer-local id) changes nothing.
    page.setParameterValue(ids::layerBase(kPart - 1, 2), intToParam(10000));
    EXPECT_EQ(sources().shownPage(2), kSynth);
}

TEST_F(MainPageLayerSourcesTest, EachLayersArrowsReportTheirLayerAndStepAndGoUp)
{
    for (int l = 0; l < ids::kLayerCount; ++l)
        for (const auto& [arrow, step] : {std::pair{sources().getPreviousArrow(l), -1}, std::pair{sources().getNextArrow(l), 1}})
        {
            ASSERT_NE(arrow, nullptr);
            int layer = -1;
            EXPECT_EQ(sources().soundsourceStep(arrow, layer), step) << l;
            EXPECT_EQ(layer, l);
            // The press goes up through the page to the part editor, which steps the layer's browser.
            top.sent.clear();
            arrow->setValue(1.0f);
            arrow->getListener()->valueChanged(nullptr, arrow);
            ASSERT_EQ(top.sent.size(), 1u);
            EXPECT_EQ(top.sent[0], (std::pair<int, float>{-1, 1.0f}));
        }
    // The rows stand 61 pixels apart, their arrows one above the other.
    EXPECT_EQ(sources().getNextArrow(0)->getViewSize().top - sources().getPreviousArrow(0)->getViewSize().top, 17);
    EXPECT_EQ(sources().getPreviousArrow(3)->getViewSize().top - sources().getPreviousArrow(0)->getViewSize().top,
              3 * MainPageLayerSources::kRowSpacing);
    int layer = -1;
    for (CControl* other : {static_cast<CControl*>(sources().getSoundsourceName(1)), static_cast<CControl*>(nullptr),
                            static_cast<CControl*>(page.getGainMenu())})
        EXPECT_EQ(sources().soundsourceStep(other, layer), 0);
    EXPECT_EQ(layer, -1);
}
