// The Custom page's Settings page over a real part engine: the bend-range menus carry the part's bend-up and
// bend-down ranges both ways (a choice becomes the engine's semitones), the velocity-curve view edits the
// part's curve (an edit drops the curve's preset name and is drawn, at magnification 1.0 and 1.2), and the
// lock a skin's lock image brings keeps the curve through the part editor's patch-lock flag and saves it as
// the user's default curve.

#include "gui/panes/custom/tests/CustomPageTest.h"
#include "gui/panes/tests/PaneImages.h"
#include "gui/panes/custom/tests/CustomSkinArt.h"

#include "gui/panes/custom/CustomSettingsControls.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/common/VelocityCurveAndGlidePane.h"
#include "engine/part/VelocityCurve.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjPath.h"
#include "foundation/XjString.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/controls/SimpleCurveEditor.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

namespace
{
void click(CControl* button)
{
    ASSERT_NE(button, nullptr);
    CPoint p = button->getViewSize().getCenter();
    button->onMouseDown(p, kLButton);
    button->onMouseUp(p, 0);
}

/** A skin's lock image: a 20 x 40 strip of two states. */
void writeLockImage(const std::string& skinFolder)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 40);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.8, 0.3, 0.1);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, (skinFolder + "/LockButton.png").c_str());
    cairo_surface_destroy(s);
}
} // namespace

class CustomSettingsPage : public CustomPage
{
protected:
    int flat(int local) const { return PartEditorIds::partBase(kPagePart) + local; }
    void showSettings()
    {
        click(page->getPageBarEntry(page->getPageBarPageCount()));
        ASSERT_EQ(page->getShownPage(), CustomPane::kSettingsPage);
    }
    CustomSettingsControls& settings() { return *page->getSettingsControls(); }
};

TEST_F(CustomSettingsPage, TheBendMenusCarryThePartsRangesBothWays)
{
    usePagedSkin();
    ASSERT_NE(page->getSettingsControls(), nullptr);
    EXPECT_FALSE(settings().getBendUpMenu()->isVisible()) << "the menus belong to the Settings page";
    showSettings();
    const struct
    {
        GOPopupMenu* menu;
        int local;
    } menus[] = {{settings().getBendUpMenu(), CustomSettingsControls::kBendUpId},
                 {settings().getBendDownMenu(), CustomSettingsControls::kBendDownId}};
    for (const auto& m : menus)
    {
        SCOPED_TRACE(m.local);
        ASSERT_TRUE(m.menu->isVisible());
        ASSERT_EQ(m.menu->getNbEntries(), 25);
        EXPECT_EQ(m.menu->getTag(), flat(m.local));
        for (int semitones : {0, 7, 12, 24})
        {
            char text[16] = {};
            ASSERT_TRUE(m.menu->getEntry(semitones, text, sizeof(text)));
            EXPECT_EQ(std::to_string(semitones), text);
            m.menu->setCurrentIndex(semitones, 1); // as a choice in the popup sets it
            page->valueChanged(nullptr, m.menu);
            ASSERT_EQ(top.last.count(flat(m.local)), 1u) << "the choice goes up the chain";
            // The engine takes the value sent as that many semitones.
            part->setParameter(m.local, top.last[flat(m.local)]);
            EXPECT_EQ(part->stepped(m.local), semitones);
        }
        // A range set elsewhere shows in the menu.
        page->setParameterValue(flat(m.local), intToParam(5));
        EXPECT_EQ(m.menu->getCurrentIndex(), 5);
    }
    click(page->getPageBarEntry(0));
    EXPECT_FALSE(settings().getBendDownMenu()->isVisible());
}

TEST_F(CustomSettingsPage, TheVelocityViewEditsThePartsCurveAndDrawsIt)
{
    usePagedSkin();
    VelocityCurveAndGlidePane* view = settings().getVelocityView();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(settings().getVelocityLock(), nullptr) << "a skin without a lock image has no lock";
    showSettings();
    ASSERT_TRUE(view->isVisible());
    EXPECT_EQ(view->getFirstTag(), flat(VelocityCurve::kXId));

    CFrame frame(CRect(0, 0, 1160, 670), nullptr);
    frame.addView(page.get());
    const CRect area = view->getCurveEditor()->getViewSize();
    auto drawn = [&](double scale) {
        CFrame::setMagnification(scale);
        frame.setSize(std::lround(1160 * scale), std::lround(670 * scale));
        auto image = frame.renderToImage();
        CFrame::setMagnification(1.0);
        frame.setSize(1160, 670);
        return image;
    };
    auto plain10 = drawn(1.0), plain12 = drawn(1.2);
    ASSERT_NE(plain12, nullptr);
    plain12->savePng(std::string(NIMBRA_BUILD_DIR) + "/custom-settings-1.2.png");
    plain10->savePng(std::string(NIMBRA_BUILD_DIR) + "/custom-settings-1.0.png");

    // The gain slider moved as a drag does: the change goes up as the part's curve gain, and the curve is no
    // longer its preset.
    part->setStringParameter(VelocityCurve::kNameId, "Soft Touch");
    CControl* gain = view->getCurveEditor()->getGainSlider();
    ASSERT_EQ(gain->getTag(), flat(VelocityCurve::kGId));
    gain->setValue(0.2f);
    view->valueChanged(nullptr, gain);
    ASSERT_EQ(top.last.count(flat(VelocityCurve::kGId)), 1u);
    EXPECT_FLOAT_EQ(top.last[flat(VelocityCurve::kGId)], 0.2f);
    EXPECT_STREQ(part->getStringParameter(VelocityCurve::kNameId), "");

    // The engine's bend point moved: the curve is drawn anew at both magnifications.
    part->setParameter(VelocityCurve::kXId, 0.1f);
    part->setParameter(VelocityCurve::kYId, 0.9f);
    page->setParameterValue(flat(VelocityCurve::kXId), 0.1f);
    page->setParameterValue(flat(VelocityCurve::kYId), 0.9f);
    EXPECT_FLOAT_EQ(view->getCurveEditor()->getValue(SimpleCurveEditor::kX), 0.1f);
    auto bent10 = drawn(1.0), bent12 = drawn(1.2);
    EXPECT_GT(differingPixels(*plain10, *bent10, area), 50) << "the bent curve is drawn";
    const CRect scaled(area.left * 1.2, area.top * 1.2, area.right * 1.2, area.bottom * 1.2);
    EXPECT_GT(differingPixels(*plain12, *bent12, scaled), 70) << "and at 1.2";
    frame.removeView(page.get(), false);
}

TEST_F(CustomSettingsPage, TheLockKeepsTheCurveThroughThePatchLockFlagAndSavesTheUserDefault)
{
    usePagedSkin(writeLockImage);
    uint32_t flags = 0xDFFFFFFFu;
    page->setPatchLockFlags([&flags] { return &flags; });
    showSettings();
    GOOnOffButton* lock = settings().getVelocityLock();
    ASSERT_NE(lock, nullptr) << "the skin's lock image brings the lock";
    EXPECT_TRUE(lock->isVisible());
    EXPECT_EQ(lock->getValue(), 0.0f);

    part->setParameter(VelocityCurve::kXId, 0.25f);
    part->setParameter(VelocityCurve::kGId, 0.7f);
    click(lock);
    EXPECT_EQ(flags & CustomSettingsControls::kVelocityCurveLockFlag, 0u) << "locked: loads keep the curve";
    EXPECT_EQ(flags | CustomSettingsControls::kVelocityCurveLockFlag, 0xDFFFFFFFu) << "no other flag changed";
    // The user's default curve is what the part plays, read back by a second part.
    XjString path;
    VelocityCurve::getUserDefaultPath(*part, path);
    ASSERT_TRUE(std::filesystem::exists(toSystemPath(path.getText()))) << path.getText();
    SynthEngine second(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
    second.setLoadMask(-1); // a load applies the file's values
    VelocityCurve::load(second, path.getText());
    EXPECT_FLOAT_EQ(second.getParameter(VelocityCurve::kXId), 0.25f);
    EXPECT_FLOAT_EQ(second.getParameter(VelocityCurve::kGId), 0.7f);

    // While locked, an edited curve becomes the default too.
    CControl* gain = settings().getVelocityView()->getCurveEditor()->getGainSlider();
    part->setParameter(VelocityCurve::kGId, 0.35f);
    gain->setValue(0.35f);
    settings().getVelocityView()->valueChanged(nullptr, gain);
    VelocityCurve::load(second, path.getText());
    EXPECT_FLOAT_EQ(second.getParameter(VelocityCurve::kGId), 0.35f);

    // Off sets the flag again; the lock follows the flag at idle, however it changed.
    click(lock);
    EXPECT_NE(flags & CustomSettingsControls::kVelocityCurveLockFlag, 0u);
    flags &= ~CustomSettingsControls::kVelocityCurveLockFlag;
    page->idle();
    EXPECT_EQ(lock->getValue(), 1.0f);
}

TEST_F(CustomSettingsPage, TheVelocityViewsPresetTitleFollowsEachNewPatch)
{
    usePagedSkin();
    showSettings();
    PresetMenu* presets = settings().getVelocityView()->getPresetMenu();
    ASSERT_NE(presets, nullptr);
    // Each patch brings its curve's name, or none; the title shows it, or the prompt without one.
    // The editor's broadcast (when it opens) keeps a name and shows the menu's own prompt without one.
    const struct
    {
        const char* curveName;
        const char* title;
        const char* afterBroadcast;
    } patches[] = {{"Soft Touch", "Soft Touch", "Soft Touch"},
                   {"", "Velocity curve preset", "Velocity Curve Presets"},
                   {"Hard Hit", "Hard Hit", "Hard Hit"},
                   {"Hard Hit", "Hard Hit", "Hard Hit"},
                   {"", "Velocity curve preset", "Velocity Curve Presets"}};
    float trigger = 0.2f;
    for (const auto& p : patches)
    {
        SCOPED_TRACE(p.curveName);
        part->setStringParameter(VelocityCurve::kNameId, p.curveName);
        page->setParameterValue(flat(CustomPane::kPatchLoadedId), trigger += 0.1f);
        ASSERT_NE(presets->getDisplayText(), nullptr);
        EXPECT_STREQ(presets->getDisplayText(), p.title);
        page->broadcast(0);
        EXPECT_STREQ(presets->getDisplayText(), p.afterBroadcast) << "after the broadcast";
    }
    // A page made while a named curve is in force shows its name from the start.
    part->setStringParameter(VelocityCurve::kNameId, "Gentle");
    CustomPane fresh(kPagePart, *part, &top, CustomPane::kMasterPartLevel + kPagePart);
    EXPECT_STREQ(fresh.getSettingsControls()->getVelocityView()->getPresetMenu()->getDisplayText(), "Gentle");
}

TEST_F(CustomSettingsPage, TheVelocityViewDrawsTheSkinsPointImageAndTwelfthUprightSliderStyle)
{
    const CColor point(250, 20, 250, 255), handle(240, 220, 20, 255), slot(20, 200, 200, 255), other(200, 60, 20, 255);
    const auto withArt = [&](const std::string& skin) {
        writeArtPng(skin + "/VelocityCurvePoint.png", 10, 10, point);
        writeArtPng(skin + "/VertSliderHandle_12.png", 16, 10, handle);
        writeArtPng(skin + "/VertSliderSlot_12.png", 6, 110, slot);
        writeArtPng(skin + "/VertSliderSlotHighlight_12.png", 6, 110, slot);
        // Style 1 is for the page's own sliders, not the view's.
        writeArtPng(skin + "/VertSliderHandle_1.png", 16, 10, other);
        writeArtPng(skin + "/VertSliderSlot_1.png", 6, 110, other);
    };
    part->setParameter(VelocityCurve::kXId, 0.2f);
    part->setParameter(VelocityCurve::kYId, 0.7f);
    usePagedSkin(withArt);
    showSettings();
    VelocityCurveAndGlidePane* view = settings().getVelocityView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    EXPECT_FLOAT_EQ(view->getCurveEditor()->getValue(SimpleCurveEditor::kX), 0.2f) << "the part's curve";
    EXPECT_FLOAT_EQ(view->getCurveEditor()->getValue(SimpleCurveEditor::kY), 0.7f);

    CFrame frame(CRect(0, 0, 1160, 670), nullptr);
    frame.addView(page.get());
    auto drawn = frame.renderToImage();
    ASSERT_NE(drawn, nullptr);
    drawn->savePng(std::string(NIMBRA_BUILD_DIR) + "/custom-velocity-art.png");
    // The bend point is drawn with the image, centred on the point where X and Y put it.
    const CRect area = view->getCurveEditor()->getXYControl()->getViewSize();
    const CPoint bend(area.left + 0.2 * area.getWidth(), area.bottom - 0.7 * area.getHeight());
    EXPECT_GE(pixelsOf(*drawn, CRect(bend.x - 12, bend.y - 12, bend.x + 12, bend.y + 12), point), 90) << "the skin's point";
    // Both sliders: the twelfth style's handle and slot, none of style 1.
    for (CControl* slider : {view->getCurveEditor()->getGainSlider(), view->getCurveEditor()->getBiasSlider()})
    {
        const CRect box = slider->getViewSize();
        EXPECT_GE(pixelsOf(*drawn, box, handle), 16 * 9) << "the handle";
        EXPECT_GT(pixelsOf(*drawn, box, slot), 200) << "the slot";
        EXPECT_EQ(pixelsOf(*drawn, box, other), 0);
    }

    // A patch whose skin has neither: the view's built-in look again, still showing the part's curve.
    library = useLibrarySkin("Plain Paged", "ImageInfoSettings='FixedImageMultiPages'");
    showSettings();
    view = settings().getVelocityView();
    ASSERT_TRUE(view->isVisible());
    EXPECT_FLOAT_EQ(view->getCurveEditor()->getValue(SimpleCurveEditor::kX), 0.2f);
    auto plain = frame.renderToImage();
    CRect whole = view->getCurveEditor()->getXYControl()->getViewSize();
    for (CControl* slider : {view->getCurveEditor()->getGainSlider(), view->getCurveEditor()->getBiasSlider()})
        whole.unite(slider->getViewSize());
    for (const CColor& c : {point, handle, slot}) EXPECT_EQ(pixelsOf(*plain, whole, c), 0);
    frame.removeView(page.get(), false);
}
