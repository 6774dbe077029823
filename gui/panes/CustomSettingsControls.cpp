/*
 * Builds and runs the bend range menus, the velocity-curve view and its lock on a page the caller
 * supplies. Controls carry flat tags (the part's base plus a local id), while the engine is read
 * and written by local id. The page hands changes to valueChanged, which clears the curve's preset
 * name, flips the lock flag and writes the user's default curve. The lock state lives in the flags
 * behind lockFlags, not in the button, so idle must run repeatedly for the button to follow them.
 */
#include "gui/panes/CustomSettingsControls.h"

#include "gui/panes/VelocityCurveAndGlidePane.h"

#include "engine/part/VelocityCurve.h"
#include "engine/part/XjEngine.h"
#include "foundation/XjPath.h"
#include "foundation/XjString.h"
#include "gui/toolkit/GOOnOffButton.h"
#include "gui/toolkit/GOPane.h"
#include "gui/toolkit/GOPopupMenu.h"
#include "gui/toolkit/PresetMenu.h"
#include "gui/toolkit/SimpleCurveEditor.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace
{
constexpr int kMenuWidth = 63, kMenuPitch = 80;

// The menu offers 25 entries, 0 to 24. It is tagged with the flat id but takes its first value
// from the engine under the local id, so both must name the same parameter.
GOPopupMenu* makeBendMenu(GOPane& page, XjEngine& engine, int x, int y, int tag, int local)
{
    auto* menu = new GOPopupMenu(x, y, &page, tag, false, false, 0, kMenuWidth);
    for (int n = 0; n <= 24; ++n) menu->addEntry(std::to_string(n).c_str());
    menu->setCurrentIndex(0, 0);
    menu->setValue(engine.getParameter(local));
    menu->setVisible(false);
    page.addControlAndRegister(menu);
    return menu;
}
} // namespace

// With x = 100 and y = 50 the menus stand at (100, 50) and (180, 50), the view's origin at (50,
// 80) and the lock at (260, 80).
CustomSettingsControls::CustomSettingsControls(GOPane& pageIn, XjEngine& partEngine, int partBaseIn, int x, int y,
                                               const CColor& curveColour)
    : page(pageIn), engine(partEngine), partBase(partBaseIn)
{
    // The compact view's curve editor stands 50 pixels right of its origin; the lock stands right of the menus.
    placement = {CPoint(x, y), CPoint(x + kMenuPitch, y), CPoint(x - 50, y + 30), CPoint(x + 2 * kMenuPitch, y + 30)};
    bendUp = makeBendMenu(page, engine, x, y, partBase + kBendUpId, kBendUpId);
    bendDown = makeBendMenu(page, engine, x + kMenuPitch, y, partBase + kBendDownId, kBendDownId);
    view = new VelocityCurveAndGlidePane(int(placement.view.x), int(placement.view.y), nullptr, &page,
                                         partBase + VelocityCurve::kXId, &engine, VelocityCurveAndGlidePane::kCompactLayout,
                                         curveColour, nullptr);
    // Relies on the curve's ids running without a gap from kXId to kBId; the view wants the flat
    // id, the engine the local one.
    for (int id = VelocityCurve::kXId; id <= VelocityCurve::kBId; ++id)
        view->setParameterValue(partBase + id, engine.getParameter(id));
    showCurveName();
    page.addPane(view);
    view->setVisible(false);
}

// The page must still be alive here: it gives up the view before the view is deleted, so that it
// keeps no pointer to freed memory.
CustomSettingsControls::~CustomSettingsControls()
{
    page.removePane(view, true);
    delete view;
}

void CustomSettingsControls::setVisible(bool show)
{
    shown = show;
    for (CControl* c : {static_cast<CControl*>(bendUp), static_cast<CControl*>(bendDown), static_cast<CControl*>(lock)})
        if (c != nullptr) c->setVisible(show);
    view->setVisible(show);
    // The bend ranges are read again on each showing, since idle follows only the lock.
    if (show)
    {
        bendUp->setValue(engine.getParameter(kBendUpId));
        bendDown->setValue(engine.getParameter(kBendDownId));
    }
}

void CustomSettingsControls::setLockImage(CBitmap* image)
{
    // The old lock leaves the page before it is deleted, and the pointer is cleared so that a null
    // image leaves no lock behind.
    if (lock != nullptr)
    {
        page.removeControl(lock, true);
        delete lock;
        lock = nullptr;
    }
    if (image == nullptr) return;
    lock = new GOOnOffButton(int(placement.lock.x), int(placement.lock.y), &page, -1, image, false);
    lock->setValue(curveLocked() ? 1.0f : 0.0f);
    // An image can arrive while the page is already shown, so the new lock takes the remembered
    // visibility.
    lock->setVisible(shown);
    page.addControl(lock);
}

void CustomSettingsControls::place(const Placement& where)
{
    GOPane::moveView(bendUp, where.bendUp.x, where.bendUp.y, false);
    GOPane::moveView(bendDown, where.bendDown.x, where.bendDown.y, false);
    GOPane::moveView(lock, where.lock.x, where.lock.y, false);
    // The view's widgets all move by the same step, its hidden carriers included.
    view->moveTo(int(where.view.x - placement.view.x), int(where.view.y - placement.view.y), false, false);
    // Stored last, because the view's step above is the difference between the new place and the
    // old one.
    placement = where;
}

CRect CustomSettingsControls::viewArea() const
{
    // Starts as an empty rectangle at the view's origin and grows over each control's box, so the
    // origin is always inside the result. With the origin at x = 50, boxes starting left of -450
    // are left out.
    CRect area(placement.view.x, placement.view.y, placement.view.x, placement.view.y);
    auto unite = [&area, this](const CControl* c) {
        const CRect box = c->getViewSize();
        // The carriers of the first two ids lie far outside every page.
        if (box.left < placement.view.x - 500) return;
        area = CRect(std::min(area.left, box.left), std::min(area.top, box.top), std::max(area.right, box.right),
                     std::max(area.bottom, box.bottom));
    };
    for (int i = 0; i < view->getNumControls(); ++i) unite(view->control(i));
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
    // The flag works in reverse: a set bit means unlocked, a cleared bit locked. Without a source
    // or flags the curve counts as unlocked.
    const uint32_t* flags = lockFlags ? lockFlags() : nullptr;
    return flags != nullptr && (*flags & kVelocityCurveLockFlag) == 0;
}

bool CustomSettingsControls::valueChanged(CControl* control)
{
    if (control == nullptr) return false;
    // The lock is known by its pointer, as its tag of -1 names no parameter. Locking also saves
    // the present curve at once, without waiting for the next edit.
    if (control == lock)
    {
        if (uint32_t* flags = lockFlags ? lockFlags() : nullptr)
        {
            if (lock->getValue() > 0.5f)
                *flags &= ~kVelocityCurveLockFlag;
            else
                *flags |= kVelocityCurveLockFlag;
        }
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
    // False even after a curve edit, so that the caller still treats the change as a parameter
    // change.
    return false;
}

void CustomSettingsControls::saveUserDefault()
{
    XjString path;
    VelocityCurve::getUserDefaultPath(engine, path);
    if (path.getText() == nullptr) return;
    std::error_code error;
    // The error code form keeps a failed folder creation from throwing; the write is tried
    // regardless.
    std::filesystem::create_directories(std::filesystem::path(toSystemPath(path.getText())).parent_path(), error);
    VelocityCurve::write(engine, path.getText());
}

void CustomSettingsControls::idle()
{
    if (lock == nullptr) return;
    const float value = curveLocked() ? 1.0f : 0.0f;
    // Compared first, so that the lock is redrawn only when its flag has changed, for instance
    // from elsewhere in the editor.
    if (lock->getValue() != value)
    {
        lock->setValue(value);
        lock->setDirty();
    }
}
