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

#include <filesystem>
#include <string>

namespace
{
constexpr int kMenuWidth = 63, kMenuPitch = 80;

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

CustomSettingsControls::CustomSettingsControls(GOPane& pageIn, XjEngine& partEngine, int partBaseIn, int x, int y,
                                               const CColor& curveColour)
    : page(pageIn), engine(partEngine), partBase(partBaseIn)
{
    bendUp = makeBendMenu(page, engine, x, y, partBase + kBendUpId, kBendUpId);
    bendDown = makeBendMenu(page, engine, x + kMenuPitch, y, partBase + kBendDownId, kBendDownId);
    // The compact view's curve editor stands 50 pixels right of its origin.
    const int viewX = x - 50, viewY = y + 30;
    view = new VelocityCurveAndGlidePane(viewX, viewY, nullptr, &page, partBase + VelocityCurve::kXId, &engine,
                                         VelocityCurveAndGlidePane::kCompactLayout, curveColour, nullptr);
    for (int id = VelocityCurve::kXId; id <= VelocityCurve::kBId; ++id)
        view->setParameterValue(partBase + id, engine.getParameter(id));
    if (const char* name = engine.getStringParameter(VelocityCurve::kNameId); name != nullptr && *name != 0)
        if (PresetMenu* presets = view->getPresetMenu()) presets->setDisplayText(name);
    page.addPane(view);
    view->setVisible(false);
    lockX = x + 2 * kMenuPitch;
    lockY = viewY;
}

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
    if (show)
    {
        bendUp->setValue(engine.getParameter(kBendUpId));
        bendDown->setValue(engine.getParameter(kBendDownId));
    }
}

void CustomSettingsControls::setLockImage(CBitmap* image)
{
    if (lock != nullptr)
    {
        page.removeControl(lock, true);
        delete lock;
        lock = nullptr;
    }
    if (image == nullptr) return;
    lock = new GOOnOffButton(lockX, lockY, &page, -1, image, false);
    lock->setValue(curveLocked() ? 1.0f : 0.0f);
    lock->setVisible(shown);
    page.addControl(lock);
}

bool CustomSettingsControls::curveLocked() const
{
    const uint32_t* flags = lockFlags ? lockFlags() : nullptr;
    return flags != nullptr && (*flags & kVelocityCurveLockFlag) == 0;
}

bool CustomSettingsControls::valueChanged(CControl* control)
{
    if (control == nullptr) return false;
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
        if (PresetMenu* presets = view->getPresetMenu()) presets->setDisplayText("Velocity curve preset");
        if (curveLocked()) saveUserDefault();
    }
    return false;
}

void CustomSettingsControls::saveUserDefault()
{
    XjString path;
    VelocityCurve::getUserDefaultPath(engine, path);
    if (path.getText() == nullptr) return;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(toSystemPath(path.getText())).parent_path(), error);
    VelocityCurve::write(engine, path.getText());
}

void CustomSettingsControls::idle()
{
    if (lock == nullptr) return;
    const float value = curveLocked() ? 1.0f : 0.0f;
    if (lock->getValue() != value)
    {
        lock->setValue(value);
        lock->setDirty();
    }
}
