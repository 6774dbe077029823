// The part editor alone, over a bare part engine: its pages and link groups, the routing of the layer,
// link and bypass buttons, engine values and the Main page lamp, the start page, the modulation markers
// (also when a notice finds the list's lock taken) and a pool job that outlives the pane.

#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/arp/ArpeggiatorPane.h"
#include "gui/panes/effects/EffectsRackPane.h"
#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/arp/PatternEditorPageLink.h"
#include "gui/panes/common/VelocityCurveAndGlidePane.h"
#include "gui/panes/layer/StepEnvelopePane.h"
#include "gui/panes/part/OrbPane.h"
#include "gui/panes/arp/PatternEditorPane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/tests/ControlTagged.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "gui/panes/custom/CustomPane.h"

#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/part/PartEditorMenuServices.h"
#include "gui/panes/common/ParameterContextMenu.h"

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/PreferencesStore.h"
#include "foundation/ThreadPool.h"
#include "foundation/XjString.h"
#include "foundation/testing/TempFolder.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/panes/PatchNameWithSteppersPane.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COnOffButton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace
{
namespace ids = PartEditorIds;

/** The top of the chain: keeps the last value that reached it per tag. */
class PartEditorChainEnd : public GOControlListener
{
public:
    void valueChanged(CDrawContext*, CControl* control) override
    {
        if (control == nullptr) return;
        last[control->getTag()] = control->getValue();
        order.push_back(control->getTag());
    }
    std::map<int, float> last;
    std::vector<int> order;
};

/** The part editor with modifier keys and route answers of the test's choosing. */
class TestPartEditor : public KestrinEnginePane
{
public:
    using KestrinEnginePane::KestrinEnginePane;
    int modifiers = 0;
    std::set<int> routed;
    bool useRoutes = false;
    std::mutex& listLock() { return pendingLock; }

protected:
    int getModifiers() const override { return modifiers; }
    bool routesTarget(int localId) const override
    {
        return useRoutes ? routed.count(localId) != 0 : KestrinEnginePane::routesTarget(localId);
    }
};

class PartEditor : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
        loadPreferences((folder + "/prefs.xml").c_str());
        part = std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
        pane = std::make_unique<TestPartEditor>(kPart, part.get(), &top, &links);
    }
    void TearDown() override
    {
        pane.reset();
        part.reset();
        TempFolderTest::TearDown();
    }

    static constexpr int kPart = 2;
    int layerTag(int layer, int local) const { return ids::layerBase(kPart, layer) + local; }
    int partTag(int local) const { return ids::partBase(kPart) + local; }

    /** Waits (at most 5 s) for a job to set done, then for the pool's workers to finish it. */
    static void waitForJob(const std::atomic<bool>& done)
    {
        for (int i = 0; i < 500 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ThreadPool::waitUntilAllThreadsIdle(SynthEnginePane::kJobKey);
    }
    /** A click on button that leaves it at value. */
    void click(CControl* button, float value, int modifiers = 0)
    {
        pane->modifiers = modifiers;
        button->setValue(value);
        pane->valueChanged(nullptr, button);
        pane->modifiers = 0;
    }
    /** The layers whose on/off went up as on in the last changes, as a bit set. */
    unsigned layersOn()
    {
        unsigned on = 0;
        for (int l = 0; l < 4; ++l)
            if (top.last.count(layerTag(l, ids::kLayerOnOff)) != 0 && top.last[layerTag(l, ids::kLayerOnOff)] > 0.5f)
                on |= 1u << l;
        return on;
    }
    /** Sets layers on, as the engine's values would show them. */
    void showLayers(unsigned on)
    {
        for (int l = 0; l < 4; ++l)
        {
            const float v = (on & (1u << l)) != 0 ? 1.0f : 0.0f;
            pane->setParameterValue(layerTag(l, ids::kLayerOnOff), v);
            top.last[layerTag(l, ids::kLayerOnOff)] = v;
        }
    }

    PartEditorChainEnd top;
    TabbedPaneSyncManager links;
    std::unique_ptr<SynthEngine> part;
    std::unique_ptr<TestPartEditor> pane;
};
} // namespace

TEST_F(PartEditor, BuildsThirteenPagesTheTabBarAndTheStripOnThePartsIds)
{
    EXPECT_EQ(pane->getPageCount(), SynthEnginePane::kPageCount);
    EXPECT_NE(dynamic_cast<OrbPane*>(pane->getPage(SynthEnginePane::kOrbPage)), nullptr);
    EXPECT_NE(dynamic_cast<PatternEditorPane*>(pane->getPage(SynthEnginePane::kNoPatternPage)), nullptr);
    EXPECT_EQ(dynamic_cast<PatternEditorPane*>(pane->getPage(SynthEnginePane::kNoKeyPage)), nullptr) << "a blank page";
    TabbedPaneWithRadioBar* effects = pane->getEffectsPages();
    EXPECT_EQ(pane->getPage(SynthEnginePane::kEffectsPage), effects);
    EXPECT_EQ(effects->getCurrentIndex(), SynthEnginePane::kCommonRackPage);
    EXPECT_EQ(pane->getCurrentIndex(), 0);
    EXPECT_EQ(pane->getTagBase(), 662 + 2936 * kPart);

    // The tab-bar buttons, strip controls and send sliders edit the ids of part 3.
    const int expectedTabs[] = {partTag(2546), -1, layerTag(0, 196), layerTag(1, 196),
                                layerTag(2, 196), layerTag(3, 196), partTag(2507), partTag(2704)};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pane->getTabBarButton(i)->getTag(), expectedTabs[i]) << "button " << i;
    EXPECT_FALSE(pane->getTabBarButton(1)->getMouseEnabled()) << "the lamp takes no mouse input";
    for (int l = 0; l < 4; ++l)
    {
        EXPECT_EQ(pane->getStripButton(l)->getTag(), layerTag(l, 196));
        EXPECT_EQ(pane->getLinkButton(l)->getTag(), layerTag(l, 269));
        EXPECT_EQ(pane->getLevelSlider(l)->getTag(), layerTag(l, 1));
        EXPECT_FLOAT_EQ(pane->getLevelSlider(l)->getDefaultValue(), 0.75f);
        EXPECT_EQ(pane->getSendSlider(1 + l)->getTag(), layerTag(l, 267));
        EXPECT_FLOAT_EQ(pane->getSendSlider(1 + l)->getDefaultValue(), 0.0f);
    }
    EXPECT_EQ(pane->getSendSlider(0)->getTag(), partTag(2505));
    EXPECT_EQ(pane->getSendSlider(5)->getTag(), partTag(2506));

    // Registered in the link groups with their page ranges; gone from them with the pane.
    // Each layer's envelope group and Env page follow the others in the envelope selectors' group, from when
    // the layer is built (the Effects page was built above, by its send sliders).
    std::vector<TabbedPaneSyncManager::Entry> expected{{1411, pane.get(), 11, 0}, {444, pane->getEffectsPages(), 4, 1}};
    for (int l = 0; l < 4; ++l)
    {
        auto* layer = dynamic_cast<SynthVoicePane*>(pane->getPage(SynthEnginePane::kLayerAPage + l));
        ASSERT_NE(layer, nullptr);
        expected.push_back({SynthEditEnvelopePaneGroup::kLinkGroup, layer->getEnvelopeGroup(), -1, 0});
        expected.push_back({SynthEditEnvelopePaneGroup::kLinkGroup, layer->getEnvelopePage(), -1, 0});
    }
    EXPECT_EQ(links.getEntries(), expected);
    pane.reset();
    EXPECT_TRUE(links.getEntries().empty());
}

TEST_F(PartEditor, PagesBuiltOnFirstUseShowThePartsPresentValues)
{
    // Each page waits as an empty stand-in until it is first shown, asked for or reached by an idle; it then
    // shows what the engine holds at that moment, not what it held when the part editor was made.
    enum Way { kShown, kAskedFor, kIdle };
    struct Case
    {
        int page;
        int localId;
        float value;
        Way way;
    };
    const Case cases[] = {
        {SynthEnginePane::kEffectsPage, ids::kCommonSend, 0.3f, kShown},
        {SynthEnginePane::kEffectsPage, ids::kAuxSend, 0.6f, kAskedFor},
        {SynthEnginePane::kArpPage, ids::kArpOnOff, 1.0f, kShown},
        {SynthEnginePane::kArpPage, ids::kArpOnOff, 1.0f, kIdle},
        {SynthEnginePane::kVelPage, VelocityCurveAndGlidePane::kFirstId, 0.4f, kAskedFor},
    };
    for (const Case& c : cases)
    {
        pane = std::make_unique<TestPartEditor>(kPart, part.get(), &top, &links);
        for (int page : {SynthEnginePane::kEffectsPage, SynthEnginePane::kArpPage, SynthEnginePane::kVelPage})
        {
            EXPECT_TRUE(pane->isPageWaiting(page)) << page;
            EXPECT_EQ(pane->getPage(page)->getNumControls(), 0) << "an empty stand-in: " << page;
        }
        part->setParameter(c.localId, c.value);
        part->applyDeferredParameters();
        if (c.way == kShown)
            pane->selectTab(c.page, false);
        else if (c.way == kIdle)
            for (int i = 0; i < 20 && pane->isPageWaiting(c.page); ++i) pane->idle();
        GOPane* page = pane->getBuiltPage(c.page);
        EXPECT_FALSE(pane->isPageWaiting(c.page)) << c.page;
        EXPECT_NE(page, nullptr);
        EXPECT_EQ(pane->getPage(c.page), page) << "the built page stands in its tab";
        if (c.way == kShown)
        {
            EXPECT_EQ(pane->getCurrentIndex(), c.page);
            EXPECT_EQ(pane->childPane(0), page) << "shown behind the tab bar and the strip, as every page";
        }
        CControl* control = c.page != SynthEnginePane::kEffectsPage ? controlTagged(page, partTag(c.localId))
                            : pane->getSendSlider(c.localId == ids::kCommonSend ? SynthEnginePane::kCommonRackPage
                                                                                 : SynthEnginePane::kAuxRackPage);
        ASSERT_NE(control, nullptr) << c.page << " / " << c.localId;
        EXPECT_FLOAT_EQ(control->getValue(), c.value) << c.page << " / " << c.localId;
        // A value the engine sends later reaches the built page too.
        pane->setParameterValue(partTag(c.localId), 0.0f);
        EXPECT_FLOAT_EQ(control->getValue(), 0.0f) << c.page << " / " << c.localId;
        part->setParameter(c.localId, 0.0f);
        part->applyDeferredParameters();
    }
    // The Arp page's way to the pattern page is there with the page it sits on, and so is the pattern page's
    // way back once the pattern page is shown first.
    pane = std::make_unique<TestPartEditor>(kPart, part.get(), &top, &links);
    pane->selectTab(SynthEnginePane::kNoPatternPage, false);
    EXPECT_FALSE(pane->isPageWaiting(SynthEnginePane::kArpPage));
    PatternEditorPageLink* link = pane->getPatternLink();
    ASSERT_NE(link, nullptr);
    GOPane* pattern = pane->getPage(SynthEnginePane::kNoPatternPage);
    bool onPatternPage = false;
    for (int i = 0; i < pattern->getNumControls(); ++i) onPatternPage |= pattern->control(i) == link->getBackButton();
    EXPECT_TRUE(onPatternPage);
    EXPECT_NE(dynamic_cast<ArpeggiatorPane*>(pane->getPage(SynthEnginePane::kArpPage)), nullptr);
    GOPane* arp = pane->getPage(SynthEnginePane::kArpPage);
    bool onArpPage = false;
    for (int i = 0; i < arp->getNumControls(); ++i) onArpPage |= arp->control(i) == link->getOpenButton();
    EXPECT_TRUE(onArpPage);
}

TEST_F(PartEditor, IdlesBuildTheWaitingPagesOneAtATimeAfterTheFirstDraw)
{
    const auto built = [&]
    {
        std::vector<int> out;
        for (int l = 0; l < 4; ++l)
            if (dynamic_cast<SynthVoicePane*>(pane->getPage(SynthEnginePane::kLayerAPage + l))->isBuilt())
                out.push_back(SynthEnginePane::kLayerAPage + l);
        for (int page : {SynthEnginePane::kEffectsPage, SynthEnginePane::kArpPage, SynthEnginePane::kVelPage})
            if (!pane->isPageWaiting(page)) out.push_back(page);
        return out;
    };
    pane->idle();
    EXPECT_TRUE(built().empty()) << "the first idle comes before the first draw";
    std::vector<size_t> counts;
    for (int i = 0; i < 8; ++i)
    {
        pane->idle();
        counts.push_back(built().size());
    }
    EXPECT_EQ(counts, (std::vector<size_t>{1, 2, 3, 4, 5, 6, 7, 7})) << "the layers first, then Effects, Arp, Vel";
    EXPECT_EQ(built(), (std::vector<int>{2, 3, 4, 5, SynthEnginePane::kEffectsPage, SynthEnginePane::kArpPage,
                                         SynthEnginePane::kVelPage}));
}

TEST_F(PartEditor, RackPagesBuiltLaterFollowTheLinkedRacksAndKeepTheParameterMenu)
{
    PartEditorMenuServices services;
    ParameterContextMenu menu(&top, nullptr, &services);
    pane->setParameterMenu(&menu);
    TestPartEditor other(5, nullptr, &top, &links);
    links.setLinkingEnabled(true);
    other.getEffectsPages()->selectTab(3, false);
    EXPECT_TRUE(pane->isPageWaiting(SynthEnginePane::kEffectsPage));
    pane->selectTab(SynthEnginePane::kEffectsPage, false);
    EXPECT_EQ(pane->getEffectsPages()->getCurrentIndex(), 3) << "the rack of layer C, as the linked editor shows";
    EXPECT_EQ(pane->getCurrentLayer(), 2);
    pane->getEffectsPages()->selectTab(1, false);
    EXPECT_EQ(other.getEffectsPages()->getCurrentIndex(), 1) << "and leads them from then on";
    for (int i = 0; i < SynthEnginePane::kEffectsPageCount; ++i)
        EXPECT_NE(pane->getSendSlider(i)->getContextualMenu(), nullptr) << "send " << i;
    pane->setParameterMenu(nullptr);
    EXPECT_EQ(pane->getSendSlider(0)->getContextualMenu(), nullptr);
}

TEST_F(PartEditor, EveryRacksRowsAndMenusLieInsideThePageArea)
{
    using namespace MasterPaneTab;
    const CRect area(kPageAreaLeft, kPageAreaTop, kPageAreaRight, kPageAreaBottom);
    const auto inside = [&](const CRect& r)
    { return r.left >= area.left && r.right <= area.right && r.top >= area.top && r.bottom <= area.bottom; };
    ASSERT_NE(pane->getBuiltPage(SynthEnginePane::kEffectsPage), nullptr);
    for (int page = 0; page < SynthEnginePane::kEffectsPageCount; ++page)
    {
        auto* rack = dynamic_cast<EffectsRackPane*>(pane->getEffectsPages()->getPage(page));
        ASSERT_NE(rack, nullptr) << page;
        for (int s = 0; s < EffectsRackPane::kSlotCount; ++s)
        {
            SCOPED_TRACE("rack " + std::to_string(page) + ", row " + std::to_string(s));
            // The row: its drag grip spans the whole row, its picture lies behind it.
            EXPECT_EQ(rack->getGrip(s)->getViewSize().getWidth(), 731);
            EXPECT_TRUE(inside(rack->getGrip(s)->getViewSize()));
            EXPECT_TRUE(inside(rack->getPagePicture(s)->getViewSize()));
            EXPECT_TRUE(inside(rack->getKindMenu(s)->getViewSize()));
        }
        EXPECT_TRUE(inside(pane->getSendSlider(page)->getViewSize())) << page;
    }
}

TEST_F(PartEditor, LinkedEditorsFollowPagesWithinTheirRanges)
{
    TestPartEditor other(5, nullptr, &top, &links);
    links.setLinkingEnabled(false);
    pane->selectTab(3, false);
    EXPECT_EQ(other.getCurrentIndex(), 0) << "no sync: the other editor stays";

    links.setLinkingEnabled(true);
    pane->selectTab(12, false);
    EXPECT_EQ(other.getCurrentIndex(), 12);
    other.selectTab(4, false);
    EXPECT_EQ(pane->getCurrentIndex(), 12) << "an editor on page 12 does not follow";

    // Effects: "Aux" moves no one, "Comm" moves an editor that shows a layer rack.
    other.getEffectsPages()->selectTab(2, false);
    pane->getEffectsPages()->selectTab(0, false);
    EXPECT_EQ(other.getEffectsPages()->getCurrentIndex(), 2);
    pane->getEffectsPages()->selectTab(5, false);
    EXPECT_EQ(other.getEffectsPages()->getCurrentIndex(), 5);
    other.getEffectsPages()->selectTab(1, false);
    EXPECT_EQ(pane->getEffectsPages()->getCurrentIndex(), 5) << "a pane showing Comm follows nothing";
}

TEST_F(PartEditor, ModifierClicksSoloALayerAndBringTheOthersBack)
{
    // A, B and C on; shift-click B (the click switches it off): B plays alone.
    showLayers(0b0111);
    click(pane->getTabBarButton(3), 0.0f, kShift);
    EXPECT_EQ(pane->getSoloedLayer(), 1);
    EXPECT_EQ(layersOn(), 0b0010u);
    EXPECT_FLOAT_EQ(pane->getTabBarButton(3)->getValue(), 1.0f) << "the clicked button shows the solo";

    // Shift-click A moves the solo to A; shift-click D (off before) ends it.
    click(pane->getStripButton(0), 1.0f, kShift);
    EXPECT_EQ(pane->getSoloedLayer(), 0);
    EXPECT_EQ(layersOn(), 0b0001u);
    click(pane->getStripButton(3), 1.0f, kShift);
    EXPECT_EQ(pane->getSoloedLayer(), -1);
    EXPECT_EQ(layersOn(), 0b0111u);

    // Solo B again; shift-click on B ends it, as does any click without a modifier.
    click(pane->getTabBarButton(3), 0.0f, kShift);
    click(pane->getTabBarButton(3), 1.0f, kShift);
    EXPECT_EQ(pane->getSoloedLayer(), -1);
    EXPECT_EQ(layersOn(), 0b0111u);
    click(pane->getTabBarButton(3), 0.0f, kShift);
    click(pane->getStripButton(2), 0.0f);
    EXPECT_EQ(pane->getSoloedLayer(), -1);
    EXPECT_EQ(layersOn(), 0b0111u);

    // A shift-click that switches a layer on starts no solo: D just goes on.
    click(pane->getStripButton(3), 1.0f, kShift);
    EXPECT_EQ(pane->getSoloedLayer(), -1);
    EXPECT_EQ(layersOn(), 0b1111u);

    // A new patch undoes a solo without sending anything.
    click(pane->getTabBarButton(2), 0.0f, kShift);
    ASSERT_EQ(pane->getSoloedLayer(), 0);
    const size_t sent = top.order.size();
    pane->setParameterValue(partTag(ids::kPatchLoaded), 1.0f);
    EXPECT_EQ(pane->getSoloedLayer(), -1);
    EXPECT_EQ(top.order.size(), sent);
}

TEST_F(PartEditor, SwitchingALayerOnShowsItsPageUnlessThePreferenceSaysNo)
{
    pane->selectTab(SynthEnginePane::kMainPage, false);
    click(pane->getStripButton(2), 1.0f);
    EXPECT_EQ(pane->getCurrentIndex(), SynthEnginePane::kLayerAPage + 2);
    EXPECT_EQ(pane->getCurrentLayer(), 2);

    setPreference("General", "BrumeStyleSwitchLayerOnAct_v2", "no", false);
    pane->selectTab(SynthEnginePane::kMainPage, false);
    click(pane->getStripButton(2), 0.0f);
    click(pane->getStripButton(2), 1.0f);
    EXPECT_EQ(pane->getCurrentIndex(), SynthEnginePane::kMainPage);
    EXPECT_FLOAT_EQ(top.last[layerTag(2, 196)], 1.0f);
}

TEST_F(PartEditor, LinkVoicesNeverLeavesALayerLinkedAlone)
{
    // Linking C alone on layer B's page links B with it.
    pane->selectTab(SynthEnginePane::kLayerAPage + 1, false);
    click(pane->getLinkButton(2), 1.0f);
    EXPECT_FLOAT_EQ(top.last[layerTag(2, 269)], 1.0f);
    EXPECT_FLOAT_EQ(top.last[layerTag(1, 269)], 1.0f);
    // Unlinking one of the two unlinks the other.
    click(pane->getLinkButton(1), 0.0f);
    EXPECT_FLOAT_EQ(top.last[layerTag(2, 269)], 0.0f);
    // On layer D's page and later pages the partner is C; on C's own page a lone link stays alone.
    pane->selectTab(SynthEnginePane::kArpPage, false);
    click(pane->getLinkButton(0), 1.0f);
    EXPECT_FLOAT_EQ(top.last[layerTag(2, 269)], 1.0f);
    click(pane->getLinkButton(0), 0.0f);
    pane->selectTab(SynthEnginePane::kLayerAPage + 2, false);
    const size_t sent = top.order.size();
    click(pane->getLinkButton(2), 1.0f);
    EXPECT_EQ(top.order.size(), sent + 1) << "only the clicked button's change goes up";
    // With a modifier every other layer follows the clicked one.
    click(pane->getLinkButton(3), 1.0f, kShift);
    for (int l = 0; l < 3; ++l) EXPECT_FLOAT_EQ(top.last[layerTag(l, 269)], 1.0f);
}

TEST_F(PartEditor, BypassTurnsOnOnlyOverActiveUnitsAndShowsTheEngineOnIdle)
{
    CControl* bypass = pane->getTabBarButton(6);
    click(bypass, 1.0f);
    EXPECT_EQ(top.last.count(partTag(2507)), 0u) << "no active unit: nothing to bypass";
    pane->idle();
    EXPECT_FLOAT_EQ(bypass->getValue(), 0.0f);

    // Unit 2 of layer B's rack: a type and on.
    const int unit = ids::kLayerOffset + ids::kLayerStride + ids::kLayerRack + ids::kIdsPerUnit;
    part->setParameter(unit, intToParam(5));
    part->setParameter(unit + 1, 1.0f);
    EXPECT_TRUE(pane->anyEffectUnitActive());
    click(bypass, 1.0f);
    EXPECT_FLOAT_EQ(top.last[partTag(2507)], 1.0f);
    part->setParameter(ids::kBypassAllEffects, 1.0f);
    pane->setParameterValue(partTag(2507), 1.0f);
    pane->idle();
    EXPECT_FLOAT_EQ(bypass->getValue(), 1.0f);
    click(bypass, 0.5f);
    EXPECT_FLOAT_EQ(top.last[partTag(2507)], 0.0f);
}

TEST_F(PartEditor, EngineValuesReachTheControlsAndLightTheLamp)
{
    pane->setParameterValue(layerTag(1, 1), 0.3f);
    EXPECT_FLOAT_EQ(pane->getLevelSlider(1)->getValue(), 0.3f);
    GOHorizSlider* send = pane->getSendSlider(4);
    pane->setParameterValue(layerTag(3, 267), 0.6f);
    EXPECT_FLOAT_EQ(send->getValue(), 0.6f);
    pane->setParameterValue(layerTag(1, 1) + 2936, 0.9f);
    EXPECT_FLOAT_EQ(pane->getLevelSlider(1)->getValue(), 0.3f) << "another part's id";

    // Dark for normal time scale without glide and solo; lit by solo, or by a time scale "Double".
    struct Case
    {
        int timeScale;
        float glide, solo;
        float lamp;
    };
    for (const Case& c : {Case{3, 0, 0, 0.0f}, Case{3, 0, 1, 1.0f}, Case{4, 0, 0, 1.0f}, Case{3, 1, 0, 1.0f}})
    {
        part->setParameter(ids::kTimeScale, intToParam(c.timeScale));
        part->setParameter(ids::kLayerAGlide, c.glide);
        part->setParameter(ids::kSolo, c.solo);
        pane->setParameterValue(partTag(ids::kSolo), c.solo);
        EXPECT_FLOAT_EQ(pane->getTabBarButton(1)->getValue(), c.lamp)
            << "time scale " << c.timeScale << " glide " << c.glide << " solo " << c.solo;
    }
}

TEST_F(PartEditor, TheStartPageFollowsThePreference)
{
    struct Case
    {
        const char* value;
        int page;
    };
    for (const Case& c : {Case{"Edit Page", 2}, Case{"Orb", 0}, Case{"orb", 1}, Case{"MainControls", 1}})
    {
        setPreference("General", "NimbraStartupPage_v2", c.value, false);
        pane->selectTab(SynthEnginePane::kArpPage, false);
        pane->broadcast(0);
        EXPECT_EQ(pane->getCurrentIndex(), c.page) << c.value;
    }
    // Other codes change no page.
    pane->selectTab(SynthEnginePane::kArpPage, false);
    pane->broadcast(GOPane::kBroadcastFrameAttached);
    EXPECT_EQ(pane->getCurrentIndex(), SynthEnginePane::kArpPage);
}

TEST_F(PartEditor, BarsFollowThePage)
{
    pane->selectTab(SynthEnginePane::kLayerAPage + 3, false);
    EXPECT_TRUE(pane->isTabBarShown());
    EXPECT_TRUE(pane->getLayerStrip()->isShown());
    EXPECT_EQ(pane->getCurrentLayer(), 3);
    for (int page : {SynthEnginePane::kBrowserPage, SynthEnginePane::kCustomPage})
    {
        pane->selectTab(page, false);
        EXPECT_FALSE(pane->isTabBarShown()) << page;
        EXPECT_FALSE(pane->getLayerStrip()->isShown()) << page;
    }
    pane->getEffectsPages()->selectTab(2, false);
    pane->selectTab(SynthEnginePane::kEffectsPage, false);
    EXPECT_TRUE(pane->isTabBarShown());
    EXPECT_FALSE(pane->getLayerStrip()->isShown());
    EXPECT_EQ(pane->getCurrentLayer(), 1) << "the effects page of layer B";

    // The tab bar remembers the page it leaves, except the custom page; the browser counts as layer A.
    pane->selectTab(SynthEnginePane::kBrowserPage, false);
    pane->getBar()->setValue(1.0f / 7.0f);
    pane->valueChanged(nullptr, pane->getBar());
    EXPECT_EQ(pane->getRememberedPage(), 2);
    EXPECT_EQ(pane->getCurrentIndex(), 1);
}

TEST_F(PartEditor, RoutesOfThePartMarkTheirControls)
{
    // The first idle reports every route the part has; a later change of routes follows.
    int editBase = 0, routingId = 0;
    ASSERT_EQ(part->assignModulation(kLayerBase + 422 + 11, 10005, editBase, routingId), 1);
    part->applyAllDeferredParameters();
    pane->idle();
    EXPECT_TRUE(pane->hasModulationMarker(layerTag(1, 11)));
    EXPECT_FALSE(pane->hasModulationMarker(layerTag(0, 11)));

    part->setParameter(routingId, 0.0f);
    part->applyAllDeferredParameters();
    pane->idle();
    EXPECT_FALSE(pane->hasModulationMarker(layerTag(1, 11)));
}

TEST_F(PartEditor, NoticesBeyondTheListAndNegativeIdsAreHandled)
{
    pane->useRoutes = true;
    pane->routingChanged(-1, -5);
    pane->idle();
    // Twenty notices between two idles (the list holds twelve): every one marks its controls.
    for (int id = 100; id < 120; ++id) pane->routed.insert(id);
    for (int id = 100; id < 120; id += 2) pane->routingChanged(id, id + 1);
    pane->idle();
    for (int id = 100; id < 120; ++id) EXPECT_TRUE(pane->hasModulationMarker(partTag(id))) << id;
    EXPECT_FALSE(pane->hasModulationMarker(partTag(-1)));
}

TEST_F(PartEditor, APoolJobThatEndsAfterThePaneTouchesNothingOfIt)
{
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    std::atomic<bool> done{false};
    ASSERT_TRUE(pane->startBackgroundJob(
        [&]
        {
            std::unique_lock<std::mutex> lock(gate);
            opened.wait(lock, [&] { return open; });
            done = true;
        }));
    pane->idle();
    EXPECT_TRUE(pane->getBusyIndicator()->isVisible());

    // The pane goes while the job runs; the job then ends (under ASan a touch of the pane would fail).
    pane.reset();
    {
        std::lock_guard<std::mutex> lock(gate);
        open = true;
    }
    opened.notify_all();
    waitForJob(done);
    EXPECT_TRUE(done.load());

    // A new pane's indicator goes out on the idle after its job ends.
    pane = std::make_unique<TestPartEditor>(kPart, part.get(), &top, &links);
    std::atomic<bool> second{false};
    ASSERT_TRUE(pane->startBackgroundJob([&] { second = true; }));
    waitForJob(second);
    pane->idle();
    EXPECT_FALSE(pane->getBusyIndicator()->isVisible());
}

TEST_F(PartEditor, PartEditorThreadsANoticeThatFindsTheLockTakenArrivesOnTheNextIdle)
{
    pane->useRoutes = true;
    pane->routed = {300, 301};
    {
        // The list's lock is held (as the idle holds it while it copies the list).
        std::lock_guard<std::mutex> held(pane->listLock());
        std::thread engineThread([&] { pane->routingChanged(300, 301); });
        engineThread.join();
    }
    pane->idle();
    EXPECT_TRUE(pane->hasModulationMarker(partTag(300)));
    EXPECT_TRUE(pane->hasModulationMarker(partTag(301)));
}

TEST_F(PartEditor, TheParameterMenuModulatesAndUnmodulatesThePartsParameters)
{
    PartEditorMenuServices services;
    services.setPartEditor(kPart, pane.get());
    ParameterContextMenu menu(&top, nullptr, &services);
    pane->setParameterMenu(&menu);
    EXPECT_EQ(pane->getLevelSlider(1)->getContextualMenu(), menu.getMenu());
    EXPECT_EQ(pane->getTabBarButton(1)->getContextualMenu(), nullptr) << "the lamp edits no parameter";

    // Layer B's pan: a target without routes, then routed from velocity through the Modulate list.
    CControl pan(CRect(0, 0, 10, 10), pane.get(), layerTag(1, 11));
    menu.prepare(&pan);
    EXPECT_TRUE(menu.isEntryEnabled(ParameterContextMenu::kEntryModulate));
    EXPECT_FALSE(menu.isEntryEnabled(ParameterContextMenu::kEntryShowModulation));
    menu.getModulateList()->setCurrentIndex(2, 0);
    menu.valueChanged(nullptr, menu.getModulateList());
    part->applyAllDeferredParameters();
    EXPECT_EQ(pane->getCurrentIndex(), SynthEnginePane::kLayerAPage + 1) << "the new route's page shows";
    menu.prepare(&pan);
    EXPECT_TRUE(menu.isEntryEnabled(ParameterContextMenu::kEntryShowModulation));
    XjString source;
    pane->modulationSourceName(kLayerBase + 422 + 11, 0, source);
    EXPECT_STREQ(source.getText(), "Velo");

    // Unmodulate (one route: no question) takes it away once the engine applies the change.
    menu.perform(&pan, ParameterContextMenu::kUnmodulate);
    part->applyAllDeferredParameters();
    menu.prepare(&pan);
    EXPECT_FALSE(menu.isEntryEnabled(ParameterContextMenu::kEntryUnmodulate));
    pane->setParameterMenu(nullptr);
    EXPECT_EQ(pane->getLevelSlider(1)->getContextualMenu(), nullptr);
}

TEST_F(PartEditor, FlexLearnsFindTheEffectUnitOfARackParameter)
{
    PartEditorMenuServices services;
    struct Case
    {
        int tag;
        bool found;
        int first;
    };
    const int aux = partTag(ids::kAuxRack), layerC = layerTag(2, ids::kLayerRack);
    for (const Case& c : {Case{aux + 17 + 5, true, aux + 17}, Case{aux, true, aux}, Case{layerC + 67, true, layerC + 51},
                          Case{aux + 68, false, 0}, Case{layerTag(0, 1), false, 0}, Case{100, false, 0}})
    {
        int first = 0;
        EXPECT_EQ(services.effectSlotOf(c.tag, first), c.found) << c.tag;
        if (c.found)
        {
            EXPECT_EQ(first, c.first) << c.tag;
        }
    }
}

TEST_F(PartEditor, ControlsShownAfterThePaneWasAttachedKnowTheWindow)
{
    // The pane is built before it has a window; its strip is shown later, after attaching.
    CFrame window(CRect(0, 0, 1160, 670), nullptr);
    GOPane holder(&top, -1);
    holder.setFrame(&window);
    holder.addPane(pane.get());
    pane->selectTab(SynthEnginePane::kLayerAPage, false);
    EXPECT_EQ(pane->getLevelSlider(0)->getFrame(), &window) << "edit gestures reach the window's editor";
    pane->selectTab(SynthEnginePane::kEffectsPage, false);
    EXPECT_EQ(pane->getSendSlider(SynthEnginePane::kCommonRackPage)->getFrame(), &window);
    holder.removePane(pane.get(), true);
}

TEST_F(PartEditor, AModifierClickOnTheCustomPatchNameEditsItAndTheEditRenamesThePatch)
{
    auto* custom = dynamic_cast<CustomPane*>(pane->getBuiltPage(SynthEnginePane::kCustomPage));
    ASSERT_NE(custom, nullptr);
    PatchNameWithSteppersPane* names = custom->getPatchNamePane();
    ASSERT_NE(names, nullptr);
    CFrame frame(CRect(0, 0, 1400, 900), nullptr);
    frame.addView(pane.get());
    pane->selectTab(SynthEnginePane::kCustomPage, false);
    part->setPatchIdentity("Old Pad", "/patches/User/");
    part->setProgramName(part->getCurrentProgram(), "Old Pad");
    const auto patchName = [this] {
        XjString name;
        part->getPatchIdentity(name, nullptr);
        return std::string(name.getText() != nullptr ? name.getText() : "");
    };
    const auto title = [this] {
        XjString text;
        part->getPresetTitle(text, false);
        return std::string(text.getText() != nullptr ? text.getText() : "");
    };
    // A modifier click on the name opens the editor in editing; the browser stays closed.
    const auto openEditor = [&]() -> GOTextEdit* {
        click(names->getClickArea(), 1.0f, 0x10);
        GOTextEdit* edit = custom->getPatchNameEdit();
        EXPECT_NE(edit, nullptr);
        if (edit == nullptr) return nullptr;
        EXPECT_EQ(frame.getFocusView(), edit) << "in editing";
        EXPECT_EQ(pane->getCurrentIndex(), SynthEnginePane::kCustomPage) << "the browser does not open";
        return edit;
    };
    // The text typed and entered.
    const auto rename = [&](const char* typed) {
        GOTextEdit* edit = openEditor();
        ASSERT_NE(edit, nullptr);
        edit->setText(typed);
        edit->valueChanged(nullptr, edit);
        EXPECT_LT(edit->getViewSize().right, 0) << "off the page again";
        EXPECT_FALSE(edit->getMouseEnabled());
    };

    // The editor opens over the name with the patch's name; entered unchanged, it changes nothing.
    GOTextEdit* edit = openEditor();
    ASSERT_NE(edit, nullptr);
    XjString shown;
    edit->getText(shown);
    EXPECT_STREQ(shown.getText(), "Old Pad");
    EXPECT_EQ(edit->getViewSize().getTopLeft(), names->getNameDisplay()->getViewSize().getTopLeft());
    edit->valueChanged(nullptr, edit);
    EXPECT_EQ(patchName(), "Old Pad");

    ScriptedDialogs dialogs;
    rename("Warm Pad");
    EXPECT_EQ(patchName(), "Warm Pad") << "the name the patch is saved under";
    EXPECT_EQ(title(), "Warm Pad");
    custom->showPatchName();
    EXPECT_STREQ(names->getNameDisplay()->getTextPointer(), "Warm Pad");
    EXPECT_TRUE(dialogs.asked.empty());

    // An empty name changes nothing and says nothing; a name that is no plain file name is refused with a notice.
    rename("");
    EXPECT_EQ(patchName(), "Warm Pad");
    EXPECT_TRUE(dialogs.asked.empty());
    for (const char* refused : {"a/b", "..", "c\\d", "tab\there"})
    {
        dialogs.asked.clear();
        rename(refused);
        EXPECT_EQ(patchName(), "Warm Pad") << refused;
        EXPECT_EQ(title(), "Warm Pad") << refused;
        ASSERT_EQ(dialogs.asked.size(), 1u) << refused;
        EXPECT_NE(dialogs.asked[0].find("is not a valid patch name"), std::string::npos) << dialogs.asked[0];
    }

    // Without a modifier the name opens the browser, as before.
    click(names->getClickArea(), 1.0f);
    EXPECT_EQ(pane->getCurrentIndex(), SynthEnginePane::kBrowserPage);
    frame.removeView(pane.get(), false);
}
