/*
 * Builds the Orb page's controls and passes values both ways between them and the part engine. An
 * edit enters valueChanged, which forwards it through GOPane or first turns it into another
 * message, as with record, clear and dice. Engine values come back through setParameterValue,
 * which moves the puck or sets its inertia before the base class sees them. Everything that runs
 * over time happens in idle(): the record lamp, a played motion, the puck's own steps and the dice
 * lamp's countdown. The flag motionPlaying links these paths, since it decides whether the
 * engine's values or the puck's ballistics place the puck.
 */
#include "gui/panes/part/OrbPane.h"

#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/part/PartMainPage.h"

#include "engine/modulation/ModMatrix.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/UndoManager.h"
#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/menus/GOContextualMenu.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/controls/TwoDimensionalControl.h"
#include "platform/gui/CBitmap.h"

namespace
{
/** The polar control's place and size; its centre is (443, 361) from the page's origin. */
constexpr int kPolarX = 281, kPolarY = 199, kPolarSize = 324;
constexpr int kOrbSliderTravel = 120;
const char* const kOrbAngleTitle = "MIDI Learn and Automation for Angle";
const char* const kOrbRadiusTitle = "MIDI Learn and Automation for Radius";
/** The record button's states that light it. */
bool lightsRecord(int state) { return state == OrbPane::kStateRecording || state == OrbPane::kStateArmedLit; }
} // namespace

/** The polar control's right-click menu: a choice goes to the page. */
class OrbPolarMenu : public GOContextualMenu
{
public:
    OrbPolarMenu(OrbPane& p, const XjStringList& texts) : GOContextualMenu(nullptr, texts), page(p) {}
    void valueChanged(CDrawContext* context, CControl* control) override
    {
        // The menu reports its own choices with itself as the control; anything else keeps the
        // base class's handling.
        if (control == this)
            page.polarMenuChosen(getSelectedIndex());
        else
            GOContextualMenu::valueChanged(context, control);
    }

private:
    // Not owned. The page holds this menu in a unique_ptr, so the reference outlives it.
    OrbPane& page;
};

//==============================================================================
OrbPane::OrbPane(int x, int y, int base, GOControlListener* parentListener, XjEngine* partEngine)
    : GOPane(parentListener, base), partBase(base), engine(partEngine), synth(dynamic_cast<SynthEngine*>(partEngine))
{
    // Flat tags are this base plus the part-local id. Controls with such a tag are registered as
    // well as added; those tagged -1 are only added, and valueChanged recognises them by pointer.
    const int P = partBase;
    CBitmap* lamp = makePartPageLamp(20, 14);
    CBitmap* kick = makePartPageLamp(40, 18);
    bitmaps = {lamp, kick};
    auto caption = [this](int cx, int cy, int width, const char* text) { addControl(makePartPageCaption(cx, cy - 20, width, text)); };

    auto* circle = new GOTextDisplay(x + kPolarX, y + kPolarY, kPolarSize, kPolarSize, nullptr, -1, 1, kPolarSize / 2.0);
    circle->setBackColor(CColor(30, 34, 44, 255));
    circle->setFrameColor(CColor(94, 182, 255, 255));
    circle->setMouseEnabled(false);
    addControl(circle);

    caption(x + 117, y + 225, 60, "Orb");
    onOff = new GOOnOffButton(x + 117, y + 225, this, P + kOnOffId, lamp, false);
    addControlAndRegister(onOff);
    caption(x + 84, y + 284, 60, "Record");
    record = new GOOnOffButton(x + 84, y + 284, this, P + kRecordId, lamp, false);
    addControlAndRegister(record);
    auto menu = [&](int my, std::initializer_list<const char*> entries, int first)
    {
        auto* m = new GOPopupMenu(x + 85, y + my, this, -1, false, false, 0, 130);
        for (const char* e : entries) m->addEntry(e);
        // The first entries are SONG POS and MOTION, so an untouched page records with code 2 + 0
        // = 2.
        m->setCurrentIndex(first, 0);
        m->setFontColor(CColor(190, 162, 162, 255));
        addControl(m);
        return m;
    };
    caption(x + 85, y + 340, 130, "Trigger");
    triggerMenu = menu(340, {"LEGATO", "SONG POS"}, kSongPosition);
    caption(x + 85, y + 383, 130, "Length");
    lengthMenu = menu(383, {"MOTION", "1 BAR", "2 BARS", "4 BARS"}, 0);
    caption(x + 84, y + 424, 60, "Clear");
    clear = new GOKickButton(x + 84, y + 424, this, -1, kick, false);
    addControl(clear);
    caption(x + 674, y + 252, 60, "Dice");
    dice = new GOKickButton(x + 674, y + 252, this, P + kDiceId, kick, false);
    addControlAndRegister(dice);
    auto slider = [&](int sy, int tag)
    {
        auto* s = new GOHorizSlider(x + 677, y + sy, this, tag, 0, 0, 0, nullptr, GOHorizSlider::kSmallHandle,
                                    GOHorizSlider::kSmallTrack, 0, 0, 0, kOrbSliderTravel, nullptr, nullptr, nullptr,
                                    nullptr, false, nullptr, nullptr, false);
        addControlAndRegister(s);
        return s;
    };
    depth = slider(320, P + kDepthId);
    addControl(new GOSimpleTextLabel(x + 677, y + 342, "DEPTH", CColor(94, 182, 255, 200), 130, 13));
    inertia = slider(370, P + kInertiaAmountId);
    addControl(new GOSimpleTextLabel(x + 677, y + 392, "INERTIA", CColor(94, 182, 255, 200), 130, 13));
    // The inertia switch sits under its slider's name: its own caption stands on its row, to its right.
    GOTextDisplay* onCaption = makePartPageCaption(x + 727, y + 410, 40, "On");
    onCaption->setHoriAlign(kLeftText);
    addControl(onCaption);
    inertiaOn = new GOOnOffButton(x + 697, y + 410, this, P + kInertiaOnId, lamp, false);
    addControlAndRegister(inertiaOn);
    caption(x + 696, y + 454, 80, "Attractor");
    motionModel = new GOOnOffButton(x + 696, y + 454, this, -1, lamp, false);
    addControl(motionModel);

    polar = new PolarControlWithBallistics(x + kPolarX, y + kPolarY, kPolarSize, kPolarSize, P + kRadiusId,
                                           P + kAngleId, this, nullptr, nullptr);
    // Learn and automation attach to the angle until the menu switches them to the radius.
    polar->setTag(P + kAngleId);
    // The clickable area starts 15 pixels below the top of the circle; the other three edges stay
    // as they are.
    CRect clickArea = polar->getViewSize();
    clickArea.top = y + kPolarY + 15;
    polar->setMouseableArea(clickArea);
    polar->setPosition(0.0f, 0.0f);
    addControlAndRegister(polar);
    XjStringList texts;
    texts.add(kOrbAngleTitle);
    texts.add("Switch to Radius");
    polarMenu = std::make_unique<OrbPolarMenu>(*this, texts);
    polarMenu->setEntryMarkup(0, "-G", true);
    polar->setContextualMenuKind(2);
    attachContextualMenu(polarMenu.get(), polar);
    // The polar control carries one tag: the other of its two parameters still has to reach the page.
    auto* radiusReceiver = new SignalControl(P + kRadiusId);
    // Takes no part in drawing or clicks: it exists so that the radius tag has a registered
    // control even while the puck carries the angle's.
    radiusReceiver->setVisible(false);
    radiusReceiver->setMouseEnabled(false);
    addControlAndRegister(radiusReceiver);

    if (engine != nullptr)
    {
        // Runs after all controls exist, because setParameterValue dereferences the puck. Radius
        // and angle arrive one at a time: the first call gives (radius, 0), the second (radius,
        // angle). Dice is left out, since any value for it would light its lamp.
        for (int id : {kOnOffId, kDepthId, kInertiaAmountId, kInertiaOnId, kRadiusId, kAngleId})
            setParameterValue(P + id, parameter(id));
        record->setValue(0.0f);
    }
}

OrbPane::~OrbPane()
{
    // The part editor may have deleted the controls already; the menu is only pointed at, never owned, by the puck.
    deleteControls();
    // Drops the page's own references, after the controls that draw with these bitmaps are gone.
    for (CBitmap* b : bitmaps) b->forget();
}

// Takes a part-local id, not a flat tag; without an engine every parameter reads 0.
float OrbPane::parameter(int localId) const { return engine != nullptr ? engine->getParameter(localId) : 0.0f; }

// LEGATO with 2 BARS gives 102 + 2 = 104; SONG POS with 4 BARS gives 2 + 3 = 5. The clamp keeps a
// length menu without a selection, or with an index out of range, within the four codes of its
// trigger mode.
int OrbPane::recordModeCode() const
{
    const int base = triggerMenu->getSelectedIndex() == kLegato ? 102 : 2;
    return base + std::clamp(int(lengthMenu->getSelectedIndex()), 0, 3);
}

// Calls the base class directly, so the message skips this page's own branches in valueChanged.
// The carrier lives on the stack and is valid only during the call.
void OrbPane::sendChange(int tag, float value)
{
    SignalControl change(tag, value);
    GOPane::valueChanged(nullptr, &change);
}

// The puck is reset before its values are sent, so the values sent are the reset ones. The record
// message that follows carries 1, which lies outside the codes of recordModeCode (2 to 5 and 102
// to 105).
void OrbPane::clearMotion()
{
    polar->resetValues();
    motionPlaying = false;
    polar->sendChangedValues(true);
    sendChange(partBase + kRecordId, intToParam(1));
}

//==============================================================================
void OrbPane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    UndoManager* undo = synth != nullptr ? synth->getUndoManager() : nullptr;
    // True only if nobody holds the suppression yet. The call that begins it is then the one that
    // ends it, and a nested call leaves the outer one's suppression in place.
    const bool suppressing = undo != nullptr && !undo->isSuppressed();
    if (suppressing)
    {
        // The dice step has to be recorded before suppression begins; the changes the roll sends
        // afterwards add no steps of their own.
        if (control == dice && control->getValue() > 0.01f)
            undo->recordUndoStep("Orb Dice", synth, synth->getPartIndex(), partBase + kDiceId, true, 0);
        undo->beginSuppress(kUndoSuppressTag);
    }
    // The button's own value is not sent: a click sends the menus' mode code, and showRecordState
    // sets the lamp from the engine's state.
    if (control == record)
        sendChange(partBase + kRecordId, intToParam(recordModeCode()));
    else if (control == clear)
    {
        // Acts on the press alone; the kick button's return to 0 does nothing.
        if (control->getValue() > 0.5f) clearMotion();
    }
    else if (control == dice)
    {
        if (control->getValue() > 0.01f) sendChange(partBase + kDiceId, 0.0f);
    }
    else if (control == onOff)
    {
        // Switching either way clears the motion first, then forwards the new on/off value.
        clearMotion();
        GOPane::valueChanged(context, control);
    }
    else if (control == motionModel)
    {
        polar->useAttractor(control->getValue() > 0.01f);
        GOPane::valueChanged(context, control);
    }
    else if (control != triggerMenu && control != lengthMenu)
        GOPane::valueChanged(context, control);
    // The two menus fall through without a message: their choice is read when record is next
    // clicked.
    if (suppressing) undo->endSuppress(kUndoSuppressTag);
}

void OrbPane::setParameterValue(int tag, float value)
{
    const int local = tag - partBase;
    // The puck takes both coordinates at once, so the one that did not change is read back from
    // it.
    if (local == kRadiusId)
        polar->setPosition(value, polar->getAngle());
    else if (local == kAngleId)
        polar->setPosition(polar->getRadius(), value);
    else if (local == kInertiaAmountId)
        polar->getThrow().decay = value;
    else if (local == kInertiaOnId)
        polar->getThrow().enabled = value > 0.01f ? 1 : 0;
    else if (local == kDiceId)
    {
        // Any incoming dice value, even 0, lights the lamp and restarts its countdown. Dice and
        // record return early, so the base class does not write the raw value into their buttons.
        dice->setValue(1.0f);
        diceLight = kDiceLightIdles;
        return;
    }
    else if (local == kRecordId)
    {
        showRecordState(paramToInt(value));
        return;
    }
    GOPane::setParameterValue(tag, value);
}

void OrbPane::showRecordState(int state)
{
    record->setValue(lightsRecord(state) ? 1.0f : 0.0f);
    record->setDirty(true);
    motionPlaying = state >= kStateReplaying;
}

void OrbPane::polarMenuChosen(int entry)
{
    // Entry 0 is left to the menu itself; only the switch entry changes anything here.
    if (entry != 1) return;
    boundToRadius = !boundToRadius;
    // The tag and both texts change together, so the title names the parameter that learn and
    // automation attach to.
    polar->setTag(partBase + (boundToRadius ? kRadiusId : kAngleId));
    polarMenu->setEntryText(0, boundToRadius ? kOrbRadiusTitle : kOrbAngleTitle, false);
    polarMenu->setEntryText(1, boundToRadius ? "Switch to Angle" : "Switch to Radius", false);
}

int OrbPane::idle()
{
    if (synth != nullptr)
    {
        // The part's record display, read without side effects: armed blinks, recording is lit, a
        // replay moves the puck along the recorded path.
        int state = 0;
        // A running animation takes precedence over whatever the recorder displays.
        if (synth->orbIsAnimating())
            state = kStateReplaying;
        else if (const int shown = synth->getOrbRecorder().displayState(); shown == 1)
        {
            // One blink lasts 32 idle calls: counts 0 to 16 are dark, 17 to 31 lit.
            blink = (blink + 1) % 32;
            state = blink >= 17 ? kStateArmedLit : kStateArmedDark;
        }
        else if (shown == 2)
            state = kStateRecording;
        // Only a change reaches the button, so a steady state causes no redraw. lastState starts
        // at -1, which makes the first idle call apply its state.
        if (state != lastState) showRecordState(state);
        lastState = state;
        if (motionPlaying)
        {
            const ModTarget* angle = synth->findParameterTarget(kAngleId);
            const ModTarget* radius = synth->findParameterTarget(kRadiusId);
            // Both targets must be found, or the puck stays where it is.
            if (angle != nullptr && radius != nullptr) polar->setPosition(radius->getValue(-1), angle->getValue(-1));
        }
    }
    // The puck steps by itself only while the engine has the orb on and no motion is playing;
    // otherwise the two would compete for its position.
    if (parameter(kOnOffId) > 0.01f && !motionPlaying) polar->step();
    // Set to 10, the counter reaches 0 on the tenth idle call and the lamp goes out once; at 0 it
    // stays there.
    if (diceLight > 0 && --diceLight == 0)
    {
        dice->setValue(0.0f);
        dice->setDirty(true);
    }
    return 1;
}
