// The names beside an effect unit's controls on a rack row: over every effect kind and both its pages, each
// shown control that edits a parameter has a shown name under it (right of the header slider), the unit's own name of that parameter (as a
// unit made here answers it), whole in its frame, inside the row and over no other control of the rack.

#include "gui/panes/effects/EffectKindLayout.h"
#include "gui/panes/effects/EffectsRackPane.h"

#include "effects/composite/BuiltEffectUnits.h"
#include "effects/rack/EffModule.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/ChoiceValues.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace
{
constexpr int kFirst = 314;

class CaptionsChainEnd : public GOControlListener
{
public:
    void valueChanged(CDrawContext*, CControl*) override {}
};

/** The unit's own name of parameter k of kind, blanks at either end left out. */
std::string unitName(int kind, int k)
{
    std::unique_ptr<EffModule> unit(createEffectUnit(kind));
    char text[256] = {};
    if (unit != nullptr) unit->getParameterName(k, text);
    std::string name(text);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    return name;
}

/** Whether shown is name, or name shortened to fit: its bracketed qualifier left out, or its middle as "..". */
bool showsName(const std::string& shown, const std::string& name)
{
    const size_t bracket = name.find(" (");
    return shown == name || (bracket != std::string::npos && shown == name.substr(0, bracket)) ||
           (shown.find("..") != std::string::npos && name.compare(0, 3, shown, 0, 3) == 0);
}

/** Every fault of slot s's shown names, one a line. */
std::string captionFaults(EffectsRackPane& rack, int s, int kind)
{
    std::ostringstream faults;
    const CRect row = rack.getPagePicture(s)->getViewSize();
    for (int k = 0; k < EffectsRackPane::kParamsPerSlot; ++k)
    {
        CControl* control = rack.getParameterControl(s, k);
        if (control == nullptr || !control->isVisible() || !control->getMouseEnabled()) continue;
        const std::string name = unitName(kind, k);
        if (name.empty()) continue;
        GOTextDisplay* caption = rack.getParameterCaption(s, k);
        if (caption == nullptr || !caption->isVisible())
        {
            faults << "parameter " << k << " (" << name << ") shows no name\n";
            continue;
        }
        const std::string shown = caption->getTextPointer();
        if (!showsName(shown, name)) faults << "parameter " << k << " shows \"" << shown << "\" for \"" << name << "\"\n";
        const CRect area = caption->getViewSize();
        auto context = caption->renderToImage();
        context->setFont(caption->getFont());
        if (context->getStringWidth(shown.c_str()) > area.getWidth() + 0.5)
            faults << "parameter " << k << ": \"" << shown << "\" is cut by its frame\n";
        if (area.left < row.left || area.right > row.right || area.top < row.top || area.bottom > row.bottom)
            faults << "parameter " << k << ": \"" << shown << "\" reaches outside its row\n";
        // Beside its control: under it, its middle below the control's, or (the header slider's) right of it.
        const CRect c = control->getViewSize();
        const bool under = area.top >= c.bottom && area.top <= c.bottom + 40 &&
                           std::abs(area.getCenter().x - c.getCenter().x) <= 1;
        const bool right = area.left >= c.right && area.left <= c.right + 8 && area.top < c.bottom && c.top < area.bottom;
        if (!under && !right) faults << "parameter " << k << ": \"" << shown << "\" is not beside its control\n";
        for (CView* other : rack.getChildren())
        {
            const CRect r = other->getViewSize();
            // The row's picture and drag grip lie under everything of the row.
            const bool ground = other == rack.getGrip(s) ||
                                (r.left <= area.left && r.top <= area.top && r.right >= area.right &&
                                 r.bottom >= area.bottom && !other->getMouseEnabled());
            if (other == caption || !other->isVisible() || ground || dynamic_cast<CControl*>(other) == nullptr) continue;
            if (area.left + 1 < r.right && r.left + 1 < area.right && area.top + 1 < r.bottom && r.top + 1 < area.bottom)
                faults << "parameter " << k << ": \"" << shown << "\" lies over a control at (" << r.left << ", " << r.top
                       << ")\n";
        }
    }
    return faults.str();
}
} // namespace

TEST(EffectParameterCaptions, EveryKindsControlsShowTheirUnitsNamesBesideThemOnBothPages)
{
    registerBuiltEffectUnits();
    CaptionsChainEnd end;
    CFrame frame(CRect(0, 0, 1160, 670), nullptr);
    auto* rack = new EffectsRackPane(200, 110, &end, kFirst, nullptr, 0, nullptr, "Master");
    frame.addView(rack);
    rack->rebuildTagIndex(true);
    ASSERT_NE(unitName(35, 0), "") << "the product's units are registered and name their parameters";
    for (int kind = 1; kind < kEffectTypeCount; ++kind)
    {
        SCOPED_TRACE(std::string(getEffectTypeDisplayName(kind)) + " (" + std::to_string(kind) + ")");
        // The second row: rows above and below it.
        rack->setParameterValue(kFirst + EffectsRackPane::kIdsPerSlot, intToParam(kind));
        ASSERT_EQ(rack->getShownKind(1), kind);
        EXPECT_EQ(captionFaults(*rack, 1, kind), "") << "page 1";
        if (EffectKindLayout::of(kind).flips)
        {
            CPoint at = rack->getFlipButton(1)->getViewSize().getCenter();
            frame.onMouseDown(at, kLButton);
            frame.onMouseUp(at, kLButton);
            ASSERT_EQ(rack->getShownPage(1), 1);
            EXPECT_EQ(captionFaults(*rack, 1, kind), "") << "page 2";
        }
    }
}
