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
class GOTextDisplay;
class VelocityCurveAndGlidePane;
class XjEngine;

/**
    The pitch-bend range menus, the polyphony menu, the Arp, Solo and Glide switches and the velocity-curve
    view of a custom page's Settings page. The menus carry the part's bend-up and bend-down ranges ("0" to
    "24" semitones) and its polyphony ("1" to "64"); Arp and Solo carry the part's arpeggiator and solo
    switches, and Glide switches glide for all four layers (lit while any layer glides). The compact
    velocity-curve view edits the part's velocity curve, and a curve edited there loses its preset name.
    With the skin's lock image, a lock beside the view keeps the curve across patch loads (the part
    editor's patch-lock flag 0x10 cleared) and saves each curve chosen as the user's default curve.

    Editor thread only. The menus, switches and the lock are controls of the page, which frees them; the
    view is owned here.
*/
class CustomSettingsControls
{
public:
    /** Part-local ids of the bend ranges, and the lock's flag in the patch-lock flags. */
    static constexpr int kBendUpId = 2508, kBendDownId = 2509;
    /** Part-local ids of the polyphony, the arpeggiator and solo switches; the layer-local glide switch. */
    static constexpr int kPolyphonyId = 2496, kArpId = 2704, kSoloId = 2520, kLayerGlideId = 10;
    /** The switches, in the order of their images and places. */
    enum Switch
    {
        kArpSwitch, kSoloSwitch, kGlideSwitch,
        kSwitchCount
    };
    static constexpr uint32_t kVelocityCurveLockFlag = 0x10;
    /** Where the part editor's patch-lock flags are (null while it has none). */
    using LockFlagsSource = std::function<uint32_t*()>;

    /** Builds the controls, hidden, at (x, y) of page; partBase: the part's first flat id. */
    CustomSettingsControls(GOPane& page, XjEngine& engine, int partBase, int x, int y, const CColor& curveColour);
    ~CustomSettingsControls();
    CustomSettingsControls(const CustomSettingsControls&) = delete;
    CustomSettingsControls& operator=(const CustomSettingsControls&) = delete;

    /**
        Where the controls stand: the menus', the lock's and the switches' corners, the velocity view's
        origin.
    */
    struct Placement
    {
        CPoint bendUp, bendDown, view, lock, polyphony;
        CPoint switches[kSwitchCount];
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
    /**
        Builds the switches anew: with the skin's image (two states stacked) a switch of that image, else a
        drawn text switch. images holds kSwitchCount entries, each may be null.
    */
    void setSwitchImages(CBitmap* const* images);
    /** The page shows a part value: the Glide switch follows the layers' glide switches (tag is flat). */
    void parameterChanged(int tag);
    /** The polyphony menu's caption, shown in the page's own layout (a skin's art names it). */
    void showCaptions(bool show);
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
    GOPopupMenu* getPolyphonyMenu() const { return polyphony; }
    /** The switch s: a GOOnOffButton with the skin's image, else a drawn text switch. */
    CControl* getSwitch(Switch s) const { return switches[size_t(s)]; }

private:
    /** The switches show the part's values. */
    void showSwitchValues();
    void showGlide();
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
    GOPopupMenu* polyphony = nullptr;
    CControl* switches[kSwitchCount] = {};
    /** Carriers of the four layers' glide switches, whose changes go up the chain. */
    CControl* glideCarriers[4] = {};
    GOTextDisplay* polyphonyCaption = nullptr;
    bool captionShown = true;
    LockFlagsSource lockFlags;
    bool shown = false;
};
