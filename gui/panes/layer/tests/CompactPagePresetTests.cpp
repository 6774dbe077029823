// The preset menus of the tall modulation editor's compact LFO and envelope pages over a real part engine:
// each lists the presets of its factory folder and of the matching user folder, suggests saving into the
// user folder, and a preset chosen in it is read into the page's own LFO or envelope (an envelope preset in
// one undo step); a file that is no preset of the page's kind changes nothing.

#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/layer/SingleModulationEditorPane.h"
#include "gui/panes/layer/SynthEditEnvelopePane.h"
#include "gui/panes/layer/SynthEditLFOPane.h"
#include "gui/panes/tests/PaneDataFolderTest.h"

#include "engine/modulation/Stage8.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/UndoManager.h"
#include "foundation/XjString.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/menus/PresetMenu.h"
#include "platform/gui/COptionMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kPresetPart = 3;
constexpr int kPresetLayer = 1;
// Flat ids of this part count from here: a tag minus kPresetBase is the part-local id that the
// engine takes.
const int kPresetBase = PartEditorIds::partBase(kPresetPart);

/** The editor's end of the chain: what reaches it is set on the part. */
class PresetChainEnd : public GOControlListener
{
public:
    explicit PresetChainEnd(XjEngine& p) : part(p) {}
    void valueChanged(CDrawContext*, CControl* control) override
    {
        tags.push_back(control->getTag());
        // Each tag is recorded, but one below the part's base names no parameter of this part and
        // is not passed on, so a negative id never reaches the engine.
        if (control->getTag() >= kPresetBase) part.setParameter(control->getTag() - kPresetBase, control->getValue());
    }
    XjEngine& part;
    std::vector<int> tags;
};

class CompactPagePresets : public PaneDataFolderTest
{
protected:
    void SetUp() override
    {
        PaneDataFolderTest::SetUp();
        part = std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
        // The undo manager is attached before the pane exists, so it is in place for whatever the
        // pane does to the part.
        part->setUndoManager(&undo);
        chain = std::make_unique<PresetChainEnd>(*part);
        tall = std::make_unique<SingleModulationEditorTallPane>(0, 0, kPresetBase, chain.get(), part.get(), kPresetLayer,
                                                                true);
    }
    void TearDown() override
    {
        // The pane goes first because it was given raw pointers to the chain and the part. The
        // part then lets go of the undo manager before it is destroyed.
        tall.reset();
        part->setUndoManager(nullptr);
        part.reset();
        PaneDataFolderTest::TearDown();
    }
    /** Writes text into folder/name, creating the folder. */
    static std::string writeInto(const std::string& folder, const char* name, const std::string& text)
    {
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/" + name;
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the menu or a pane reads it.
        std::ofstream(path) << text;
        return path;
    }
    /** The flat index of the menu's leaf whose file is path, -1 when it lists none. */
    static int leafOf(PresetMenu& menu, const std::string& path)
    {
        // The list is built anew so that files written since the last build are found. An index
        // may shift with the next rebuild, so the tests ask for it right where they use it.
        menu.rebuild(true);
        return menu.selectPath(path.c_str()) ? menu.getSelectedIndex() : -1;
    }
    /** The summary values of an envelope: attack, decay, sustain, release. */
    std::string summary(int envelopeId)
    {
        float a = 0, h = 0, d = 0, s = 0, r = 0;
        // The engine also fills h, which the text leaves out. std::to_string writes six decimals,
        // so two summaries are equal when their values agree to that precision.
        part->summarizeEnvelope(envelopeId, a, h, d, s, r);
        return std::to_string(a) + " " + std::to_string(d) + " " + std::to_string(s) + " " + std::to_string(r);
    }

    std::unique_ptr<SynthEngine> part;
    UndoManager undo;
    std::unique_ptr<PresetChainEnd> chain;
    std::unique_ptr<SingleModulationEditorTallPane> tall;
};
} // namespace

TEST_F(CompactPagePresets, EachMenuListsItsFactoryAndUserPresetsAndSuggestsTheUserFolder)
{
    struct Case
    {
        const char* page;
        PresetMenu* menu;
        const char* folder;
        const char* extension;
    };
    // Page numbers count from 0, so LFO page 2 is LFO 3. Envelope page 2 is the first modulation
    // envelope and page 3 the second.
    const Case cases[] = {
        {"LFO 3", tall->getLfoPage(2)->getPresetMenu(), "LFO", "lfo"},
        {"amplitude envelope", tall->getEnvelopePage(SynthEditEnvelopePane::kAmplitudeKind)->getPresetMenu(), "Envelope",
         "env"},
        {"modulation envelope 2", tall->getEnvelopePage(3)->getPresetMenu(), "Envelope", "env"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.page);
        ASSERT_NE(c.menu, nullptr);
        // The tile shows the menu's text, 196 by 19 pixels.
        EXPECT_EQ(c.menu->getStyle() & COptionMenu::kNoTextStyle, 0);
        EXPECT_EQ(c.menu->getViewSize().getWidth(), 196);
        EXPECT_EQ(c.menu->getViewSize().getHeight(), 19);
        const std::string factory = c.menu->getPresetFolder().getText();
        EXPECT_EQ(std::filesystem::path(factory).filename(), c.folder);
        EXPECT_NE(factory.find("/Settings Library/Presets/Factory/"), std::string::npos) << factory;
        // Two steps up from Presets/Factory/LFO give Presets, so the user folder is
        // Presets/User/LFO, beside the factory's branch.
        const std::string user = std::filesystem::path(factory).parent_path().parent_path().string() + "/User/" +
                                 c.folder;
        const std::string ext = std::string(".") + c.extension;
        // The stub text is enough, since this test lists the files and never loads them.
        const std::string shipped = writeInto(factory, ("Shipped" + ext).c_str(), "<x/>");
        const std::string own = writeInto(user, ("Own" + ext).c_str(), "<x/>");
        writeInto(factory, "Other.txt", "not a preset");
        EXPECT_GE(leafOf(*c.menu, shipped), 0);
        EXPECT_GT(leafOf(*c.menu, own), leafOf(*c.menu, shipped)) << "the user folder follows the factory's";
        // A file with another extension is not listed, so leafOf gives -1.
        EXPECT_LT(leafOf(*c.menu, factory + "/Other.txt"), 0);
        XjString suggested;
        c.menu->getSuggestedSavePath(suggested);
        EXPECT_EQ(std::string(suggested.getText()), user + "/untitled" + ext);
    }
}

TEST_F(CompactPagePresets, AnLfoPresetChosenInTheCompactPageSetsItsOwnLfo)
{
    SynthEditLFOPane* page = tall->getLfoPage(2);
    // LFO 3's rate lies two strides after LFO 1's. The second id is the witness that a load into
    // one LFO does not spill into another.
    const int rate = SynthEditLFOPane::kFirstLfoId + 2 * SynthEditLFOPane::kLfoStride + SynthEditLFOPane::kRate;
    const int otherRate = SynthEditLFOPane::kFirstLfoId + SynthEditLFOPane::kRate;
    part->setParameter(rate, 0.42f);
    PresetMenu& menu = *page->getPresetMenu();
    const std::string path = std::string(menu.getPresetFolder().getText()) + "/Slow.lfo";
    std::filesystem::create_directories(menu.getPresetFolder().getText());
    page->savePreset(XjString(path.c_str()), 2);
    // Both rates now differ from the saved 0.42, so the load has to bring the one back and leave
    // the other at 0.2.
    part->setParameter(rate, 0.9f);
    part->setParameter(otherRate, 0.2f);

    menu.loadLeaf(leafOf(menu, path));
    EXPECT_NEAR(part->getParameter(rate), 0.42f, 1e-4f);
    EXPECT_FLOAT_EQ(part->getParameter(otherRate), 0.2f) << "LFO 1 is left alone";

    // The .lfo name gets the file into the menu; its root element, an envelope's, is what makes
    // the load change nothing.
    const std::string foreign = writeInto(menu.getPresetFolder().getText(), "Foreign.lfo", "<ENV></ENV>");
    part->setParameter(rate, 0.9f);
    menu.loadLeaf(leafOf(menu, foreign));
    EXPECT_FLOAT_EQ(part->getParameter(rate), 0.9f) << "an envelope document changes no LFO";
}

TEST_F(CompactPagePresets, AnEnvelopePresetChosenInTheCompactPageSetsItsEnvelopeInOneUndoStep)
{
    struct Case
    {
        int kind;
        int attackId; // part-local id of the envelope's attack
    };
    // Layer blocks follow one another at kLayerStride, so the envelope is found from the start of
    // the layer's block plus its offset inside it.
    const int layerEnvelope = kLayerBase + kLayerStride * kPresetLayer + SynthEditEnvelopePane::kAmplitudeOffset;
    const Case cases[] = {{SynthEditEnvelopePane::kAmplitudeKind, layerEnvelope + SynthEditEnvelopePane::kAttack},
                          {2, part->modEnvelopeBase(0) + SynthEditEnvelopePane::kAttack}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        SynthEditEnvelopePane* page = tall->getEnvelopePage(c.kind);
        const int id = page->getEnvelopeId();
        ASSERT_EQ(id, c.attackId - SynthEditEnvelopePane::kAttack);
        part->setParameter(c.attackId, 0.2f);
        // Applied before the summary is read, so that saved describes the envelope with attack
        // 0.2. The later changes of the attack are applied in the same way.
        part->applyDeferredParameters();
        const std::string saved = summary(id);
        PresetMenu& menu = *page->getPresetMenu();
        std::filesystem::create_directories(menu.getPresetFolder().getText());
        const std::string path = std::string(menu.getPresetFolder().getText()) + "/Quick" + std::to_string(c.kind) +
                                 ".env";
        page->savePreset(XjString(path.c_str()), c.kind);
        part->setParameter(c.attackId, 0.7f);
        part->applyDeferredParameters();
        ASSERT_NE(summary(id), saved);

        // The count taken after clearing is the baseline: records from there on come from the
        // preset load.
        undo.clearHistory(-1);
        const int undoSteps = undo.getRecordCount();
        // Emptied here so that the envelope's tag, looked for below, can have come only after this
        // point.
        chain->tags.clear();
        menu.loadLeaf(leafOf(menu, path));
        EXPECT_EQ(summary(id), saved);
        EXPECT_NEAR(page->getSlider(0)->getValue(), 0.2f, 0.01f) << "the attack slider shows the preset's";
        // One named step for the preset; the parameters it changed leave none of their own.
        std::vector<std::string> steps;
        // Records of other kinds are passed over. Comparing the whole list then fails on an absent
        // step as well as on a second one.
        for (int i = undoSteps; i < undo.getRecordCount(); ++i)
            if (undo.recordAt(i)->kind == UndoRecord::kObjectEdit) steps.emplace_back(undo.recordAt(i)->text.getText());
        EXPECT_EQ(steps, std::vector<std::string>{"Envelope Preset"});
        EXPECT_FALSE(undo.isSuppressed());
        EXPECT_NE(std::find(chain->tags.begin(), chain->tags.end(), page->getEnvelopeTag()), chain->tags.end())
            << "the editor hears of the new shape";

        const std::string foreign = writeInto(menu.getPresetFolder().getText(), "Foreign.env",
                                              "<LFOModule type=\"0\"></LFOModule>");
        // The attack moves away from the preset again, so that a change made by the foreign file
        // would show in the summary.
        part->setParameter(c.attackId, 0.7f);
        part->applyDeferredParameters();
        const std::string before = summary(id);
        menu.loadLeaf(leafOf(menu, foreign));
        EXPECT_EQ(summary(id), before) << "an LFO document changes no envelope";
    }
}
