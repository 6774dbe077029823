/*
 * Edits the arpeggiator's pattern on a step grid, beside its settings, presets, groove lock and
 * capture. The member steps is the page's working copy: readPattern fills it from the engine, the
 * controls and the grid change it, and commitPattern builds a whole pattern from it, hands that to
 * the engine and redraws. User actions enter through valueChanged or the grid's mouse methods,
 * changes from elsewhere through setParameterValue. Span, tick length and sounding pattern are not
 * cached but asked of the engine, so a parameter has to reach the engine before the page is
 * refreshed.
 */
#include "gui/panes/arp/ArpeggiatorPane.h"

#include "gui/panes/layer/LayerPageUndo.h"
#include "gui/panes/common/PageCaptionArt.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/common/PartPageParts.h"

#include "content/groove/Arpeggiator.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjArray.h"
#include "foundation/XjPath.h"
#include "foundation/XjString.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "gui/toolkit/core/SignalControl.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CDrawContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace
{
// The place in this list is the entry's index in the Mode menu, so inserting or moving a name
// shifts the index of those after it.
const char* const kArpModeNames[] = {"Chord",      "Up",          "Down",       "Up/Down",        "Up/Down+",
                                     "Down/Up",    "Down/Up+",    "Random",     "As Played",      "Repeat x2",
                                     "Repeat x4",  "Join",        "Spread",     "Join/Spread",    "Spread/Join",
                                     "Stairs Up",  "Stairs Down", "Stairs Up/Down", "Stairs Down/Up"};
// runCommand switches on the menu's index, so this order has to match the pane's command
// constants.
const char* const kArpCommandNames[ArpeggiatorPane::kCommandCount] = {
    "Duplicate Range", "Duplicate Mirror", "Rotate Left ", "Rotate Right", "Reverse Order", "Shuffle Order",
    "Clear Modifiers On All Steps", "Initialize Arp"};

/** Layout of the page: the settings row, the step buttons over the grid, the modifier menus below it. */
constexpr int kArpSettingsY = 110, kArpButtonsY = ArpPageArt::kButtonsY;
constexpr int kArpGrooveY = 540;
// Shown at the start and again whenever the groove has no name.
constexpr const char* kArpDropText = "Drop MIDI File Here";
constexpr int kArpMenusY = ArpPageArt::kMenusY;

/** The modifier menu's entries: None, then the groups behind separators (which take no index). */
const std::vector<std::string>& modifierEntries()
{
    // Built once, on first use, and shared by the modifier menus of all steps. Without separators
    // the indexes run: None 0, transposes 1 to 49, slides 50 to 98, chords 99 to 107, lowest and
    // highest note 108 and 109, dividers 110 to 118, strums 119 to 128. shortModifierText and
    // offeredOnTies depend on this layout and have to change with it.
    static const std::vector<std::string> entries = []
    {
        std::vector<std::string> list{"None", "-"};
        char text[32];
        // Counts down from the top: +24 gets index 1, 0 gets index 25 and -24 gets index 49.
        for (int c = 24; c >= -24; --c)
            std::snprintf(text, sizeof(text), c == 0 ? "Transpose 0" : "Transpose %+d", c), list.push_back(text);
        list.push_back("-");
        for (int c = 24; c >= -24; --c)
            std::snprintf(text, sizeof(text), c == 0 ? "Slide 0" : "Slide %+d", c), list.push_back(text);
        list.push_back("-");
        for (int n = 1; n <= 9; ++n)
            std::snprintf(text, sizeof(text), "Chord %d", n), list.push_back(text);
        list.push_back("-");
        list.push_back("Lowest Note");
        list.push_back("Highest Note");
        list.push_back("-");
        // Three groups of three: n % 3 picks the divider 2, 3 or 4 and n / 3 the suffix, so n = 4
        // gives "Step Divider 3 Up".
        for (int n = 0; n < 9; ++n)
            std::snprintf(text, sizeof(text), "Step Divider %d%s", n % 3 + 2, n < 3 ? "" : n < 6 ? " Up" : " Down"),
                list.push_back(text);
        list.push_back("-");
        for (int n = 1; n <= 10; ++n)
            std::snprintf(text, sizeof(text), "Strum %d", n), list.push_back(text);
        return list;
    }();
    return entries;
}

/** The short text a step's modifier menu shows for entry (the menu is one step wide). */
std::string shortModifierText(int entry)
{
    // entry is an index without separators. The subtractions undo the downward order of the list:
    // entry 30 is 25 - 30 = -5, and entry 50 is a slide of 74 - 50 = +24. Dividers lose their
    // direction here, so entries 110, 113 and 116 all read "D2". Entry 0 keeps the dash.
    char text[16] = "-";
    if (entry >= 1 && entry <= 49)
        std::snprintf(text, sizeof(text), "%+d", 25 - entry);
    else if (entry >= 50 && entry <= 98)
        std::snprintf(text, sizeof(text), "S%+d", 74 - entry);
    else if (entry >= 99 && entry <= 107)
        std::snprintf(text, sizeof(text), "C%d", entry - 98);
    else if (entry == 108 || entry == 109)
        std::snprintf(text, sizeof(text), "%s", entry == 108 ? "Lo" : "Hi");
    else if (entry >= 110 && entry <= 118)
        std::snprintf(text, sizeof(text), "D%d", (entry - 110) % 3 + 2);
    else if (entry >= 119)
        std::snprintf(text, sizeof(text), "St%d", entry - 118);
    return text;
}

/** Whether the entry at position (separators counted) is None or a slide: what a tie may offer. */
bool offeredOnTies(int position) { return position == 0 || (position >= 52 && position <= 100); }
} // namespace

//==============================================================================
ArpGrooveDropZone::ArpGrooveDropZone(int x, int y, int width, int height, FileDropHandler& dropHandler)
    : GOTextDisplay(x, y, width, height, nullptr, -1, 1, 0), handler(dropHandler)
{
    setBackColor(CColor(24, 26, 30, 255));
    setFrameColor(CColor(90, 96, 110, 255));
    setFontColor(CColor(220, 220, 220, 255));
    setText(kArpDropText);
}

// The files go to the handler, which for this page ends in fileDropped. Any drag that is not null
// is reported as taken, whatever it held.
bool ArpGrooveDropZone::onDrop(CDragContainer* drag, const CPoint&)
{
    if (drag == nullptr) return false;
    passDroppedFiles(drag, handler);
    return true;
}

//==============================================================================
ArpStepGridView::ArpStepGridView(int x, int y, ArpeggiatorPane& owner)
    : CControl(CRect(x, y, x + ArpeggiatorSteps::kSteps * kColumnWidth, y + kSpanBarHeight + kBarsHeight), nullptr, -1),
      page(owner)
{
}

// Positions beyond either side count as the first or last column, so a drag that leaves the grid
// still yields a valid step.
int ArpStepGridView::columnAt(double x) const
{
    return std::clamp(int(std::floor((x - getViewSize().left) / kColumnWidth)), 0, ArpeggiatorSteps::kSteps - 1);
}

// Measured upwards from the bottom edge: half the height gives 63.5, rounded to 64. The lower
// limit of 1 keeps a press on the very bottom from giving a note velocity 0.
int ArpStepGridView::velocityAt(double y) const
{
    const double bottom = getViewSize().bottom;
    return std::clamp(int(std::lround((bottom - y) / kBarsHeight * 127.0)), 1, 127);
}

// With 120 ticks per step, tick 180 lies one and a half columns from the left edge. The lower
// limit of 1 keeps the division from meeting zero.
double ArpStepGridView::xOfTicks(double ticks, double ticksPerStep) const
{
    return getViewSize().left + ticks / std::max(ticksPerStep, 1.0) * kColumnWidth;
}

// Paints in layers, each over the last: background, span bar, column lines, note bars and the
// shade past the span. The step data comes from the page at each call, so the view needs nothing
// but a dirty mark after an edit.
void ArpStepGridView::draw(CDrawContext* context)
{
    const CRect& r = getViewSize();
    const int span = page.getSpan();
    const double t = double(page.ticksPerStep());
    const double barsTop = r.top + kSpanBarHeight;
    context->setFillColor(CColor(28, 30, 36, 255));
    context->fillRect(r);
    // The span bar: lit over the steps that play.
    context->setFillColor(CColor(70, 150, 160, 255));
    context->fillRect(CRect(r.left, r.top + 2, r.left + span * kColumnWidth, r.top + kSpanBarHeight - 2));
    context->setFrameColor(CColor(60, 64, 74, 255));
    context->setLineWidth(1);
    // One line more than there are steps, to close the last column.
    for (int i = 0; i <= ArpeggiatorSteps::kSteps; ++i)
    {
        const double x = r.left + i * kColumnWidth;
        context->drawLine(CPoint(x, barsTop), CPoint(x, r.bottom));
    }
    // The note bars: where each note sounds (lengths scaled by the gate), as high as its velocity.
    ArpPattern sounding;
    // Without a sounding pattern each note start falls back to a bar exactly one step wide.
    const bool hasPattern = page.soundingPattern(sounding);
    const ArpeggiatorSteps& steps = page.getSteps();
    for (int i = 0; i < span; ++i)
    {
        const ArpStepRecord& step = steps.at(i);
        // Ties get no bar of their own; the sounding end of the note they prolong already covers
        // them.
        if (step.kind != ArpStepRecord::kNoteStart) continue;
        double begin = i * t, end = (i + 1) * t;
        if (hasPattern && size_t(i) < sounding.steps.size())
        {
            begin = double(sounding.steps[size_t(i)].begin);
            // Cuts the bar at the end of the span: 8 steps of 120 ticks end at tick 960.
            end = double(std::min<int64_t>(sounding.steps[size_t(i)].end, int64_t(span) * int64_t(t)));
        }
        if (end <= begin) continue;
        const double left = xOfTicks(begin, t);
        const double right = std::min(std::max(xOfTicks(end, t), left + 2), double(r.right));
        if (left < r.left || left >= r.right) continue;
        // Velocity 127 fills the whole height of the bars area.
        const double top = r.bottom - step.velocity / 127.0 * kBarsHeight;
        // A slide of 0 counts as set and colours the bar; a negative slide means none.
        context->setFillColor(step.modifier != 0 || step.slide >= 0 ? CColor(230, 150, 60, 255)
                                                                     : CColor(90, 190, 200, 255));
        context->fillRect(CRect(left + 1, top, right - 1, r.bottom));
    }
    // Steps past the span are shaded.
    context->setFillColor(CColor(0, 0, 0, 110));
    context->fillRect(CRect(r.left + span * kColumnWidth, barsTop, r.right, r.bottom));
    setDirty(false);
}

// Where the press lands decides for the whole drag: one begun on the span bar goes on choosing the
// span even when the pointer slips down into the bars, and the other way round.
CMouseEventResult ArpStepGridView::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    onSpanBar = where.y < getViewSize().top + kSpanBarHeight;
    lengthNote = -1;
    return track(where, buttons, true);
}

// Movement without the left button is not a drag and must not edit.
CMouseEventResult ArpStepGridView::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    return track(where, buttons, false);
}

// Lets go of the note whose end was being dragged, so that the next gesture has to find its own.
CMouseEventResult ArpStepGridView::onMouseUp(CPoint&, const CButtonState&)
{
    lengthNote = -1;
    return kMouseEventHandled;
}

// Shared by press and drag. A gesture does one of three things: it chooses the span, moves the end
// of a note, or presses the column at the pointer's velocity.
CMouseEventResult ArpStepGridView::track(const CPoint& where, const CButtonState& buttons, bool first)
{
    const int column = columnAt(where.x);
    if (onSpanBar)
        page.spanChosen(column);
    else
    {
        // With Control or Alt the first note start at or before the press is the one whose end follows.
        if ((buttons & (kControl | kAlt)) != 0 && (first || lengthNote >= 0))
        {
            // The note is looked for on the press alone and then kept, so the pointer may cross
            // other notes while it drags the end. If there is no note start at or before the
            // column, lengthNote stays -1 and the gesture is treated as a plain press.
            if (first)
                for (int i = column; i >= 0 && lengthNote < 0; --i)
                    if (page.getSteps().at(i).kind == ArpStepRecord::kNoteStart) lengthNote = i;
            if (lengthNote >= 0)
            {
                // The velocity is not used when a note is given, so -1 stands in its place.
                page.gridEdited(column, -1, lengthNote, where.x);
                setDirty(true);
                return kMouseEventHandled;
            }
        }
        page.gridEdited(column, velocityAt(where.y), -1, where.x);
    }
    setDirty(true);
    return kMouseEventHandled;
}

//==============================================================================
ArpeggiatorPane::ArpeggiatorPane(int part, XjEngine* partEngine, GOControlListener* parentListener)
    : GOPane(parentListener, PartEditorIds::partBase(part)), partIndex(part), partBase(PartEditorIds::partBase(part)),
      engine(partEngine), synth(dynamic_cast<SynthEngine*>(partEngine)), lamp(makePartPageLamp(20, 14))
{
    // Controls for parameters carry the tag partBase plus the local id. The others carry -1 and
    // are told apart by pointer in valueChanged. synth is null when there is no engine or it is
    // not a SynthEngine; the page still builds, with substitute values from getSpan and
    // ticksPerStep.
    const int P = partBase;
    // The page's painted names lie behind all of its controls.
    addPageArt(this, 0, 0, ArpPageArt::kImage, ArpPageArt::kPlace);
    // Names stand just above their controls, clear of the part's tab lamps above the page.
    auto caption = [this](int x, int y, int width, const char* text)
    { addControl(makePartPageCaption(x, y - 17, width, text)); };
    auto menu = [this](int x, int tag, int width, const std::vector<std::string>& entries)
    {
        auto* m = new GOPopupMenu(x, kArpSettingsY, this, tag, false, false, 0, width);
        for (const std::string& e : entries) m->addEntry(e.c_str());
        m->setCurrentIndex(0, 0);
        addControlAndRegister(m);
        return m;
    };
    auto knob = [this, &caption](int x, int tag, const char* text, float initial)
    {
        caption(x, kArpSettingsY, 70, text);
        auto* k = new GOKnob(x, kArpSettingsY, this, tag, nullptr, nullptr, nullptr, 0, 0);
        // The starting value is also the knob's default. The engine's value replaces it at the end
        // of the constructor, if there is an engine.
        k->setValue(initial);
        k->setDefaultValue(initial);
        addControlAndRegister(k);
        return k;
    };

    int x = kPageX + 10;
    caption(x, kArpSettingsY, 40, "Arp");
    onOff = new GOOnOffButton(x, kArpSettingsY, this, P + Arpeggiator::kOnOffId, lamp, false);
    addControlAndRegister(onOff);
    x += 50;
    caption(x, kArpSettingsY, 110, "Mode");
    modeMenu = menu(x, P + Arpeggiator::kModeId, 110, std::vector<std::string>(std::begin(kArpModeNames), std::end(kArpModeNames)));
    x += 120;
    // Seven plain rates, then the same seven with T, then with D, so "1/8 T" is entry 7 + 3 = 10.
    std::vector<std::string> clocks;
    for (const char* kind : {"", " T", " D"})
        for (int d : {1, 2, 4, 8, 16, 32, 64})
            clocks.push_back("1/" + std::to_string(d) + kind);
    caption(x, kArpSettingsY, 70, "Rate");
    clockMenu = menu(x, P + Arpeggiator::kClockId, 70, clocks);
    x += 80;
    knobs[0] = knob(x, P + Arpeggiator::kLengthId, "Gate", 1.0f);
    x += 80;
    knobs[1] = knob(x, P + Arpeggiator::kSwingId, "Swing", 0.0f);
    x += 80;
    knobs[2] = knob(x, P + Arpeggiator::kVelocityMixId, "Vel Mix", 0.0f);
    x += 90;
    caption(x, kArpSettingsY, 150, "Pattern");
    commandMenu = new GOPopupMenu(x, kArpSettingsY, this, -1, false, false, 0, 150);
    for (const char* name : kArpCommandNames)
        commandMenu->addEntry(name);
    commandMenu->setDisplayText("Commands");
    addControl(commandMenu);
    // Without an engine presetFolder gets no path; initializeArp checks its length for that
    // reason. It has to be filled before the preset menu below is built from its text.
    if (engine != nullptr)
    {
        engine->getDataFolder(presetFolder);
        appendPathComponent(presetFolder, "Settings Library/Presets/Factory/Arpeggiator");
    }
    caption(kPageX + 670, kArpSettingsY, 180, "Arpeggiator");
    presetMenu = new PresetMenuForFactoryAndUserFolders(kPageX + 670, kArpSettingsY, this, this,
                                                        presetFolder.getText(), "arpeg", true, false, true,
                                                        "Arpeggiator", 1, 0, 180);
    presetMenu->showOwnText(180, 18);
    addControl(presetMenu);

    for (int i = 0; i < ArpeggiatorSteps::kSteps; ++i)
    {
        // The button and the menu of a step take their place from the grid's column width, so they
        // stay in line with the column they belong to.
        const int stepX = kGridX + i * ArpStepGridView::kColumnWidth + 2;
        stepButtons[size_t(i)] = new GOOnOffButton(stepX, kArpButtonsY, this, -1, lamp, false);
        addControl(stepButtons[size_t(i)]);
        auto* modifiers = new GOPopupMenu(stepX - 1, kArpMenusY, this, -1, true, true, 0, ArpStepGridView::kColumnWidth - 2);
        for (const std::string& e : modifierEntries()) modifiers->addEntry(e.c_str());
        modifiers->setCurrentIndex(0, 0);
        modifierMenus[size_t(i)] = modifiers;
        addControl(modifiers);
    }
    grid = new ArpStepGridView(kGridX, kGridY, *this);
    addControl(grid);
    caption(kGridX, kArpGrooveY, 150, "Groove Lock");
    // The page is the zone's drop handler.
    grooveZone = new ArpGrooveDropZone(kGridX, kArpGrooveY, 400, 18, *this);
    addControl(grooveZone);
    caption(kGridX + 410, kArpGrooveY, 40, "Clear");
    kick = makePartPageLamp(40, 18);
    clearGroove = new GOKickButton(kGridX + 410, kArpGrooveY, this, -1, kick, false);
    addControl(clearGroove);
    capture = std::make_unique<ArpeggiatorCapture>(synth, *this, kGridX + 470, kArpGrooveY);

    // The parameters no visible control edits but the page must hear about.
    for (int id : {kLoadSignalA, kLoadSignalB, Arpeggiator::kSpanId, Arpeggiator::kTriggerId})
    {
        auto* hidden = new SignalControl(P + id);
        hidden->setVisible(false);
        hidden->setMouseEnabled(false);
        addControlAndRegister(hidden);
    }
    if (engine != nullptr)
    {
        // Brings the controls to the engine's present values. GOPane's version is called on
        // purpose: the page's own override would reread the pattern or refresh for several of
        // these tags, while the one readPattern below does it once for all.
        XjIntArray tags;
        collectParameterTags(tags, false, false);
        for (int i = 0; i < tags.count; ++i)
            GOPane::setParameterValue(tags.get(i), engine->getParameter(tags.get(i) - partBase));
    }
    readPattern();
}

ArpeggiatorPane::~ArpeggiatorPane()
{
    // The capture goes first: it detaches the recording, and it holds pointers to controls that
    // the next line deletes.
    capture.reset();
    deleteControls();
    // The bitmaps are released after the controls that draw with them.
    if (lamp != nullptr) lamp->forget();
    if (kick != nullptr) kick->forget();
}

//==============================================================================
float ArpeggiatorPane::parameter(int localId) const { return engine != nullptr ? engine->getParameter(localId) : 0.0f; }

// The limits keep loops over the span inside the step arrays, whatever count the arpeggiator
// gives. Without a synth the page shows 8 steps.
int ArpeggiatorPane::getSpan() const
{
    return synth != nullptr ? std::clamp(synth->getArpeggiator().getStepCount(), 1, ArpeggiatorSteps::kSteps) : 8;
}

// At least 1, since the grid divides by it; 120 stands in when there is no synth.
int64_t ArpeggiatorPane::ticksPerStep() const
{
    return synth != nullptr ? std::max<int64_t>(1, synth->getArpeggiator().getTicksPerStep()) : 120;
}

// Maps the parameter's 0 to 1 onto 0.01 to 1, so the gate never closes fully: 0.5 gives 0.505.
float ArpeggiatorPane::gate() const
{
    return std::max(0.99f * std::clamp(parameter(Arpeggiator::kLengthId), 0.0f, 1.0f) + 0.01f, 0.01f);
}

// Asks for the pattern with 1, where readPattern asks with 0. This one serves the drawing, with
// lengths scaled by the gate; loading it into steps would write those lengths into the edited
// notes.
bool ArpeggiatorPane::soundingPattern(ArpPattern& out) const
{
    return synth != nullptr && synth->getArpeggiator().getPattern(out, 1);
}

// Finds one of the three knobs by its tag; null for any other parameter.
CControl* ArpeggiatorPane::getKnob(int localId) const
{
    for (CControl* k : knobs)
        if (k != nullptr && k->getTag() == partBase + localId) return k;
    return nullptr;
}

GOOnOffButton* ArpeggiatorPane::getStepButton(int i) const
{
    return ArpeggiatorSteps::isValidIndex(i) ? stepButtons[size_t(i)] : nullptr;
}

GOPopupMenu* ArpeggiatorPane::getModifierMenu(int i) const
{
    return ArpeggiatorSteps::isValidIndex(i) ? modifierMenus[size_t(i)] : nullptr;
}

// Compares pointers, because the step buttons all share the tag -1. Gives -1 for a control that is
// not a step button.
int ArpeggiatorPane::stepOfButton(const CControl* control) const
{
    const auto found = std::find(stepButtons.begin(), stepButtons.end(), control);
    return found != stepButtons.end() ? int(found - stepButtons.begin()) : -1;
}

int ArpeggiatorPane::stepOfMenu(const CControl* control) const
{
    const auto found = std::find(modifierMenus.begin(), modifierMenus.end(), control);
    return found != modifierMenus.end() ? int(found - modifierMenus.begin()) : -1;
}

// Sends a value as if a control with this tag had been moved. It goes straight to
// GOPane::valueChanged, past the page's own handling, so the caller has to commit or refresh
// afterwards.
void ArpeggiatorPane::sendChange(int tag, float value)
{
    SignalControl change(tag, value);
    GOPane::valueChanged(nullptr, &change);
}

//==============================================================================
void ArpeggiatorPane::savePreset(const XjString& path, int)
{
    if (synth != nullptr && path.getText() != nullptr) synth->saveArpPreset(path.getText());
}

void ArpeggiatorPane::loadPreset(const XjString& path, int)
{
    if (synth == nullptr || path.getText() == nullptr) return;
    // A result of 0 means the preset was not loaded; changeAsPreset then stops without sending
    // anything.
    changeAsPreset([this, &path] { return synth->loadArpPreset(path.getText()) != 0; });
}

// Runs a change that replaces the whole arpeggiator and then makes the rest of the program aware
// of it. kTriggerId and kResetId are left out when the parameters are sent on.
void ArpeggiatorPane::changeAsPreset(const std::function<bool()>& change)
{
    if (synth == nullptr) return;
    constexpr int kPresetUndoTag = 7114;
    {
        // Made before the change and kept until the last parameter is sent, so the change and its
        // edits lie within one undo step.
        LayerPageUndoStep step(synth, "Arpeggiator Preset", partBase, -1, kPresetUndoTag);
        if (!change()) return;
        // Every parameter of the block goes up as an edit, so that the editor and the host hear it.
        for (int id = Arpeggiator::kFirstId; id <= Arpeggiator::kLastId; ++id)
            if (id != Arpeggiator::kTriggerId && id != Arpeggiator::kResetId) sendChange(partBase + id, parameter(id));
    }
    // The engine now holds another pattern, so the working copy has to be replaced before the next
    // edit would commit the old one over it.
    readPattern();
}

// Does not check whether the folder is known or the file exists; initializeArp does both.
XjString ArpeggiatorPane::blankPresetPath() const
{
    XjString path(presetFolder.getText() != nullptr ? presetFolder.getText() : "");
    appendPathComponent(path, "00. Blank.arpeg");
    return path;
}

void ArpeggiatorPane::initializeArp()
{
    if (synth == nullptr) return;
    const XjString path = blankPresetPath();
    std::error_code error;
    // The form with an error code does not throw. A path that cannot be examined counts as
    // missing, and the defaults below are used.
    if (presetFolder.getLength() > 0 && std::filesystem::is_regular_file(path.getText(), error))
    {
        // loadPreset brings its own undo step and rereads the pattern, so nothing is left to do
        // here.
        loadPreset(path, 0);
        return;
    }
    // Not installed: the arpeggiator as a new patch has it.
    changeAsPreset(
        [this]
        {
            synth->resetArpToDefaults();
            return true;
        });
}

void ArpeggiatorPane::fileDropped(const XjString& path)
{
    if (synth == nullptr) return;
    // An unreadable file leaves the groove as it was.
    if (synth->importArpFeelGroove(path) == 0)
        NotificationAlert(nullptr).notice("Cannot read this MIDI file");
    // Done after a failure too; the zone then shows the name of the groove that is still in use.
    showGrooveName();
    grid->setDirty(true);
}

void ArpeggiatorPane::showGrooveName()
{
    // Points at the arpeggiator's own string, so it is used at once and not kept.
    const XjString* name = synth != nullptr ? &synth->getArpeggiator().getGrooveName() : nullptr;
    grooveZone->setText(name != nullptr && name->getLength() > 0 ? name->getText() : kArpDropText);
    grooveZone->setDirty(true);
}

// Discards the working copy in favour of the engine's pattern. No edit is lost with a synth
// present, since the page commits each edit as it is made.
void ArpeggiatorPane::readPattern()
{
    ArpPattern pattern;
    if (synth != nullptr && synth->getArpeggiator().getPattern(pattern, 0))
        steps.loadPattern(pattern, ticksPerStep());
    else
        steps.resetToPlain(100); // what the arpeggiator plays before it is given a pattern
    showGrooveName();
    refresh();
}

// Rebuilds the whole pattern even for a single changed step. The tick length is asked afresh, so
// the same steps get new positions after a change of rate. Without a synth the edit stays in steps
// and is only shown.
void ArpeggiatorPane::commitPattern()
{
    if (synth != nullptr)
        synth->setArpPattern(steps.buildPattern(ticksPerStep(), synth->getArpeggiator().getTicksPerQuarter()));
    refresh();
}

// Makes the step controls follow steps and the span. It reads and never edits the pattern, so it
// may be called at any time after the constructor has made the controls.
void ArpeggiatorPane::refresh()
{
    const int span = getSpan();
    for (int i = 0; i < ArpeggiatorSteps::kSteps; ++i)
    {
        const ArpStepRecord& step = steps.at(i);
        const bool inside = i < span;
        GOOnOffButton* button = stepButtons[size_t(i)];
        // Steps past the span are hidden, not cleared.
        button->setVisible(inside);
        button->setValue(step.kind != ArpStepRecord::kEmpty ? 1.0f : 0.0f);
        button->setDirty(true);
        GOPopupMenu* menu = modifierMenus[size_t(i)];
        // An empty step has nothing to modify, so its menu is hidden too.
        menu->setVisible(inside && step.kind != ArpStepRecord::kEmpty);
        const bool onTie = step.kind == ArpStepRecord::kTie;
        // The markup is changed only when a step becomes a tie or stops being one; otherwise each
        // refresh would walk the full entry list for every step.
        if (tieMenus[size_t(i)] != onTie)
        {
            // A tie offers only None and the slides.
            tieMenus[size_t(i)] = onTie;
            for (int position = 0; position < int(modifierEntries().size()); ++position)
                if (!offeredOnTies(position) && modifierEntries()[size_t(position)] != "-")
                    menu->setEntryMarkup(position, "-G", onTie);
        }
        menu->setCurrentIndex(steps.modifierEntryOf(i), 0);
        // Replaces the full entry name, which would not fit the width of one step: "Transpose +12"
        // becomes "+12".
        menu->setDisplayText(shortModifierText(steps.modifierEntryOf(i)).c_str());
        menu->setDirty(true);
    }
    grid->setDirty(true);
}

void ArpeggiatorPane::runCommand(int command)
{
    // The duplicate commands may change span; before keeps the old value to tell whether they did.
    int span = getSpan();
    const int before = span;
    switch (command)
    {
    case kDuplicateRange: steps.duplicateRange(span); break;
    case kDuplicateMirror: steps.duplicateMirror(span); break;
    case kRotateLeft: steps.rotate(span, true); break;
    case kRotateRight: steps.rotate(span, false); break;
    case kReverseOrder: steps.reverseOrder(span); break;
    case kShuffleOrder:
        // A refused shuffle gives a notice and then takes the same way out as the other commands.
        if (!steps.shuffleOrder(span)) NotificationAlert(nullptr).notice("Cannot suffle");
        break;
    case kClearModifiers: steps.clearModifiers(); break;
    // Returns at once: the preset path has already sent the parameters and reread the pattern, and
    // committing here would add nothing.
    case kInitializeArp: initializeArp(); return;
    default: return;
    }
    // The new span has to be sent before the commit, whose refresh reads it back through getSpan.
    if (span != before) sendChange(partBase + Arpeggiator::kSpanId, intToParam(span));
    commitPattern();
}

// A noteStart of 0 or more moves that note's end to x and ignores velocity; with -1 the column is
// pressed at the given velocity and x is ignored.
void ArpeggiatorPane::gridEdited(int column, int velocity, int noteStart, double x)
{
    if (noteStart >= 0)
    {
        const double t = double(ticksPerStep());
        // Turns the pointer's place into ticks from the grid's left edge: 2.5 columns at 120 ticks
        // per step give 300, and with the added 2 the end is 302.
        const double endTicks = std::round((x - kGridX) / ArpStepGridView::kColumnWidth * t) + 2.0;
        steps.applyNoteEnd(noteStart, endTicks, ticksPerStep(), gate(), true, -1);
    }
    else
        steps.pressGrid(column, velocity);
    commitPattern();
}

// The clicked column becomes the last one that plays, so column 0 gives a span of 1.
void ArpeggiatorPane::spanChosen(int column)
{
    const int span = std::clamp(column + 1, 1, ArpeggiatorSteps::kSteps);
    // A drag reports each mouse movement; those that stay in the same column end here and send
    // nothing.
    if (span == getSpan()) return;
    sendChange(partBase + Arpeggiator::kSpanId, intToParam(span));
    commitPattern();
}

//==============================================================================
void ArpeggiatorPane::valueChanged(CDrawContext* context, CControl* control)
{
    // The controls without a parameter are sorted out first, by pointer. What remains is a
    // parameter control and goes to GOPane.
    if (control == nullptr) return;
    if (const int i = stepOfButton(control); i >= 0)
    {
        steps.clickStep(i, control->isDoubleClick());
        commitPattern();
        return;
    }
    if (const int i = stepOfMenu(control); i >= 0)
    {
        // The cast holds because stepOfMenu finds nothing but the page's own modifier menus. The
        // index leaves out separators, as the entry ranges expect.
        steps.chooseModifier(i, static_cast<GOPopupMenu*>(control)->getSelectedIndex());
        commitPattern();
        return;
    }
    if (control == clearGroove)
    {
        // Clears the groove when the button reports a value above one half; a lower value just
        // shows the name again.
        if (synth != nullptr && control->getValue() > 0.5f) synth->setArpFeelGroove(nullptr, nullptr);
        showGrooveName();
        return;
    }
    // The capture answers kNotMine for controls it did not make, and the search goes on below.
    if (const ArpeggiatorCapture::Reaction reaction = capture->valueChanged(control);
        reaction != ArpeggiatorCapture::kNotMine)
    {
        // A finished capture dragged out with "Auto Off": its notes must not play twice.
        if (reaction == ArpeggiatorCapture::kSwitchArpOff) sendChange(partBase + Arpeggiator::kOnOffId, 0.0f);
        return;
    }
    if (control == commandMenu)
    {
        runCommand(commandMenu->getSelectedIndex());
        // Puts the title back, as the menu offers actions and has no current choice to show.
        commandMenu->setDisplayText("Commands");
        return;
    }
    // The value is passed on first, so that commitPattern and refresh below find the new rate or
    // gate in the engine.
    GOPane::valueChanged(context, control);
    // The rate and the gate change the grid's ticks and the bars.
    if (control->getTag() == partBase + Arpeggiator::kClockId) commitPattern();
    else if (control->getTag() == partBase + Arpeggiator::kLengthId) refresh();
}

int ArpeggiatorPane::idle()
{
    // The capture has no timer of its own; the recording's reports become visible through this
    // call.
    capture->idle();
    return GOPane::idle();
}

// Takes in changes that did not start on this page. The load signals and the trigger may mean
// another pattern, so steps is read again. Span, gate and swing leave the steps as they are and
// alter just how they are shown, so a refresh is enough.
void ArpeggiatorPane::setParameterValue(int tag, float value)
{
    GOPane::setParameterValue(tag, value);
    const int local = tag - partBase;
    if (local == kLoadSignalA || local == kLoadSignalB || local == Arpeggiator::kTriggerId)
        readPattern();
    else if (local == Arpeggiator::kSpanId || local == Arpeggiator::kLengthId || local == Arpeggiator::kSwingId)
        refresh();
}
