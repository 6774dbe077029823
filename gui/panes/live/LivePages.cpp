/*
 * Shows the eight parts of Live and Dual mode and ties those pages to the stack page.
 * InputMapperPane passes incoming values to the tabbed live pane and the stack; the tabbed pane
 * hands them on to both of its pages, shown or hidden. Each page joins two orders: rows, which own
 * a button and a shortcut, and parts, which own level, latch, trigger, mute and solo. The services
 * say which part stands in which row, and refresh and layoutRows bring the controls in line with
 * that. MIDI learn changes are merely counted when they arrive and are drawn from idle.
 */
#include "gui/panes/live/LivePages.h"

#include "control/MidiLearnManager.h"
#include "engine/part/XjEngine.h"
#include "foundation/MusicNames.h"
#include "foundation/XjString.h"
#include "foundation/ChoiceValues.h"
#include "gui/panes/common/ButtonStrip.h"
#include "gui/panes/live/InputMapperBehaviorPane.h"
#include "gui/panes/common/InputMapperServices.h"
#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/common/PaneMenu.h"
#include "gui/panes/stack/StackPane.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/controls/MuteSoloButtonGroup.h"
#include "gui/toolkit/core/SignalControl.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Page x and y of the controls; the page lies at the page area's left edge (the window's x 269).
constexpr int kButtonX = 54, kButtonWidth = 288, kButtonHeight = 48;
// The columns leave 417 - 361 = 56 between them, room for the right column's shortcut texts, which
// start 48 left of their buttons and are 44 wide.
constexpr int kBigButtonWidth = 361, kBigButtonHeight = 85, kBigColumnStep = 417, kBigRowStep = 92;
// A settings panel is 110 high, so Dual's two panels stand 16 apart.
constexpr int kBehaviourY = 160, kBehaviourStep = 126;
constexpr int kShortcutX = 6, kShortcutWidth = 44;
// A row in the list: button, latch, trigger, mute and solo (the window's x 766 and 817), level.
// The trigger menu fills the room between the latch and the mute button, in a font one point smaller than the
// page's other menus, so that its longest choice ("Trigger immediate") shows whole.
constexpr int kLatchX = 352, kTriggerX = 396, kTriggerWidth = 100, kTriggerFontSize = 10;
constexpr int kMuteX = 497, kSoloX = 548;
constexpr int kLevelX = 590, kLevelTravel = 120, kLevelNameInset = 20, kLevelNameRise = 16;
// The top line (tabs, panic, layout, settings), and the on/off button, shortcut menu and steppers below it.
constexpr int kTopLineY = 40, kPanicX = 204, kLayoutBarX = 304, kSettingsX = 424;
constexpr int kOnOffY = 90, kShortcutMenuX = 154, kStepperX = 700, kStepperStep = 100;
// First ids of the three blocks. The last switch of a block is at +16 + 7, so they reach 34, 59
// and 84 and do not run into one another.
constexpr int kDualLeftBlock = 36, kDualRightBlock = 61, kLiveBlock = 11;
// Offsets within a block. The note and program display offsets must equal those of
// InputMapperLiveZoomPane, because refresh hands them to its getMenu.
constexpr int kStepNext = 10, kStepPrevious = 11, kNoteDisplay = 12, kProgramDisplay = 13, kShortcutDisplay = 15,
              kFirstSwitch = 16;
constexpr float kDefaultLevel = 0.75f;

const CColor kLivePageColour (45, 46, 53, 255);
const CColor kOnText (255, 255, 255, 255), kOffText (170, 172, 180, 255);
const CColor kOnFrame (94, 182, 255, 255), kOffFrame (80, 83, 94, 255);
const CColor kOnBack (40, 92, 140, 255), kOffBack (58, 60, 68, 255);
const char* const kLiveTabNames[2] = {"Live", "Dual"};
const char* const kLayoutNames[2] = {"List", "Big"};
const char* const kShortcutNames[4] = {"Show Key Select", "Show MIDI CC", "Show Program Change", "Show Part Number"};
const char* const kTriggerNames[4] = {"Trigger immediate", "Trigger next 1/16", "Trigger next beat", "Trigger next bar"};

// Halves the colour channels and keeps the alpha, so dimmed buttons stay as opaque as active ones.
CColor halfToBlack (const CColor& c) { return CColor (c.red / 2, c.green / 2, c.blue / 2, c.alpha); }
} // namespace

//==============================================================================
PartButtonForLiveModule::PartButtonForLiveModule (int x, int y, int width, int height, CControlListener* listener,
                                                  DraggableControlCallbackHandler* callback, int row, int tag)
    : GODraggableControl (nullptr, x, y, width, height, listener, callback, row, true, 0, nullptr, kMove, 0, nullptr, true,
                          kOnText, kOffText, kOnFrame, kOffFrame, kOnBack, kOffBack, nullptr)
{
    // Two numbers identify the button: the row went to the base as item id and comes back in
    // draggableControlEvent, while the tag is the parameter the switch edits.
    setTag (tag);
}

//==============================================================================
LiveSingleOrLiveDualPane::LiveSingleOrLiveDualPane (int x, int y, InputMapperPane* hubIn, InputMapperServices* servicesIn,
                                                    bool singleIn, XjEngine* masterIn)
    : GOPane (hubIn, -1), hub (hubIn), services (servicesIn), master (masterIn), single (singleIn)
{
    setViewSize (CRect (x, y, x + MasterPaneTab::kMultiPageWidth, y + MasterPaneTab::kMultiPageHeight), false);
    setMouseableArea (getViewSize());
    setBackgroundColor (kLivePageColour);

    onOffImage = makeLayerPageButton (64, 20, single ? "LIVE" : "DUAL");
    // The tag, 1 for Live and 2 for Dual, is the same id valueChanged sends when the button is
    // pressed.
    onOff = new GOOnOffButton (x + kButtonX, y + kOnOffY, this, single ? 1 : 2, onOffImage, false);
    addControlAndRegister (onOff);

    nextImage = makeLayerPageButton (80, 20, "NEXT");
    previousImage = makeLayerPageButton (80, 20, "PREVIOUS");
    const int halves = single ? 1 : 2;
    for (int h = 0; h < halves; ++h)
    {
        // Live has one block, Dual one per half; the same choice is made again below for the
        // settings panels.
        const int block = single ? kLiveBlock : (h == 0 ? kDualLeftBlock : kDualRightBlock);
        const int at = x + kStepperX + kStepperStep * h;
        previous[size_t (h)] = new GOKickButton (at, y + kOnOffY, this, block + kStepPrevious, previousImage, false);
        next[size_t (h)] = new GOKickButton (at, y + kOnOffY + 26, this, block + kStepNext, nextImage, false);
        addControlAndRegister (previous[size_t (h)]);
        addControlAndRegister (next[size_t (h)]);
    }

    // Dual has a single shortcut menu for both halves, and it edits the left block's parameter, 36
    // + 15 = 51.
    shortcutMenu = makePaneMenu (x + kShortcutMenuX, y + kOnOffY, 140, 19, this,
                                 (single ? kLiveBlock : kDualLeftBlock) + kShortcutDisplay, kOffText);
    for (const char* name : kShortcutNames)
        shortcutMenu->addEntry (name);
    // Starts on the part number, the one choice that shows something without any learned
    // assignment.
    shortcutMenu->setCurrentIndex (3, 0);
    addControlAndRegister (shortcutMenu);

    latchImage = makeLayerPageButton (40, 20, "Latch");
    // Button and shortcut belong to a row and keep their tag when parts are reordered. They are
    // made at the page's top; layoutRows gives them their places.
    for (int row = 0; row < kParts; ++row)
    {
        Row& r = rows[size_t (row)];
        r.button = new PartButtonForLiveModule (x + kButtonX, y, kButtonWidth, kButtonHeight, this, this, row, partTag (row));
        addControlAndRegister (r.button);
        r.shortcut = new GOTextDisplay (x + kShortcutX, y, kShortcutWidth, kButtonHeight, nullptr, -1, 0, 0.0);
        r.shortcut->setFontColor (kOffText);
        r.shortcut->setMouseEnabled (false);
        addControl (r.shortcut);
    }
    // These controls belong to a part: their ids count by part, so when the order changes
    // layoutRows moves the controls instead of retagging them.
    for (int p = 0; p < kParts; ++p)
    {
        PartControls& c = parts[size_t (p)];
        c.level = new GOHorizSlider (x + kLevelX, y, this, kFirstLevelId + p, 0, 0, 0, nullptr, GOHorizSlider::kSmallHandle,
                                     GOHorizSlider::kSmallTrack, 0, 0, 0, kLevelTravel, nullptr, nullptr, nullptr, nullptr,
                                     false, nullptr, nullptr, false);
        c.level->setDefaultValue (kDefaultLevel);
        c.level->setValue (kDefaultLevel);
        addControlAndRegister (c.level);
        c.latch = new GOOnOffButton (x + kLatchX, y, this, kFirstLatchId + p, latchImage, false);
        addControlAndRegister (c.latch);
        c.trigger = makePaneMenu (x + kTriggerX, y, kTriggerWidth, 19, this, kFirstTriggerId + p, kOffText);
        c.trigger->setFont (CFontDesc ("ArialMT", kTriggerFontSize));
        for (const char* t : kTriggerNames)
            c.trigger->addEntry (t);
        c.trigger->setCurrentIndex (0, 0);
        addControlAndRegister (c.trigger);
    }

    // The level sliders' column name, above the first row (left of the NEXT stepper).
    levelName = new GOTextDisplay (x + kLevelX + kLevelNameInset, y + kFirstRowY - kLevelNameRise,
                                   kLevelTravel - 2 * kLevelNameInset, 14, nullptr, -1, 1, 0.0);
    levelName->setText ("Level");
    levelName->setFontColor (kOffText);
    levelName->setMouseEnabled (false);
    addControl (levelName);

    muteImage = makeLayerPageButton (20, 16, "M");
    soloImage = makeLayerPageButton (20, 16, "S");
    muteSolo = std::make_unique<MuteSoloButtonGroup> (kParts, kFirstMuteId, kFirstSoloId, this, muteImage, soloImage);
    muteSolo->addToPane (this);

    // The behaviour settings of the page's blocks, shown in the settings layout only.
    for (int h = 0; h < halves; ++h)
    {
        const int block = single ? kLiveBlock : (h == 0 ? kDualLeftBlock : kDualRightBlock);
        behaviour[size_t (h)] = new InputMapperLiveZoomPane (x + kButtonX, y + kBehaviourY + kBehaviourStep * h, this, block);
        addPane (behaviour[size_t (h)]);
    }

    // Hears "Live Mode" without showing it.
    modeListener = new GOTextDisplay (-100, -100, 1, 1, this, kLiveModeId, 0, 0.0);
    // It is registered like the visible controls, so a mode update lands in its value, which
    // refresh reads back.
    modeListener->setVisible (false);
    addControlAndRegister (modeListener);

    rebuildTagIndex (true);
    layoutRows();
    // Has to come last: refresh reads the mode listener and uses the settings panels' menus
    // without checking for null.
    refresh();
}

LiveSingleOrLiveDualPane::~LiveSingleOrLiveDualPane()
{
    // Live leaves the second entry null. A panel is taken out of the page before the page drops
    // its own reference.
    for (InputMapperLiveZoomPane* pane : behaviour)
        if (pane != nullptr)
        {
            removePane (pane, true);
            pane->forget();
        }
    // The controls go first because they draw with the bitmaps released after them.
    deleteControls();
    for (CBitmap* b : {onOffImage, latchImage, nextImage, previousImage, muteImage, soloImage})
        if (b != nullptr)
            b->forget();
}

// Gives the parameter id of a row's switch, which also serves as the key for its learned shortcut.
int LiveSingleOrLiveDualPane::partTag (int row) const
{
    // The switch of a row (the input mapper's slot); Dual: rows 0-3 in the left block, 4-7 in the right one.
    if (single)
        return kLiveBlock + kFirstSwitch + row;
    // The right half keeps counting from slot 4 instead of starting over: row 3 is 36 + 16 + 3 =
    // 55, row 4 is 61 + 16 + 4 = 81.
    return (row < 4 ? kDualLeftBlock : kDualRightBlock) + kFirstSwitch + row;
}

int LiveSingleOrLiveDualPane::rowY (int row) const
{
    return int (getViewSize().top) + kFirstRowY + kRowPitch * row;
}

// Used both for placing the buttons and for finding the row under a dropped one, so the two agree
// in each layout.
CRect LiveSingleOrLiveDualPane::buttonRect (int row) const
{
    const int x = int (getViewSize().left) + kButtonX;
    if (layout == kBigButtonLayout)
    {
        // Two columns of four.
        const int left = x + kBigColumnStep * (row / 4);
        // Row 5 is the second one in the right column: row / 4 = 1 and row % 4 = 1, so it lies 417
        // to the right and 92 down.
        const int top = int (getViewSize().top) + kFirstRowY + kBigRowStep * (row % 4);
        return CRect (left, top, left + kBigButtonWidth, top + kBigButtonHeight);
    }
    return CRect (x, rowY (row), x + kButtonWidth, rowY (row) + kButtonHeight);
}

// Puts the controls where the current layout and part order want them and sets what is visible. It
// can be run at any time, and a rejected drag relies on it to bring the button back.
void LiveSingleOrLiveDualPane::layoutRows()
{
    const int x = int (getViewSize().left);
    const bool partsShown = layout != kSettingsLayout;
    // The level, latch, trigger, mute and solo of a part stand beside it in the list only.
    const bool detailsShown = layout == kListLayout;
    for (int row = 0; row < kParts; ++row)
    {
        // Without services the parts stand in their natural order. The clamp keeps the answer
        // usable as an index into parts.
        const int part = services != nullptr ? std::clamp (services->livePartAt (pageIndex(), row), 0, kParts - 1) : row;
        const int y = rowY (row);
        Row& r = rows[size_t (row)];
        r.button->setText (parts[size_t (part)].name.c_str());
        const CRect box = buttonRect (row);
        r.button->setViewSize (box, false);
        r.button->setMouseableArea (box);
        r.button->setVisible (partsShown);
        // Keeps the shortcut 54 - 6 = 48 left of its button, in the list as well as in both
        // columns of the big layout.
        moveView (r.shortcut, box.left - (kButtonX - kShortcutX), box.top, false);
        r.shortcut->setVisible (partsShown);
        PartControls& c = parts[size_t (part)];
        // From here on the controls are looked up by part but placed by row, which is how they
        // follow their part. They get their list positions even in layouts that hide them.
        moveView (c.level, x + kLevelX, y + 14, false);
        moveView (c.latch, x + kLatchX, y + 14, false);
        moveView (c.trigger, x + kTriggerX, y + 14, false);
        muteSolo->moveButton (true, part, x + kMuteX, y + 16);
        muteSolo->moveButton (false, part, x + kSoloX, y + 16);
        // The casts give the list a single element type, as the loop over mixed control classes
        // needs.
        for (CControl* control : {static_cast<CControl*> (c.level), static_cast<CControl*> (c.latch),
                                  static_cast<CControl*> (c.trigger), static_cast<CControl*> (muteSolo->getMuteButton (part)),
                                  static_cast<CControl*> (muteSolo->getSoloButton (part))})
            control->setVisible (detailsShown);
    }
    levelName->setVisible (detailsShown);
    for (InputMapperLiveZoomPane* pane : behaviour)
        if (pane != nullptr)
        {
            pane->setVisible (layout == kSettingsLayout);
            // The panel's controls are switched along with the panel itself.
            setControlsVisible (pane, layout == kSettingsLayout);
        }
    setDirty();
}

void LiveSingleOrLiveDualPane::setLayout (int layoutIn)
{
    // The clamp relies on the list being the lowest layout number and the settings the highest.
    layout = std::clamp (layoutIn, int (kListLayout), int (kSettingsLayout));
    layoutRows();
    invalid();
}

InputMapperLiveZoomPane* LiveSingleOrLiveDualPane::getBehaviourPane (int half) const
{
    return half >= 0 && half < 2 ? behaviour[size_t (half)] : nullptr;
}

// Turns a finished drag into a new part order. Events during the drag, a control that does not
// match its row and a release at the press point are left alone, so a plain click goes on as a
// toggle.
int LiveSingleOrLiveDualPane::draggableControlEvent (bool released, GODraggableControl* control, int itemId, int x, int y,
                                                     CView*, int pressX, int pressY)
{
    // A click without a move only toggles the button.
    if (! released || itemId < 0 || itemId >= kParts || control != rows[size_t (itemId)].button || (x == pressX && y == pressY))
        return 0;
    int target = -1;
    // Stops at the first row hit. The dragged row is skipped, so a drop on its own place counts as
    // no target.
    for (int row = 0; row < kParts && target < 0; ++row)
        if (row != itemId && buttonRect (row).pointInside (CPoint (x, y)))
            target = row;
    if (target >= 0)
    {
        // No snapping back is needed here: moveLivePart ends in a refresh, which lays out the rows
        // anew.
        moveLivePart (itemId, target);
        return 0;
    }
    // Dropped elsewhere (or on itself): the button snaps back to its row.
    layoutRows();
    // Sent through the base class directly, past this page's own valueChanged, straight up to the
    // parent.
    SignalControl redraw (kSignalTagRedrawNow);
    GOPane::valueChanged (nullptr, &redraw);
    return 0;
}

// Brings names, shortcuts, colours and the on/off button in line with the current mode, part order
// and learned assignments, then lays out the rows. It reads the controls' present values, so they
// must be updated before the call.
void LiveSingleOrLiveDualPane::refresh()
{
    const int mode = paramToInt (modeListener->getValue());
    // Mode 1 lights the Live page and 2 the Dual page; with other values both are shown inactive.
    active = (single && mode == 1) || (! single && mode == 2);
    onOff->setValue (active ? 1.0f : 0.0f);
    for (int row = 0; row < kParts; ++row)
    {
        Row& r = rows[size_t (row)];
        const int part = services != nullptr ? std::clamp (services->livePartAt (pageIndex(), row), 0, kParts - 1) : row;
        r.button->setText (parts[size_t (part)].name.c_str());
        // The display modes of the row's block.
        InputMapperLiveZoomPane* settings = behaviour[size_t (! single && row >= 4 ? 1 : 0)];
        // The display modes come from the panel picked above, so on the Dual page rows 0 to 3 and
        // 4 to 7 can show their notes and program numbers differently.
        const int noteDisplay = settings->getMenu (kNoteDisplay)->getSelectedIndex();
        const int programDisplay = settings->getMenu (kProgramDisplay)->getSelectedIndex();
        MidiLearnManager* learns = master != nullptr ? master->getMidiLearnManager() : nullptr;
        // The learned assignment is looked up by the row's tag, the part number by the part. After
        // a reorder a key therefore stays with its row, while the number moves with the part.
        r.shortcut->setText (shortcutText (learns, shortcutLearnKind(), partTag (row), part, noteDisplay, programDisplay).c_str());
        // An inactive page shows its parts dimmed.
        auto shown = [this] (const CColor& c) { return active ? c : halfToBlack (c); };
        r.button->setColours (shown (kOnText), shown (kOffText), shown (kOnFrame), shown (kOffFrame), shown (kOnBack),
                              shown (kOffBack));
        r.button->setDirty();
    }
    layoutRows();
}

// Translates the menu's entry into a learn kind; -1 means that no learn is looked up and the part
// number is shown. The cases depend on the order of kShortcutNames.
int LiveSingleOrLiveDualPane::shortcutLearnKind() const
{
    switch (shortcutMenu->getSelectedIndex())
    {
        case 0: return kLearnNote;
        case 1: return kLearnController;
        case 2: return kLearnProgramChange;
        default: return -1;
    }
}

// Works out the text beside a button. It is empty when there is no learn manager or no learn of
// the wanted kind on this switch.
std::string LiveSingleOrLiveDualPane::shortcutText (MidiLearnManager* learns, int learnKind, int partTag, int part,
                                                    int noteDisplay, int programDisplay)
{
    char text[16] = "";
    if (learnKind == -1)
    {
        // Parts count from 0 inside and from 1 on screen. This answer comes before the null check,
        // as it needs no learn manager.
        std::snprintf (text, sizeof (text), "%d", part + 1);
        return text;
    }
    if (learns == nullptr)
        return {};
    MidiParamCtrlTableEntry learn;
    bool found = false;
    // A switch can have learns of several kinds, so they are tried one after the other until the
    // kind fits. The loop ends on the match, which leaves its data in learn; the record count is
    // just an upper bound.
    for (int n = 0; n < learns->recordCount() && ! found; ++n)
        found = learns->getLearnOfParam (n, partTag, &learn) >= 0 && learn.kind == learnKind;
    if (! found)
        return {};
    const int number = learn.controller;
    if (learnKind == kLearnNote)
    {
        XjString name;
        // Index 1 of the note menu is "C4 is 60", so note 60 reads C4 then and C3 otherwise.
        getNoteName (number, name, noteDisplay == 1 ? 4 : 3, false, true);
        return name.getText() != nullptr ? name.getText() : "";
    }
    if (learnKind == kLearnProgramChange)
    {
        // In banks of eight, program 10 gives 10 / 8 + 1 = 2 and 10 % 8 + 1 = 3, shown as "23".
        // Program 63 is "88" and 64 becomes "?64".
        if (programDisplay == 0)
        {
            // Banks of eight: "11" to "88"; beyond 63 the number with a question mark.
            if (number > 63)
                std::snprintf (text, sizeof (text), "?%d", number);
            else
                std::snprintf (text, sizeof (text), "%d%d", number / 8 + 1, number % 8 + 1);
        }
        else
            std::snprintf (text, sizeof (text), "%d", programDisplay == 2 ? number + 1 : number);
        return text;
    }
    std::snprintf (text, sizeof (text), "%d", number);
    return text;
}

// Stores the name under the part and refreshes the whole page, since the part may stand in any
// row. A null or empty name shows as "Unnamed".
void LiveSingleOrLiveDualPane::setPartName (int part, const char* name)
{
    if (part < 0 || part >= kParts)
        return;
    parts[size_t (part)].name = name != nullptr && name[0] != '\0' ? name : "Unnamed";
    refresh();
}

// Moves a part to another row while the rest keep their order. Without services there is no order
// to change, and rows out of range are ignored.
void LiveSingleOrLiveDualPane::moveLivePart (int from, int to)
{
    if (services == nullptr || from < 0 || from >= kParts || to < 0 || to >= kParts)
        return;
    // Moving down goes by swaps of neighbours: from 1 to 4 swaps 1-2, 2-3 and 3-4, so the parts
    // between move up one row. A direct swap of 1 and 4 would disturb their order.
    for (int r = from; r < to; ++r)
        services->swapLiveRows (pageIndex(), r, r + 1);
    // The same upwards. At most one of the two loops runs, as their conditions exclude each other.
    for (int r = from; r > to; --r)
        services->swapLiveRows (pageIndex(), r, r - 1);
    refresh();
    SignalControl redraw (kSignalTagRedrawNow);
    GOPane::valueChanged (nullptr, &redraw);
}

void LiveSingleOrLiveDualPane::setParameterValue (int tag, float value)
{
    // The base goes first so that the controls already hold the new value when refresh reads them.
    GOPane::setParameterValue (tag, value);
    // True for the note or program display of a block on this page. Null entries are skipped, as
    // Live has one panel.
    const bool displayMode = [this, tag]
    {
        for (InputMapperLiveZoomPane* pane : behaviour)
            if (pane != nullptr && (tag == pane->getFirstId() + kNoteDisplay || tag == pane->getFirstId() + kProgramDisplay))
                return true;
        return false;
    }();
    // On the Dual page the range of switch ids runs from 52 to 84 and takes in other ids of the
    // right block too; those merely cause an extra refresh.
    if (tag == kLiveModeId || tag == shortcutMenu->getTag() || displayMode || (tag >= partTag (0) && tag <= partTag (kParts - 1)))
        refresh();
}

void LiveSingleOrLiveDualPane::valueChanged (CDrawContext* context, CControl* control)
{
    if (control == onOff)
    {
        // The button always ends on; the engine makes this page's mode the live mode.
        onOff->setValue (1.0f);
        // A signal with a fixed 1 goes up in place of the button, whose own value may just have
        // been toggled off by the click.
        SignalControl on (single ? 1 : 2, 1.0f);
        GOPane::valueChanged (context, &on);
        return;
    }
    // Refreshes at once, so the shortcuts change without waiting for the value to come back as a
    // parameter update. The choice still goes up below.
    if (control == shortcutMenu)
        refresh();
    // PREVIOUS and NEXT go up at once: the input mapper steps the selection; the editor never waits here.
    GOPane::valueChanged (context, control);
}

//==============================================================================
LiveSingleVsDualTabbedPane::LiveSingleVsDualTabbedPane (int x, int y, InputMapperPane* hubIn, InputMapperServices* services,
                                                        XjEngine* master)
    : TabbedPaneWithRadioBar (2, makeStrip (2 * 60, 18, 2, 2, kLiveTabNames), x + kButtonX, y + kTopLineY, hubIn,
                              -1, nullptr),
      hub (hubIn)
{
    // The strip was made inside the base's constructor call, so it is fetched back from the bar
    // here for the destructor to release.
    if (getBar() != nullptr)
        barImage = getBar()->getBackground();
    setViewSize (CRect (x, y, x + MasterPaneTab::kMultiPageWidth, y + MasterPaneTab::kMultiPageHeight), false);
    setMouseableArea (getViewSize());
    // The pages get the hub as their parent, not this pane, so their changes do not pass through
    // the valueChanged below. The panic button, layout bar and settings button do report here.
    livePage = new LiveSingleOrLiveDualPane (x, y, hubIn, services, true, master);
    dualPage = new LiveSingleOrLiveDualPane (x, y, hubIn, services, false, master);
    addTab (livePage, kLiveTabNames[0]);
    addTab (dualPage, kLiveTabNames[1]);
    panicImage = makeLayerPageButton (60, 18, "PANIC");
    panic = new GOKickButton (x + kPanicX, y + kTopLineY, this, kPanicId, panicImage, false);
    addControl (panic);
    layoutImage = makeStrip (2 * 50, 18, 2, 2, kLayoutNames);
    // Tag -1: the layout is a matter of display and has no parameter behind it. The same goes for
    // the settings button.
    layoutBar = new GORadioButtonBar (x + kLayoutBarX, y + kTopLineY, 2, layoutImage, this, -1, nullptr, 1, true, false);
    addControl (layoutBar);
    settingsImage = makeLayerPageButton (70, 18, "Settings");
    settings = new GOOnOffButton (x + kSettingsX, y + kTopLineY, this, -1, settingsImage, false);
    addControl (settings);
    selectTab (0, false);
}

// Gives both pages the same layout, so it stays put when the tab changes.
void LiveSingleVsDualTabbedPane::applyLayout()
{
    // The settings button wins while it is on; switched off, it returns to the bar's choice. The
    // bar's index serves as the layout number, so kLayoutNames has to follow the order of the
    // layouts.
    const int layout = settings->getValue() > 0.5f ? LiveSingleOrLiveDualPane::kSettingsLayout : layoutBar->getSelectedIndex();
    livePage->setLayout (layout);
    dualPage->setLayout (layout);
}

LiveSingleVsDualTabbedPane::~LiveSingleVsDualTabbedPane()
{
    // The page on show is still attached to this pane and is removed before its reference is
    // dropped at the end.
    if (GOPane* shown = getPage (getCurrentIndex()))
        removePane (shown, true);
    for (CControl* control : {static_cast<CControl*> (panic), static_cast<CControl*> (layoutBar),
                              static_cast<CControl*> (settings)})
    {
        removeControl (control, false);
        // Each control leaves the pane first and is released here; the bitmaps they draw with
        // follow last.
        control->forget();
    }
    livePage->forget();
    dualPage->forget();
    for (CBitmap* b : {barImage, panicImage, layoutImage, settingsImage})
        if (b != nullptr)
            b->forget();
}

void LiveSingleVsDualTabbedPane::setParameterValue (int tag, float value)
{
    // These ids stop here and reach neither page. Id 2 is also the tag of the Dual page's on/off
    // button, which takes its state from the live mode in refresh.
    if (tag == 2 || tag == 3 || tag == 4)
        return;
    if (tag == LiveSingleOrLiveDualPane::kLiveModeId)
    {
        liveMode = paramToInt (value);
        // Mode 1 selects tab 0 and mode 2 tab 1. With other modes the tab stays as the user left
        // it.
        if (liveMode == 1 || liveMode == 2)
            selectTab (liveMode - 1, false);
    }
    // Both pages hear every update, shown or not.
    if (tag != kPanicId)
    {
        livePage->setParameterValue (tag, value);
        dualPage->setParameterValue (tag, value);
    }
}

// Sorts out the pane's own controls: the bar may change the live mode, layout and settings stay
// local, and the rest goes to the base.
void LiveSingleVsDualTabbedPane::valueChanged (CDrawContext* context, CControl* control)
{
    if (control != nullptr && control == getBar())
    {
        selectTab (getBar()->getSelectedIndex(), false);
        // In a live mode the bar also switches between Live and Dual.
        if (liveMode == 1 || liveMode == 2)
        {
            // Sent after the tab is selected, because the mode is taken from the current index:
            // tab 1 asks for mode 2, tab 0 for mode 1. Outside the live modes the bar changes the
            // view and sends nothing.
            SignalControl mode (LiveSingleOrLiveDualPane::kLiveModeId, intToParam (getCurrentIndex() == 1 ? 2 : 1));
            GOPane::valueChanged (context, &mode);
        }
        return;
    }
    if (control != nullptr && (control == layoutBar || control == settings))
    {
        applyLayout();
        return;
    }
    if (control == panic)
    {
        // One panic per press.
        if (panic->getValue() > 0.5f)
        {
            // The button's low value is swallowed, so just its high value sends a panic upward.
            SignalControl kick (kPanicId, 1.0f);
            GOPane::valueChanged (context, &kick);
        }
        return;
    }
    TabbedPaneWithRadioBar::valueChanged (context, control);
}

//==============================================================================
InputMapperPane::InputMapperPane (int x, int y, GOControlListener* parent, InputMapperServices* services, XjEngine* master)
    : GOPane (parent, -1)
{
    // Both get this pane as parent, so what the user changes on them comes up through here.
    live = new LiveSingleVsDualTabbedPane (x, y, this, services, master);
    stack = new StackPane (x, y, this, services, master, CColor (230, 120, 50, 255), CColor (60, 150, 230, 255));
    names.fill ("\x01"); // no name told yet: the first one is shown
    // Without an engine there is no manager to listen to, and the null pointer tells the
    // destructor so.
    learns = master != nullptr ? master->getMidiLearnManager() : nullptr;
    if (learns != nullptr)
        learns->addListener (this);
}

InputMapperPane::~InputMapperPane()
{
    // Stops listening before the pages are released, so no notice arrives at a pane that is being
    // taken apart.
    if (learns != nullptr)
        learns->removeListener (this);
    live->forget();
    stack->forget();
}

// Null and empty count as the same name here, and the pages show either as "Unnamed".
void InputMapperPane::setPartName (int part, const char* name)
{
    // The top pane tells the names on every tick: only a change is shown.
    if (part < 0 || part >= 8 || names[size_t (part)] == (name != nullptr ? name : ""))
        return;
    names[size_t (part)] = name != nullptr ? name : "";
    // Told to both pages and the stack, whichever is on show, so a later tab change needs no
    // update.
    live->getLivePage()->setPartName (part, name);
    live->getDualPage()->setPartName (part, name);
    stack->setPartLabel (part, name);
    stack->updateStackBars();
}

// Just counts, leaving the drawing to idle. The counter is atomic, so the notice may come from a
// different thread than idle's.
void InputMapperPane::learnAssignmentChanged (int, const MidiParamCtrlTableEntry*, MidiLearnManager&, int)
{
    learnChanges.fetch_add (1);
}

// Returns 1 after a refresh and otherwise what the stack's marker poll reports. The poll runs on
// each call, whether or not assignments changed.
int InputMapperPane::idle()
{
    // The stack page marks what is held at the input.
    const int markers = stack->pollInputMarkers();
    // Read once, before refreshing. A change that arrives during the refresh leaves the counter
    // ahead of the remembered number and is picked up on the next call; several changes between
    // two calls cost one refresh.
    const int changes = learnChanges.load();
    if (changes == learnChangesShown)
        return markers;
    learnChangesShown = changes;
    refreshAll();
    return 1;
}

// Redoes everything that depends on learned assignments: the shortcuts on both live pages, then
// the stack's bars and its keyboard notes.
void InputMapperPane::refreshAll()
{
    live->getLivePage()->refresh();
    live->getDualPage()->refresh();
    stack->updateStackBars();
    stack->showLearnedNotes();
    live->invalid();
    stack->invalid();
}

void InputMapperPane::setParameterValue (int tag, float value)
{
    if (tag == LiveSingleOrLiveDualPane::kLiveModeId)
        liveMode = paramToInt (value);
    live->setParameterValue (tag, value);
    // The stack takes the value first, so its keyboard is redrawn below with the new display mode.
    // For the block at 11 the ids that cause this are 23, 24 and 26.
    stack->setParameterValue (tag, value);
    // The display modes of the behaviour blocks redraw the stack's keyboard.
    for (int block : {kLiveBlock, kDualLeftBlock, kDualRightBlock})
        if (tag == block + kNoteDisplay || tag == block + kProgramDisplay || tag == block + kShortcutDisplay)
            stack->showLearnedNotes();
}
