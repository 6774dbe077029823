/*
 * Shows the parts' zones as four-cornered shapes on rows over a shared axis and lets the user
 * drag, add and remove them. The zones live behind the input mapper services: a drag or a menu
 * command takes the aligned set, changes one zone, hands the whole set back and redraws through
 * refreshAll. Other settings travel as parameters, out through sendParameter or the base
 * valueChanged and in through setParameterValue. Labels have to be set before updateStackBars
 * runs, because it fits each shape around its text.
 */
#include "gui/panes/stack/StackPane.h"

#include "control/MidiLearnManager.h"
#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjPath.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/panes/common/ButtonStrip.h"
#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/stack/StackKeyboard.h"
#include "gui/panes/stack/StackPaneAxisLabels.h"
#include "gui/panes/stack/StackPaneInputMarkers.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/text/GOPolygonWithText.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/core/SignalControl.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
using Zone = InputMapperServices::Zone;
using Zones = InputMapperServices::Zones;

// The highest right edge a drag of that edge can give, one past the top value 127, so that a zone
// can reach to the end of the axis.
constexpr int kZoneLimit = 128;
constexpr int kShapeDrop = 8;  // the lower corners lie this far above the row's bottom
// With upper corners at x 100 and 200, a press from 109 to 191 moves the whole zone, and 108 or
// 192 takes a corner. A flat top narrower than 18 pixels has no such middle, so only its edges can
// be dragged.
constexpr int kRampSlack = 8;  // the flat top is taken for a whole-zone move this far inside its corners
// An estimate used to size and centre the labels; the text itself is not measured.
constexpr int kLabelCharWidth = 6;
constexpr int kControlsY = 150;
// Page x of the controls above the rows (the on/off button stands at the axis's left end).
constexpr int kSplitBarX = 151, kLabelMenuX = 381, kCcMenuX = 511, kChannelMenuX = 591;
constexpr int kPresetX = 671, kPresetWidth = 150;
constexpr unsigned char kZoneAlpha = 78;
constexpr int kRadioCell = 70;
// Indexed by trigger mode minus one. Mode 0, immediate, has no text because the label leaves it
// out.
const char* const kTriggerTexts[4] = {"next 1/16", "next beat", "next bar", nullptr};
const char* const kSplitTexts[3] = {"Keys", "Velocity", "CC Value"};
const CColor kPageColour (45, 46, 53, 255);
const CColor kRowColour (58, 60, 68, 255);
const CColor kRowFrame (80, 83, 94, 255);
const CColor kTextColour (230, 230, 235, 255);

int clampInt (int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

/** A menu of the page, in the page's text colour. */
GOPopupMenu* makePageMenu (int x, int y, int width, CControlListener* listener, int32_t tag)
{
    auto* menu = new GOPopupMenu (x, y, listener, tag, true, false, 0, width);
    menu->setViewSize (CRect (x, y, x + width, y + 19), false);
    menu->setMouseableArea (menu->getViewSize());
    menu->setFontColor (kTextColour);
    return menu;
}

// Halves the brightness and leaves alpha as it is; integer division rounds odd channels down.
CColor halved (const CColor& c) { return CColor (c.red / 2, c.green / 2, c.blue / 2, c.alpha); }

// The order here is what the menu command numbers rely on. The "-" separators are not counted in
// the index of a chosen entry but do take an item position, which preprocessContextualMenu has to
// allow for. The "Add part" lines come last, one for each part, and setPartLabel rewrites them
// once a part is given a name.
XjStringList partMenuTexts()
{
    XjStringList texts;
    for (const char* t : {"Remove this part", "Popup browser to choose new patch", "Latch mode", "All notes off (panic)",
                          "-", "Trigger immediate", "Trigger next 1/16", "Trigger next beat", "Trigger next bar", "-"})
        texts.add (t);
    char text[64];
    for (int p = 1; p <= StackPane::kParts; ++p)
    {
        std::snprintf (text, sizeof (text), "Add part %d to this bar", p);
        texts.add (text);
    }
    return texts;
}
} // namespace

//==============================================================================
SplitBarWithMultiplePartsAndDragging::SplitBarWithMultiplePartsAndDragging (int x, int y, int rowIn, StackPane* pageIn)
    : GOTextDisplay (x, y, StackPane::kAxisRight - StackPane::kAxisLeft + 1, StackPane::kRowHeight, nullptr, -1, 1, 0.0),
      row (rowIn), page (pageIn)
{
    setBackColor (kRowColour);
    setFrameColor (kRowFrame);
    // Only the page's own part menu opens here.
    setContextualMenuKind (2);
}

CMouseEventResult SplitBarWithMultiplePartsAndDragging::onMouseDown (CPoint& where, const CButtonState& buttons)
{
    // Clears any earlier drag first, so that each early return below leaves nothing for
    // onMouseMoved to act on.
    draggedPart = -1;
    if ((buttons & kLButton) == 0 || page->services == nullptr)
        return kMouseEventNotHandled;
    // The whole set is kept as it was at the press. Each move is worked out from this snapshot and
    // not from the last result, so rounding does not add up and moving the pointer back restores
    // the starting zone.
    startZones = page->services->getAlignedStackZones();
    int part = -1, code = 0;
    // The search is not limited to the zone's own area: a press anywhere in the row takes the
    // nearest edge of a zone on that row. On an empty row the press is still consumed, but no drag
    // starts.
    if (! StackPane::findZoneUnder (startZones, row, page->paneX (where.x), page->paneY (where.y), false, part, code))
        return kMouseEventHandled;
    draggedPart = part;
    dragCode = code;
    pressX = page->paneX (where.x);
    startValue = StackPane::dragStartValue (startZones[size_t (part)], code);
    // The right edge is kept apart because moving the whole zone shifts both edges by the same
    // step, while startValue then holds only the left one.
    startHigh = startZones[size_t (part)].right;
    return kMouseEventHandled;
}

CMouseEventResult SplitBarWithMultiplePartsAndDragging::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
    if (draggedPart < 0 || (buttons & kLButton) == 0 || page->services == nullptr)
        return kMouseEventNotHandled;
    // Whole values only: the step is truncated towards zero.
    const int step = int (std::trunc (double (page->paneX (where.x) - pressX) / StackPane::kPixelsPerStep));
    Zones zones = startZones;
    zones[size_t (draggedPart)] = StackPane::applyDrag (startZones[size_t (draggedPart)], dragCode, startValue, startHigh, step);
    // The edited set goes to the input mapper whole; it keeps the zone inside itself.
    page->services->setStackZones (zones);
    page->refreshAll();
    return kMouseEventHandled;
}

CMouseEventResult SplitBarWithMultiplePartsAndDragging::onMouseUp (CPoint& where, const CButtonState& buttons)
{
    (void) where;
    (void) buttons;
    // The release is claimed only if a zone was being dragged, so the release after a press on an
    // empty row counts as not handled.
    const bool dragged = draggedPart >= 0;
    draggedPart = -1;
    return dragged ? kMouseEventHandled : kMouseEventNotHandled;
}

//==============================================================================
StackPane::StackPane (int x, int y, GOControlListener* parent, InputMapperServices* servicesIn, XjEngine* masterIn,
                      const CColor& firstZoneColour, const CColor& secondZoneColour)
    : GOPane (parent, -1), services (servicesIn), master (masterIn), zoneColours{firstZoneColour, secondZoneColour}
{
    setViewSize (CRect (x, y, x + MasterPaneTab::kMultiPageWidth, y + MasterPaneTab::kMultiPageHeight), false);
    setMouseableArea (getViewSize());
    setBackgroundColor (kPageColour);

    onOffImage = makeLayerPageButton (64, 20, "STACK");
    onOff = new GOOnOffButton (x + kAxisLeft, y + kControlsY, this, kStackOnOffId, onOffImage, false);
    addControlAndRegister (onOff);

    splitImage = makeStrip (3 * kRadioCell, 20, 3, 3, kSplitTexts);
    splitBar = new GORadioButtonBar (x + kSplitBarX, y + kControlsY, 3, splitImage, this, kStackSplitId, nullptr, 1, true, false);
    addControlAndRegister (splitBar);

    labelMenu = makePageMenu (x + kLabelMenuX, y + kControlsY, 120, this, kStackLabelId);
    // The order is fixed by the switch in setPartLabel, which reads the chosen index: 0 is the
    // name, 1 the number and 2 both.
    for (const char* t : {"Show Name", "Show Part # ", "Show Name and #"})
        labelMenu->addEntry (t);
    labelMenu->setCurrentIndex (0, 0);
    addControlAndRegister (labelMenu);

    // The controller and channel menus show only their values: their names stand above them.
    addControl (makeNameCaption (x + kCcMenuX - 5, y + kControlsY - 18, 80, "Controller"));
    addControl (makeNameCaption (x + kChannelMenuX, y + kControlsY - 18, 60, "Channel"));
    ccMenu = makePageMenu (x + kCcMenuX, y + kControlsY, 70, this, kStackCcId);
    char text[32];
    for (int cc = 0; cc < 128; ++cc)
    {
        // All 128 controllers get an entry, so an entry's index is its controller number and
        // pollInputMarkers can use it unchanged. Controllers 0 and 32, bank select in MIDI, stay
        // in the list to keep that match but cannot be chosen.
        std::snprintf (text, sizeof (text), "CC:%d", cc);
        ccMenu->addEntry (text, -1, cc == 0 || cc == 32 ? CMenuItem::kDisabled : CMenuItem::kNoFlags);
    }
    ccMenu->setCurrentIndex (1, 0);
    addControlAndRegister (ccMenu);

    channelMenu = makePageMenu (x + kChannelMenuX, y + kControlsY, 60, this, kStackChannelId);
    // "Any" takes index 0, so that the index of every other entry is its channel number, 1 to 16.
    channelMenu->addEntry ("Any");
    for (int c = 1; c <= 16; ++c)
    {
        std::snprintf (text, sizeof (text), "CH:%d", c);
        channelMenu->addEntry (text);
    }
    channelMenu->setCurrentIndex (0, 0);
    addControlAndRegister (channelMenu);

    // The preset folder is found through the master, so without one the page has no preset menu;
    // broadcast tests the pointer for that reason.
    if (master != nullptr)
    {
        XjString folder;
        master->getDataFolder (folder);
        for (const char* name : {"Settings Library", "Presets", "Factory", "Stack"})
            appendPathComponent (folder, name);
        presetMenu = new PresetMenuForFactoryAndUserFolders (x + kPresetX, y + kControlsY, this, this, folder.getText(), "stack",
                                                             true, false, false, "Stack Preset", 1, 0, kPresetWidth);
        presetMenu->setViewSize (CRect (x + kPresetX, y + kControlsY, x + kPresetX + kPresetWidth, y + kControlsY + 20),
                                 false);
        presetMenu->setMouseableArea (presetMenu->getViewSize());
        presetMenu->setFontColor (kTextColour);
        // No art names the menu on this page: it shows its own text.
        presetMenu->setStyle (presetMenu->getStyle() & ~COptionMenu::kNoTextStyle);
        presetMenu->setDisplayText ("Stack Preset");
        addControl (presetMenu);
    }

    // One menu serves all rows. Which row was meant is found from the bar that reports the choice,
    // in controlMenuChosen, and the check marks are set anew by this pane as its preprocessor.
    partMenu = new GOContextualMenu (this, partMenuTexts());
    partMenu->setPreprocessor (this);
    for (int r = 0; r < kRows; ++r)
    {
        auto* bar = new SplitBarWithMultiplePartsAndDragging (x + kAxisLeft, y + kFirstRowY + kRowHeight * r, r, this);
        attachContextualMenu (partMenu, bar);
        bars[size_t (r)] = bar;
        addControl (bar);
    }
    for (int p = 0; p < kParts; ++p)
    {
        auto* shape = new GOPolygonWithText (x + kAxisLeft, y + kFirstRowY, 10, kRowHeight, 1.0f, nullptr, nullptr);
        // The four points are placeholders for the corners. They have to exist before
        // updateStackBars, which only moves points by index.
        for (int k = 0; k < 4; ++k)
            shape->outline.addPoint (0.0f, 0.0f);
        shape->setFontColor (kTextColour);
        // The rows under the shapes take the mouse.
        shape->setMouseEnabled (false);
        // Stays hidden until updateStackBars finds the part on one of the rows.
        shape->setVisible (false);
        shapes[size_t (p)] = shape;
        addControl (shape);
        partNames[size_t (p)] = "Unnamed";
    }

    keyboard = new StackKeyboard (CRect (x + kAxisLeft, y + kKeyboardTop, x + kAxisRight + 1, y + kKeyboardBottom));
    addControl (keyboard);
    // The input markers lie over the keyboard row from one pixel left of the axis, on every axis.
    inputMarkers = new StackPaneInputMarkers (CRect (x + kAxisLeft - 1, y + kKeyboardTop, x + kAxisRight + 2,
                                                     y + kKeyboardTop + 2 * StackPaneInputMarkers::kMarkerTop
                                                         + StackPaneInputMarkers::kMarkerHeight));
    addControl (inputMarkers);
    axisLabels = new StackPaneAxisLabels (CRect (x + kAxisLeft, y + kKeyboardBottom + 2, x + kAxisRight + 1,
                                                 y + kKeyboardBottom + 2 + StackPaneAxisLabels::kHeight),
                                          kPixelsPerStep);
    axisLabels->setPosition (paramToInt (masterValue (kNoteNamingId)) == 1 ? 3 : 0);
    addControl (axisLabels);

    // Hears "Live Mode" and the parts' latch and trigger modes without showing them.
    modeListener = new GOTextDisplay (-100, -100, 1, 1, this, kLiveModeId, 0, 0.0);
    modeListener->setVisible (false);
    addControlAndRegister (modeListener);
    for (int p = 0; p < kParts; ++p)
        for (int id : {kFirstLatchId + p, kFirstTriggerId + p})
        {
            auto* listener = new GOTextDisplay (-100, -100, 1, 1, nullptr, id, 0, 0.0);
            listener->setVisible (false);
            addControlAndRegister (listener);
        }

    rebuildTagIndex (true);
    // These calls need the shapes and the label menu made above. A null name keeps "Unnamed" and
    // takes the latch and trigger modes from the master. The bars come last because their boxes
    // depend on the finished label texts.
    for (int p = 0; p < kParts; ++p)
        setPartLabel (p, nullptr);
    updateZoneColours();
    updateStackBars();
}

StackPane::~StackPane()
{
    // The bars let go of the shared menu before they are deleted. The pane gives up its own
    // references to the menu and the two bitmaps only after the controls that use them are gone.
    for (int r = 0; r < kRows; ++r)
        if (bars[size_t (r)] != nullptr)
            bars[size_t (r)]->setContextualMenu (nullptr);
    deleteControls();
    if (partMenu != nullptr)
        partMenu->forget();
    for (CBitmap* b : {onOffImage, splitImage})
        if (b != nullptr)
            b->forget();
}

//==============================================================================
int StackPane::keyToX (int value)
{
    // Turns an axis value into a page x, held on the axis at both ends. The result is relative to
    // the pane, so drawing code has to add the pane's left.
    return clampInt (kAxisLeft + kPixelsPerStep * value, kAxisLeft, kAxisRight);
}

// Finds which zone on a row a point means, and which piece of it. A point well inside a flat top
// wins at once, whatever its height and however near another zone's edge is; if flat tops overlap,
// the lowest part number wins. Otherwise the nearest edge counts: upper corners in the top half of
// the row, lower corners in the bottom half. Returns false, with part -1, if the row has no zone
// or if inside is set and the point lies off the row or the axis.
bool StackPane::findZoneUnder (const Zones& zones, int row, int x, int y, bool inside, int& part, int& code)
{
    part = -1;
    code = 0;
    const int top = kFirstRowY + kRowHeight * row;
    if (inside && (y < top || y >= top + kRowHeight || x < kAxisLeft || x > kAxisRight))
        return false;
    const bool upper = y < top + kRowHeight / 2;
    int best = 1 << 30;
    for (int p = 0; p < kParts; ++p)
    {
        const Zone& z = zones[size_t (p)];
        if (z.bar != row)
            continue;
        const int lo = keyToX (z.left), hi = keyToX (z.right);
        const int lr = keyToX (z.left + z.leftRamp), hr = keyToX (z.right - z.rightRamp);
        if (lr + kRampSlack < x && x < hr - kRampSlack)
        {
            part = p;
            code = kWholeZone;
            return true;
        }
        const int distance = upper ? std::min (std::abs (x - lr), std::abs (x - hr))
                                   : std::min (std::abs (x - lo), std::abs (x - hi));
        // The strict comparison leaves a tie with the lower part number.
        if (distance < best)
        {
            best = distance;
            part = p;
            // The side is decided by the middle between the upper corners, in both halves of the
            // row. With corners at 100 and 200, x 149 takes the left edge and x 150 the right one.
            const bool left = 2 * x < lr + hr;
            code = left ? (upper ? kLowRamp : kLowKey) : (upper ? kHighRamp : kHighKey);
        }
    }
    return part >= 0;
}

int StackPane::dragStartValue (const Zone& zone, int code)
{
    switch (code)
    {
        case kLowRamp: return zone.leftRamp;
        // Negated because moving the right upper corner to the right makes its ramp shorter.
        // applyDrag negates again: a ramp of 10 starts at -10, a step of 3 gives -7, and the new
        // ramp is 7.
        case kHighRamp: return -zone.rightRamp;
        case kHighKey: return zone.right;
        default: return zone.left;
    }
}

// Works on its own copy of the zone and returns it, leaving the caller's snapshot untouched. Ramps
// are stored as widths, so moving an outer edge carries the upper corner on that side along with
// it.
Zone StackPane::applyDrag (Zone zone, int code, int startValue, int startHigh, int step)
{
    const int e = startValue + step;
    switch (code)
    {
        // The left edge stops one below the right one, so a zone keeps a width of at least one
        // value.
        case kLowKey: zone.left = clampInt (e, 0, zone.right - 1); break;
        case kLowRamp: zone.leftRamp = clampInt (e, 0, zone.right - zone.left); break;
        case kHighRamp: zone.rightRamp = clampInt (-e, 0, zone.right - zone.left); break;
        // With left 60 and right 72, a step of -20 asks for 52 and gives 61; a step of 70 asks for
        // 142 and gives 128.
        case kHighKey: zone.right = e >= zone.left + 1 ? std::min (e, kZoneLimit) : zone.left + 1; break;
        case kWholeZone:
            // Neither edge is limited at this point, so the width stays the same; the set goes on
            // to setStackZones with these values.
            zone.left = e;
            zone.right = startHigh + step;
            break;
        default: break;
    }
    return zone;
}

//==============================================================================
float StackPane::masterValue (int id) const
{
    return master != nullptr ? master->getParameter (id) : 0.0f;
}

// Builds a part's label from its name, the label menu's choice and its latch and trigger modes,
// and stores what it was given for later calls. A null name keeps the last name and an empty one
// becomes "Unnamed"; a negative latch or trigger means not given. Name "Bass" for part 0, with
// menu index 2, latch 1 and trigger 2, gives "Bass - Part 1 (latch, next beat)". Only the text is
// set here; the shape's box is fitted by updateStackBars.
void StackPane::setPartLabel (int part, const char* name, float latch, int trigger)
{
    if (part < 0 || part >= kParts)
        return;
    if (name != nullptr)
        partNames[size_t (part)] = name[0] != '\0' ? name : "Unnamed";
    const std::string& shown = partNames[size_t (part)];
    char text[160];
    std::snprintf (text, sizeof (text), "Add part %d - %s", part + 1, shown.c_str());
    // The menu line changes only along with a name, so calls that just refresh the modes leave the
    // menu alone.
    if (name != nullptr && partMenu != nullptr)
        partMenu->setEntryText (kFirstAddPart + part, text, false);

    std::string label;
    char number[16];
    std::snprintf (number, sizeof (number), "Part %d", part + 1);
    switch (labelMenu != nullptr ? labelMenu->getCurrentIndex() : 0)
    {
        case 1: label = number; break;
        case 2: label = shown + " - " + number; break;
        default: label = shown; break;
    }
    // Given values are kept; otherwise the master's present values, else the last ones given.
    if (latch >= 0.0f)
        latches[size_t (part)] = latch;
    else if (master != nullptr)
        latches[size_t (part)] = masterValue (kFirstLatchId + part);
    if (trigger >= 0)
        triggers[size_t (part)] = trigger;
    else if (master != nullptr)
        triggers[size_t (part)] = paramToInt (masterValue (kFirstTriggerId + part));
    const float latchValue = latches[size_t (part)];
    const int triggerMode = triggers[size_t (part)];
    // The same 0.01 threshold is used by the menu's latch toggle and its check mark; the three
    // have to agree, or the label and the menu would show different states.
    const bool latched = latchValue > 0.01f;
    if (latched || triggerMode != 0)
    {
        label += " (";
        if (latched)
            label += "latch";
        if (latched && triggerMode != 0)
            label += ", ";
        if (triggerMode >= 1 && triggerMode <= 3)
            label += kTriggerTexts[triggerMode - 1];
        label += ")";
    }
    shapes[size_t (part)]->setText (label.c_str());
    shapes[size_t (part)]->setDirty();
}

std::string StackPane::getZoneLabel (int part) const
{
    // A part number out of range gives an empty string instead of reading past the shapes.
    return part >= 0 && part < kParts ? shapes[size_t (part)]->getTextPointer() : "";
}

// Places each part's shape from the current zones. The view box and the outline are set
// separately: the box has to hold both the corners and the label, while the outline follows the
// zone alone.
void StackPane::updateStackBars()
{
    const Zones zones = services != nullptr ? services->getAlignedStackZones() : Zones{};
    const CRect page = getViewSize();
    for (int p = 0; p < kParts; ++p)
    {
        const Zone& z = zones[size_t (p)];
        GOPolygonWithText* shape = shapes[size_t (p)];
        // A bar outside the rows, such as the -1 set by "Remove this part", means that the part is
        // not shown. Its shape is hidden and not moved.
        if (z.bar < 0 || z.bar >= kRows)
        {
            shape->setVisible (false);
            continue;
        }
        const int top = kFirstRowY + kRowHeight * z.bar;
        const int bottom = top + kRowHeight - kShapeDrop;
        const int x0 = keyToX (z.left), x1 = keyToX (z.left + z.leftRamp);
        const int x2 = keyToX (z.right - z.rightRamp), x3 = keyToX (z.right);
        // The label is centred between the upper corners and kept on the axis.
        const int labelWidth = kLabelCharWidth * int (std::string (shape->getTextPointer()).size());
        int labelLeft = (x1 + x2) / 2 - labelWidth / 2;
        // For a label longer than the axis the upper limit would fall below the lower one; the max
        // keeps the range valid and the label then starts at the axis's left end.
        labelLeft = clampInt (labelLeft, kAxisLeft - 1, std::max (kAxisLeft - 1, kAxisRight - 1 - labelWidth));
        // A narrow zone can be smaller than its label, so the box is widened to whichever reaches
        // further on each side.
        const int left = std::min (x0, labelLeft), right = std::max (x3, labelLeft + labelWidth);
        shape->setViewSize (CRect (page.left + left, page.top + top, page.left + std::max (right, left + 1),
                                   page.top + bottom), false);
        // Corners run from lower left over upper left and upper right to lower right. They are in
        // frame coordinates, hence the page's left and top in each.
        shape->outline.setPoint (0, float (page.left + x0), float (page.top + bottom));
        shape->outline.setPoint (1, float (page.left + x1), float (page.top + top));
        shape->outline.setPoint (2, float (page.left + x2), float (page.top + top));
        shape->outline.setPoint (3, float (page.left + x3), float (page.top + bottom));
        shape->setVisible (true);
        shape->setDirty();
    }
    // The rows are redrawn too, so that a shape that has moved or been hidden leaves no trace on
    // them.
    for (auto* bar : bars)
        bar->setDirty();
    setDirty();
}

// Gives the parts two alternating colours and dims them by live mode. Mode 3 shows full colours,
// modes 1 and 2 show white or half colours depending on a switch read from the master, and other
// modes show half colours. The frame is opaque as the colour is, while the fill always gets
// kZoneAlpha, so overlapping zones show through one another.
void StackPane::updateZoneColours()
{
    const int mode = modeListener != nullptr ? paramToInt (modeListener->getValue()) : 0;
    for (int p = 0; p < kParts; ++p)
    {
        CColor colour = zoneColours[p % 2];
        if (mode == 1 || mode == 2)
        {
            // A part that the live page passes through the stack stays lit.
            const int block = mode == 1 ? 0 : (p < 4 ? 1 : 2);
            // Mode 1 reads one switch, id 16, for all parts. Mode 2 reads id 41 for the first four
            // parts and id 66 for the others.
            const bool useStack = masterValue (1 + 10 + 25 * block + 5) > 0.5f;
            colour = useStack ? CColor (255, 255, 255, 255) : halved (colour);
        }
        else if (mode != 3)
            colour = halved (colour);
        GOPolygonWithText* shape = shapes[size_t (p)];
        shape->setFrameColor (colour);
        shape->fillColour = CColor (colour.red, colour.green, colour.blue, kZoneAlpha);
        shape->setDirty();
    }
}

void StackPane::setSplitMode (int mode)
{
    // Set before the calls below, because showLearnedNotes reads the member to decide whether
    // there is anything to show.
    splitMode = clampInt (mode, 0, 2);
    keyboard->setVisible (splitMode == 0);
    if (master != nullptr)
        axisLabels->setPosition (paramToInt (masterValue (kNoteNamingId)) == 1 ? 3 : 0);
    axisLabels->setVisible (splitMode == 0);
    showLearnedNotes();
    setDirty();
}

void StackPane::showLearnedNotes()
{
    std::vector<int> notes;
    MidiLearnManager* learns = master != nullptr ? master->getMidiLearnManager() : nullptr;
    MidiParamCtrlTableEntry learn;
    // On the velocity and controller axes the loop does not run, so an empty list goes to the
    // keyboard and clears its markers. On the key axis it ends at the first index for which
    // getLearnAt returns false.
    for (int i = 0; splitMode == 0 && learns != nullptr && learns->getLearnAt (i, learn); ++i)
        if (learn.kind == kLearnNote)
            notes.push_back (learn.controller);
    keyboard->setLearnedNotes (notes);
    keyboard->invalid();
}

// Turns the present input into marker positions for the chosen axis: held keys, held velocities or
// a single controller value. A negative controllerValue means none, which leaves the list empty
// and so clears the markers.
bool StackPane::showInputMarkers (const HeldNoteSnapshot& held, int controllerValue)
{
    // Lefts from the markers' area, which starts one pixel left of the axis.
    std::array<int, StackPaneInputMarkers::kMaxMarkers> lefts{};
    int count = 0;
    const auto add = [&lefts, &count] (int left)
    {
        // Further markers are dropped once the array is full. The loops count upwards, so the
        // lowest keys or velocities are the ones kept.
        if (count < StackPaneInputMarkers::kMaxMarkers)
            lefts[size_t (count++)] = left;
    };
    if (splitMode == 0)
    {
        for (int key = 0; key < HeldNoteSnapshot::kKeys; ++key)
            if (held.isHeld (key))
                add (keyToX (key) - (kAxisLeft - 1));
    }
    else if (splitMode == 1)
    {
        // Starts at 1 because in MIDI a note-on with velocity 0 is a note-off.
        for (int velocity = 1; velocity < HeldNoteSnapshot::kKeys; ++velocity)
            if (held.isVelocityHeld (velocity))
                add (kPixelsPerStep * velocity);
    }
    else if (controllerValue >= 0)
        add (kPixelsPerStep * std::min (controllerValue, 127));
    return inputMarkers->setMarkers (lefts.data(), count, kPixelsPerStep);
}

int StackPane::pollInputMarkers()
{
    if (services == nullptr)
        return 0;
    HeldNoteSnapshot held;
    services->readInputNotes (held);
    // Only the controller axis asks for a value; the other two pass -1, which showInputMarkers
    // does not look at there.
    const int controller = splitMode == 2 ? services->inputControllerValue (ccMenu->getCurrentIndex()) : -1;
    return showInputMarkers (held, controller) ? 1 : 0;
}

void StackPane::refreshAll()
{
    updateStackBars();
    invalid();
}

//==============================================================================
void StackPane::sendParameter (int id, float value)
{
    // A temporary control carries the id and value through the base class's path for edits. The
    // qualified call passes by this class's own valueChanged, whose reactions are meant for the
    // page's real controls.
    SignalControl edit (id, value);
    GOPane::valueChanged (nullptr, &edit);
}

void StackPane::stackMenuCommand (int index, int row, int x, int y)
{
    if (services == nullptr || row < 0 || row >= kRows)
        return;
    // The set is read afresh for each command, so the change is applied to the zones as they are
    // now and not as they were when the menu opened.
    Zones zones = services->getAlignedStackZones();
    if (index >= kFirstAddPart && index < kFirstAddPart + kParts)
    {
        // The part moves to this row, whatever lies under the pointer.
        Zone& z = zones[size_t (index - kFirstAddPart)];
        // Only the row changes. The edges and ramps go back as they were read, so a part that was
        // removed can return with them.
        z.bar = row;
        services->setStackZones (zones);
        refreshAll();
        return;
    }
    int part = -1, code = 0;
    // The remaining commands act only if a zone on this row is found for the click, even the panic
    // command, which then uses no part number.
    if (! findZoneUnder (zones, row, x, y, true, part, code))
        return;
    switch (index)
    {
        case kRemovePart:
            zones[size_t (part)].bar = -1;
            services->setStackZones (zones);
            refreshAll();
            break;
        case kLatchMode:
            // A toggle: a latch at or below the threshold is sent as 1, anything above it as 0.
            sendParameter (kFirstLatchId + part, masterValue (kFirstLatchId + part) <= 0.01f ? 1.0f : 0.0f);
            break;
        case kAllNotesOff:
            sendParameter (kPanicId, 1.0f);
            break;
        case kFirstTrigger:
        case kFirstTrigger + 1:
        case kFirstTrigger + 2:
        case kFirstTrigger + 3:
            // The four trigger entries follow one another in mode order, so the offset is the
            // mode: 0 for immediate up to 3 for the next bar.
            sendParameter (kFirstTriggerId + part, intToParam (index - kFirstTrigger));
            break;
        default:
            break;
    }
}

void StackPane::controlMenuChosen (CDrawContext* context, CControl* control, int32_t choice)
{
    // The choice comes with the control whose menu was open. A bar means the part menu, and its
    // own row is used; other menus go to the base class.
    auto* bar = dynamic_cast<SplitBarWithMultiplePartsAndDragging*> (control);
    if (bar == nullptr || partMenu == nullptr)
    {
        GOPane::controlMenuChosen (context, control, choice);
        return;
    }
    // The place comes from the menu, which holds the point of the click that opened it, since the
    // choice itself carries no position.
    const CPoint& at = partMenu->getClickPoint();
    stackMenuCommand (choice, bar->getRow(), paneX (at.x), paneY (at.y));
}

void StackPane::preprocessContextualMenu (GOContextualMenu* menu, int phase, const CPoint& where)
{
    if (phase != 0 || menu != partMenu || services == nullptr)
        return;
    // The menu is shared by the rows, so marks left from its last use are cleared before new ones
    // are set.
    for (CMenuItem* item : menu->getItems())
        item->setChecked (false);
    // Entry index to item position: the two separators come before entries 4 and 8.
    auto check = [menu] (int index)
    {
        // Entry 5 is item 6, past one separator, and entry 8 is item 10, past both.
        if (CMenuItem* item = menu->getItem (index + (index >= kFirstTrigger ? 1 : 0) + (index >= kFirstAddPart ? 1 : 0)))
            item->setChecked (true);
    };
    // The part under the pointer (in the first row that has one) shows its latch and trigger modes.
    const Zones zones = services->getAlignedStackZones();
    for (int r = 0; r < kRows; ++r)
    {
        int part = -1, code = 0;
        if (! findZoneUnder (zones, r, paneX (where.x), paneY (where.y), true, part, code))
            continue;
        if (masterValue (kFirstLatchId + part) > 0.01f)
            check (kLatchMode);
        // Mode 0 checks "Trigger immediate", so one trigger entry is marked whenever a part is
        // found. The clamp keeps an odd value from marking an "Add part" line.
        check (kFirstTrigger + clampInt (paramToInt (masterValue (kFirstTriggerId + part)), 0, 3));
        break;
    }
}

// Takes parameter values coming in from outside. Latch and trigger values go straight into the
// part labels and stop there; the rest reach the base class unless one of the returns below holds
// them back.
void StackPane::setParameterValue (int tag, float value)
{
    if (tag >= kFirstLatchId && tag < kFirstLatchId + kParts)
    {
        // The new value is handed over directly, and the -1 makes setPartLabel look up the other
        // mode for itself.
        setPartLabel (tag - kFirstLatchId, nullptr, value, -1);
        return;
    }
    if (tag >= kFirstTriggerId && tag < kFirstTriggerId + kParts)
    {
        setPartLabel (tag - kFirstTriggerId, nullptr, -1.0f, paramToInt (value));
        return;
    }
    if (tag == 1 || tag == 2)
        return;
    if (tag == kStackCcId && paramToInt (value) == 0)
    {
        // Controller 0 cannot be chosen: the host's 0 becomes 1 and is set so.
        ccMenu->setCurrentIndex (1, 0);
        sendParameter (kStackCcId, intToParam (1));
        return;
    }
    if (tag == kNoteNamingId)
    {
        axisLabels->setPosition (paramToInt (value) == 1 ? 3 : 0);
        return;
    }
    if (tag == kStackOnOffId)
        return; // the button shows the mode, below
    // The base class goes first so that the page's controls hold the new value: updateZoneColours
    // reads it from modeListener and setPartLabel from labelMenu.
    GOPane::setParameterValue (tag, value);
    switch (tag)
    {
        case kLiveModeId:
            // The button follows the live mode and is lit only in mode 3, which is why its own
            // parameter is ignored above.
            onOff->setValue (paramToInt (value) == 3 ? 1.0f : 0.0f);
            onOff->setDirty();
            updateZoneColours();
            break;
        case kStackSplitId: setSplitMode (paramToInt (value)); break;
        case kStackLabelId:
            for (int p = 0; p < kParts; ++p)
                setPartLabel (p, nullptr);
            // The new texts differ in length, so the shapes' boxes and label positions have to be
            // worked out again.
            updateStackBars();
            break;
        default: break;
    }
}

// Handles edits made on the page. The on/off button is dealt with before the base class sees it,
// so a click on a lit button cannot send an off value.
void StackPane::valueChanged (CDrawContext* context, CControl* control)
{
    if (control == onOff)
    {
        // The button always ends on; the engine makes the stack the live mode.
        onOff->setValue (1.0f);
        sendParameter (kStackOnOffId, 1.0f);
        return;
    }
    GOPane::valueChanged (context, control);
    if (control == ccMenu)
        sendParameter (kStackSplitId, intToParam (2));
    else if (control == labelMenu)
    {
        for (int p = 0; p < kParts; ++p)
            setPartLabel (p, nullptr);
        updateStackBars();
    }
    else if (control == splitBar)
        setSplitMode (splitBar->getSelectedIndex());
}

void StackPane::broadcast (int code)
{
    // The preset menu re-reads its folders when the editor is attached again.
    if (presetMenu != nullptr && code == kBroadcastFrameAttached)
        presetMenu->rebuild (true);
    GOPane::broadcast (code);
}

//==============================================================================
void StackPane::savePreset (const XjString& path, int)
{
    if (services == nullptr)
        return;
    // A failed write is reported with the path, and the page is refreshed in either case.
    if (! services->writeStackRamps (path.getText()))
        DialogService::getCurrent().showMessageBox (nullptr, "Error",
                                                    (std::string ("Cannot write to file ") + path.getText() + "\n").c_str(),
                                                    DialogButtons::ok);
    refreshAll();
}

void StackPane::loadPreset (const XjString& path, int)
{
    if (services == nullptr)
        return;
    if (! services->readStackRamps (path.getText()))
        DialogService::getCurrent().showMessageBox (nullptr, "Error",
                                                    (std::string ("Cannot read file ") + path.getText() + "\n").c_str(),
                                                    DialogButtons::ok);
    // The zones are read again from the services, so after a failed load the page shows whatever
    // set they hold now.
    refreshAll();
}
