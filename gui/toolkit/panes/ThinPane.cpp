/*
 * Translates between the numbers stored in a thinning rule and the positions of four menus.
 * loadFromRule carries values from the rule to the menus; valueChanged carries them back and then
 * tells the parent. The rule keeps a velocity mode and a threshold apart, while the velocity menu
 * is set by one flat leaf index, so both directions convert. Training is a second way into the
 * rule: the train button starts the trainer, and finishTraining copies the played pitches. Rule
 * and trainer are borrowed pointers that may be null.
 */
#include "gui/toolkit/panes/ThinPane.h"

#include "content/index/ThinningRule.h"
#include "foundation/ChordNoMalloc.h"
#include "foundation/MusicNames.h"
#include "foundation/XjString.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/frame/NotificationAlert.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr int kThinTrainBitmap = 6248;
constexpr int kThinTrainBitmapVariant = 6249;
constexpr int kThinRelativeBitmap = 6255;
constexpr int kThinExtraBitmap = 6257;
constexpr int kThinMenuWidth = 174;
constexpr int kThinMenuHeight = 22;
// The number of plain entries at the top of the velocity menu. The two submenus follow them, so
// modes 5 and 6 mean "above" and "below" a threshold.
constexpr int kThinVelocityModes = 5;
// One submenu entry per MIDI velocity, 0 to 127. The "below" leaves therefore start at 5 + 128 =
// 133, which kVelocityBelowStart must match.
constexpr int kThinThresholds = 128;

const char* const kThinIntervalNames[] = {"Whole tones C",   "Whole tones C#",  "Minor thirds C",
                                          "Minor thirds C#", "Major thirds C",  "Major thirds C#",
                                          "Fourths from C",  "Fourths from C#", "Fifths from C",
                                          "Fifths from C#",  "Octaves from C",  "Octaves from C#"};

/** The twelve pitch names (sharps, no octave), each followed by suffix. */
void addScaleEntries(GOHierMenu* menu, const char* suffix)
{
    for (int note = 0; note < 12; ++note)
    {
        XjString name;
        getNoteName(note, name, 4, false, false);
        name.append(suffix);
        menu->addEntry(name.getText(), -1, 0);
    }
}
} // namespace

ThinPane::ThinPane(int x, int y, GOControlListener* parentListener, bool hasRelativeButton,
                   ThinTrainer* trainerIn, int tag, int extraTag, ThinningRule* ruleIn,
                   bool trainBitmapVariant, CBitmap* bitmap, const ThinPaneLayout& layout)
    : GORectangularPane(bitmap, parentListener, x, y, 100, 100, false, tag, bitmap == nullptr),
      trainer(trainerIn), rule(ruleIn)
{
    velocityMenu =
        new GOHierMenu(x + int(layout.velocityMenu.x), y + int(layout.velocityMenu.y), this, tag, false, 1);
    buildVelocityMenu();
    roundRobinMenu = new GOPopupMenu(x + int(layout.roundRobinMenu.x), y + int(layout.roundRobinMenu.y), this,
                                     -1, false, false, 0, 0);
    roundRobinMenu->addEntry("No limit");
    roundRobinMenu->addEntry("No RR");
    // Starting at 2 after two fixed entries makes the index equal the limit: entry 2 reads "At
    // most 2 RRs" and entry 16 "At most 16 RRs". The index is stored in the rule as it is, so
    // entries must not be reordered.
    for (int n = 2; n <= 16; ++n)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "At most %d RRs", n);
        roundRobinMenu->addEntry(text);
    }
    layerMenu = new GOPopupMenu(x + int(layout.layerMenu.x), y + int(layout.layerMenu.y), this, -1, false,
                                false, 0, 0);
    layerMenu->addEntry("No limit");
    layerMenu->addEntry("None");
    pitchMenu = new GOHierMenu(x + int(layout.pitchMenu.x), y + int(layout.pitchMenu.y), this, -1, false, 1);
    buildPitchMenu();
    // Styling also registers each menu with the pane, so a menu left out of this list would be
    // neither shown nor deleted with the others.
    for (GOPopupMenu* menu : {static_cast<GOPopupMenu*>(velocityMenu), roundRobinMenu, layerMenu,
                              static_cast<GOPopupMenu*>(pitchMenu)})
        styleMenu(menu, layout.menuFont);

    // A negative tag means the pane has no extra button; the pointer then stays null, and later
    // code tests for that.
    if (extraTag >= 0)
    {
        extraButton = new GOOnOffButton(x + int(layout.extraButton.x), y + int(layout.extraButton.y), this,
                                        extraTag, getBitmap(kThinExtraBitmap), false);
        extraButton->setContextualMenuKind(4);
        addControlAndRegister(extraButton);
    }
    if (hasRelativeButton)
    {
        relativeButton = new GOOnOffButton(x + int(layout.roundRobinMenu.x + layout.relativeOffset.x),
                                           y + int(layout.roundRobinMenu.y + layout.relativeOffset.y), this,
                                           -1, getBitmap(kThinRelativeBitmap), false);
        relativeButton->setContextualMenuKind(4);
        addControlAndRegister(relativeButton);
    }
    trainButton =
        new GOOnOffButton(x + int(layout.trainButton.x) + 89, y + int(layout.trainButton.y) - 1, this, -1,
                          getBitmap(trainBitmapVariant ? kThinTrainBitmapVariant : kThinTrainBitmap), false);
    trainButton->setContextualMenuKind(4);
    addControlAndRegister(trainButton);
    // Has to follow the last added control, since it measures the controls present at this moment.
    coverControls();
    // Comes last because it writes into the menus and the relative button, which must exist by
    // then.
    loadFromRule(rule);
}

void ThinPane::coverControls()
{
    // The parts lie beyond the pane's nominal rectangle; a container draws and reaches only what lies
    // within its own, so the rectangle grows to hold them.
    CRect r = getViewSize();
    // The rectangle only grows. In the zoom popup's layout the pitch menu starts 528 pixels right
    // of the pane's x and is 174 wide, so its right edge is at 702, far beyond the nominal width
    // of 100.
    for (int i = 0; i < getNumControls(); ++i)
        if (const CControl* c = control(i))
        {
            const CRect& v = c->getViewSize();
            r.left = std::min(r.left, v.left);
            r.top = std::min(r.top, v.top);
            r.right = std::max(r.right, v.right);
            r.bottom = std::max(r.bottom, v.bottom);
        }
    setViewSize(r, false);
    setMouseableArea(r);
}

ThinPane::~ThinPane()
{
    // The area controls belong to the rectangular pane, which deletes them; every other control is ours.
    for (CControl* area : {textArea, canvas})
        if (area != nullptr) removeControl(area, true);
    deleteControls();
}

void ThinPane::styleMenu(GOPopupMenu* menu, const CFontDesc& font)
{
    menu->applyStandardStyle(CColor(94, 182, 255, 255), false);
    menu->resize(kThinMenuWidth, kThinMenuHeight);
    menu->setFont(font);
    menu->setContextualMenuKind(4);
    addControlAndRegister(menu);
}

void ThinPane::buildVelocityMenu()
{
    // The order fixes the velocity modes 0 to 4 stored in the rule. The submenus must come after
    // these entries, or the flat indices would no longer fit kVelocityAboveStart.
    for (const char* text : {"No limit", "Every other", "Every third", "Every fourth", "Single velocity"})
        velocityMenu->addEntry(text, -1, 0);
    velocityAboveMenu = velocityMenu->addSubMenu("Velocities above ...");
    velocityBelowMenu = velocityMenu->addSubMenu("Velocities below ... ");
    // Both submenus get an entry for each threshold, so that an entry's index in its submenu is
    // the threshold itself.
    for (int threshold = 0; threshold < kThinThresholds; ++threshold)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "Vel above %d", threshold);
        velocityAboveMenu->addEntry(text, -1, 0);
        std::snprintf(text, sizeof(text), "Vel below %d", threshold);
        velocityBelowMenu->addEntry(text, -1, 0);
    }
}

void ThinPane::buildPitchMenu()
{
    // Leaves are counted as in the velocity menu: 0 and 1 are the plain entries, 2 to 13 the major
    // scales, 14 to 25 the minor scales and 26 to 37 the intervals. The rule stores this number,
    // so inserting an entry changes the meaning of stored rules.
    pitchMenu->addEntry("No limit", -1, 0);
    pitchMenu->addEntry("-GUse trained notes", -1, 0);
    majorMenu = pitchMenu->addSubMenu("Major Scales ...");
    addScaleEntries(majorMenu, " Major");
    minorMenu = pitchMenu->addSubMenu("Minor Scales ...");
    addScaleEntries(minorMenu, " Minor");
    intervalMenu = pitchMenu->addSubMenu("Intervals ...");
    for (const char* text : kThinIntervalNames)
        intervalMenu->addEntry(text, -1, 0);
}

void ThinPane::loadFromRule(ThinningRule* source)
{
    if (source == nullptr) return;
    // The button shows the opposite of the stored flag: lit means ThinRelRR is 0. valueChanged
    // inverts it in the same way.
    if (relativeButton != nullptr) relativeButton->setValue(source->ThinRelRR != 0 ? 0.0f : 1.0f);
    roundRobinMenu->setCurrentIndex(source->ThinRR, 1);
    layerMenu->setCurrentIndex(source->ThinL, 1);
    // A threshold from an old or damaged document is kept within the submenu's entries.
    const int threshold = std::clamp(source->ThinVelRange, 0, kThinThresholds - 1);
    int velocity = source->ThinV;
    // Mode and threshold merge into one leaf index. Mode 6 with threshold 40 gives 133 + 40 = 173,
    // the entry "Vel below 40"; modes 0 to 4 are used directly.
    if (velocity == kThinVelocityModes)
        velocity = kVelocityAboveStart + threshold;
    else if (velocity == kThinVelocityModes + 1)
        velocity = kVelocityBelowStart + threshold;
    velocityMenu->setCurrentIndex(velocity, 1);
    pitchMenu->setCurrentIndex(source->ThinP, 1);
}

bool ThinPane::isTraining() const
{
    // The button's state is the only record that training is running, so switching the button off
    // also ends that state.
    return trainButton->getValue() > 0.5f;
}

void ThinPane::finishTraining(bool showNotice)
{
    if (trainer == nullptr) return;
    // When the popup closes during training the button is still on, so it is cleared here, even if
    // no notes turn out to be recorded.
    trainButton->setValue(0.0f);
    trainButton->setDirty();
    const PitchAndVelocityListNoMalloc* notes = trainer->getTrainedNotes();
    bool trained = false;
    // Looks for one entry with a velocity other than 0. A null or empty list, or one with only
    // zero velocities, leaves the rule's pitches and pitch mode untouched.
    for (int i = 0; notes != nullptr && i < notes->count && !trained; ++i)
        trained = notes->at(i)->velocity != 0;
    if (!trained || rule == nullptr) return;
    if (showNotice)
        NotificationAlert(nullptr).alert(
            "Notice", "Training was in progress. Trained notes will be saved and applied.");
    rule->clearPitches();
    for (int i = 0; i < notes->count; ++i)
        if (const NoteEntry* note = notes->at(i); note->velocity != 0) rule->addPitch(note->pitch);
    // The other three values are passed back as they are, so only the pitch mode changes; 1 is the
    // position of "Use trained notes", which the menu shows next.
    rule->set(rule->ThinV, 1, rule->ThinRR, rule->ThinL);
    pitchMenu->setCurrentIndex(1, 1);
    if (GOControlListener* up = getParentListener()) up->valueChanged(nullptr, velocityMenu);
}

void ThinPane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    if (control == trainButton)
    {
        if (trainButton->getValue() > 0.5f)
        {
            // The kept pitches are replaced only when training ends with notes, so that a training
            // that records nothing leaves the rule as it was.
            if (trainer != nullptr) trainer->startTraining();
        }
        else
            finishTraining(false);
        return;
    }
    // Runs for every control except the train button, before the extra button's early return, so
    // the flag follows the button whichever control reported.
    if (relativeButton != nullptr && rule != nullptr)
        rule->ThinRelRR = relativeButton->getValue() < 0.5f ? 1 : 0;
    GOControlListener* up = getParentListener();
    if (control == extraButton)
    {
        // The extra button is reported as itself, because it has its own tag and does not alter
        // the menu values of the rule.
        if (up != nullptr) up->valueChanged(context, control);
        return;
    }
    if (rule != nullptr)
    {
        // Gives the top-level position, 0 to 6, not the flat leaf index that loadFromRule sets.
        // For "Vel below 40" it is 6, and the 40 is read from the submenu below.
        const int velocity = velocityMenu->getCurrentIndex();
        rule->set(velocity, pitchMenu->getSelectedIndex(), roundRobinMenu->getSelectedIndex(),
                  layerMenu->getSelectedIndex());
        // The threshold is written only for the two range modes; with another mode the rule keeps
        // its earlier threshold.
        if (velocity == kThinVelocityModes)
            rule->ThinVelRange = velocityAboveMenu->getCurrentIndex();
        else if (velocity == kThinVelocityModes + 1)
            rule->ThinVelRange = velocityBelowMenu->getCurrentIndex();
    }
    if (up != nullptr) up->valueChanged(context, velocityMenu);
}

void ThinPane::setParameterValue(int tag, float value)
{
    if (tag == velocityMenu->getTag())
        loadFromRule(rule);
    else if (extraButton != nullptr && tag == extraButton->getTag())
        GOPane::setParameterValue(tag, value);
}
