// The effect kind pages' controls: over every effect kind, each parameter gets the control its registry
// entry names, with the parameter's tag, default and menu texts, on the page its column gives; a user's
// wheel, menu choice and click on a knob, a value menu and a switch reach the chain as the parameter's new
// value; the page pictures' offsets, and the drawn pictures that stand in without the image archive (a kind's
// name only on a picture no other kind shares, never under a control); pages drawn at magnification 1.0 and 1.2.

#include "gui/panes/effects/EffectKindControls.h"
#include "gui/panes/effects/EffectKindLayout.h"
#include "gui/panes/effects/EffectKindPictures.h"
#include "gui/panes/effects/EffectsRackPane.h"

#include "effects/composite/BuiltEffectUnits.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/toolkit/controls/ControlDetents.h"
#include "foundation/XjArray.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrowsWithLabelCompound.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kMasterFirst = 314;

/** The top of the chain: the last value per tag. */
class KindPageChainEnd : public GOControlListener
{
public:
    void valueChanged(CDrawContext*, CControl* control) override
    {
        if (control != nullptr) last[control->getTag()] = control->getValue();
    }
    std::map<int, float> last;
};

/** A master rack pane in a window, as the Multi page shows it, with the product's effect units registered. */
struct KindPageWindow
{
    bool registered = (registerBuiltEffectUnits(), true);
    KindPageChainEnd end;
    CFrame frame{CRect(0, 0, 1160, 670), nullptr};
    EffectsRackPane* rack = new EffectsRackPane(200, 110, &end, kMasterFirst, nullptr, 0, nullptr, "Master");
    KindPageWindow() { frame.addView(rack); }

    /** Shows kind in slot s, as an engine value does. */
    void show(int s, int kind) { rack->setParameterValue(kMasterFirst + 17 * s, intToParam(kind)); }
    int tagOf(int s, int n) const { return kMasterFirst + 17 * s + 2 + n; }
};

/** Whether control is the class that controlKind names (cell column 0 is the header slider). */
bool isKindsClass(CControl* control, int controlKind, bool header)
{
    if (header) return dynamic_cast<GOHorizSlider*>(control) != nullptr;
    switch (controlKind)
    {
        case 0: return dynamic_cast<GOKnob*>(control) != nullptr;
        case 1:
            return dynamic_cast<GOPopupMenuWithUpDownArrowsWithLabelCompound*>(control) != nullptr &&
                   dynamic_cast<GOStructuredHierMenuWithUpDownArrowsWithLabelCompound*>(control) == nullptr;
        case 2: return dynamic_cast<GOOnOffButton*>(control) != nullptr;
        case 3:
        case 8: return dynamic_cast<GOKickButtonInvisible*>(control) != nullptr;
        case 4: return dynamic_cast<GOStructuredHierMenuWithUpDownArrowsWithLabelCompound*>(control) != nullptr;
        // A needle: the archive's strip, or (without the archive) a slider that only shows.
        case 5: return dynamic_cast<GORadioButtonBar*>(control) != nullptr || dynamic_cast<GOHorizSlider*>(control) != nullptr;
        case 6:
        case 10: return dynamic_cast<GORadioButtonBar*>(control) != nullptr;
        case 7: return dynamic_cast<GOKickButton*>(control) != nullptr;
        case 9: return dynamic_cast<GORadioButtonColumn*>(control) != nullptr;
        default: return false;
    }
}

/** The first kind whose page has a control of controlKind (not the header), with its parameter; {0, -1} if none. */
std::pair<int, int> firstWith(int controlKind)
{
    registerBuiltEffectUnits();
    for (int kind = 1; kind < kEffectTypeCount; ++kind)
        for (const EffectKindLayout::Cell& cell : EffectKindLayout::of(kind).cells)
            if (cell.column > 0 && cell.page == 0 && cell.controlKind == controlKind) return {kind, cell.parameter};
    return {0, -1};
}

/** The pixel at (x, y) of a bitmap's image (ARGB). */
uint32_t pictureAt(CBitmap* bitmap, int x, int y)
{
    cairo_surface_t* surface = bitmap->getSurface();
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x];
}

/** Pixels in which two pictures of one size differ. */
int picturePixelsDiffering(CBitmap* a, CBitmap* b)
{
    int differing = 0;
    for (int y = 0; y < a->getPixelHeight(); ++y)
        for (int x = 0; x < a->getPixelWidth(); ++x) differing += pictureAt(a, x, y) != pictureAt(b, x, y) ? 1 : 0;
    return differing;
}

/** The bounds of the pixels in which a named picture differs from the plain one (empty when none). */
CRect nameBand(CBitmap* named, CBitmap* plain)
{
    int left = named->getPixelWidth(), top = named->getPixelHeight(), right = 0, bottom = 0;
    for (int y = 0; y < named->getPixelHeight(); ++y)
        for (int x = 0; x < named->getPixelWidth(); ++x)
            if (pictureAt(named, x, y) != pictureAt(plain, x, y))
                left = std::min(left, x), top = std::min(top, y), right = std::max(right, x + 1),
                bottom = std::max(bottom, y + 1);
    return right > left ? CRect(left, top, right, bottom) : CRect();
}
} // namespace

TEST(EffectKindPages, EveryKindsPageHoldsTheControlsItsRegistryNames)
{
    KindPageWindow window;
    std::array<int, 11> seen{};
    for (int kind = 1; kind < kEffectTypeCount; ++kind)
    {
        window.show(1, kind);
        ASSERT_EQ(window.rack->getShownKind(1), kind);
        const EffectKindLayout layout = EffectKindLayout::of(kind);
        for (int n = 0; n < EffectsRackPane::kParamsPerSlot; ++n)
        {
            CControl* control = window.rack->getParameterControl(1, n);
            const EffectKindLayout::Cell* cell = layout.find(n);
            if (cell == nullptr)
            {
                EXPECT_EQ(control, nullptr) << "kind " << kind << " parameter " << n << " has no place";
                continue;
            }
            ASSERT_NE(control, nullptr) << "kind " << kind << " parameter " << n;
            const int controlKind = getEffectParamKind(kind, n);
            const bool header = cell->column == 0;
            EXPECT_TRUE(isKindsClass(control, controlKind, header))
                << "kind " << kind << " parameter " << n << " control kind " << controlKind;
            if (!header && controlKind >= 0 && controlKind < int(seen.size())) ++seen[size_t(controlKind)];
            const bool shows = cell->page != 1 && controlKind != 3 && controlKind != 8;
            EXPECT_EQ(control->isVisible(), shows) << "kind " << kind << " parameter " << n;
            const bool edits = !EffectKindControls::isDisplayOnly(controlKind) || header;
            if (edits && controlKind != 3 && controlKind != 8)
            {
                EXPECT_EQ(control->getTag(), window.tagOf(1, n)) << "kind " << kind << " parameter " << n;
                EXPECT_EQ(control->getMouseEnabled(), shows) << "kind " << kind << " parameter " << n;
            }
            else
                EXPECT_FALSE(control->getMouseEnabled()) << "kind " << kind << " parameter " << n << " only shows";
            if (controlKind == 0 || header)
            {
                EXPECT_FLOAT_EQ(control->getDefaultValue(), getEffectParamDefault(kind, n)) << kind << " " << n;
            }
            if (controlKind == 1 && !header)
            {
                // A value menu lists the parameter's own texts, in order.
                auto* compound = static_cast<GOPopupMenuWithUpDownArrowsWithLabelCompound*>(control);
                const std::vector<std::string> texts = EffectKindControls::menuTexts(kind, n);
                ASSERT_EQ(compound->getMenu()->getNbEntries(), int(texts.size())) << kind << " " << n;
                for (size_t j = 0; j < texts.size(); ++j)
                {
                    char title[256] = {};
                    compound->getMenu()->getEntryTitle(int(j), title);
                    EXPECT_EQ(texts[j], title) << kind << " " << n << " " << j;
                }
            }
        }
    }
    // The filter's type menu, as its unit names the types.
    window.show(2, 14);
    auto* type = dynamic_cast<GOPopupMenuWithUpDownArrowsWithLabelCompound*>(window.rack->getParameterControl(2, 3));
    ASSERT_NE(type, nullptr);
    const char* const firstTypes[] = {"LP 24", "BP 24", "HP 24"};
    for (int j = 0; j < 3; ++j)
    {
        char title[256] = {};
        type->getMenu()->getEntryTitle(j, title);
        EXPECT_STREQ(title, firstTypes[j]);
    }
    // The echo's pitch knob rests on its 25 semitone detents, -12 to +12.
    window.show(2, 90);
    DetentProcessor* detents = ControlWithDetents::getDetents(window.rack->getParameterControl(2, 9));
    ASSERT_NE(detents, nullptr);
    ASSERT_NE(detents->detents, nullptr);
    ASSERT_EQ(detents->detents->count, 25);
    EXPECT_FLOAT_EQ(detents->detents->get(12), 0.5f);
    EXPECT_FLOAT_EQ(detents->detents->get(24), 1.0f);
    EXPECT_EQ(ControlWithDetents::getDetents(window.rack->getParameterControl(2, 8)), nullptr);
    // The table is not vacuous: the product's kinds use knobs, value menus, switches and placeholders.
    for (int controlKind : {0, 1, 2, 3}) EXPECT_GT(seen[size_t(controlKind)], 0) << "control kind " << controlKind;
}

TEST(EffectKindPages, APageIsBuiltOnceAndAnotherKindsControlsHide)
{
    KindPageWindow window;
    const auto [kind, n] = firstWith(1);
    ASSERT_GT(kind, 0) << "a kind with a value menu";
    window.show(0, kind);
    CControl* menu = window.rack->getParameterControl(0, n);
    ASSERT_NE(menu, nullptr);
    window.show(0, kind == 33 ? 14 : 33);
    EXPECT_FALSE(menu->isVisible()) << "the other kind's page hides the menu";
    window.show(0, kind);
    EXPECT_EQ(window.rack->getParameterControl(0, n), menu) << "shown again, the same control";
    EXPECT_TRUE(menu->isVisible());
}

TEST(EffectKindPages, AKnobTurnedAMenuChosenAndASwitchClickedSetTheirParameters)
{
    KindPageWindow window;
    const auto [knobKind, knobParameter] = firstWith(0);
    const auto [menuKind, menuParameter] = firstWith(1);
    const auto [switchKind, switchParameter] = firstWith(2);
    ASSERT_GT(knobKind, 0);
    ASSERT_GT(menuKind, 0);
    ASSERT_GT(switchKind, 0);
    window.show(0, knobKind);
    window.show(1, menuKind);
    window.show(2, switchKind);

    // The wheel over the knob turns its parameter.
    CControl* knob = window.rack->getParameterControl(0, knobParameter);
    knob->setValue(0.5f);
    const CPoint knobAt = knob->getViewSize().getCenter();
    window.rack->onWheel(knobAt, 1.0f, 0);
    const int knobTag = window.tagOf(0, knobParameter);
    ASSERT_EQ(window.end.last.count(knobTag), 1u) << "the wheel reached the knob";
    EXPECT_NE(window.end.last[knobTag], 0.5f);

    // An entry chosen in the value menu sets the parameter to that entry's choice.
    auto* compound = static_cast<GOPopupMenuWithUpDownArrowsWithLabelCompound*>(
        window.rack->getParameterControl(1, menuParameter));
    ASSERT_GE(compound->getMenu()->getNbEntries(), 2);
    compound->getMenu()->setCurrentIndex(1, 0);
    compound->valueChanged(nullptr, compound->getMenu());
    EXPECT_EQ(paramToInt(window.end.last[window.tagOf(1, menuParameter)]), 1);

    // A click on the switch turns it over.
    CControl* button = window.rack->getParameterControl(2, switchParameter);
    const float before = button->getValue();
    CPoint at = button->getViewSize().getCenter();
    window.frame.onMouseDown(at, kLButton);
    window.frame.onMouseUp(at, kLButton);
    const int switchTag = window.tagOf(2, switchParameter);
    ASSERT_EQ(window.end.last.count(switchTag), 1u) << "the click reached the switch";
    EXPECT_NE(window.end.last[switchTag] > 0.5f, before > 0.5f);
}

TEST(EffectKindPages, AValueMenuShowsTheEntryItsUnitPlays)
{
    // The equaliser's mode menus start at 0.5, a choice past their three entries that the unit plays as the
    // last one (high-pass and low-pass): the menus read so, not blank; a choice within the entries reads as itself.
    constexpr int kStudioEq = 41;
    KindPageWindow window;
    window.show(0, kStudioEq);
    const struct
    {
        int parameter;
        float value;
        const char* shown;
    } cases[] = {{3, 0.5f, "HPF"}, {7, 0.5f, "LPF"}, {3, intToParam(1), "Peaking"}, {7, intToParam(0), "Hi Shelf"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.shown));
        auto* compound = dynamic_cast<GOPopupMenuWithUpDownArrowsWithLabelCompound*>(
            window.rack->getParameterControl(0, c.parameter));
        ASSERT_NE(compound, nullptr);
        compound->setValue(c.value);
        XjString text;
        compound->getMenu()->getCurrentText(text);
        EXPECT_STREQ(text.getText(), c.shown);
    }
}

namespace
{
/** While it lives, the editor's image store has no archive (an earlier test of the program may have opened one),
    so the pictures are the drawn stand-ins; the store is emptied again when it goes. */
struct NoEditorImageArchive
{
    NoEditorImageArchive()
    {
        GuiBitmapCache::instance().clear();
        previous = GuiBitmapCache::instance().getLoader().getArchivePath();
        GuiBitmapCache::instance().getLoader().setArchivePath("/nonexistent/no-image-archive.db");
    }
    ~NoEditorImageArchive()
    {
        GuiBitmapCache::instance().clear();
        GuiBitmapCache::instance().getLoader().setArchivePath(previous);
    }
    std::string previous;
};
} // namespace

TEST(EffectKindPages, PicturesFollowTheKindsOffsetsAndFallBackWithoutAnArchive)
{
    NoEditorImageArchive noArchive;
    const std::pair<int, int> offsets[] = {{0, 0},   {14, 14}, {15, 40},  {17, 16}, {18, 26},  {39, 41},
                                           {62, 64}, {63, 90}, {67, 100}, {77, 74}, {78, 999}, {80, 41},
                                           {85, 999}, {88, 76}, {96, 85}, {98, 102}, {99, 999}, {121, 999}};
    for (const auto& [kind, offset] : offsets) EXPECT_EQ(EffectKindPictures::pictureOffset(kind), offset) << kind;
    // Without the image archive no picture is found, and the row shows its drawn stand-in; an empty slot none.
    KindPageWindow window;
    window.show(0, 33);
    EXPECT_TRUE(EffectKindPictures::isDrawn(33, 0));
    GOCanvas* picture = window.rack->getPagePicture(0);
    EXPECT_TRUE(picture->isVisible());
    ASSERT_NE(picture->getBitmap(), nullptr);
    EXPECT_EQ(picture->getBitmap(), EffectKindPictures::pictureFor(33, 0));
    EXPECT_EQ(picture->getViewSize().getWidth(), EffectKindPictures::kWidth);
    EXPECT_EQ(picture->getViewSize().getHeight(), EffectKindPictures::kHeight);
    window.show(0, 0);
    EXPECT_FALSE(picture->isVisible());
}

TEST(EffectKindPages, ADrawnPictureNamesItsKindOnlyWhereNoOtherKindSharesIt)
{
    NoEditorImageArchive noArchive;
    registerBuiltEffectUnits();
    // Stomp Comp (39) and Octaver (80) share one picture; 78, 85, 110 and 121 show the fallback.
    const std::pair<int, const char*> names[] = {{33, "EZ-Verb"}, {14, "Power Filter"}, {15, "Formant Filter"},
                                                 {98, "T-Verb"},  {39, ""},             {80, ""},
                                                 {78, ""},        {85, ""},             {110, ""},
                                                 {121, ""}};
    for (const auto& [kind, name] : names)
        EXPECT_EQ(EffectKindPictures::nameOnPicture(EffectKindPictures::pictureOffset(kind)), name) << kind;
    EXPECT_EQ(EffectKindPictures::kindsWithOffset(41), (std::vector<int>{39, 80}));

    // Unnamed pictures are one plain panel; a named one differs from it only in its name's band at the
    // bottom right, and two kinds' names differ. Both pages of a kind show the same picture.
    ASSERT_TRUE(EffectKindPictures::isDrawn(39, 0)) << "no image archive here: the fallback is drawn too";
    CBitmap* plain = EffectKindPictures::pictureFor(39, 0);
    ASSERT_NE(plain, nullptr);
    for (int kind : {80, 78, 121})
        EXPECT_EQ(EffectKindPictures::pictureFor(kind, 0), plain) << kind;
    EXPECT_EQ(EffectKindPictures::pictureFor(39, 1), plain);
    EXPECT_EQ(EffectKindPictures::pictureFor(33, 1), EffectKindPictures::pictureFor(33, 0));
    EXPECT_EQ(EffectKindPictures::pictureFor(0, 0), nullptr) << "an empty slot has no picture";
    const CRect band = nameBand(EffectKindPictures::pictureFor(33, 0), plain);
    EXPECT_GT(band.getWidth(), 30);
    EXPECT_GE(band.left, EffectKindPictures::kWidth / 2) << "the name sits at the right";
    EXPECT_GE(band.top, EffectKindPictures::kHeight - 22) << "the name sits at the bottom";
    EXPECT_GT(picturePixelsDiffering(EffectKindPictures::pictureFor(33, 0), EffectKindPictures::pictureFor(14, 0)), 30);
}

TEST(EffectKindPages, NoControlOfAKindsPageCoversTheNameOnItsPicture)
{
    NoEditorImageArchive noArchive;
    KindPageWindow window;
    CBitmap* plain = EffectKindPictures::pictureFor(39, 0);
    int named = 0;
    for (int kind = 1; kind < kEffectTypeCount; ++kind)
    {
        if (EffectKindPictures::nameOnPicture(EffectKindPictures::pictureOffset(kind)).empty()) continue;
        ++named;
        window.show(3, kind);
        CRect band = nameBand(EffectKindPictures::pictureFor(kind, 0), plain);
        ASSERT_GT(band.getWidth(), 0) << kind;
        const CRect& picture = window.rack->getPagePicture(3)->getViewSize();
        band.offset(picture.left, picture.top);
        // Controls of both pages stand where page 0's columns put them; placeholders draw nothing.
        for (const EffectKindLayout::Cell& cell : EffectKindLayout::of(kind).cells)
        {
            CControl* control = window.rack->getParameterControl(3, cell.parameter);
            if (control == nullptr || cell.controlKind == 3 || cell.controlKind == 8) continue;
            EXPECT_FALSE(control->getViewSize().rectOverlap(band)) << kind << " parameter " << cell.parameter;
        }
        EXPECT_FALSE(window.rack->getFlipButton(3)->getViewSize().rectOverlap(band)) << kind;
    }
    EXPECT_GT(named, 80);
}

TEST(EffectKindPages, PagesDrawAtBothMagnifications)
{
    KindPageWindow window;
    const int kinds[] = {firstWith(1).first, firstWith(2).first, 33, firstWith(0).first};
    for (int s = 0; s < 4; ++s) window.show(s, kinds[s]);
    CControl* menu = window.rack->getParameterControl(0, firstWith(1).second);
    ASSERT_TRUE(menu->isVisible());
    std::unique_ptr<CDrawContext> images[2];
    const double scales[] = {1.0, 1.2};
    for (int i = 0; i < 2; ++i)
    {
        CFrame::setMagnification(scales[i]);
        window.frame.setSize(std::lround(1160 * scales[i]), std::lround(670 * scales[i]));
        images[i] = window.frame.renderToImage();
        ASSERT_NE(images[i], nullptr);
        const std::string path = std::string(NIMBRA_BUILD_DIR) + "/effect-kind-pages-" + (i == 0 ? "1.0" : "1.2") + ".png";
        EXPECT_TRUE(images[i]->savePng(path));
        cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
        EXPECT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(read), int(std::lround(1160 * scales[i])));
        cairo_surface_destroy(read);
    }
    CFrame::setMagnification(1.0);
    // The menu's control is drawn where its column puts it, scaled with the window.
    const CRect area = menu->getViewSize();
    int drawn = 0;
    for (int y = int(area.top * 1.2); y < int(area.bottom * 1.2); ++y)
        for (int x = int(area.left * 1.2); x < int(area.right * 1.2); ++x)
            drawn += images[1]->getPixel(x, y) != images[1]->getPixel(0, 0) ? 1 : 0;
    EXPECT_GT(drawn, 20) << "the value menu shows at 1.2";
}
