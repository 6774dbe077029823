#pragma once

#include "platform/gui/CColor.h"
#include "platform/gui/CRect.h"

#include <cstdint>
#include <functional>

class CBitmap;
class CControl;
class GOOnOffButton;
class GOPane;
class GOPopupMenu;
class VelocityCurveAndGlidePane;
class XjEngine;

/**
    The pitch-bend range menus and the velocity-curve view of a custom page's Settings page. The menus
    ("0" to "24" semitones) carry the part's bend-up and bend-down ranges; the compact velocity-curve view
    edits the part's velocity curve, and a curve edited there loses its preset name. With the skin's lock
    image, a lock beside the view keeps the curve across patch loads (the part editor's patch-lock flag
    0x10 cleared) and saves each curve chosen as the user's default curve.

    Editor thread only. The menus and the lock are controls of the page, which frees them; the view is
    owned here.
*/
class CustomSettingsControls
{
public:
    /** Part-local ids of the bend ranges, and the lock's flag in the patch-lock flags. */
    static constexpr int kBendUpId = 2508, kBendDownId = 2509;
    static constexpr uint32_t kVelocityCurveLockFlag = 0x10;
    /** Where the part editor's patch-lock flags are (null while it has none). */
    using LockFlagsSource = std::function<uint32_t*()>;

    /** Builds the controls, hidden, at (x, y) of page; partBase: the part's first flat id. */
    CustomSettingsControls(GOPane& page, XjEngine& engine, int partBase, int x, int y, const CColor& curveColour);
    ~CustomSettingsControls();
    CustomSettingsControls(const CustomSettingsControls&) = delete;
    CustomSettingsControls& operator=(const CustomSettingsControls&) = delete;

    /** Where the controls stand: the two menus' and the lock's corners, the velocity view's origin. */
    struct Placement
    {
        CPoint bendUp, bendDown, view, lock;
    };
    /** The places the controls are built at. */
    const Placement& getPlacement() const { return placement; }
    /** Moves the controls to where. */
    void place(const Placement& where);
    /** The area the velocity view covers at its present place (its sliders included). */
    CRect viewArea() const;
    /** The view's preset title follows the part's curve name (the prompt while it has none). */
    void showCurveName();

    /** Shows or hides everything (the Settings page is shown or left). */
    void setVisible(bool shown);
    /** The skin's lock image: the lock exists only with one. */
    void setLockImage(CBitmap* image);
    void setLockFlagsSource(LockFlagsSource source) { lockFlags = std::move(source); }
    /**
        The page's part of a change: a curve edited in the view loses its preset name (and is saved as the
        user's default while locked); the lock sets its flag. true when the change is the lock's alone.
    */
    bool valueChanged(CControl* control);
    /** The lock follows its flag. */
    void idle();

    GOPopupMenu* getBendUpMenu() const { return bendUp; }
    GOPopupMenu* getBendDownMenu() const { return bendDown; }
    VelocityCurveAndGlidePane* getVelocityView() const { return view; }
    GOOnOffButton* getVelocityLock() const { return lock; }

private:
    /** Whether the curve is locked (the patch-lock flag clear). */
    bool curveLocked() const;
    void saveUserDefault();

    GOPane& page;
    XjEngine& engine;
    int partBase;
    Placement placement;
    GOPopupMenu* bendUp = nullptr;
    GOPopupMenu* bendDown = nullptr;
    VelocityCurveAndGlidePane* view = nullptr;
    GOOnOffButton* lock = nullptr;
    LockFlagsSource lockFlags;
    bool shown = false;
};
