// The routing target menus make their entries only when one is first needed: a matrix page's rows have
// none after the page is made, the closed menu shows the very pixels its entries would show (each kind of
// target), and the popup, the wheel and the learn text work from a menu whose entries are not made yet.

#include "gui/panes/layer/ModMatrixPane.h"
#include "gui/panes/layer/ModulationMenus.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/layer/SingleModulationEditorPane.h"
#include "gui/panes/tests/PaneImages.h"
#include "gui/panes/effects/tests/RecordingChainEnd.h"

#include "effects/rack/EffModule.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "platform/gui/CDrawContext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace
{
constexpr int kEntriesPart = 3;
const int kEntriesBase = PartEditorIds::partBase(kEntriesPart);
/** A kind no menu offers, given a small unit while a test runs (the panes link no effect units). */
constexpr int kTwoKnobKind = 46;

class TwoKnobUnit : public EffModule
{
public:
    TwoKnobUnit() : EffModule(2) {}
    bool getEffectName(char* text) override
    {
        std::snprintf(text, 64, "Two Knobs");
        return true;
    }
    void getParameterName(int index, char* text) override { std::snprintf(text, 64, "Knob Number %d", index + 1); }
};

/** The closed menu drawn alone. */
std::unique_ptr<CDrawContext> drawMenu(GOHierMenu& menu)
{
    auto image = CDrawContext::createOffscreen(int(menu.getViewSize().right) + 4, int(menu.getViewSize().bottom) + 4);
    menu.draw(image.get());
    return image;
}

int litPixels(CDrawContext& image)
{
    int lit = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const CColor c = image.getPixel(x, y);
            lit += c.red + c.green + c.blue > 0 ? 1 : 0;
        }
    return lit;
}

/** The pane's menu as the pane holds it: asking the pane with getMenu would make its entries. */
ModTargetHierMenu* heldMenu(ModTargetMenuPane& pane)
{
    for (int i = 0; i < pane.getNumControls(); ++i)
        if (auto* menu = dynamic_cast<ModTargetHierMenu*>(pane.control(i))) return menu;
    return nullptr;
}

/** The learn text of menu. */
std::string learnText(GOHierMenu& menu)
{
    char text[GOHierMenu::kLearnTextSize] = {};
    EXPECT_EQ(menu.getLearnChoiceCount(text), GOHierMenu::kLearnedByText);
    return text;
}

class TargetMenuEntries : public ::testing::Test
{
protected:
    TargetMenuEntries()
    {
        registerEffectUnitClass(kTwoKnobKind, [](int) -> EffModule* { return new TwoKnobUnit(); });
        part.setParameter(kPartRackBase, intToParam(kTwoKnobKind));
        part.setParameter(kPartRackBase + 1, 1.0f);
        part.applyDeferredParameters();
    }
    ~TargetMenuEntries() override { registerEffectUnitClass(kTwoKnobKind, nullptr); }
    /** Routes LFO1 to the target named key in slot s and tells the page. */
    void route(ModMatrixPane& page, int s, const std::string& key)
    {
        ModMatrix& m = part.getModMatrix();
        part.setParameter(RoutingIds::base(s), intToParam(m.indexOfSourceName("LFO1") + 1));
        const int n = key == "OFF" ? 0 : m.indexOfTargetName(key.c_str(), false) + 1;
        part.setParameter(RoutingIds::base(s) + RoutingIds::kTarget, intToParam(n));
        page.setParameterValue(kEntriesBase + RoutingIds::base(s) + RoutingIds::kTarget,
                               part.getParameter(RoutingIds::base(s) + RoutingIds::kTarget));
    }
    /** The target key of the part rack's first unit parameter. */
    std::string effectKey()
    {
        const ModMatrix& m = part.getModMatrix();
        return m.getTargetName(m.indexOfTargetId(kPartRackBase + 2));
    }

    SynthEngine part{nullptr, 128, 2936, true, 0, true, 4};
    RecordingChainEnd top;
};
} // namespace

TEST_F(TargetMenuEntries, AClosedMenuWithoutEntriesLooksAndLearnsAsItsEntriesWould)
{
    ModMatrixPane page(0, 0, kEntriesBase, &top, &part, 0, true, nullptr, nullptr);
    for (int s = 0; s < ModMatrixPane::kPages * ModMatrixPane::kRows; ++s)
        EXPECT_FALSE(page.getRow(s).target->hasMenuEntries()) << "row " << s << " has not been opened";
    SingleModulationEditorTallPane tall(0, 0, kEntriesBase, &top, &part, 0, true);
    EXPECT_FALSE(tall.getTargetPane()->hasMenuEntries()) << "nor has the tall editor's";
    EXPECT_STREQ(heldMenu(*tall.getTargetPane())->getDisplayText(), "OFF");

    struct Case
    {
        const char* what;
        std::string key;
        std::string learned;
    };
    const Case cases[] = {
        {"nothing routed", "OFF", "OFF"},
        {"the layer's own target", "A freq", "A freq"},
        {"a part target", "LFO2 rate", "LFO2 rate"},
        {"an effect unit's parameter", effectKey(), effectKey()},
        {"another layer's target (shown under its name)", "C tune", ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        const int slot = int(i);
        route(page, slot, cases[i].key);
        ModTargetMenuPane& target = *page.getRow(slot).target;
        ModTargetHierMenu* menu = heldMenu(target);
        ASSERT_NE(menu, nullptr);
        ASSERT_FALSE(target.hasMenuEntries()) << "a routing shown does not make the entries";
        EXPECT_EQ(menu->getNbEntries(), 0);
        std::unique_ptr<CDrawContext> closed = drawMenu(*menu);
        const std::string learned = learnText(*menu);
        if (!cases[i].learned.empty())
        {
            EXPECT_EQ(learned, cases[i].learned);
        }

        ASSERT_EQ(target.getMenu(), menu);
        ASSERT_TRUE(target.hasMenuEntries());
        EXPECT_GT(menu->getEntryCount(), 100);
        std::unique_ptr<CDrawContext> withEntries = drawMenu(*menu);
        EXPECT_GT(litPixels(*withEntries), 20) << "the menu shows a text";
        EXPECT_EQ(differingPixels(*closed, *withEntries, CRect(0, 0, closed->getWidth(), closed->getHeight())), 0);
        EXPECT_EQ(learnText(*menu), learned);
    }
}

TEST_F(TargetMenuEntries, PopupAndStepsMakeTheEntriesFirst)
{
    ModMatrixPane page(0, 0, kEntriesBase, &top, &part, 1, true, nullptr, nullptr);
    ModTargetMenuPane& made = *page.getRow(0).target;
    const int entries = made.getMenu()->getEntryCount();

    // The popup opens on the whole menu, and the menu keeps it open as it is.
    ModTargetMenuPane& popped = *page.getRow(1).target;
    ModTargetHierMenu* menu = heldMenu(popped);
    ASSERT_NE(menu, nullptr);
    popped.mouseClicked(menu, 0, 0, CPoint(0, 0));
    EXPECT_TRUE(popped.hasMenuEntries());
    EXPECT_EQ(menu->getEntryCount(), entries);
    popped.mouseClicked(menu, 0, 1, CPoint(0, 0));

    // A step from "OFF" lands where it lands on a menu that has its entries, and routes there.
    ModTargetMenuPane& stepped = *page.getRow(2).target;
    made.getMenu()->step(true);
    heldMenu(stepped)->step(true);
    EXPECT_TRUE(stepped.hasMenuEntries());
    EXPECT_EQ(heldMenu(stepped)->getSelectedIndex(), made.getMenu()->getSelectedIndex());
    EXPECT_GT(heldMenu(stepped)->getSelectedIndex(), 0);
    stepped.valueChanged(nullptr, heldMenu(stepped));
    EXPECT_EQ(learnText(*heldMenu(stepped)), stepped.targetKeyForIndex(made.getMenu()->getSelectedIndex()));
    ASSERT_FALSE(top.changes.empty());
    EXPECT_EQ(top.changes.back().first, kEntriesBase + RoutingIds::base(2) + RoutingIds::kTarget);
    EXPECT_GT(paramToInt(top.changes.back().second), 0) << "the step routes to a target";
}
