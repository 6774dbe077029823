/*
 * Shows an arpeggiator pattern as an editable grid and keeps the two in step. reloadPattern
 * carries the pattern from the arpeggiator to the grid through sequenceOfArpPattern; the grid's
 * edits go the other way through the callback, whose setPattern converts them with
 * arpPatternOfSequence. Parameter changes arrive in setParameterValue, which decides whether the
 * grid must be read again, while clicks, wheel and scroll bar arrive in valueChanged. The grid's
 * top pitch is shared state: labels, scroll bar and auditioning derive from it, so it is changed
 * through scrollTo.
 */
#include "gui/panes/arp/PatternEditorPane.h"

#include "gui/panes/common/PartPageParts.h"
#include "gui/panes/arp/PatternEditorGrid.h"

#include "content/groove/Arpeggiator.h"
#include "content/groove/SliceSequence.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/menus/GOContextualMenu.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/core/GOScroll.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/core/WheelState.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{
/** Rows of the whole pitch range as the scroll bar counts them. */
constexpr int kPatternPitchRows = 128;
// Taken from the grid so that labels, lamps and scroll positions line up with its rows.
constexpr int kPatternRowHeight = PatternEditorGridControl::kRowHeight;
/** The settings column's left edge right of the grid (past the scroll bar) and its menus' width. */
constexpr int kSettingsOffset = 70, kSettingsWidth = 120;
/** How long an auditioned pitch sounds. */
constexpr double kAuditionSeconds = 0.3;

// Clamps before narrowing, so that a 64-bit tick count past the limit ends at kMaxTicks instead of
// wrapping, and a negative one becomes 0.
int32_t clampedTicks(int64_t t) { return int32_t(std::clamp<int64_t>(t, 0, SliceSequence::kMaxTicks)); }
} // namespace

/** The row labels' right-click menu: a choice goes to the page with the row under the click. */
class PatternRowMenu : public GOContextualMenu
{
public:
    PatternRowMenu(PatternEditorPane& p, const XjStringList& texts) : GOContextualMenu(nullptr, texts), page(p) {}
    void valueChanged(CDrawContext* context, CControl* control) override
    {
        // A choice in this menu goes to the page; changes of other controls keep the base
        // handling. If the target is no CControl the cast gives null, which matches no row label,
        // and the page passes the choice on to GOPane.
        if (control == this)
            page.controlMenuChosen(context, dynamic_cast<CControl*>(getTarget()), getSelectedIndex());
        else
            GOContextualMenu::valueChanged(context, control);
    }

private:
    PatternEditorPane& page;
};

//==============================================================================
void sequenceOfArpPattern(const ArpPattern& pattern, int64_t lengthTicks, SliceSequence& out)
{
    out.steps.clear();
    // A missing or negative resolution falls back to 480 ticks per quarter, as it does in
    // arpPatternOfSequence.
    out.ticksPerQuarter = float(pattern.ticksPerQuarter > 0 ? pattern.ticksPerQuarter : 480);
    for (const ArpPattern::Step& s : pattern.steps)
    {
        // An end before its begin is raised to the begin, so a step has a length of 0 at the
        // least.
        SliceSequenceStep step(clampedTicks(s.begin), clampedTicks(std::max(s.end, s.begin)), s.code, s.velocity, -1);
        step.slide = s.slide;
        step.strumSpeed = s.strength;
        out.steps.push_back(step);
    }
    // The end marker's begin holds the pattern length. Three steps over 16 steps of 120 ticks
    // become four elements, the last beginning at 1920. An empty pattern gets no marker and stays
    // empty.
    if (!out.steps.empty())
        out.steps.push_back(SliceSequenceStep(clampedTicks(lengthTicks), 0, out.steps.back().sliceIndex, 127, -1));
}

ArpPattern arpPatternOfSequence(const SliceSequence& sequence, int ticksPerQuarter)
{
    ArpPattern pattern;
    pattern.ticksPerQuarter = ticksPerQuarter > 0 ? ticksPerQuarter : 480;
    // The last element is taken for the end marker and dropped. A count of 0 gives -1 here, so the
    // loop does not run and the pattern stays empty.
    const int events = sequence.getStepCount() - 1;
    for (int i = 0; i < events; ++i)
    {
        const SliceSequenceStep& e = sequence.steps[size_t(i)];
        ArpPattern::Step s;
        s.begin = std::max(0, e.begin);
        s.end = std::max<int64_t>(s.begin, e.end);
        s.velocity = e.velocity;
        s.code = e.sliceIndex;
        s.slide = e.slide;
        s.strength = e.strumSpeed;
        pattern.steps.push_back(s);
    }
    // The arpeggiator walks its steps by start; moved events may stand out of order in the grid.
    std::stable_sort(pattern.steps.begin(), pattern.steps.end(),
                     [](const ArpPattern::Step& a, const ArpPattern::Step& b) { return a.begin < b.begin; });
    return pattern;
}

//==============================================================================
void PartPatternCallback::auditionNote(int pitch)
{
    // Pitches can fall outside 0..127 when a caller computes them from a row, so they are dropped
    // here before they reach the engine.
    if (synth == nullptr || pitch < 0 || pitch > 127) return;
    // The length is in samples: 0.3 s at 44100 Hz makes 13230.
    synth->queueNote(pitch, 0, int(kAuditionSeconds * synth->getSampleRate()), 127);
}

int PartPatternCallback::getTicksPerStep()
{
    // The answer is at least 1, so callers can divide by it. Without a part it is 120, a quarter
    // of the fallback resolution of 480.
    return synth != nullptr ? int(std::max<int64_t>(1, synth->getArpeggiator().getTicksPerStep())) : 120;
}

void PartPatternCallback::setPattern(const SliceSequence& sequence, int, int)
{
    if (synth == nullptr) return;
    // The arpeggiator's own resolution is stamped on the pattern; the tick values are passed on
    // without rescaling.
    synth->setArpPattern(arpPatternOfSequence(sequence, synth->getArpeggiator().getTicksPerQuarter()));
}

//==============================================================================
PatternEditorPane::PatternEditorPane(int x, int y, GOControlListener* parentListener, int base, int w, int h,
                                     XjEngine* partEngine, PatternEditorCallbackAPI* patternCallback)
    : GOPane(parentListener, base), originX(x), originY(y), partBase(base), engine(partEngine),
      synth(dynamic_cast<SynthEngine*>(partEngine)), callback(patternCallback)
{
    // The callback has to be settled before the grid is built below, because the grid is given the
    // pointer. ownCallback keeps the fallback alive as long as the page.
    if (callback == nullptr)
    {
        ownCallback = std::make_unique<PartPatternCallback>(synth);
        callback = ownCallback.get();
    }
    const int P = partBase;
    const int gridWidth = w - kGridLeft;

    background = new GOTextDisplay(x, y, w, h, nullptr, -1, 0, 0);
    background->setBackColor(CColor(70, 73, 86, 255));
    background->setFrameColor(CColor(70, 73, 86, 255));
    background->setMouseEnabled(false);
    addControl(background);

    XjStringList rowTexts;
    rowTexts.add("dummy entry");
    rowMenu = std::make_unique<PatternRowMenu>(*this, rowTexts);
    lamp = makePartPageLamp(14, 9);
    for (int r = 0; r < kRows; ++r)
    {
        // Row 0 is the top row; each further row is one pitch lower. The label's own tag is -1, so
        // valueChanged recognises it by its pointer.
        auto* label = new GOTextDisplay(x, y - 1 + kPatternRowHeight * r, w, kPatternRowHeight, this, -1, 1, 0);
        label->setBackColor(CColor(225, 225, 225, 255));
        label->setFrameColor(CColor(127, 127, 127, 255));
        label->setFontColor(CColor(0, 0, 0, 255));
        label->setContextualMenuKind(2);
        attachContextualMenu(rowMenu.get(), label);
        rowLabels[size_t(r)] = label;
        addControl(label);
        rowLamps[size_t(r)] = new GOOnOffButton(x + 150, y + kPatternRowHeight * r, this, -1, lamp, false);
        addControl(rowLamps[size_t(r)]);
    }

    grid = new PatternEditorGridControl(x + kGridLeft, y, gridWidth, kGridHeight, this, callback, kInitialTop);
    addControl(grid);

    const int s = grid->getStepWidth();
    // Step numbers under the grid; the length marker stands at its end, where no step begins.
    for (int k = 0; k < PatternEditorGridControl::kSteps; k += 4)
    {
        // The labels count from 1 in fours: k = 0 prints 1, k = 4 prints 5.
        char text[8];
        std::snprintf(text, sizeof(text), "%d", k + 1);
        addControl(new GOSimpleTextLabel(x + kGridLeft + k * s, y + kGridHeight, text, CColor(255, 255, 255, 255), 24, 14));
    }

    // The marker may be dragged from the grid's left edge to past its right end; spanAtMarkerX
    // brings both extremes back into the allowed span.
    const CRect limit(x + kGridLeft, y + kGridHeight, x + w + 50, y + kGridHeight + 20);
    // It starts at the far end of the grid and moves to the real pattern length in the
    // constructor's last line, if there is a part.
    marker = new GODraggableControl(nullptr, x + kGridLeft + PatternEditorGridControl::kSteps * s, y + kGridHeight, 8, 20,
                                    this, this, 0, false, 2, &limit, GODraggableControl::kMove, 0, nullptr, true,
                                    CColor(0, 0, 0, 255), CColor(0, 0, 0, 255), CColor(0, 0, 0, 255),
                                    CColor(0, 0, 0, 255), CColor(0, 255, 0, 255), CColor(0, 255, 0, 255), nullptr);
    marker->setBackColor(CColor(0, 255, 0, 255));
    marker->setFrameColor(CColor(0, 0, 0, 255));
    marker->setTag(P + Arpeggiator::kSpanId);
    marker->setValue(1.0f);
    addControlAndRegister(marker);

    scrollBar = new GOScrollWithArrows(x + w + 50, y, kGridHeight, this, 0, 0, true, 0, 0, 0);
    scrollBar->setTag(-1);
    addControl(scrollBar);

    // The settings right of the scroll bar, each with its name.
    const int settingsX = x + w + kSettingsOffset;
    addControl(makePartPageCaption(settingsX + 20, y + 66, 40, "Arp"));
    addControl(makePartPageCaption(settingsX + 56, y + 112, 50, "Gate"));
    addControl(makePartPageCaption(settingsX, y + 152, kSettingsWidth, "Phase"));
    addControl(makePartPageCaption(settingsX, y + 192, kSettingsWidth, "Rate"));
    phaseMenu = new GOPopupMenu(settingsX, y + 170, this, P + Arpeggiator::kPhaseId, false, false, 0, kSettingsWidth);
    for (const char* entry : {"Legato", "Song Position", "Note"}) phaseMenu->addEntry(entry);
    phaseMenu->setCurrentIndex(0, 0);
    addControlAndRegister(phaseMenu);
    clockMenu = new GOPopupMenu(settingsX, y + 210, this, P + Arpeggiator::kClockId, false, false, 0, kSettingsWidth);
    // The nested loops fix the entry order: seven plain values, then seven with T, then seven with
    // D. So 1/16 is entry 4 and 1/16 T is entry 11; reordering either list would change what a
    // stored index selects.
    for (const char* kind : {"", " T", " D"})
        for (int d : {1, 2, 4, 8, 16, 32, 64}) clockMenu->addEntry(("1/" + std::to_string(d) + kind).c_str());
    clockMenu->setCurrentIndex(0, 0);
    addControlAndRegister(clockMenu);
    lengthKnob = new GOKnob(settingsX + 10, y + 100, this, P + Arpeggiator::kLengthId, nullptr, nullptr, nullptr, 0, 0);
    lengthKnob->setValue(1.0f);
    lengthKnob->setDefaultValue(1.0f);
    addControlAndRegister(lengthKnob);
    onOff = new GOOnOffButton(settingsX, y + 70, this, P + Arpeggiator::kOnOffId, lamp, false);
    addControlAndRegister(onOff);

    // The parameters that no visible control edits but that make the page read the pattern again.
    for (int id : {kLoadSignalA, kLoadSignalB, Arpeggiator::kTriggerId})
    {
        auto* hidden = new SignalControl(P + id);
        hidden->setVisible(false);
        hidden->setMouseEnabled(false);
        addControlAndRegister(hidden);
    }
    // The controls take the engine's present values. The base version is called on purpose: the
    // page's own override would reload the pattern for the gate and the clock. The engine counts
    // parameters from the part's start, hence the subtraction of partBase.
    if (engine != nullptr)
        for (CControl* c : {static_cast<CControl*>(phaseMenu), static_cast<CControl*>(clockMenu),
                            static_cast<CControl*>(lengthKnob), static_cast<CControl*>(onOff)})
            GOPane::setParameterValue(c->getTag(), engine->getParameter(c->getTag() - partBase));
    // This needs both grid and scroll bar, so it follows their creation.
    scrollTo(kInitialTop);
    selectRow(0);
    if (synth != nullptr) placeMarker(synth->getArpeggiator().getStepCount());
}

PatternEditorPane::~PatternEditorPane()
{
    // The part editor may have deleted the controls already; the row menu is only pointed at by the labels.
    deleteControls();
    // The row lamps and the on/off button were given this image, so it is released after the
    // controls are gone.
    if (lamp != nullptr) lamp->forget();
}

GOTextDisplay* PatternEditorPane::getRowLabel(int r) const
{
    return r >= 0 && r < kRows ? rowLabels[size_t(r)] : nullptr;
}

//==============================================================================
bool PatternEditorPane::reloadPattern()
{
    ArpPattern pattern;
    // Without a part or a pattern the grid keeps what it shows.
    if (synth == nullptr || !synth->getArpeggiator().getPattern(pattern, 1)) return false;
    Arpeggiator& arp = synth->getArpeggiator();
    SliceSequence sequence;
    // The length comes from the arpeggiator's step count and not from the last note, so trailing
    // rests stay part of the pattern.
    sequenceOfArpPattern(pattern, int64_t(arp.getStepCount()) * arp.getTicksPerStep(), sequence);
    grid->setPattern(sequence);
    return true;
}

void PatternEditorPane::scrollTo(int topPitch)
{
    grid->setTopPitch(topPitch);
    // The top is read back because the grid may limit it. The scroll position counts rows down
    // from pitch 127: a top of 127 gives 0, a top of 70 gives 57 rows.
    const int t = grid->getTopPitch();
    scrollBar->setScrollMetrics(float(kPatternPitchRows * kPatternRowHeight), float(kGridHeight), float((127 - t) * kPatternRowHeight));
    scrollBar->setDirty(true);
    grid->setDirty(true);
}

int PatternEditorPane::spanAtMarkerX(double x) const
{
    // The edge is rounded to the nearest step boundary: 4.4 step widths give a span of 4, 4.6 give
    // 5. At the grid's left edge the result would be 0 and is raised to 1.
    const double s = (x - (originX + kGridLeft)) / grid->getStepWidth();
    return std::clamp(int(std::lround(s)), 1, PatternEditorGridControl::kSteps);
}

void PatternEditorPane::placeMarker(int span)
{
    const int n = std::clamp(span, 1, PatternEditorGridControl::kSteps);
    // The marker's left edge stands where the first step after the span would begin: for a span of
    // 4, at the start of the fifth step.
    const double left = grid->xOfStep(n);
    const CRect r(left, originY + kGridHeight, left + 8, originY + kGridHeight + 20);
    marker->setViewSize(r, true);
    // The mouse area moves with the view, or the marker could only be grabbed at its old place.
    marker->setMouseableArea(r);
    setDirty(true);
}

void PatternEditorPane::selectRow(int r)
{
    if (r < 0 || r >= kRows) return;
    // The old row is greyed before the new one turns red, so selecting the same row again leaves
    // it red.
    rowLabels[size_t(selectedRow)]->setFrameColor(CColor(127, 127, 127, 255));
    selectedRow = r;
    rowLabels[size_t(r)]->setFrameColor(CColor(255, 0, 0, 255));
}

void PatternEditorPane::sendChange(int tag, float value)
{
    // The change is a temporary control that lives for this call only. It goes straight to GOPane,
    // past the page's own valueChanged.
    SignalControl change(tag, value);
    GOPane::valueChanged(nullptr, &change);
}

//==============================================================================
void PatternEditorPane::setParameterValue(int tag, float value)
{
    // The load signals, gate and clock reload the pattern whatever their value. For the span, the
    // value is likewise ignored and the marker follows the engine's parameter.
    const int local = tag - partBase;
    if (local == kLoadSignalA || local == kLoadSignalB || local == Arpeggiator::kLengthId ||
        local == Arpeggiator::kClockId)
        reloadPattern();
    else if (local == Arpeggiator::kTriggerId)
    {
        // The arpeggiator announces every pattern it is given, the grid's own among them: reading back what
        // the grid just handed over would only throw its undo history away.
        ArpPattern current;
        // getPattern has to succeed first, as it fills current for the comparison. The patterns
        // count as the same when they agree in step count and in each step's begin, end, code and
        // velocity.
        const bool own = synth != nullptr && synth->getArpeggiator().getPattern(current, 0) &&
                         [&]
                         {
                             // The grid's copy takes the same conversion as an edit, including the
                             // sort by start, so that both lists can be compared index by index.
                             const ArpPattern handed =
                                 arpPatternOfSequence(grid->handOverCopy(), current.ticksPerQuarter);
                             if (handed.steps.size() != current.steps.size()) return false;
                             for (size_t i = 0; i < handed.steps.size(); ++i)
                             {
                                 const ArpPattern::Step &a = handed.steps[i], &b = current.steps[i];
                                 if (a.begin != b.begin || a.end != b.end || a.code != b.code ||
                                     a.velocity != b.velocity)
                                     return false;
                             }
                             return true;
                         }();
        if (!own) reloadPattern();
    }
    else if (local == Arpeggiator::kSpanId && engine != nullptr)
        placeMarker(paramToInt(engine->getParameter(Arpeggiator::kSpanId)));
    // The base class gets each change, also those the page has already acted on, so that
    // registered controls follow.
    GOPane::setParameterValue(tag, value);
}

void PatternEditorPane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    // Row r stands for pitch t - r: with a top of 70, a click on row 3 auditions 67. A wheel turn
    // moves the top by one pitch, up for direction 1 and down otherwise.
    const int t = grid->getTopPitch();
    const auto row = std::find(rowLabels.begin(), rowLabels.end(), control);
    if (row != rowLabels.end())
    {
        const int r = int(row - rowLabels.begin());
        if (callback != nullptr) callback->auditionNote(t - r);
        selectRow(r);
    }
    else if (control == grid->getWheelCanvas())
        scrollTo(getWheelDirection() == 1 ? t + 1 : t - 1);
    else if (control == scrollBar)
    {
        // This is the inverse of scrollTo: a position of 57 rows gives a top of 70. A part of a
        // row is cut off, and scrollTo then sets the bar to the whole row.
        float total = 0, visible = 0, position = 0;
        scrollBar->getScrollMetrics(total, visible, position);
        scrollTo(127 - int(position / kPatternRowHeight));
    }
    GOPane::valueChanged(context, control);
}

void PatternEditorPane::controlMenuChosen(CDrawContext* context, CControl* control, int32_t choice)
{
    const auto row = std::find(rowLabels.begin(), rowLabels.end(), control);
    if (row == rowLabels.end())
    {
        GOPane::controlMenuChosen(context, control, choice);
        return;
    }
    // The cast holds because the constructor puts nothing but a PatternRowMenu into rowMenu.
    const CPoint where = static_cast<PatternRowMenu*>(rowMenu.get())->getClickPoint();
    if (callback != nullptr) callback->rowMenuChosen(int(row - rowLabels.begin()) + 36, choice, rowMenu.get(), where);
}

int PatternEditorPane::draggableControlEvent(bool released, GODraggableControl* control, int, int, int, CView*, int,
                                             int)
{
    // The span changes on release only, so one drag sends one parameter change.
    if (!released || control != marker) return 0;
    const int span = spanAtMarkerX(marker->getViewSize().left);
    // The marker snaps to the step boundary first. The pattern is reloaded after the change is
    // sent, because reloadPattern takes the length from the arpeggiator's step count.
    placeMarker(span);
    sendChange(partBase + Arpeggiator::kSpanId, intToParam(span));
    reloadPattern();
    return 0;
}

int32_t PatternEditorPane::onKeyDown(VstKeyCode&) { return -1; }
