// The sound browsers of the editor score their sound match with the main pane's attribute weights:
// an entry that shares the reference's type (weight 8) ranks above one that shares only its genre
// (weight 2), which unweighted would tie.

#include "gui/panes/part/tests/BrowserPaneFixture.h"

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ThreadPool.h"
#include "gui/browser/BrowserSortModes.h"
#include "gui/panes/common/MasterSoundMatch.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/text/GOTextList.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using namespace browsertest;

namespace
{
/** A part that takes a chosen patch's name without reading the fixture's file. */
class NamingPart : public SynthEngine
{
public:
    NamingPart() : SynthEngine(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4) {}
    int loadPatchFromFile(const char* path, const char*, int) override
    {
        setPatchIdentityFromPath(path);
        return 1;
    }
};

class SoundMatchWeights : public BrowserPaneFixture
{
protected:
    void SetUp() override
    {
        BrowserPaneFixture::SetUp();
        SynthPartBrowserPane::setPatchIndex(index.get());
        editor = std::make_unique<KestrinEnginePane>(0, &part, &top, nullptr);
        browser = dynamic_cast<SynthPartBrowserPane*>(editor->getBuiltPage(SynthEnginePane::kBrowserPage));
    }
    void TearDown() override
    {
        editor.reset();
        SynthPartBrowserPane::setPatchIndex(nullptr);
        BrowserPaneFixture::TearDown();
    }
    /** The list's rows with their marks (the score against the best, 0..20). */
    std::map<std::string, int> marks()
    {
        std::map<std::string, int> out;
        GOTextList* list = browser->getList()->getList();
        XjString name;
        for (int row = 0; row < list->getLineCount() && part.getBrowserLoaderSlot().getEntryName(row, name); ++row)
            out[name.getText()] = list->getLineMark(row);
        return out;
    }

    NamingPart part;
    std::unique_ptr<KestrinEnginePane> editor;
    SynthPartBrowserPane* browser = nullptr;
};
} // namespace

TEST_F(SoundMatchWeights, ThePartBrowserRanksBySharedAttributesWeightedAsTheMainPaneSays)
{
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->getWeighter(), masterSoundMatchWeights());
    SoundMatchAttributeWeighter& weights = *masterSoundMatchWeights();
    EXPECT_EQ(weights.getAttributeWeight("category"), 16.0f);
    EXPECT_EQ(weights.getAttributeWeight("Type"), 8.0f);
    EXPECT_EQ(weights.getAttributeWeight("Model"), 4.0f);
    EXPECT_EQ(weights.getAttributeWeight("Mood"), 2.0f);
    EXPECT_EQ(weights.getAttributeWeight("Colour"), 1.0f);
    EXPECT_EQ(weights.getNameWordWeight(), 3.0f);

    // "Deep Bass" (Synth, Techno, Dark) is the reference.
    browser->runQuery(0, true);
    ASSERT_TRUE(browser->waitForQuery(10000));
    browser->selectColumnValue(0, "My Sounds");
    browser->runQuery(0, true);
    ASSERT_TRUE(browser->waitForQuery(10000));
    XjString name;
    int row = 0;
    const int rows = browser->getList()->getList()->getLineCount();
    while (row < rows && part.getBrowserLoaderSlot().getEntryName(row, name) && std::string(name.getText()) != "Deep Bass")
        ++row;
    ASSERT_LT(row, rows);
    ASSERT_TRUE(part.getBrowserLoaderSlot().loadEntryAt(row)); // the chosen row is the reference
    ThreadPool::waitUntilAllThreadsIdle(SynthEnginePane::kJobKey);
    browser->setActiveTab(SimpleBrowserPane::kTabSoundMatch);
    ASSERT_TRUE(browser->waitForQuery(10000));
    ASSERT_STREQ(browser->getSoundMatchReference().name.getText(), "Deep Bass");

    // "Pluck" shares the type (8), "Noise Hit" the genre (2): unweighted both would share one value and
    // show the same mark. "Round Bass" shares the category (16), the type and a name word.
    const std::map<std::string, int> shown = marks();
    ASSERT_EQ(shown.count("Pluck"), 1u);
    ASSERT_EQ(shown.count("Noise Hit"), 1u);
    ASSERT_EQ(shown.count("Round Bass"), 1u);
    EXPECT_EQ(shown.at("Deep Bass"), 20) << "the reference is the best match";
    EXPECT_GT(shown.at("Noise Hit"), 0);
    EXPECT_GE(shown.at("Pluck"), 3 * shown.at("Noise Hit"));
    EXPECT_GT(shown.at("Round Bass"), 2 * shown.at("Pluck"));
}
