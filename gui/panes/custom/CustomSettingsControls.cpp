/*
 * Builds the settings controls of a custom page and keeps them in step with the part engine and
 * the patch-lock flags. The constructor fills the placement first, because each later build step
 * reads it. When the skin changes, the menus, switches, locks, thinning button or velocity view
 * are replaced by new ones that take their place from the placement and their visibility from the
 * shown flag. Controls that carry a part parameter are tagged with partBase plus the local id,
 * while the engine is read with the local id alone. Both locks are inverted bits in a flag word
 * owned elsewhere: a clear bit means locked.
 */
#include "gui/panes/custom/CustomSettingsControls.h"

#include "gui/panes/custom/CustomInspectorWidgets.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/common/VelocityCurveAndGlidePane.h"

#include "engine/part/SynthEngine.h"
#include "engine/part/VelocityCurve.h"
#include "engine/part/XjEngine.h"
#include "foundation/XjPath.h"
#include "foundation/XjString.h"
#include "gui/toolkit/controls/GOArrowPair.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/menus/PresetMenu.h"
#include "gui/toolkit/menus/ScaleMenu.h"
#include "gui/toolkit/controls/SimpleCurveEditor.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace
{
// The bend-down menu stands one pitch right of the bend-up menu and the lock two, so 80 and 160
// pixels from x.
constexpr int kMenuPitch = 80;
/** The drawn switches' width and pitch, and the polyphony caption's width, in the page's own layout. */
constexpr int kSwitchWidth = 60, kSwitchPitch = 21, kCaptionWidth = 68;
// Indexed by the Switch enum, so the order here must follow kArpSwitch, kSoloSwitch, kGlideSwitch.
const char* const kSwitchTexts[CustomSettingsControls::kSwitchCount] = {"Arp", "Solo", "Glide"};
/** A menu's height without the skin's arrows. */
constexpr int kPlainMenuHeight = 18;
} // namespace

// The menu is built at its full width so that its arrows take their place at the right end, and
// only then narrowed to the text beside them.
GOPopupMenuWithUpDownArrows* CustomSettingsControls::makeFrameMenu(GOPane& page, CPoint at, int tag, int width,
                                                                 const MenuLook& look)
{
    auto* menu = new GOPopupMenuWithUpDownArrows(int(at.x), int(at.y), &page, tag, width, 0, 1,
                                                 stepperArrowKind(look.stepper), nullptr, nullptr, look.stepper);
    // The arrows' area is in page coordinates, hence the subtraction of at.x below.
    menu->setFontColor(look.text);
    // The entry's text ends 2 pixels before the arrows, which stand at the right end of the width.
    const CRect arrows = menu->getArrows() != nullptr ? menu->getArrows()->getArea() : CRect();
    // With at.x 100 and arrows starting at 140, the text gets 38 pixels. Without a usable arrow
    // area a menu 54 wide gets 50.
    const int textWidth = arrows.getWidth() > 0 ? int(arrows.left - at.x) - 2 : width - 4;
    // The stepper stacks three states, so an image 54 high gives a menu 18 high. The width is held
    // to at least 1 where the arrows leave no room.
    menu->resize(std::max(textWidth, 1), look.stepper != nullptr ? int(look.stepper->getHeight() / 3) : kPlainMenuHeight);
    // Hidden until the caller knows whether its page is shown; makeNumberMenu sets that last.
    menu->setVisible(false);
    menu->addToContainer(&page);
    return menu;
}

void CustomSettingsControls::dropFrameMenu(GOPane& page, GOPopupMenuWithUpDownArrows*& menu)
{
    // A null menu is normal here: the constructor's first setMenuLook call finds none built yet.
    if (menu == nullptr) return;
    menu->removeFromContainer(&page);
    menu = nullptr;
}

void CustomSettingsControls::moveFrameMenu(GOPopupMenuWithUpDownArrows* menu, CPoint at)
{
    // moveTo takes a step, not a position, so the distance from the present corner is worked out
    // and rounded to whole pixels.
    if (menu == nullptr) return;
    const CRect box = menu->getViewSize();
    menu->moveTo(int(std::lround(at.x - box.left)), int(std::lround(at.y - box.top)));
}

// The tag is the flat id, so that a change names its part to the page, while the value is read
// with the local id. The entries go in before the value is set.
GOPopupMenuWithUpDownArrows* CustomSettingsControls::makeNumberMenu(CPoint at, int local, int first, int last, bool wide)
{
    auto* menu = makeFrameMenu(page, at, partBase + local, frameMenuWidth(menuLook.pages, wide), menuLook);
    for (int n = first; n <= last; ++n) menu->addEntry(std::to_string(n).c_str());
    menu->setCurrentIndex(0, 0);
    menu->setValue(engine.getParameter(local));
    menu->setVisible(shown);
    return menu;
}

CustomSettingsControls::CustomSettingsControls(GOPane& pageIn, XjEngine& partEngine, int partBaseIn, int x, int y,
                                               const CColor& curveColourIn)
    : page(pageIn), engine(partEngine), partBase(partBaseIn), curveColour(curveColourIn)
{
    // The compact view's curve editor stands 50 pixels right of its origin; the lock stands right of the menus.
    placement.bendUp = CPoint(x, y);
    // The places below are the page's own layout. For a given y the switches stand at y + 60, y +
    // 81 and y + 102, the thinning button at y + 123 and the scale menu at y + 148.
    placement.bendDown = CPoint(x + kMenuPitch, y);
    placement.view = CPoint(x - 50, y + 30);
    placement.lock = CPoint(x + 2 * kMenuPitch, y + 30);
    placement.polyphony = CPoint(x - 130, y + 30);
    for (int s = 0; s < kSwitchCount; ++s) placement.switches[s] = CPoint(x - 200, y + 60 + kSwitchPitch * s);
    placement.thinning = CPoint(x - 200, y + 60 + kSwitchPitch * kSwitchCount);
    placement.scale = CPoint(x - 212, y + 64 + kSwitchPitch * (kSwitchCount + 1)); // clear of the velocity view
    // Builds the three number menus with the default look. The argument is the member itself,
    // which setMenuLook merely assigns to itself.
    setMenuLook(menuLook);
    polyphonyCaption = makeInspectorText(int(placement.polyphony.x) - kCaptionWidth - 2, int(placement.polyphony.y),
                                         kCaptionWidth, CustomInspectorStyle::kRowHeight, "Polyphony",
                                         CustomInspectorStyle::kText);
    polyphonyCaption->setVisible(false);
    page.addControl(polyphonyCaption);
    // Glide is the four layers' switch (the part editor hands it to the Main page's all-layers button); the
    // carriers of the layers' ids bring their values to the page.
    for (int l = 0; l < 4; ++l)
    {
        // The carriers are never seen: they stand far off the page, one pixel in size and hidden.
        // They exist for their tags, which parameterChanged compares with the tag of an arriving
        // value.
        glideCarriers[l] = makeInspectorText(-1000, -1000, 1, 1, "", CustomInspectorStyle::kText);
        glideCarriers[l]->setTag(partBase + PartEditorIds::kLayerOffset + PartEditorIds::kLayerStride * l + kLayerGlideId);
        glideCarriers[l]->setVisible(false);
        // Registered, unlike the thinning carriers below, because values have to find these by
        // tag.
        page.addControlAndRegister(glideCarriers[l]);
    }
    // With no image for any switch, each one starts as a drawn text switch until the skin brings
    // its own.
    CBitmap* none[kSwitchCount] = {};
    setSwitchImages(none);
    // The four layers' thinning switches are set through carriers whose changes go up the chain.
    for (int l = 0; l < 4; ++l)
    {
        thinningCarriers[l] = makeInspectorText(-1000, -1000, 1, 1, "", CustomInspectorStyle::kText);
        // Layers follow at a stride of 34, so the local ids are 2058, 2092, 2126 and 2160.
        thinningCarriers[l]->setTag(partBase + kLayerThinningId + kLayerThinningStride * l);
        thinningCarriers[l]->setVisible(false);
        page.addControl(thinningCarriers[l]);
    }
    scaleMenu = new ScaleMenu(&engine, int(placement.scale.x), int(placement.scale.y), &page, -1, kScaleMenuContext,
                              kScaleMenuWidth);
    // Unlike a preset menu over a title of its own, the scale menu shows its scale's name itself.
    scaleMenu->setStyle(scaleMenu->getStyle() & ~COptionMenu::kNoTextStyle);
    scaleMenu->resize(kScaleMenuWidth, 18);
    scaleMenu->setFontColor(CustomInspectorStyle::kText);
    scaleMenu->setVisible(false);
    page.addControl(scaleMenu);
    buildView();
}

CustomSettingsControls::~CustomSettingsControls()
{
    // The page only gives the view up; it is deleted here. Retired views are freed by their own
    // pointers once this body has run.
    page.removePane(view, true);
    delete view;
}

void CustomSettingsControls::buildView()
{
    // curveArt holds the point image first, then the sliders' handle, slot and highlight, in the
    // order setCurveArt stores them.
    const SimpleCurveEditor::SliderArt sliders{curveArt[1], curveArt[2], curveArt[3]};
    view = new VelocityCurveAndGlidePane(int(placement.view.x), int(placement.view.y), nullptr, &page,
                                         partBase + VelocityCurve::kXId, &engine, VelocityCurveAndGlidePane::kCompactLayout,
                                         curveColour, curveArt[0], sliders);
    // A new view knows none of the part's values, so each id from kXId to kBId is handed over:
    // under its flat id to the view, under its local id from the engine.
    for (int id = VelocityCurve::kXId; id <= VelocityCurve::kBId; ++id)
        view->setParameterValue(partBase + id, engine.getParameter(id));
    showCurveName();
    page.addPane(view);
    view->setVisible(shown);
}

void CustomSettingsControls::setCurveArt(const CColor& colour, CBitmap* pointImage, CBitmap* sliderHandle,
                                         CBitmap* sliderSlot, CBitmap* sliderHighlight)
{
    const std::array<CBitmap*, 4> art{pointImage, sliderHandle, sliderSlot, sliderHighlight};
    // Stored before the comparison so that both the recolouring and a later rebuild use the new
    // colour.
    curveColour = colour;
    // The images are compared by pointer. With the same four, the view stays and any control of it
    // in use remains valid.
    if (art == curveArt)
    {
        view->setCurveColour(colour);
        return;
    }
    curveArt = art;
    // The old view may hold the control whose change is being handled: taken off now, deleted later.
    constexpr size_t kRetiredViewsKept = 10;
    // Removed before it is retired, so the page no longer holds a view that will be deleted later.
    page.removePane(view, true);
    retiredViews.emplace_back(view);
    // Ten replaced views are kept; retiring an eleventh deletes the oldest. The view being
    // replaced now is the newest and so outlives this call.
    if (retiredViews.size() > kRetiredViewsKept) retiredViews.erase(retiredViews.begin());
    buildView();
}

void CustomSettingsControls::setMenuLook(const MenuLook& look)
{
    menuLook = look;
    // Pointers to the members are used so that dropFrameMenu can null the members themselves. Menu
    // pointers taken from the getters before this call are no longer valid after it.
    for (GOPopupMenuWithUpDownArrows** menu : {&bendUp, &bendDown, &polyphony}) dropFrameMenu(page, *menu);
    bendUp = makeNumberMenu(placement.bendUp, kBendUpId, 0, 24, false);
    bendDown = makeNumberMenu(placement.bendDown, kBendDownId, 0, 24, false);
    polyphony = makeNumberMenu(placement.polyphony, kPolyphonyId, 1, 64, true);
}

void CustomSettingsControls::setVisible(bool show)
{
    // Remembered before anything else, since controls built later take their visibility from it.
    shown = show;
    // The lock, the thinning button and its lock may be null, as they exist only with their
    // images.
    for (CControl* c : {static_cast<CControl*>(bendUp), static_cast<CControl*>(bendDown), static_cast<CControl*>(lock),
                        static_cast<CControl*>(polyphony), switches[0], switches[1], switches[2],
                        static_cast<CControl*>(thinning), static_cast<CControl*>(thinningLock),
                        static_cast<CControl*>(scaleMenu)})
        if (c != nullptr) c->setVisible(show);
    polyphonyCaption->setVisible(show && captionShown);
    view->setVisible(show);
    if (show)
    {
        // Values are read again on each showing, so changes made while the page was hidden appear
        // now.
        bendUp->setValue(engine.getParameter(kBendUpId));
        bendDown->setValue(engine.getParameter(kBendDownId));
        polyphony->setValue(engine.getParameter(kPolyphonyId));
        showSwitchValues();
        refreshThinningButton();
        showTuningFile();
    }
}

void CustomSettingsControls::showCaptions(bool show)
{
    captionShown = show;
    polyphonyCaption->setVisible(shown && captionShown);
}

// The array itself must not be null, though its entries may be. Switch pointers taken earlier are
// invalid afterwards, because all three are replaced.
void CustomSettingsControls::setSwitchImages(CBitmap* const* images)
{
    // Glide stands for four layers and has no single parameter, so its tag is -1.
    const int tags[kSwitchCount] = {partBase + kArpId, partBase + kSoloId, -1};
    for (int s = 0; s < kSwitchCount; ++s)
    {
        if (switches[s] != nullptr)
        {
            // The page lets go of the control without freeing it, which leaves the delete to the
            // next line.
            page.removeControl(switches[s], true);
            delete switches[s];
        }
        const int x = int(placement.switches[s].x), y = int(placement.switches[s].y);
        if (images[s] != nullptr)
            switches[s] = new GOOnOffButton(x, y, &page, tags[s], images[s], false);
        else
            switches[s] = makeInspectorButton(x, y, kSwitchWidth, &page, tags[s], true, kSwitchTexts[s]);
        switches[s]->setVisible(shown);
        // Only switches with a parameter of their own are registered; Glide gets its state from
        // showGlide instead.
        if (tags[s] >= 0)
            page.addControlAndRegister(switches[s]);
        else
            page.addControl(switches[s]);
    }
    // New switches start without the part's state, so it is read from the engine here.
    showSwitchValues();
}

void CustomSettingsControls::showSwitchValues()
{
    switches[kArpSwitch]->setValue(engine.getParameter(kArpId) > 0.5f ? 1.0f : 0.0f);
    switches[kSoloSwitch]->setValue(engine.getParameter(kSoloId) > 0.5f ? 1.0f : 0.0f);
    showGlide();
    for (CControl* c : switches) c->setDirty();
}

void CustomSettingsControls::showGlide()
{
    // Lit while any layer glides, as the part's Main page shows it.
    bool any = false;
    // Layer values are compared with 0.01 rather than the 0.5 used for Arp and Solo, so a layer at
    // 0.02 already lights the switch.
    for (int l = 0; l < 4; ++l)
        any = any || engine.getParameter(PartEditorIds::kLayerOffset + PartEditorIds::kLayerStride * l + kLayerGlideId) > 0.01f;
    switches[kGlideSwitch]->setValue(any ? 1.0f : 0.0f);
    switches[kGlideSwitch]->setDirty();
}

// Takes a flat tag and ignores those the carriers do not hold. The new value is not passed in; the
// refresh methods read it from the engine.
void CustomSettingsControls::parameterChanged(int tag)
{
    for (CControl* carrier : glideCarriers)
        if (carrier->getTag() == tag) showGlide();
    // Only the first two layers are checked, since refreshThinningButton looks at no others.
    if (tag == thinningCarriers[0]->getTag() || tag == thinningCarriers[1]->getTag()) refreshThinningButton();
}

void CustomSettingsControls::setLockImage(CBitmap* image)
{
    // The member is nulled even when no new image follows, because idle, setVisible and
    // valueChanged test it to learn whether a lock exists.
    if (lock != nullptr)
    {
        page.removeControl(lock, true);
        delete lock;
        lock = nullptr;
    }
    if (image == nullptr) return;
    lock = new GOOnOffButton(int(placement.lock.x), int(placement.lock.y), &page, -1, image, false);
    // A new lock takes its state from the flags, so changing the skin does not change what is
    // locked.
    lock->setValue(curveLocked() ? 1.0f : 0.0f);
    lock->setVisible(shown);
    page.addControl(lock);
}

void CustomSettingsControls::place(const Placement& where)
{
    moveFrameMenu(bendUp, where.bendUp);
    moveFrameMenu(bendDown, where.bendDown);
    GOPane::moveView(lock, where.lock.x, where.lock.y, false);
    moveFrameMenu(polyphony, where.polyphony);
    // The caption keeps its place left of the menu: 68 pixels wide plus a gap of 2, as in the
    // constructor.
    GOPane::moveView(polyphonyCaption, where.polyphony.x - kCaptionWidth - 2, where.polyphony.y, false);
    for (int s = 0; s < kSwitchCount; ++s) GOPane::moveView(switches[s], where.switches[s].x, where.switches[s].y, false);
    GOPane::moveView(thinning, where.thinning.x, where.thinning.y, false);
    GOPane::moveView(scaleMenu, where.scale.x, where.scale.y, false);
    // The view's widgets all move by the same step, its hidden carriers included.
    view->moveTo(int(where.view.x - placement.view.x), int(where.view.y - placement.view.y), false, false);
    // Later rebuilds read this, so a new skin image puts its control at the moved place.
    placement = where;
    // Comes last because the lock's place is derived from the thinning button's new one.
    placeThinningLock();
}

void CustomSettingsControls::keepApart(std::vector<CRect>& boxes, size_t fixedCount, const CRect& area, double gap)
{
    // Boxes are settled in order, and each is tested only against earlier ones, which no longer
    // move. Earlier entries therefore have priority for space.
    for (size_t i = fixedCount; i < boxes.size(); ++i)
    {
        // The round limit bounds the work: with three boxes, at most seven rounds for each.
        CRect& box = boxes[i];
        // Each move clears one box; a box moved below one may meet another, so a few rounds each.
        for (size_t round = 0; round <= 2 * boxes.size(); ++round)
        {
            // With a gap of 4, a box from y 10 to 30 is tested as 6 to 34, so it also counts as
            // meeting a box that merely stands too close.
            const CRect widened(box.left - gap, box.top - gap, box.right + gap, box.bottom + gap);
            size_t j = 0;
            while (j < i && !widened.rectOverlap(boxes[j])) ++j;
            // No earlier box is met, so this one is settled.
            if (j == i) break;
            const CRect& other = boxes[j];
            // With area.bottom at 200, a box 20 high over one ending at 40 moves to 44, since 40 +
            // 4 + 20 fits. Over one ending at 190 it would reach 214, so the place to the right is
            // tried, at an unchanged height.
            if (other.bottom + gap + box.getHeight() <= area.bottom)
                box.offset(0, other.bottom + gap - box.top);
            else if (other.right + gap + box.getWidth() <= area.right)
                box.offset(other.right + gap - box.left, 0);
            else
                break; // no room: it stays where it is
        }
    }
}

CRect CustomSettingsControls::viewArea() const
{
    // Starts as an empty rectangle at the view's origin and grows with each control, so the origin
    // is part of the result.
    CRect area(placement.view.x, placement.view.y, placement.view.x, placement.view.y);
    auto unite = [&area, this](const CControl* c) {
        const CRect box = c->getViewSize();
        // The carriers of the first two ids lie far outside every page.
        if (box.left < placement.view.x - 500) return;
        area = CRect(std::min(area.left, box.left), std::min(area.top, box.top), std::max(area.right, box.right),
                     std::max(area.bottom, box.bottom));
    };
    for (int i = 0; i < view->getNumControls(); ++i) unite(view->control(i));
    // The curve editor is a pane with controls of its own, which the loop above does not reach.
    if (const GOPane* editor = view->getCurveEditor())
        for (int i = 0; i < editor->getNumControls(); ++i) unite(editor->control(i));
    return area;
}

void CustomSettingsControls::showCurveName()
{
    view->showCurveName();
}

bool CustomSettingsControls::curveLocked() const
{
    // Without a source, or while the source gives null, the curve counts as unlocked. Flags of
    // 0x4000 mean locked, 0x4010 unlocked.
    const uint32_t* flags = lockFlags ? lockFlags() : nullptr;
    return flags != nullptr && (*flags & kVelocityCurveLockFlag) == 0;
}

bool CustomSettingsControls::valueChanged(CControl* control)
{
    if (control == nullptr) return false;
    if (control == lock)
    {
        // The flag word is fetched anew for each change rather than kept, since the source may
        // have none at times.
        if (uint32_t* flags = lockFlags ? lockFlags() : nullptr)
        {
            // Inverted on purpose of the flag's meaning: a lit lock clears the bit that
            // curveLocked tests.
            if (lock->getValue() > 0.5f)
                *flags &= ~kVelocityCurveLockFlag;
            else
                *flags |= kVelocityCurveLockFlag;
        }
        // Turning the lock on saves the present curve at once, without waiting for the next edit.
        if (lock->getValue() > 0.5f) saveUserDefault();
        return true;
    }
    if (view->isCurveTag(control->getTag()))
    {
        // An edited curve is no longer the preset it came from.
        engine.setStringParameter(VelocityCurve::kNameId, "");
        showCurveName();
        if (curveLocked()) saveUserDefault();
    }
    // A curve edit also returns false, so the caller still handles the parameter change itself.
    return false;
}

void CustomSettingsControls::saveUserDefault()
{
    XjString path;
    VelocityCurve::getUserDefaultPath(engine, path);
    // No path means there is nowhere to save, and the curve stays in the part alone.
    if (path.getText() == nullptr) return;
    std::error_code error;
    // The error_code overload reports a directory that cannot be made without throwing.
    std::filesystem::create_directories(std::filesystem::path(toSystemPath(path.getText())).parent_path(), error);
    VelocityCurve::write(engine, path.getText());
}

void CustomSettingsControls::idle()
{
    // The browser's lock menu may change the flags too.
    if (thinning != nullptr && thinning->getValue() < 0.5f) refreshThinningButton();
    if (lock == nullptr) return;
    const float value = curveLocked() ? 1.0f : 0.0f;
    // Compared first so that an idle call redraws the lock only when its flag has changed.
    if (lock->getValue() != value)
    {
        lock->setValue(value);
        lock->setDirty();
    }
}

void CustomSettingsControls::setThinningImages(CBitmap* buttonImage, CBitmap* lockImage)
{
    // Both go together, even when just one image is new, because the lock exists only beside a
    // button.
    for (GOOnOffButton** old : {&thinning, &thinningLock})
        if (*old != nullptr)
        {
            page.removeControl(*old, true);
            delete *old;
            *old = nullptr;
        }
    if (buttonImage == nullptr) return;
    thinning = new GOOnOffButton(int(placement.thinning.x), int(placement.thinning.y), &page,
                                 partBase + kThinningButtonId, buttonImage, false);
    thinning->setVisible(shown);
    page.addControl(thinning);
    if (lockImage != nullptr)
    {
        thinningLock = new GOOnOffButton(0, 0, &page, kThinLockTag, lockImage, false);
        // The master value is kept in a member, so a rebuilt lock shows it without being told
        // again.
        thinningLock->setValue(thinLockValue);
        thinningLock->setVisible(shown);
        page.addControl(thinningLock);
        // The lock was built at (0, 0), since its place depends on the sizes of both controls.
        placeThinningLock();
    }
    refreshThinningButton();
}

void CustomSettingsControls::placeThinningLock()
{
    if (thinning == nullptr || thinningLock == nullptr) return;
    const CRect button = thinning->getViewSize(), lockBox = thinningLock->getViewSize();
    // A button 40 by 24 at (100, 50) puts a lock 12 high at x 100 + 40 + 6 = 146 and y 50 + 12 x
    // 0.25 = 53.
    GOPane::moveView(thinningLock, button.left + button.getWidth() + 6,
                     button.top + (button.getHeight() - lockBox.getHeight()) * 0.25, false);
}

void CustomSettingsControls::refreshThinningButton()
{
    if (thinning == nullptr) return;
    // Lit while the lock keeps thinning, or while layer A or B thins with a rule of its own.
    const uint32_t* flags = getLockFlags();
    // The lock alone is enough to light the button; the layers are then not looked at.
    bool lit = flags != nullptr && (*flags & kThinningLockFlag) == 0;
    // An engine of another kind has no layer rules here, so only the lock decides.
    if (auto* synth = dynamic_cast<SynthEngine*>(&engine))
        for (int l = 0; l < 2 && !lit; ++l)
        {
            const ThinningRule& rule = synth->getLayerThinningRule(l);
            // A rule with all four fields zero does not count as the layer's own, so such a layer
            // leaves the button unlit even with its switch on.
            const bool ownRule = rule.ThinV != 0 || rule.ThinP != 0 || rule.ThinRR != 0 || rule.ThinL != 0;
            lit = ownRule && engine.getParameter(kLayerThinningId + kLayerThinningStride * l) > 0.01f;
        }
    thinning->setValue(lit ? 1.0f : 0.0f);
    thinning->setDirty();
}

void CustomSettingsControls::thinLockChanged(float value)
{
    // Stored even while there is no lock control or flag word, so that a lock built later starts
    // with it.
    thinLockValue = value;
    if (uint32_t* flags = getLockFlags())
    {
        // Tested for exactly 1, unlike the curve lock's 0.5 threshold: a value of 0.7 sets the bit
        // and so unlocks.
        if (value == 1.0f)
            *flags &= ~kThinningLockFlag;
        else
            *flags |= kThinningLockFlag;
    }
    if (thinningLock != nullptr)
    {
        thinningLock->setValue(value);
        thinningLock->setDirty();
    }
    // Called after the flag is written, because the button's light is worked out from it.
    refreshThinningButton();
}

void CustomSettingsControls::setLayerThinning(float value)
{
    for (CControl* carrier : thinningCarriers)
    {
        carrier->setValue(value);
        // Naming the base class bypasses the page's own valueChanged, so the carrier's change
        // takes the plain pane route. The carrier's flat tag tells the receiver which layer is
        // meant.
        page.GOPane::valueChanged(nullptr, carrier);
    }
}

void CustomSettingsControls::showTuningFile()
{
    scaleMenu->showTuningFile();
    scaleMenu->setDirty();
}

void CustomSettingsControls::setPatchScale(XjEngine& part, const char* path)
{
    // Parts that are not a SynthEngine are left untouched, and their patch is not marked as
    // changed.
    if (auto* synth = dynamic_cast<SynthEngine*>(&part))
    {
        synth->setTuningFile(path, true);
        synth->setModified(1);
    }
}

void CustomSettingsControls::tuningFileChosen(const char* path)
{
    // The part gets the file first, because the menu then shows what the part holds.
    setPatchScale(engine, path);
    showTuningFile();
}
