#pragma once

#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrows.h"
#include "platform/gui/CColor.h"
#include "platform/gui/CRect.h"

#include <cstdint>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class CBitmap;
class CControl;
class GOOnOffButton;
class GOPane;
class GOPopupMenu;
class GOTextDisplay;
class ScaleMenu;
class VelocityCurveAndGlidePane;
class XjEngine;

/**
    The pitch-bend range menus, the polyphony menu, the Arp, Solo and Glide switches and the velocity-curve
    view of a custom page's Settings page. The menus carry the part's bend-up and bend-down ranges ("0" to
    "24" semitones) and its polyphony ("1" to "64"); Arp and Solo carry the part's arpeggiator and solo
    switches; Glide goes up to the part editor, which hands it to the Main page's all-layers glide button
    (lit while any layer glides). The compact
    velocity-curve view edits the part's velocity curve, and a curve edited there loses its preset name.
    With the skin's lock image, a lock beside the view keeps the curve across patch loads (the part
    editor's patch-lock flag 0x10 cleared) and saves each curve chosen as the user's default curve.
    With the skin's thinning image, the thinning button (lit while the patch-lock flag 0x4000 is clear or
    layer A or B thins with a rule of its own) and, with the lock image, its lock beside it; the part
    editor handles both buttons' clicks. The scale menu chooses the part's tuning file. The bend and
    polyphony menus step through their entries with previous/next arrows (the skin's stepper image, else
    the built-in arrows) and are built anew whenever the skin changes.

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
    /** The thinning lock's flag, the layers' thinning switches (layer l: kLayerThinningId + l x stride). */
    static constexpr uint32_t kThinningLockFlag = 0x4000;
    static constexpr int kLayerThinningId = 2058, kLayerThinningStride = 34;
    /** The thinning button's part-local tag, and the master parameter the thinning lock carries. */
    static constexpr int kThinningButtonId = 3, kThinLockTag = 309;
    /** The scale menu's preset context, and its width. */
    static constexpr int kScaleMenuContext = 4, kScaleMenuWidth = 160;
    /** Where the part editor's patch-lock flags are (null while it has none). */
    using LockFlagsSource = std::function<uint32_t*()>;

    /**
        How the Settings page's menus look: the skin's stepper arrows (three states stacked; null: the built-in
        arrows), their text colour, and whether the skin has pages (wider menus).
    */
    struct MenuLook
    {
        CBitmap* stepper = nullptr;
        CColor text{94, 182, 255, 255};
        bool pages = false;
    };
    /**
        The arrows of a menu that steps with them: the skin's stepper image (three states stacked) when it has
        one, else the toolkit's built-in arrow set 2.
    */
    static int stepperArrowKind(const CBitmap* stepper) { return stepper != nullptr ? -2 : 2; }
    /** A Settings page menu's width: 54, with pages 68 for a wide one (polyphony, octave, gain) and 63 else. */
    static int frameMenuWidth(bool pages, bool wide) { return pages ? (wide ? 68 : 63) : 54; }
    /**
        A Settings page menu with previous/next arrows at (x, y), width wide, as high as one state of the
        stepper (18 without one), added to page (registered); hidden.
    */
    static GOPopupMenuWithUpDownArrows* makeFrameMenu(GOPane& page, CPoint at, int tag, int width, const MenuLook& look);
    /** Takes menu and its arrows out of page and deletes them; menu becomes null. */
    static void dropFrameMenu(GOPane& page, GOPopupMenuWithUpDownArrows*& menu);
    /** Moves menu and its arrows so that the menu's corner is at. */
    static void moveFrameMenu(GOPopupMenuWithUpDownArrows* menu, CPoint at);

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
        CPoint bendUp, bendDown, view, lock, polyphony, thinning, scale;
        CPoint switches[kSwitchCount];
    };
    /**
        Moves each of boxes from fixedCount on, in order, clear of the ones before it (gap pixels apart): below
        what it overlaps, or, where that leaves area, right of it. The first fixedCount stay (a skin placed
        them); the defaults of what a skin does not place may overlap them or each other.
    */
    static void keepApart(std::vector<CRect>& boxes, size_t fixedCount, const CRect& area, double gap);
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
    /** Builds the bend and polyphony menus anew with look, where they stand, showing the part's values. */
    void setMenuLook(const MenuLook& look);
    /** The skin's lock image: the lock exists only with one. */
    void setLockImage(CBitmap* image);
    /**
        The velocity view's look: the curve's colour, its point image and its sliders' images (null ones: the
        built-in look). New images build the view anew where it stands, showing the part's curve; a new colour
        alone recolours it.
    */
    void setCurveArt(const CColor& colour, CBitmap* pointImage, CBitmap* sliderHandle, CBitmap* sliderSlot,
                     CBitmap* sliderHighlight);
    /**
        Builds the switches anew: with the skin's image (two states stacked) a switch of that image, else a
        drawn text switch. images holds kSwitchCount entries, each may be null.
    */
    void setSwitchImages(CBitmap* const* images);
    /**
        The skin's thinning button and lock images: the button exists only with its image, the lock beside
        it only with both.
    */
    void setThinningImages(CBitmap* button, CBitmap* lockImage);
    /** The thinning button lit by the patch-lock flag and the layers' thinning. */
    void refreshThinningButton();
    /** The master thinning-lock value: 1 clears the patch-lock flag 0x4000, anything else sets it. */
    void thinLockChanged(float value);
    /**
        Sets the four layers' thinning switches to value, each a change passed up the page's chain (the
        part editor's part of a thinning button click).
    */
    void setLayerThinning(float value);
    /** The scale menu shows the part's tuning file (a new patch arrived). */
    void showTuningFile();
    /** A tuning file chosen in the scale menu: the part keeps it as its patch's scale, applied by scope. */
    /** Makes a tuning file the part's patch scale and marks the patch changed; the preference "ScaleScope"
        decides whether it plays. The Main page's scale menu uses it too. */
    static void setPatchScale(XjEngine& engine, const char* path);
    void tuningFileChosen(const char* path);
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

    GOPopupMenuWithUpDownArrows* getBendUpMenu() const { return bendUp; }
    GOPopupMenuWithUpDownArrows* getBendDownMenu() const { return bendDown; }
    VelocityCurveAndGlidePane* getVelocityView() const { return view; }
    GOOnOffButton* getVelocityLock() const { return lock; }
    GOPopupMenuWithUpDownArrows* getPolyphonyMenu() const { return polyphony; }
    /** The thinning button and its lock (null without the skin's images). */
    GOOnOffButton* getThinningButton() const { return thinning; }
    GOOnOffButton* getThinningLock() const { return thinningLock; }
    ScaleMenu* getScaleMenu() const { return scaleMenu; }
    /** Where the part editor's patch-lock flags are (null while it has none). */
    uint32_t* getLockFlags() const { return lockFlags ? lockFlags() : nullptr; }
    /** The switch s: a GOOnOffButton with the skin's image, else a drawn text switch. */
    CControl* getSwitch(Switch s) const { return switches[size_t(s)]; }

private:
    /** The switches show the part's values. */
    void showSwitchValues();
    void showGlide();
    /** Builds the velocity view at its place with the current art, showing the part's curve. */
    void buildView();
    /** Whether the curve is locked (the patch-lock flag clear). */
    bool curveLocked() const;
    void saveUserDefault();
    /** The thinning lock stands right of the button, a quarter of their height difference down. */
    void placeThinningLock();
    /** A menu of the numbers first..last carrying part-local local, at at. */
    GOPopupMenuWithUpDownArrows* makeNumberMenu(CPoint at, int local, int first, int last, bool wide);

    MenuLook menuLook;
    GOPane& page;
    XjEngine& engine;
    int partBase;
    Placement placement;
    GOPopupMenuWithUpDownArrows* bendUp = nullptr;
    GOPopupMenuWithUpDownArrows* bendDown = nullptr;
    VelocityCurveAndGlidePane* view = nullptr;
    /** Replaced views: the one whose change is being handled may be among them; deleted later. */
    std::vector<std::unique_ptr<VelocityCurveAndGlidePane>> retiredViews;
    CColor curveColour;
    /** The images the view was built with. */
    std::array<CBitmap*, 4> curveArt{};
    GOOnOffButton* lock = nullptr;
    GOPopupMenuWithUpDownArrows* polyphony = nullptr;
    CControl* switches[kSwitchCount] = {};
    /** Carriers of the four layers' glide switches: their values reach the page. */
    CControl* glideCarriers[4] = {};
    GOTextDisplay* polyphonyCaption = nullptr;
    GOOnOffButton* thinning = nullptr;
    GOOnOffButton* thinningLock = nullptr;
    /** Carriers of the four layers' thinning switches. */
    CControl* thinningCarriers[4] = {};
    ScaleMenu* scaleMenu = nullptr;
    /** The page's copy of the master thinning lock. */
    float thinLockValue = 0.0f;
    bool captionShown = true;
    LockFlagsSource lockFlags;
    bool shown = false;
};
