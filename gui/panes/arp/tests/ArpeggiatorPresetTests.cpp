// Arpeggiator presets on the Arp page: a saved "arpeg" file brings back the block's parameters and the step
// pattern, the editor hears every parameter the preset set, and files that are no arpeggiator preset
// (another document, a truncated one) change nothing.

#include "gui/panes/arp/ArpeggiatorPane.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/arp/tests/ArpPageChain.h"
#include "gui/panes/tests/PaneDataFolderTest.h"

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "platform/gui/CControl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace
{

// Runs the Arp page over a real part engine, with the chain recording what the page sends on. The
// tests click steps, hand them to the part with commitPattern, and only then take a snapshot or
// save. Snapshots come from the part, not the page, so an equal snapshot after a load speaks for
// the engine's state. The chain's record is emptied right before a load, so what it holds
// afterwards comes from that load.
class ArpPresets : public PaneDataFolderTest
{
protected:
    void SetUp() override
    {
        PaneDataFolderTest::SetUp();
        // Four steps, set before the page is built: the tests click within steps 0 to 3, and a
        // load has to bring 4 back after the span was changed to 8.
        part.setParameter(Arpeggiator::kSpanId, intToParam(4));
        page = std::make_unique<ArpeggiatorPane>(0, &part, &chain);
    }
    void TearDown() override
    {
        // The page holds pointers to part and chain, so it goes first, while both are still alive
        // and before the base class tears down.
        page.reset();
        PaneDataFolderTest::TearDown();
    }
    /** The pattern's steps as (begin, end, velocity) triples. */
    std::string patternText()
    {
        ArpPattern pattern;
        // A missing pattern gives "none", which differs from the empty text of a pattern without
        // steps.
        if (!part.getArpeggiator().getPattern(pattern, 0)) return "none";
        std::ostringstream out;
        for (const ArpPattern::Step& step : pattern.steps)
            out << step.begin << "-" << step.end << "/" << step.velocity << " ";
        return out.str();
    }
    // A snapshot keyed by the part's local ids; whole maps are compared, so the floats have to
    // match exactly.
    std::map<int, float> arpParameters()
    {
        std::map<int, float> values;
        // The feel-groove switch follows whether a groove is installed, which a preset does not carry.
        for (int id = Arpeggiator::kFirstId; id <= Arpeggiator::kLastId; ++id)
            if (id != Arpeggiator::kFeelGrooveId) values[id] = part.getParameter(id);
        return values;
    }

    // Declared before chain and page, which refer to it: members are destroyed in reverse order,
    // so the engine goes last.
    SynthEngine part{nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4};
    ArpPageChain chain{part};
    std::unique_ptr<ArpeggiatorPane> page;
};

TEST_F(ArpPresets, ASavedPresetBringsBackTheParametersAndTheStepsAndTheEditorHearsThem)
{
    // Steps 0 and 2 play, 1 and 3 rest; "Down" at a short gate.
    page->getSteps().clickStep(1, false);
    page->getSteps().clickStep(3, false);
    page->commitPattern();
    part.setParameter(Arpeggiator::kModeId, intToParam(2));
    part.setParameter(Arpeggiator::kLengthId, 0.3f);
    const std::string savedPattern = patternText();
    const auto saved = arpParameters();
    const std::string path = folder + "/Pulse.arpeg";
    page->savePreset(XjString(path.c_str()), 0);
    ASSERT_TRUE(std::filesystem::is_regular_file(path));

    // Everything changed, then the preset loaded.
    page->getSteps().clickStep(1, false);
    page->commitPattern();
    part.setParameter(Arpeggiator::kModeId, intToParam(7));
    part.setParameter(Arpeggiator::kLengthId, 1.0f);
    part.setParameter(Arpeggiator::kSpanId, intToParam(8));
    // Guards the check after the load: if the second click on step 1 had left the pattern as
    // saved, a load that did nothing would pass.
    ASSERT_NE(patternText(), savedPattern);
    chain.heard.clear();
    page->loadPreset(XjString(path.c_str()), 0);

    EXPECT_EQ(patternText(), savedPattern);
    EXPECT_EQ(arpParameters(), saved);
    EXPECT_EQ(page->getSpan(), 4);
    EXPECT_EQ(page->getStepButton(1)->getValue(), 0.0f) << "the page shows the preset's steps";
    EXPECT_EQ(page->getStepButton(2)->getValue(), 1.0f);
    // The chain records tags as the part's base plus the local id, while part.setParameter takes
    // the local id alone.
    const int base = PartEditorIds::partBase(0);
    EXPECT_FLOAT_EQ(chain.heard[base + Arpeggiator::kModeId], intToParam(2));
    EXPECT_FLOAT_EQ(chain.heard[base + Arpeggiator::kLengthId], 0.3f);
}

TEST_F(ArpPresets, AFileThatIsNoArpeggiatorPresetChangesNothing)
{
    page->getSteps().clickStep(1, false);
    page->commitPattern();
    const std::string pattern = patternText();
    const auto parameters = arpParameters();
    const std::string good = folder + "/Good.arpeg";
    page->savePreset(XjString(good.c_str()), 0);
    std::ifstream in(good, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    const std::string other = folder + "/Other.arpeg";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(other) << "<?xml version=\"1.0\"?>\n<Filter mode=\"1\"/>\n";
    const std::string truncated = folder + "/Cut.arpeg";
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    // The third path is never written, so it stands for a file that cannot be opened.
    for (const std::string& path : {other, truncated, folder + "/Missing.arpeg"})
    {
        chain.heard.clear();
        page->loadPreset(XjString(path.c_str()), 0);
        EXPECT_EQ(patternText(), pattern) << path;
        EXPECT_EQ(arpParameters(), parameters) << path;
        // The cut file holds the first half of the present state, so a partial load could leave
        // equal values; an empty record also shows that no parameter was announced.
        EXPECT_TRUE(chain.heard.empty()) << path;
    }
}
} // namespace
