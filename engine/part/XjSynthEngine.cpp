/*
 * Keeps the custom controls and translates between their values and those of the parameters they
 * target. A control value passes through the control's curve to each target, and the reverse path
 * derives a control value from what the targets currently hold; scenes store the derived values
 * and recall them as ordinary parameter changes. Slot edits such as storing, swapping and
 * resetting wait for stateLock, while the value paths only try it and give up when it is busy. A
 * learn is armed for one slot and ends with the first parameter the listener accepts.
 */
#include "engine/part/XjSynthEngine.h"

#include "foundation/ChoiceValues.h"

#include <atomic>
#include <algorithm>
#include <cmath>

namespace
{
// Neighbouring floats from 0.125 up already lie further apart than this, so in that range a match
// means equal values.
constexpr float kMatchTolerance = 0.00000001f;
}

XjSynthEngine::XjSynthEngine(void* plug, int programCount, int parameterCount, int base, int pendingId)
    : XjEngine(plug, programCount, parameterCount),
      enabled(base > 0 ? 1 : 0),
      customControlBase(base),
      pendingParameterId(pendingId)
{
    // The remap array has no initializer of its own, so its pairs are set to -1 here.
    clearRemap();
}

XjSynthEngine::~XjSynthEngine() = default;

//==============================================================================
bool XjSynthEngine::tryCopyCustomControl(int i, CustomControlInfo& copy)
{
    // The slot is checked first, so a bad index never takes the lock; on false, copy is left
    // untouched.
    if (!validSlot(i) || !stateLock.try_lock())
        return false;
    copy = controls[i];
    stateLock.unlock();
    return true;
}

bool XjSynthEngine::storeCustomControl(int i, const CustomControlInfo& control)
{
    if (!validSlot(i))
        return false;
    std::lock_guard<std::recursive_mutex> guard(stateLock);
    controls[i] = control;
    return true;
}

bool XjSynthEngine::hasCustomControls()
{
    if (enabled == 0)
        return false;
    for (const CustomControlInfo& c : controls)
        if (c.kind != 0)
            return true;
    return false;
}

// A control with two targets for the same id is counted twice: if control 3 is the first holder
// and has two, both n = 0 and n = 1 return 3.
int XjSynthEngine::findControlTargeting(int id, int n)
{
    int seen = 0;
    for (int i = 0; i < kControlCount; ++i)
        for (const CustomParameterTarget& t : controls[i].targets)
            if (t.parameterId == id && seen++ == n)
                return i;
    return -1;
}

bool XjSynthEngine::findTargetByParameter(int id, CustomParameterTarget& target)
{
    for (const CustomControlInfo& c : controls)
        for (const CustomParameterTarget& t : c.targets)
            if (t.parameterId == id)
            {
                target = t;
                return true;
            }
    return false;
}

bool XjSynthEngine::swapCustomControls(int a, int b)
{
    if (!validSlot(a) || !validSlot(b))
        return false;
    std::lock_guard<std::recursive_mutex> guard(stateLock);
    std::swap(controls[a], controls[b]);
    // Scene values are stored by slot, so they must move with the controls or each scene would
    // recall the other control's value.
    for (auto& scene : sceneValues)
        std::swap(scene[a], scene[b]);
    return true;
}

bool XjSynthEngine::moveToBottomLayer(int i)
{
    if (!validSlot(i))
        return false;
    std::lock_guard<std::recursive_mutex> guard(stateLock);
    const int layer = controls[i].layer;
    // Layers 0, 1, 2, 3 with i on layer 2 become 1, 2, 0, 3. Controls above i, or sharing its
    // layer, keep theirs, and the pages are not told apart.
    for (CustomControlInfo& c : controls)
        if (c.layer < layer)
            ++c.layer;
    controls[i].layer = 0;
    return true;
}

bool XjSynthEngine::getPageTitle(int page, XjString& text)
{
    const XjString* title = page >= 0 && page < kPageCount ? pageTitles.stringAt(page) : nullptr;
    // The text is written in every case: a page without a title gives an empty string and true, a
    // page out of range an empty string and false.
    text = title != nullptr ? title->getText() : "";
    return page >= 0 && page < kPageCount;
}

bool XjSynthEngine::setPageTitle(int page, const char* text)
{
    if (page < 0 || page >= kPageCount)
        return false;
    pageTitles.setAt(page, text != nullptr ? text : "");
    return true;
}

void XjSynthEngine::resetCustomControls(int which)
{
    std::lock_guard<std::recursive_mutex> guard(stateLock);
    for (CustomControlInfo& c : controls)
    {
        const bool multi = c.page == kMultiPage;
        if (which == 2 || (which == 0 && multi) || (which == 1 && !multi))
            c.reset(true, true);
    }
    // A learn still armed could otherwise add a target to a slot that was just emptied.
    std::atomic_ref<int>(learningControl).store(-1);
    if (which == 1 || which == 2)
        pageTitles.removeAll();
}

//==============================================================================
void XjSynthEngine::clearRemap()
{
    remapCount = 0;
    for (auto& entry : remap)
        entry[0] = entry[1] = -1;
}

bool XjSynthEngine::addRemapEntry(int archiveIndex, int slot)
{
    // The table keeps 127 pairs, one short of the slots, as documents have always been read:
    // an element placed after the 127th finds no pair and is dropped.
    if (remapCount >= kControlCount - 1)
        return false;
    remap[remapCount][0] = archiveIndex;
    remap[remapCount][1] = slot;
    ++remapCount;
    return true;
}

int XjSynthEngine::remapControlIndex(int n, bool strict) const
{
    // An index of 200 is looked up as 127. With duplicate archive indices the pair added first
    // wins.
    n = std::clamp(n, 0, kControlCount - 1);
    for (int e = 0; e < remapCount; ++e)
        if (remap[e][0] == n)
            return remap[e][1];
    return strict ? -1 : n;
}

bool XjSynthEngine::isControlSelected(int i) const
{
    // An empty table means that no selection was made, so every control counts as selected.
    if (remapCount == 0)
        return true;
    for (int e = 0; e < remapCount; ++e)
        if (remap[e][0] == i)
            return true;
    return false;
}

int XjSynthEngine::nextFreeSlot(int from) const
{
    for (int i = std::max(from, 0); i < kControlCount; ++i)
        if (controls[i].kind == 0)
            return i;
    return -1;
}

//==============================================================================
bool XjSynthEngine::controlValueOf(const CustomControlInfo& control, float& value)
{
    if (control.isStepSelector())
    {
        value = 0.0f;
        // The first position that all targets match wins. When none matches, the value stays 0 and
        // the call still succeeds, so the result alone does not tell whether a position was found.
        for (int p = 0; p < CustomParameterTarget::kPositionCount; ++p)
        {
            bool all = true;
            for (const CustomParameterTarget& t : control.targets)
                all = all && std::fabs(t.positions[p] - getParameter(t.parameterId)) <= kMatchTolerance;
            if (all)
            {
                value = intToParam(p);
                return true;
            }
        }
        return true;
    }
    if (control.targets.empty())
        return false;
    // The first target with a non-zero direction represents the control; if there is none, target
    // 0 does.
    int k = 0;
    for (int i = 0; i < control.getTargetCount(); ++i)
        if (control.targets[size_t(i)].getDirection() != 0)
        {
            k = i;
            break;
        }
    return control.controlValueForTarget(k, getParameter(control.getTargetParameter(k)), value);
}

bool XjSynthEngine::getControlValue(int i, float& value)
{
    CustomControlInfo copy;
    return tryCopyCustomControl(i, copy) && controlValueOf(copy, value);
}

float XjSynthEngine::targetValueForControl(int i, int k, float x, bool& ok)
{
    // Runs on the audio thread: reads the control in place under a lock it only tries.
    ok = false;
    if (!validSlot(i) || !stateLock.try_lock())
        return x;
    const float y = controls[i].targetValueForControl(k, x);
    stateLock.unlock();
    ok = true;
    return y;
}

void XjSynthEngine::driveControlTargets(int i, float x)
{
    if (!isCustomControlsEnabled() || !validSlot(i))
        return;
    // Reads one target at a time under a lock it only tries; the stores run outside it, since
    // they reach the parameter listeners.
    for (int k = 0;; ++k)
    {
        // The lock is released between targets, so the list may change meanwhile and the count is
        // tested anew for each k. If the lock is busy partway, the targets already moved keep
        // their new values.
        if (!stateLock.try_lock())
            return;
        const bool exists = k < controls[i].getTargetCount();
        const int id = exists ? controls[i].getTargetParameter(k) : -1;
        const float y = exists ? controls[i].targetValueForControl(k, x) : x;
        stateLock.unlock();
        if (!exists)
            return;
        // Targets that are custom controls themselves are skipped, so one control does not set
        // another from here.
        const bool isControl = id >= customControlBase && id < customControlBase + kControlCount;
        if (!isControl)
            setParameterAndNotify(id, y, 0);
    }
}

bool XjSynthEngine::controlValueForTarget(int i, int k, float value, float& controlValue)
{
    controlValue = value;
    CustomControlInfo copy;
    return tryCopyCustomControl(i, copy) && copy.controlValueForTarget(k, value, controlValue);
}

//==============================================================================
bool XjSynthEngine::storeScene(int s)
{
    if (s < 0 || s >= kSceneCount)
        return false;
    // Clearing first leaves 0 for each control that takes no targets or yields no value.
    clearScene(s);
    // Scenes may be stored and recalled where parameter changes are applied: the controls are
    // read in place under a lock that is only tried, never copied.
    if (stateLock.try_lock())
    {
        for (int i = 0; i < kControlCount; ++i)
        {
            float value = 0.0f;
            if (controls[i].takesTargets() && controlValueOf(controls[i], value))
                sceneValues[s][i] = value;
        }
        stateLock.unlock();
    }
    sceneUsed[s] = 1;
    return true;
}

bool XjSynthEngine::recallScene(int s, int previous)
{
    if (s < 0 || s >= kSceneCount || sceneUsed[s] == 0 || !stateLock.try_lock())
        return false;
    // The choice of controls is noted under the lock and applied after it is released, because the
    // setter reaches listeners.
    bool recalled[kControlCount] = {};
    bool differs = false;
    for (int i = 0; i < kControlCount; ++i)
    {
        const CustomControlInfo& c = controls[i];
        if (!c.takesTargets() || CustomControlInfo::isSceneControlKind(c.kind) || c.page == kMultiPage)
            continue;
        recalled[i] = true;
        differs = differs || getParameter(customControlBase + i) != sceneValues[s][i];
    }
    stateLock.unlock();
    // Recalling the scene that is already current does nothing unless a recalled control has moved
    // since; a different scene is applied even when its values are equal.
    if (s == previous && !differs)
        return false;
    for (int i = 0; i < kControlCount; ++i)
        if (recalled[i])
            setParameterAndNotify(customControlBase + i, sceneValues[s][i], 1);
    return true;
}

bool XjSynthEngine::clearScene(int s)
{
    if (s < 0 || s >= kSceneCount)
        return false;
    std::fill(std::begin(sceneValues[s]), std::end(sceneValues[s]), 0.0f);
    sceneUsed[s] = 0;
    return true;
}

void XjSynthEngine::clearAllScenes()
{
    for (int s = 0; s < kSceneCount; ++s)
        clearScene(s);
}

int XjSynthEngine::countUsedScenes() const
{
    // Counts entries equal to 1, the value storeScene writes, so a new kind of mark would need a
    // change here.
    return int(std::count(std::begin(sceneUsed), std::end(sceneUsed), 1));
}

float XjSynthEngine::getSceneValue(int s, int i) const
{
    return s >= 0 && s < kSceneCount && validSlot(i) ? sceneValues[s][i] : 0.0f;
}

bool XjSynthEngine::captureSceneTargets(int i, int s)
{
    // Here s is a position within the targets of a step selector, bounded by kPositionCount, and
    // not an index into sceneValues.
    if (!validSlot(i) || s < 0 || s >= CustomParameterTarget::kPositionCount)
        return false;
    std::lock_guard<std::recursive_mutex> guard(stateLock);
    if (!controls[i].isStepSelector())
        return false;
    for (CustomParameterTarget& t : controls[i].targets)
        t.positions[s] = getParameter(t.parameterId);
    return true;
}

bool XjSynthEngine::clearSceneTargets(int i, int s)
{
    if (!validSlot(i) || s < 0 || s >= CustomParameterTarget::kPositionCount)
        return false;
    std::lock_guard<std::recursive_mutex> guard(stateLock);
    // A position of -1 means unset; areSceneTargetsSet tests against -0.5, halfway between that
    // mark and 0.
    for (CustomParameterTarget& t : controls[i].targets)
        t.positions[s] = -1.0f;
    return true;
}

bool XjSynthEngine::areSceneTargetsSet(int i, int s)
{
    CustomControlInfo copy;
    // A busy lock also gives false, so false does not prove that a position is unset.
    if (s < 0 || s >= CustomParameterTarget::kPositionCount || !tryCopyCustomControl(i, copy) ||
        !copy.isStepSelector() || copy.targets.empty())
        return false;
    for (const CustomParameterTarget& t : copy.targets)
        if (t.positions[s] < -0.5f)
            return false;
    return true;
}

//==============================================================================
bool XjSynthEngine::beginCustomControlLearn(int i)
{
    if (!validSlot(i))
        return false;
    // Beginning a learn while another is armed replaces it, since only one slot is remembered.
    std::atomic_ref<int>(learningControl).store(i);
    return true;
}

bool XjSynthEngine::completeCustomControlLearn(int id, float value)
{
    // Every parameter change asks, on any thread, while a restore may reset the learn.
    const int i = std::atomic_ref<int>(learningControl).load();
    // With no learn armed this returns without taking the lock. A refused parameter leaves the
    // learn armed for the next change.
    if (i < 0 || learnListener == nullptr || !learnListener->acceptsLearnTarget(id))
        return false;
    {
        std::lock_guard<std::recursive_mutex> guard(stateLock);
        controls[i].addTarget(id, false);
    }
    // The learn is disarmed before the listener hears of it, so a parameter change made inside
    // learnCompleted does not add a second target. The lock is already released by then.
    std::atomic_ref<int>(learningControl).store(-1);
    learnListener->learnCompleted(i, id, value);
    return true;
}
