/*
 * Edits the engine's control records by value: a method copies a record out, changes the copy and
 * stores it back, and either step can fail without the engine's record having been touched. Edits
 * of one control report that failure, while edits of the selection skip the control and go on with
 * the next. The selection is an ordered set of slot numbers, so such edits run from the lowest
 * slot up. Undo works on snapshots that have to be pushed before a move, and the routing clipboard
 * is a single static object outside the instances.
 */
#include "gui/panes/custom/CustomPageModel.h"

#include "engine/part/XjSynthEngine.h"
#include "foundation/XjString.h"
#include "gui/toolkit/skin/CustomSkin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
/** Kind of each Kind menu entry, in menu order. */
constexpr int kKindOfMenu[CustomPageModel::kKindMenuCount] = {7,  8,  9,  13, 15, 10, 11, 21, 4,  5,  6,
                                                              12, 17, 18, 14, 16, 34, 19, 20, 22, 23, 24,
                                                              25, 26, 27, 28, 29, 30, 31, 32, 33};
// Runs parallel to kKindOfMenu: text n names the kind at position n, as "Menu" at position 3 goes
// with kind 13. An entry moved or added in one table needs the same change in the other.
const char* const kKindMenuTexts[CustomPageModel::kKindMenuCount] = {
    "Knob", "Slider, horiz", "Slider, vert", "Menu", "Menu with steppers", "Radio buttons, horiz",
    "Radio buttons, vert", "Multi-position knob", "Bitmap on/off button", "Text label", "Text on/off button",
    "Graphic or icon", "Horizontal line", "Vertical line", "VU meter", "Part level slider", "Part level knob",
    "Scenes, horiz", "Scenes, vertical", "Part gain menu", "Master Filter HPF/LPF", "Waveform - Osc A",
    "Waveform - Osc B", "Waveform - Ring A", "Waveform - Ring B", "Waveform - FM A", "Waveform - FM B",
    "Transpose menu A", "Transpose menu B", "Ignore Release RRs A", "Ignore Release RRs B"};

bool isKnobOrSlider(int kind)
{
    return kind == 7 || kind == 8 || kind == 9;
}

/** Kinds whose natural size stands for a width: -1 after a kind or style change. */
bool takesNaturalWidth(int kind)
{
    return kind == 8 || kind == 9 || kind == 13 || kind == 15 || kind == 22 || kind == 30 || kind == 31;
}

void setNumberedChoices(CustomControlInfo& record)
{
    // Old texts go first, then positions 0..7 get "1" to "8".
    record.choices.removeAll();
    char text[4];
    for (int k = 0; k < 8; ++k)
    {
        std::snprintf(text, sizeof(text), "%d", k + 1);
        record.setChoiceText(k, text);
    }
}
} // namespace

CustomPageModel::CustomPageModel(XjSynthEngine& e) : engine(e) {}

//==============================================================================
int CustomPageModel::kindOfMenuPosition(int pos)
{
    return pos >= 0 && pos < kKindMenuCount ? kKindOfMenu[pos] : 7;
}

int CustomPageModel::menuPositionOfKind(int kind)
{
    for (int pos = 0; pos < kKindMenuCount; ++pos)
        if (kKindOfMenu[pos] == kind) return pos;
    // Position 0 doubles as the answer for a kind that is not in the table, so it does not prove
    // that the kind is 7.
    return 0;
}

const char* CustomPageModel::kindMenuText(int pos)
{
    return pos >= 0 && pos < kKindMenuCount ? kKindMenuTexts[pos] : "Knob";
}

const char* CustomPageModel::creationName(int kind)
{
    // "New Control" is more than a caption: assignRouting() compares the label with it to decide
    // whether the control may take the parameter's name. The two strings must stay the same.
    switch (kind)
    {
    case 16: case 34: return "Part Level";
    case 22: return "Part Gain";
    case 23: return "Master Filter";
    case 24: case 25: case 26: case 27: case 28: case 29: return "Waveform";
    case 30: case 31: return "Pitch Transpose";
    case 32: case 33: return "Ignore Release Roundrobins";
    default: return "New Control";
    }
}

int CustomPageModel::creationWidth(int kind)
{
    // These kinds lay several positions side by side or in a column and start wider than the 130
    // of other kinds.
    if (kind == 10 || kind == 11 || kind == 19 || kind == 20) return 300;
    return takesNaturalWidth(kind) ? -1 : 130;
}

bool CustomPageModel::isChoiceKind(int kind)
{
    return CustomControlInfo::isStepSelectorKind(kind);
}

bool CustomPageModel::isSceneKind(int kind)
{
    return CustomControlInfo::isSceneControlKind(kind);
}

bool CustomPageModel::hasFreeRoutings(int kind)
{
    // Leaves out kinds 5, 14 and 16 to 18 as well as everything from 22 up, where 22 to 33 have a
    // parameter of their own in fixedTarget().
    return (kind >= 1 && kind <= 4) || (kind >= 6 && kind <= 13) || kind == 15 || (kind >= 19 && kind <= 21);
}

int CustomPageModel::fixedTarget(int kind)
{
    // Indexed by kind - 22, so the order matters: kind 22 reads 2499 and kind 33, at index 11,
    // reads 2091.
    static constexpr int kTargets[] = {2499, 2525, 7, 429, 100, 522, 88, 510, 16, 438, 2057, 2091};
    return kind >= 22 && kind <= 33 ? kTargets[kind - 22] : -1;
}

int CustomPageModel::fontFamilyOfKind(int kind)
{
    switch (kind)
    {
    case 5: return kSkinPlainTextFont;
    case 6: case 23: case 32: case 33: return kSkinOnOffTextFont;
    case 10: case 11: case 19: case 20: case 21: return kSkinRadioFont;
    case 13: case 15: case 22: case 24: case 25: case 26: case 27: case 28: case 29: case 30: case 31: return kSkinMenuFont;
    default: return kSkinLabelFont;
    }
}

int CustomPageModel::styleFamilyOfKind(int kind)
{
    // Kinds 5, 6, 14, 17, 18 and 24 to 29 fall through to -1.
    switch (kind)
    {
    case 7: case 34: return kSkinKnobStack;
    case 8: case 16: return kSkinHorizSliderHandle;
    case 9: return kSkinVertSliderHandle;
    case 4: case 10: case 11: case 23: case 32: case 33: return kSkinOnOffButton;
    case 12: return kSkinGraphic;
    case 13: case 15: case 22: case 30: case 31: return kSkinMenuBackground;
    case 19: case 20: return kSkinSceneButton;
    case 21: return kSkinRadioKnobStack;
    default: return -1;
    }
}

//==============================================================================
bool CustomPageModel::copy(int i, CustomControlInfo& record) const
{
    // The range test comes first, so the engine is never asked for a slot outside 0..127.
    return i >= 0 && i < kSlotCount && engine.tryCopyCustomControl(i, record);
}

bool CustomPageModel::store(int i, const CustomControlInfo& record)
{
    return i >= 0 && i < kSlotCount && engine.storeCustomControl(i, record);
}

int CustomPageModel::kindOf(int i) const
{
    CustomControlInfo record;
    return copy(i, record) ? record.kind : 0;
}

bool CustomPageModel::hasSceneControl() const
{
    for (int i = 0; i < kSlotCount; ++i)
        if (isSceneKind(kindOf(i))) return true;
    return false;
}

CustomPageModel::CreateResult CustomPageModel::createControl(int kind, int page, bool bipolar, int fontSize, int& slot)
{
    // Only a result of created makes slot meaningful: a busy result further down can leave the
    // index of a still free slot in it.
    slot = -1;
    if (isSceneKind(kind) && hasSceneControl()) return CreateResult::secondSceneControl;
    if (page < 0) return CreateResult::noPage;

    // The first free slot, and the highest layer in use so that the new control lies above all.
    int topLayer = -1;
    for (int i = 0; i < kSlotCount; ++i)
    {
        CustomControlInfo record;
        // One unreadable record ends the search, since it might be the one with the highest layer.
        // With layers 0, 3 and 5 in use the new control gets 6; with no control at all, topLayer
        // stays -1 and it gets 0.
        if (!copy(i, record)) return CreateResult::busy;
        if (record.kind == 0)
        {
            if (slot < 0) slot = i;
        }
        else
            topLayer = std::max(topLayer, record.layer);
    }
    if (slot < 0) return CreateResult::full;

    CustomControlInfo record;
    if (!copy(slot, record)) return CreateResult::busy;
    // The reset has to precede the field writes below, which build the new control on the blank
    // record. Nothing reaches the engine before the one store() at the end.
    record.reset(true, false);
    record.labelSize = std::clamp(fontSize, 0, 5);
    record.setKind(kind);
    record.style = 0;
    record.showName = 1;
    record.width = creationWidth(kind);
    // Needs the width set just above. The slot itself is still free in the engine, so the new
    // control does not stand in its own way.
    const CPoint place = newControlPlace(page, record.width);
    record.x = int(place.x);
    record.y = int(place.y);
    record.labelOffset = 0;
    record.page = page;
    record.layer = topLayer + 1;
    record.preferredTarget = 0;
    record.polarity = bipolar ? 1 : 0;
    record.label = creationName(kind);
    if (isChoiceKind(kind) || isSceneKind(kind)) setNumberedChoices(record);
    if (!store(slot, record)) return CreateResult::busy;
    return CreateResult::created;
}

CPoint CustomPageModel::newControlPlace(int page, int width) const
{
    // Each control's place is taken as the box of its width (at least a step) and one row; the new control
    // goes to the first place whose box meets none of them.
    auto span = [](int w) { return std::max(w, int(kNewStep)) + kNewGap; };
    std::vector<CRect> taken;
    for (int i = 0; i < kSlotCount; ++i)
    {
        CustomControlInfo record;
        // Pages are compared as they show, so a record with a page number out of range still
        // blocks its place on the last page. A busy record is left out, and the new control may
        // then land on it.
        if (!copy(i, record) || record.kind == 0 || pageShowing(record.page) != pageShowing(page)) continue;
        // Record coordinates may be any int, so the far edges are computed with saturation.
        taken.emplace_back(record.x, record.y, shifted(record.x, span(record.width)), shifted(record.y, kNewRowPitch));
    }
    const int step = span(width);
    auto isFree = [&](int x, int y) {
        const CRect box(x, y, x + step, y + kNewRowPitch);
        return std::none_of(taken.begin(), taken.end(), [&](const CRect& r) {
            // The comparisons are strict: boxes that merely touch, as 440..640 and 640..840, do
            // not meet.
            return r.left < box.right && box.left < r.right && r.top < box.bottom && box.top < r.bottom;
        });
    };
    // From the landing place to the right along its row, then along the rows below it from the page's left
    // edge; a page full down to its bottom takes the landing place again.
    CPoint place(kNewX, kNewY);
    // With a step of 200 the places tried are (440, 330), then x = 60, 260 and 460 at y = 420 and
    // again at y = 510. The next row would end at 690, past 600, which stops the loop. The landing
    // place is tried without a check against the right edge, so even a step of 370 starts there.
    while (place.y + kNewRowPitch <= kNewAreaBottom)
    {
        if (isFree(int(place.x), int(place.y))) return place;
        place.x += step;
        if (place.x + step > kNewAreaRight) place = CPoint(kNewAreaLeft, place.y + kNewRowPitch);
    }
    return CPoint(kNewX, kNewY);
}

void CustomPageModel::deleteSelected()
{
    // A busy record survives the deletion, yet it is deselected with the others.
    for (int i : selection)
    {
        CustomControlInfo record;
        if (!copy(i, record)) continue;
        record.reset(true, false);
        store(i, record);
    }
    selection.clear();
}

//==============================================================================
void CustomPageModel::selectOnly(int i)
{
    // An index that is no slot, such as -1, just clears the selection.
    selection.clear();
    if (i >= 0 && i < kSlotCount) selection.insert(i);
}

bool CustomPageModel::toggleSelection(int i)
{
    if (i < 0 || i >= kSlotCount) return false;
    // erase() returns 1 when i was selected, and then the toggle is already finished.
    if (selection.erase(i) != 0) return false;
    selection.insert(i);
    return true;
}

void CustomPageModel::setLocked(bool lock)
{
    locked = lock;
    if (locked) selection.clear();
}

//==============================================================================
void CustomPageModel::pushMoveSnapshot()
{
    // Call this before the move it should undo, since moveSelected() records nothing itself. A
    // busy slot gets the same mark as a free one, so undo leaves it where it is. Snapshots pile up
    // until they are undone or cleared.
    std::array<std::array<int, 2>, kSlotCount> snapshot;
    for (int i = 0; i < kSlotCount; ++i)
    {
        CustomControlInfo record;
        if (copy(i, record) && record.kind != 0)
            snapshot[size_t(i)] = {record.x, record.y};
        else
            snapshot[size_t(i)] = {kFreeMark, kFreeMark};
    }
    history.push_back(snapshot);
}

void CustomPageModel::moveSelected(int dx, int dy)
{
    for (int i : selection)
    {
        CustomControlInfo record;
        if (!copy(i, record)) continue;
        // Saturates: a control at the largest int stays there when moved further right, instead of
        // wrapping round to the far left.
        record.x = shifted(record.x, dx);
        record.y = shifted(record.y, dy);
        store(i, record);
    }
}

bool CustomPageModel::undoLastMove()
{
    if (history.empty()) return false;
    // Must be a copy, because a reference would dangle after pop_back().
    const auto snapshot = history.back();
    history.pop_back();
    for (int i = 0; i < kSlotCount; ++i)
    {
        // Restores every slot that was in use at the snapshot, whether selected now or not. A
        // control made in a slot that was free then keeps its place, and of the others only the
        // position is written, not the layer or width.
        if (snapshot[size_t(i)][0] == kFreeMark) continue;
        CustomControlInfo record;
        if (!copy(i, record)) continue;
        record.x = snapshot[size_t(i)][0];
        record.y = snapshot[size_t(i)][1];
        store(i, record);
    }
    return true;
}

void CustomPageModel::sendSelectedToBack()
{
    // With A, B and C at layers 0, 1 and 2, sending C back gives C 0, A 1, B 2. When several are
    // selected, each later one goes below the earlier ones, so the highest selected slot ends up
    // at the very back.
    for (int i : selection)
    {
        CustomControlInfo chosen;
        // Read afresh on each turn, because an earlier turn may have raised this control's layer.
        if (!copy(i, chosen)) continue;
        for (int j = 0; j < kSlotCount; ++j)
        {
            CustomControlInfo other;
            // Only layers below the chosen one rise, into the gap it leaves. Those at or above it
            // keep their number.
            if (j == i || !copy(j, other) || other.layer >= chosen.layer) continue;
            ++other.layer;
            store(j, other);
        }
        chosen.layer = 0;
        store(i, chosen);
    }
}

void CustomPageModel::changeSelectedWidths(int steps)
{
    for (int i : selection)
    {
        CustomControlInfo record;
        if (!copy(i, record) || isKnobOrSlider(record.kind)) continue;
        // The lower bound is 0, not -1, so this edit leaves the natural width behind: a width of
        // -1 changed by 5 becomes 4, and changed by -5 it becomes 0.
        record.width = std::clamp(record.width + steps, 0, kMaxWidth);
        store(i, record);
    }
}

//==============================================================================
bool CustomPageModel::setKind(int i, int kind, int fontSize)
{
    CustomControlInfo record;
    if (!copy(i, record)) return false;
    // Has to be read before setKind() overwrites the old kind.
    const bool wasChoice = isChoiceKind(record.kind);
    record.polarity = 0;
    record.labelSize = std::clamp(fontSize, 0, 5);
    record.setKind(kind);
    if (takesNaturalWidth(kind)) record.width = -1;
    // A change from one choice kind to another keeps the labels the user has typed. Coming from
    // any other kind, the labels start again as "1" to "8".
    if (!wasChoice && (isChoiceKind(kind) || isSceneKind(kind))) setNumberedChoices(record);
    return store(i, record);
}

bool CustomPageModel::setWidth(int i, int width)
{
    CustomControlInfo record;
    if (!copy(i, record)) return false;
    // -1 is let through as the mark for the natural width, and anything lower becomes -1.
    record.width = std::clamp(width, -1, kMaxWidth);
    return store(i, record);
}

bool CustomPageModel::setPosition(int i, int x, int y)
{
    CustomControlInfo record;
    if (!copy(i, record)) return false;
    record.x = x;
    record.y = y;
    return store(i, record);
}

bool CustomPageModel::setName(int i, const char* name)
{
    CustomControlInfo record;
    if (!copy(i, record)) return false;
    record.label = name != nullptr ? name : "";
    return store(i, record);
}

bool CustomPageModel::setStyle(int i, int style)
{
    CustomControlInfo record;
    if (!copy(i, record)) return false;
    // Only the lower end is held here; the number of styles depends on the skin, which this class
    // does not know.
    record.style = std::max(style, 0);
    if (takesNaturalWidth(record.kind)) record.width = -1;
    return store(i, record);
}

bool CustomPageModel::setPolarity(int i, bool bipolar)
{
    CustomControlInfo record;
    if (!copy(i, record)) return false;
    record.polarity = bipolar ? 1 : 0;
    return store(i, record);
}

bool CustomPageModel::setChoiceLabel(int i, int k, const char* text)
{
    CustomControlInfo record;
    // The position is checked before the copy, so a bad k fails without asking the engine.
    if (k < 0 || k >= CustomParameterTarget::kPositionCount || !copy(i, record)) return false;
    record.setChoiceText(k, text != nullptr ? text : "");
    return store(i, record);
}

void CustomPageModel::setSelectedLabelShown(bool shown)
{
    for (int i : selection)
    {
        CustomControlInfo record;
        if (!copy(i, record)) continue;
        record.showName = shown ? 1 : 0;
        store(i, record);
    }
}

void CustomPageModel::setSelectedFontSize(int size)
{
    for (int i : selection)
    {
        CustomControlInfo record;
        if (!copy(i, record)) continue;
        record.labelSize = std::clamp(size, 0, 5);
        store(i, record);
    }
}

void CustomPageModel::setSelectedLabelGap(int gap)
{
    for (int i : selection)
    {
        CustomControlInfo record;
        if (!copy(i, record)) continue;
        // As far as a patch's gap may reach, so that the gap comes back the same from a saved patch.
        record.labelOffset = std::clamp(gap, -CustomControlInfo::kPageHeight, CustomControlInfo::kPageHeight);
        store(i, record);
    }
}

//==============================================================================
bool CustomPageModel::assignRouting(int i, int tab, int localId, const char* name)
{
    CustomControlInfo record;
    if (tab < 0 || tab >= kRoutingTabs || localId <= 0 || !copy(i, record) || !hasFreeRoutings(record.kind))
        return false;
    if (localId >= 2552 && localId <= 2680) return false;

    std::vector<CustomParameterTarget> rebuilt;
    // Keeps parameter ids unique, the routing added last winning at the place of the first. With
    // routings to A, B and C, giving tab 1 parameter A puts the fresh A over the old one at index
    // 0, and C follows, so two routings remain.
    auto add = [&rebuilt](const CustomParameterTarget& t)
    {
        for (CustomParameterTarget& r : rebuilt)
            if (r.parameterId == t.parameterId)
            {
                r = t;
                return;
            }
        rebuilt.push_back(t);
    };
    // Runs far enough to reach tab even when it lies past the existing routings. The gaps are not
    // stored: with two routings, a new one made on tab 5 lands at index 2.
    const int count = std::max(int(record.targets.size()), tab + 1);
    for (int k = 0; k < count && k < kRoutingTabs; ++k)
    {
        if (k == tab)
        {
            CustomParameterTarget fresh;
            fresh.parameterId = localId;
            add(fresh);
        }
        else if (k < int(record.targets.size()) && record.targets[size_t(k)].parameterId > 0)
            add(record.targets[size_t(k)]);
    }
    // Replaced only after the loop, which still reads the old routings.
    record.targets = std::move(rebuilt);
    // A name the user has given, or one that creationName() sets for a special kind, is never
    // overwritten.
    if (tab == 0 && record.label.compare("New Control") == 0 && name != nullptr && *name != 0) record.label = name;
    return store(i, record);
}

bool CustomPageModel::deleteRouting(int i, int tab)
{
    CustomControlInfo record;
    // The chain stores nothing when the record is busy or removeTarget() reports failure.
    return copy(i, record) && record.removeTarget(tab) && store(i, record);
}

void CustomPageModel::clearSelectedRoutings()
{
    for (int i : selection)
    {
        CustomControlInfo record;
        if (!copy(i, record)) continue;
        record.removeAllTargets();
        // Since this is not "New Control", a later assignRouting() keeps the label "Empty".
        record.label = "Empty";
        store(i, record);
    }
}

bool CustomPageModel::setRoutingCurve(int i, int tab, const Polyline2D& curve)
{
    CustomControlInfo record;
    if (!copy(i, record)) return false;
    CustomParameterTarget* target = record.getTarget(tab);
    if (target == nullptr) return false;
    // Assigning through the base class replaces the curve alone, so the routing keeps its
    // parameter.
    static_cast<Polyline2D&>(*target) = curve;
    return store(i, record);
}

bool CustomPageModel::setDisplayedRouting(int i, int tab)
{
    CustomControlInfo record;
    if (!copy(i, record)) return false;
    record.preferredTarget = tab;
    return store(i, record);
}

const char* CustomPageModel::rangeEntryText(RangeEntry entry)
{
    switch (entry)
    {
    case RangeEntry::reset: return "Reset the range for this control to 0 to 1";
    case RangeEntry::minimum: return "Make current value the minimum value for this control";
    case RangeEntry::middle: return "Make current value the middle value for this control";
    // The last entry leaves the switch for the return below, which gives every path through the
    // function a result.
    case RangeEntry::maximum: break;
    }
    return "Make current value the maximum value for this control";
}

void CustomPageModel::applyRange(Polyline2D& curve, RangeEntry entry, float v)
{
    v = std::clamp(v, 0.0f, 1.0f);
    // A curve of fewer than two points passes the value through: it is the plain range to start from.
    if (entry == RangeEntry::reset || curve.count < 2)
    {
        curve.removeAll();
        curve.addPoint(0.0f, 0.0f);
        curve.addPoint(1.0f, 1.0f);
    }
    switch (entry)
    {
    case RangeEntry::reset: break;
    case RangeEntry::minimum: *curve.pointAt(0) = {0.0f, v}; break;
    // The middle needs three points. From (0,0), (1,1) and v = 0.3, a further (1,1) is appended
    // and index 1 becomes (0.5, 0.3), giving (0,0), (0.5,0.3), (1,1). The old second point is
    // overwritten, so a maximum set earlier on a curve of two points goes back to 1.
    case RangeEntry::middle:
        while (curve.count < 3) curve.addPoint(1.0f, 1.0f);
        *curve.pointAt(1) = {0.5f, v};
        break;
    // Takes the last point whatever the count, so a middle point set before stays.
    case RangeEntry::maximum: *curve.pointAt(curve.count - 1) = {1.0f, v}; break;
    }
}

//==============================================================================
int CustomPageModel::pageCountForAddPage() const
{
    // A set counts each page once. Records showing on pages 0, 0, 1 and 8 leave {0, 1}, which
    // gives 3.
    std::set<int> pages;
    for (int i = 0; i < kSlotCount; ++i)
    {
        CustomControlInfo record;
        // Counted as they show: a record of a page past the last shows on (and counts as) the last page.
        if (copy(i, record) && record.page != kMlccPage) pages.insert(pageShowing(record.page));
    }
    return std::min(int(pages.size()) + 1, kMaxBarPages);
}

std::string CustomPageModel::titleText(int k) const
{
    XjString title;
    // A failed read, an empty title and a null text all fall back to the default name. Pages count
    // from 0 inside but from 1 on the bar, so title 0 reads "Page 1".
    if (engine.getPageTitle(k, title) && title.getLength() > 0 && title.getText() != nullptr) return title.getText();
    if (k == kSettingsTitle) return "Settings";
    if (k == kInfoTitle) return "Info";
    return "Page " + std::to_string(k + 1);
}

bool CustomPageModel::setTitle(int k, const char* text)
{
    return engine.setPageTitle(k, text);
}

//==============================================================================
void CustomPageModel::selectMarquee(const std::set<int>& inside, bool additive, const std::set<int>& before)
{
    // Starts again from before on each call instead of adding to the present selection, so a
    // control that is no longer inside drops out unless it was in before.
    selection = additive ? before : std::set<int>();
    for (int i : inside)
        if (i >= 0 && i < kSlotCount) selection.insert(i);
}

//==============================================================================
namespace
{
/** The routing clipboard: one record copy that lives as long as the plug-in (editor thread only). */
struct RoutingClipboard
{
    CustomControlInfo record;
    // Tells an empty clipboard from a copied record, since the record member exists either way.
    bool full = false;
};

RoutingClipboard& routingClipboard()
{
    // Created on first use and shared by all instances of the model, which is how a copy in one
    // part can be pasted in another.
    static RoutingClipboard clipboard;
    return clipboard;
}
} // namespace

bool CustomPageModel::pasteAllowed(int sourceKind, int kind)
{
    if (isChoiceKind(sourceKind) && isChoiceKind(kind)) return true;
    // These are the kinds of hasFreeRoutings() without 10, 11, 13, 15 and 21. The source has to
    // take free routings too, so a control with a fixed parameter cannot pass it on this way.
    const bool plainTarget = (kind >= 1 && kind <= 4) || (kind >= 6 && kind <= 9) || kind == 12 || kind == 19 || kind == 20;
    return !isChoiceKind(sourceKind) && hasFreeRoutings(sourceKind) && plainTarget;
}

void CustomPageModel::clearClipboard()
{
    routingClipboard() = RoutingClipboard();
}

CustomPageModel::ClipboardResult CustomPageModel::copyTargets()
{
    if (selectedCount() != 1) return ClipboardResult::notOne;
    CustomControlInfo record;
    if (!copy(firstSelected(), record)) return ClipboardResult::busy;
    // The whole record is kept because only the paste decides between look and routings. It is a
    // snapshot: later edits of the source, even its deletion, do not change it, and a busy record
    // leaves the former clipboard in place.
    routingClipboard().record = record;
    routingClipboard().full = true;
    return ClipboardResult::done;
}

CustomPageModel::ClipboardResult CustomPageModel::pasteTargets(bool takeLook)
{
    if (selectedCount() != 1) return ClipboardResult::notOne;
    const RoutingClipboard& clip = routingClipboard();
    if (!clip.full) return ClipboardResult::empty;
    const int i = firstSelected();
    CustomControlInfo record;
    if (!copy(i, record)) return ClipboardResult::busy;
    const CustomControlInfo& source = clip.record;
    // Taking the look does not ask pasteAllowed(), as the target becomes the source's kind anyway.
    // Page and layer are not copied here, while the position is, so on the same page the control
    // lands exactly on the source's copied place.
    if (takeLook)
    {
        record.setKind(source.kind); // drops the routings of a kind that takes none
        record.x = source.x;
        record.y = source.y;
        record.markLeft = source.markLeft;
        record.markRight = source.markRight;
        record.labelOffset = source.labelOffset;
        record.width = source.width;
        record.style = source.style;
        record.polarity = source.polarity;
        record.labelSize = source.labelSize;
    }
    else
    {
        // Checked before any field is changed, and returning here stores nothing.
        if (!pasteAllowed(source.kind, record.kind)) return ClipboardResult::kindsDiffer;
        record.targets = source.targets;
        record.label = source.label;
        record.choices = source.choices;
    }
    return store(i, record) ? ClipboardResult::done : ClipboardResult::busy;
}
