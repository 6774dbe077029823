// The part's Vel page alone, over a bare part engine with an undo history: where its controls stand in
// both layouts, a drag that reaches the part as one undo step (its undo is heard in the real editor's tests), engine values shown on the curve, and
// curve preset files saved and loaded (a file of another kind changes nothing); and the tuning-file menu
// that the part's pages share.

#include "gui/panes/common/VelocityCurveAndGlidePane.h"

#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/part/SynthEnginePane.h"

#include "engine/part/SynthEngine.h"
#include "engine/part/UndoManager.h"
#include "engine/part/VelocityCurve.h"
#include "foundation/PreferencesStore.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjArray.h"
#include "foundation/testing/TempFolder.h"
#include "gui/toolkit/menus/ScaleMenu.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/controls/SimpleCurveEditor.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/COnOffButton.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace ids = PartEditorIds;
constexpr int kPart = 3;
constexpr int kFirst = ids::partBase(kPart) + VelocityCurveAndGlidePane::kFirstId;

/** A part engine placed as part kPart. */
class PlacedPart : public SynthEngine
{
public:
    PlacedPart() : SynthEngine(nullptr, 128, 2936, true, 0, true, 4) { partIndex = kPart; }
};

/** The editor's place in the chain: sets what reaches it on the part, as the editor does, and keeps it. */
class CurveChainEnd : public GOControlListener
{
public:
    explicit CurveChainEnd(XjEngine& p) : part(p) {}
    void valueChanged(CDrawContext*, CControl* control) override
    {
        tags.push_back(control->getTag());
        if (control->getTag() >= ids::partBase(kPart)) part.setParameter(control->getTag() - ids::partBase(kPart), control->getValue());
    }
    XjEngine& part;
    std::vector<int> tags;
};

/** Well-known folders and preferences in a fresh temporary folder. */
class FreshDataTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
        loadPreferences((folder + "/prefs.xml").c_str());
    }
};

class VelocityPage : public FreshDataTest
{
protected:
    void SetUp() override
    {
        FreshDataTest::SetUp();
        // The undo snapshots lie in the maker's local folder, which the product makes at start.
        XjString snapshot;
        getLocalAppDataPath(snapshot, "undo.dat");
        std::filesystem::create_directories(std::filesystem::path(snapshot.getText()).parent_path());
        part = std::make_unique<PlacedPart>();
        // Curve values are read while the part takes whole-part values, as after its patch was read.
        part->setLoadMask(1);
        part->setUndoManager(&history);
        top = std::make_unique<CurveChainEnd>(*part);
        page = std::make_unique<VelocityCurveAndGlidePane>(0, 0, nullptr, top.get(), kFirst, part.get(), 0,
                                                            CColor(70, 190, 200, 255), nullptr);
    }
    void TearDown() override
    {
        page.reset();
        part->setUndoManager(nullptr);
        history.clearHistory(-1);
        part.reset();
        TempFolderTest::TearDown();
    }
    float curve(int which) const { return part->getParameter(VelocityCurve::kXId + which); }
    /** Drags the bend point to the area's pixel (x, y) in steps moves. */
    void drag(double x, double y, int steps)
    {
        XYControl* xy = page->getCurveEditor()->getXYControl();
        CPoint at = xy->pointRect(0).getTopLeft();
        xy->onMouseDown(at, kLButton);
        for (int i = 1; i <= steps; ++i)
        {
            CPoint p(at.x + (x - at.x) * i / steps, at.y + (y - at.y) * i / steps);
            xy->onMouseMoved(p, kLButton);
        }
        xy->onMouseUp(at, kLButton);
    }

    UndoManager history;
    std::unique_ptr<PlacedPart> part;
    std::unique_ptr<CurveChainEnd> top;
    std::unique_ptr<VelocityCurveAndGlidePane> page;
};
} // namespace

TEST_F(VelocityPage, TheControlsStandWhereBothLayoutsPutThem)
{
    SimpleCurveEditor* editor = page->getCurveEditor();
    EXPECT_EQ(editor->getXYControl()->getViewSize(), CRect(316, 209, 566, 459));
    EXPECT_EQ(editor->getGainSlider()->getTag(), kFirst + 2);
    EXPECT_EQ(editor->getBiasSlider()->getTag(), kFirst + 3);
    ASSERT_NE(page->getPresetMenu(), nullptr);
    EXPECT_EQ(page->getPresetMenu()->getViewSize(), CRect(316, 164, 558, 189));
    EXPECT_STREQ(page->getPresetMenu()->getDisplayText(), "Velocity Curve Presets");
    ASSERT_NE(page->getPageButton(), nullptr);
    EXPECT_FALSE(page->getPageButton()->isVisible());
    // The ids of X and Y are carried by controls of the page, so that a refresh reads them back.
    XjIntArray tags;
    page->collectParameterTags(tags, true, false);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(tags.contains(kFirst + i)) << i;

    VelocityCurveAndGlidePane compact(100, 50, nullptr, top.get(), kFirst, part.get(),
                                      VelocityCurveAndGlidePane::kCompactLayout, CColor(200, 200, 200, 255), nullptr);
    EXPECT_EQ(compact.getCurveEditor()->getXYControl()->getViewSize(), CRect(150, 50, 284, 160));
    EXPECT_EQ(compact.getPresetMenu()->getViewSize(), CRect(155, 164, 281, 189));
    EXPECT_STREQ(compact.getPresetMenu()->getDisplayText(), "Velocity curve preset");
    EXPECT_EQ(compact.getPageButton(), nullptr);
    // The toolkit's broadcast shows the menu's prompt.
    compact.broadcast(GOPane::kBroadcastFrameAttached);
    EXPECT_STREQ(compact.getPresetMenu()->getDisplayText(), "Velocity Curve Presets");
}

TEST_F(VelocityPage, ADragReachesThePartAsOneUndoStep)
{
    drag(316 + 60, 209 + 40, 6);
    const float x = curve(0), y = curve(1);
    EXPECT_LT(x, 0.3f);
    EXPECT_GT(y, 0.8f);
    EXPECT_EQ(curve(2), 0.5f);
    EXPECT_EQ(curve(3), 0.5f);
    EXPECT_GT(part->velocityCurveValue(32), 60) << "the part plays the bent curve";
    ASSERT_EQ(history.getRecordCount(), 1) << "one step for the whole drag";
    UndoRecord* step = history.getUndoRecord();
    ASSERT_NE(step, nullptr);
    EXPECT_STREQ(step->text.getText(), "Velocity Curve");
    EXPECT_EQ(step->part, kPart);
    EXPECT_FALSE(history.isSuppressed()) << "the suppression ends with the edit";

    // The part's state from before the drag is kept for the undo (the editor's undo reads it back).
    EXPECT_TRUE(std::filesystem::exists(step->beforeFile.getText()));

    // While recording is suppressed by someone else the page records nothing.
    history.beginSuppress(77);
    drag(316 + 200, 209 + 200, 2);
    history.endSuppress(77);
    EXPECT_EQ(history.getRecordCount(), 1);
}

TEST_F(VelocityPage, EngineValuesAreShownOnTheCurve)
{
    page->setParameterValue(kFirst + 1, 0.8f);
    page->setParameterValue(kFirst + 2, 0.3f);
    page->setParameterValue(kFirst + 3, 0.7f);
    SimpleCurveEditor* editor = page->getCurveEditor();
    EXPECT_FLOAT_EQ(editor->getValue(SimpleCurveEditor::kY), 0.8f);
    EXPECT_FLOAT_EQ(editor->getGainSlider()->getValue(), 0.3f);
    EXPECT_FLOAT_EQ(editor->getBiasSlider()->getValue(), 0.7f);
    EXPECT_FLOAT_EQ(editor->getXYControl()->getPoint(1)->y, 0.7f);
    EXPECT_TRUE(top->tags.empty()) << "nothing is sent back";
}

TEST_F(VelocityPage, APresetIsSavedAndLoadedAndAFileOfAnotherKindChangesNothing)
{
    for (int i = 0; i < 4; ++i) part->setParameter(VelocityCurve::kXId + i, 0.2f + 0.1f * i);
    const std::string path = folder + "/Soft touch.velcrv";
    page->savePreset(XjString(path.c_str()), 0);
    for (int i = 0; i < 4; ++i) part->setParameter(VelocityCurve::kXId + i, 0.5f);

    page->loadPreset(XjString(path.c_str()), 0);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(curve(i), 0.2f + 0.1f * i) << i;
    EXPECT_STREQ(part->getStringParameter(VelocityCurve::kNameId), "Soft touch");
    ASSERT_FALSE(top->tags.empty());
    EXPECT_EQ(top->tags.back(), kSignalTagRefreshPane) << "the editor re-reads the page";
    EXPECT_EQ(history.getRecordCount(), 1);
    EXPECT_FALSE(history.isSuppressed());

    const std::string other = folder + "/other.velcrv";
    std::ofstream(other) << "<?xml version=\"1.0\"?>\n<EnvelopeShape vcx=\"0.9\" vcy=\"0.9\"/>\n";
    page->loadPreset(XjString(other.c_str()), 0);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(curve(i), 0.2f + 0.1f * i) << i;
    EXPECT_STREQ(part->getStringParameter(VelocityCurve::kNameId), "Soft touch");
}

TEST(PartEditorVelPage, ThePartEditorShowsTheVelocityPage)
{
    struct : GOControlListener
    {
        void valueChanged(CDrawContext*, CControl*) override {}
    } top;
    KestrinEnginePane editor(2, nullptr, &top);
    auto* vel = dynamic_cast<VelocityCurveAndGlidePane*>(editor.getBuiltPage(SynthEnginePane::kVelPage));
    ASSERT_NE(vel, nullptr);
    EXPECT_EQ(vel->getFirstTag(), ids::partBase(2) + 2514);
    editor.selectTab(SynthEnginePane::kVelPage, false);
    editor.setParameterValue(ids::partBase(2) + 2514, 0.1f);
    EXPECT_FLOAT_EQ(vel->getCurveEditor()->getValue(SimpleCurveEditor::kX), 0.1f);
    editor.setParameterValue(ids::partBase(2) + 2516, 0.3f);
    EXPECT_FLOAT_EQ(vel->getCurveEditor()->getGainSlider()->getValue(), 0.3f);
    EXPECT_FLOAT_EQ(vel->getCurveEditor()->getValue(SimpleCurveEditor::kGain), 0.3f);
}

using ScaleMenuTest = FreshDataTest;

TEST_F(ScaleMenuTest, ShowsEqualTemperamentOrThePartsTuningFile)
{
    SynthEngine part(nullptr, 128, 2936, true, 0, true, 4);
    ScaleMenu menu(&part, 10, 20, nullptr, 663);
    EXPECT_EQ(menu.getTag(), 663);
    EXPECT_STREQ(menu.getDisplayText(), "Equal Temperament");
    const struct
    {
        const char* path;
        const char* shown;
    } cases[] = {{"Scales/Werckmeister III.tun", "Werckmeister III"},
                 {"x", "Equal Temperament"},
                 {"", "Equal Temperament"},
                 {"Just.tun", "Just"}};
    for (const auto& c : cases)
    {
        part.setTuningFile(c.path, true);
        menu.showTuningFile();
        EXPECT_STREQ(menu.getDisplayText(), c.shown) << c.path;
        XjString text;
        EXPECT_EQ(menu.valueText(text), ScaleMenu::kTextValue);
        EXPECT_STREQ(text.getText(), c.shown);
    }
    ScaleMenu alone(nullptr, 0, 0, nullptr, 1);
    EXPECT_STREQ(alone.getDisplayText(), "Equal Temperament");
}

TEST_F(ScaleMenuTest, TheMainPagesMenuAndItsPeerShowTheScaleChosenInEitherUntilThePeerGoes)
{
    SynthEngine part(nullptr, 128, 2936, true, 0, true, 4);
    GOControlListener* noChain = nullptr;
    PerPartMainPane page(0, &part, noChain);
    ScaleMenu* menu = page.getScaleMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->getDisplayText(), "Equal Temperament");
    EXPECT_FALSE(page.isScaleIndicatorShown());
    ScaleMenu settings(&part, 0, 0, nullptr, -1);
    menu->setPeer(&settings);
    EXPECT_EQ(settings.getPeer(), menu);

    // A file chosen in the page's menu becomes the patch's scale and shows in both menus.
    page.loadPreset("Scales/Werckmeister III.tun", 0);
    EXPECT_STREQ(part.getTuningFileName().getText(), "Scales/Werckmeister III.tun");
    EXPECT_STREQ(menu->getDisplayText(), "Werckmeister III");
    EXPECT_STREQ(settings.getDisplayText(), "Werckmeister III");
    EXPECT_TRUE(page.isScaleIndicatorShown());
    // What the peer shows, the page's menu shows as well.
    part.setTuningFile("Just.tun", true);
    settings.showTuningFile();
    EXPECT_STREQ(menu->getDisplayText(), "Just");
    // A change of the part's tuning or a new patch (the patch-loaded trigger) refreshes both.
    for (int local : {PerPartMainPane::kTuningId, PartEditorIds::kPatchLoaded})
    {
        part.setTuningFile(local == PerPartMainPane::kTuningId ? "" : "Just.tun", true);
        page.setParameterValue(PartEditorIds::partBase(0) + local, 1.0f);
        const char* shown = local == PerPartMainPane::kTuningId ? "Equal Temperament" : "Just";
        EXPECT_STREQ(menu->getDisplayText(), shown) << local;
        EXPECT_STREQ(settings.getDisplayText(), shown) << local;
        EXPECT_EQ(page.isScaleIndicatorShown(), local != PerPartMainPane::kTuningId) << local;
    }
    // The hidden receivers of those values are no parameters of the page.
    XjIntArray tags;
    page.collectParameterTags(tags, true, false);
    ASSERT_GT(tags.count, 0);
    for (int i = 0; i < tags.count; ++i)
        for (int local : {PerPartMainPane::kTuningId, PartEditorIds::kPatchLoaded})
            EXPECT_NE(tags.get(i), PartEditorIds::partBase(0) + local);

    // A new peer replaces the old link on both sides; a peer that goes leaves the menu unlinked.
    {
        ScaleMenu other(&part, 0, 0, nullptr, -1);
        menu->setPeer(&other);
        EXPECT_EQ(settings.getPeer(), nullptr);
        EXPECT_EQ(other.getPeer(), menu);
    }
    EXPECT_EQ(menu->getPeer(), nullptr);
    part.setTuningFile("", true);
    page.setParameterValue(PartEditorIds::partBase(0) + PartEditorIds::kPatchLoaded, 1.0f);
    EXPECT_STREQ(menu->getDisplayText(), "Equal Temperament");
    EXPECT_STREQ(settings.getDisplayText(), "Just") << "no longer linked";
}
