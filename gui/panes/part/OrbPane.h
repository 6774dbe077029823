#pragma once

#include "gui/toolkit/core/GOPane.h"

#include <memory>
#include <vector>

class CBitmap;
class GOContextualMenu;
class GOHorizSlider;
class GOKickButton;
class GOOnOffButton;
class GOPopupMenu;
class GOTextDisplay;
class PolarControlWithBallistics;
class SynthEngine;
class XjEngine;

/**
    The "Orb" page of a part: a puck in a circle whose angle and radius are the
    orb's two parameters, moved by hand, by its own inertia or by a recorded
    motion, with the orb's on/off, record (its mode from two menus), clear and
    dice buttons, the depth, the inertia controls and the motion-model switch.

    Engine values arrive through the editor's update chain (setParameterValue) on
    the user-interface thread; the page registers nothing with the engine. The
    record display and a replayed motion are read from the part on idle, without
    touching what the audio thread keeps. The page owns its controls.
*/
class OrbPane : public GOPane
{
public:
    /** Part-local ids of the page's parameters. */
    static constexpr int kAngleId = 2536;
    static constexpr int kRadiusId = 2537;
    static constexpr int kDepthId = 2538;
    static constexpr int kDiceId = 2545;
    static constexpr int kOnOffId = 2546;
    static constexpr int kInertiaAmountId = 2547;
    static constexpr int kInertiaOnId = 2548;
    static constexpr int kRecordId = 2549;
    /** The tag under which the page keeps undo recording suppressed while it handles a change. */
    static constexpr int kUndoSuppressTag = 9090;
    /** Idle calls the dice lamp stays lit. */
    static constexpr int kDiceLightIdles = 10;
    /** The record states the engine reports: lit while recording or on the blink's lit half. */
    static constexpr int kStateReplaying = 128, kStateRecording = 256, kStateArmedDark = 1024, kStateArmedLit = 1025;
    /** The first menu's entries (LEGATO, SONG POS) and the second's (MOTION, 1 BAR, 2 BARS, 4 BARS). */
    enum { kLegato = 0, kSongPosition = 1 };

    /** (x, y): the page's origin; partBase: the part's first flat id; engine: the part engine (not owned). */
    OrbPane(int x, int y, int partBase, GOControlListener* parent, XjEngine* engine);
    ~OrbPane() override;

    void valueChanged(CDrawContext* context, CControl* control) override;
    void setParameterValue(int tag, float value) override;
    /** Advances the puck's motion while the orb is on, follows the part's record state, counts the dice lamp down. */
    int idle() override;
    /** The polar control's right-click menu: entry 1 switches what MIDI learn and automation attach to. */
    void polarMenuChosen(int entry);

    /** The record mode code of the two menus: LEGATO 102, SONG POS 2, plus the length entry 0..3. */
    int recordModeCode() const;

    PolarControlWithBallistics* getPolarControl() const { return polar; }
    GOOnOffButton* getOnOffButton() const { return onOff; }
    GOOnOffButton* getRecordButton() const { return record; }
    GOPopupMenu* getTriggerMenu() const { return triggerMenu; }
    GOPopupMenu* getLengthMenu() const { return lengthMenu; }
    GOKickButton* getClearButton() const { return clear; }
    GOKickButton* getDiceButton() const { return dice; }
    GOHorizSlider* getDepthSlider() const { return depth; }
    GOHorizSlider* getInertiaSlider() const { return inertia; }
    GOOnOffButton* getInertiaButton() const { return inertiaOn; }
    GOOnOffButton* getMotionModelButton() const { return motionModel; }
    GOContextualMenu* getPolarMenu() const { return polarMenu.get(); }
    /** Whether a replayed motion moves the puck. */
    bool isMotionPlaying() const { return motionPlaying; }

private:
    void sendChange(int tag, float value);
    void clearMotion();
    void showRecordState(int state);
    float parameter(int localId) const;

    int partBase;
    XjEngine* engine;
    SynthEngine* synth;
    PolarControlWithBallistics* polar = nullptr;
    GOOnOffButton* onOff = nullptr;
    GOOnOffButton* record = nullptr;
    GOPopupMenu* triggerMenu = nullptr;
    GOPopupMenu* lengthMenu = nullptr;
    GOKickButton* clear = nullptr;
    GOKickButton* dice = nullptr;
    GOHorizSlider* depth = nullptr;
    GOHorizSlider* inertia = nullptr;
    GOOnOffButton* inertiaOn = nullptr;
    GOOnOffButton* motionModel = nullptr;
    std::unique_ptr<GOContextualMenu> polarMenu;
    std::vector<CBitmap*> bitmaps;
    int diceLight = 0;
    int lastState = -1;
    int blink = 0;
    bool motionPlaying = false;
    bool boundToRadius = false;
};
