/*
 * Maps a custom control's value to the values of the parameters it drives, and back. Each target
 * carries a response curve and a table of eight positions; step selector kinds use the table, the
 * other kinds the curve. The control owns its targets by value in a vector, so adding or removing
 * one can invalidate pointers from getTarget. The kind decides whether targets are accepted, and
 * setKind may drop those present, so set the kind before adding targets.
 */
#include "engine/part/CustomControlInfo.h"

#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>

namespace
{
float clampUnit(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

/** Step selector values match a position when they lie this close. */
constexpr float kPositionTolerance = 0.00000001f;
} // namespace

//==============================================================================
CustomParameterTarget::CustomParameterTarget()
{
    addPoint(0.0f, 0.0f);
    addPoint(1.0f, 1.0f);
    // -1 marks a position as unset: positionValue turns any negative entry into 0, while
    // controlValueForTarget compares the raw entries.
    std::fill(std::begin(positions), std::end(positions), -1.0f);
}

CustomParameterTarget::CustomParameterTarget(const CustomParameterTarget& other) : Polyline2D()
{
    *this = other;
}

CustomParameterTarget& CustomParameterTarget::operator=(const CustomParameterTarget& other)
{
    // Without this check, removeAll would empty the source of a self-assignment before its points
    // were copied.
    if (this == &other)
        return *this;
    removeAll();
    for (int i = 0; i < other.count; ++i)
        addPoint(other.pointAt(i)->x, other.pointAt(i)->y);
    monotonicX = other.monotonicX;
    monotonicY = other.monotonicY;
    pinEnds = other.pinEnds;
    parameterId = other.parameterId;
    std::copy(std::begin(other.positions), std::end(other.positions), positions);
    return *this;
}

CustomParameterTarget::~CustomParameterTarget() = default;

bool CustomParameterTarget::curveValue(float x, float& y) const
{
    const float v = valueAt(x);
    // y stays untouched here, which lets targetValueForControl preload it with a fallback.
    if (v == kNoValue)
        return false;
    y = clampUnit(v);
    return true;
}

bool CustomParameterTarget::inverseCurveValue(float y, float& x) const
{
    // Segments are tried in point order, so where a curve reaches y more than once the earliest
    // segment wins.
    for (int i = 1; i < count; ++i)
    {
        const Point2D* a = pointAt(i - 1);
        const Point2D* b = pointAt(i);
        // A flat segment would divide by zero in the interpolation below; it matches only its
        // exact height and answers its left end.
        if (a->y == b->y)
        {
            if (y == a->y)
            {
                x = clampUnit(a->x);
                return true;
            }
            continue;
        }
        if (y < std::min(a->y, b->y) || y > std::max(a->y, b->y))
            continue;
        // Linear interpolation with the axes swapped: from (0, 0) to (0.5, 1), y = 0.5 gives x =
        // 0.5 * 0.5 / 1 = 0.25.
        x = clampUnit(a->x + (b->x - a->x) * (y - a->y) / (b->y - a->y));
        return true;
    }
    return false;
}

float CustomParameterTarget::positionValue(int p) const
{
    if (p < 0 || p >= kPositionCount || positions[p] < 0.0f)
        return 0.0f;
    return clampUnit(positions[p]);
}

//==============================================================================
CustomControlInfo::CustomControlInfo() : label("") {}

bool CustomControlInfo::kindTakesNoTargets(int k)
{
    // The scene control kinds 19 and 20 are not listed, so takesTargets is true for them and
    // targets can be added after setKind has emptied the list.
    return k == 0 || k == 5 || k == 14 || k == 16 || k == 17 || k == 18 || (k >= 22 && k <= 34);
}

bool CustomControlInfo::isStepSelectorKind(int k)
{
    return k == 10 || k == 11 || k == 13 || k == 15 || k == 21;
}

bool CustomControlInfo::isSceneControlKind(int k)
{
    return k == 19 || k == 20;
}

void CustomControlInfo::reset(bool clearTargets, bool clearPosition)
{
    kind = 0;
    page = 0;
    layer = 0;
    showName = 1;
    polarity = 0;
    labelOffset = 0;
    width = 0;
    style = 0;
    labelSize = 2;
    preferredTarget = 0;
    label = "";
    choices.removeAll();
    if (clearPosition)
    {
        x = 0;
        y = 0;
    }
    if (clearTargets)
        targets.clear();
}

int CustomControlInfo::addTarget(int id, bool force)
{
    CustomParameterTarget target;
    target.parameterId = id;
    return addTargetCurve(target, force);
}

// An existing target with the same parameter id is overwritten in place, so the indices of the
// other targets do not move.
int CustomControlInfo::addTargetCurve(const CustomParameterTarget& target, bool force)
{
    if (takesTargets() || force)
    {
        for (size_t i = 0; i < targets.size(); ++i)
        {
            if (targets[i].parameterId == target.parameterId)
            {
                targets[i] = target;
                return static_cast<int>(i);
            }
        }
        targets.push_back(target);
    }
    // After an append this is the new target's index. When the kind refused the target it is the
    // index of the previous last one, or -1 for an empty list, so the result alone does not tell
    // whether anything was added.
    return getTargetCount() - 1;
}

const CustomParameterTarget* CustomControlInfo::getTarget(int i) const
{
    return i >= 0 && i < getTargetCount() ? &targets[static_cast<size_t>(i)] : nullptr;
}

CustomParameterTarget* CustomControlInfo::getTarget(int i)
{
    return i >= 0 && i < getTargetCount() ? &targets[static_cast<size_t>(i)] : nullptr;
}

int CustomControlInfo::getTargetParameter(int i) const
{
    const CustomParameterTarget* t = getTarget(i);
    return t != nullptr ? t->parameterId : -1;
}

bool CustomControlInfo::copyTarget(int i, CustomParameterTarget& target) const
{
    const CustomParameterTarget* t = getTarget(i);
    if (t == nullptr)
        return false;
    target = *t;
    return true;
}

bool CustomControlInfo::setTarget(int i, const CustomParameterTarget& target)
{
    CustomParameterTarget* t = getTarget(i);
    if (t == nullptr)
        return false;
    *t = target;
    return true;
}

bool CustomControlInfo::removeTarget(int i)
{
    // The range check must come first, since erasing at an iterator outside the vector is
    // undefined.
    if (getTarget(i) == nullptr)
        return false;
    targets.erase(targets.begin() + i);
    return true;
}

bool CustomControlInfo::setTargetPoint(int i, int k, float px, float py)
{
    CustomParameterTarget* t = getTarget(i);
    if (t == nullptr || k < 0)
        return false;
    // The gap is filled with points at (0, 0), which stay part of the curve until they are set
    // themselves.
    while (t->count <= k)
        t->addPoint(0.0f, 0.0f);
    Point2D* p = t->pointAt(k);
    p->x = px;
    p->y = py;
    return true;
}

void CustomControlInfo::setKind(int newKind)
{
    kind = newKind;
    if (kindTakesNoTargets(newKind) || isSceneControlKind(newKind))
        targets.clear();
}

bool CustomControlInfo::hasTargetParameter(int id) const
{
    // A free slot reports no parameters even if targets were forced into it.
    if (kind == 0)
        return false;
    for (const CustomParameterTarget& t : targets)
        if (t.parameterId == id)
            return true;
    return false;
}

bool CustomControlInfo::getChoiceText(int i, XjString& text) const
{
    const XjString* s = choices.stringAt(i);
    // text is overwritten in both cases, so a missing caption does not leave the caller's old text
    // behind.
    text = s != nullptr ? s->getText() : "";
    return s != nullptr;
}

void CustomControlInfo::setChoiceText(int i, const char* text)
{
    if (i < 0)
        return;
    // Padding stops at i entries, so setAt gets an index no greater than the count: for i = 3 on
    // an empty list, entries 0 to 2 become "unnamed" first.
    while (choices.count < i)
        choices.add("unnamed");
    choices.setAt(i, text != nullptr ? text : "");
}

float CustomControlInfo::targetValueForControl(int k, float value) const
{
    const CustomParameterTarget* t = getTarget(k);
    if (isStepSelector())
    {
        // Positions beyond the last are capped at 7; a negative one passes through and
        // positionValue answers 0 for it.
        const int p = std::min(paramToInt(value), CustomParameterTarget::kPositionCount - 1);
        return t != nullptr ? t->positionValue(p) : 0.0f;
    }
    // Outside step selectors, a missing target or a curve without a value hands the control value
    // back unchanged.
    float y = value;
    if (t == nullptr || !t->curveValue(value, y))
        return value;
    return y;
}

bool CustomControlInfo::controlValueForTarget(int k, float value, float& controlValue) const
{
    // Set up front so that each failing path returns the value itself; inverseCurveValue writes
    // its result only on success.
    controlValue = value;
    const CustomParameterTarget* t = getTarget(k);
    if (t == nullptr)
        return false;
    if (isStepSelector())
    {
        // The lowest matching position wins when several hold the same value. Unset entries are -1
        // and so cannot match a value in 0..1.
        for (int p = 0; p < CustomParameterTarget::kPositionCount; ++p)
        {
            if (std::fabs(t->positions[p] - value) <= kPositionTolerance)
            {
                controlValue = intToParam(p);
                return true;
            }
        }
        return false;
    }
    return t->inverseCurveValue(value, controlValue);
}
