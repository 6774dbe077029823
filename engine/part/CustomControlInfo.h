#pragma once

#include "foundation/Polyline2D.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"

#include <vector>

/**
    One parameter driven by a custom control: the response curve (x = control
    value, y = target value), the parameter id and, for step selectors, one
    value per position (-1 means not set).
*/
class CustomParameterTarget : public Polyline2D
{
public:
    static constexpr int kPositionCount = 8;

    /** The curve (0, 0), (1, 1), parameter 0, every position unset. */
    CustomParameterTarget();
    CustomParameterTarget(const CustomParameterTarget& other);
    CustomParameterTarget& operator=(const CustomParameterTarget& other);
    ~CustomParameterTarget() override;

    /** The curve's y at x clamped to 0..1; false (x unchanged) when the curve gives no value. */
    bool curveValue(float x, float& y) const;
    /** The x at which the curve reaches y, clamped to 0..1; false when no segment reaches y. */
    bool inverseCurveValue(float y, float& x) const;
    /** Position p's value clamped to 0..1; an unset position gives 0. */
    float positionValue(int p) const;

    int parameterId = 0;
    float positions[kPositionCount];
};

/**
    One custom control of an engine: its look on its page (position, size,
    caption, style), its kind and the parameters it drives.
*/
class CustomControlInfo
{
public:
    CustomControlInfo();
    CustomControlInfo(const CustomControlInfo& other) = default;
    CustomControlInfo& operator=(const CustomControlInfo& other) = default;

    /** Kinds are 0 (a free slot) to kKindCount - 1; pages 0 to kLastPage. */
    static constexpr int kKindCount = 35;
    static constexpr int kLastPage = 9;
    /** The page area that positions lie in; the widest control (width -1 gives the kind's own). */
    static constexpr int kPageWidth = 900;
    static constexpr int kPageHeight = 700;
    static constexpr int kMaxWidth = 900;

    /** Kinds that take no targets (labels, frames, pictures). */
    static bool kindTakesNoTargets(int kind);
    /** Step selectors: the value picks one of up to eight positions. */
    static bool isStepSelectorKind(int kind);
    /** Scene controls: take targets but scenes skip them. */
    static bool isSceneControlKind(int kind);

    bool takesTargets() const { return !kindTakesNoTargets(kind); }
    bool isStepSelector() const { return isStepSelectorKind(kind); }

    /** Back to a free control; targets and position cleared when asked. */
    void reset(bool clearTargets, bool clearPosition);
    /** Adds a target with the identity curve; see addTargetCurve. */
    int addTarget(int id, bool force);
    /**
        When the kind takes targets or force is set: a target with the same id gets
        the new curve and positions, else a copy is appended. Returns the target's
        index (the last index when nothing was added).
    */
    int addTargetCurve(const CustomParameterTarget& target, bool force);
    int getTargetCount() const { return static_cast<int>(targets.size()); }
    /** Target i, or null. */
    const CustomParameterTarget* getTarget(int i) const;
    CustomParameterTarget* getTarget(int i);
    /** The parameter id of target i, -1 when there is none. */
    int getTargetParameter(int i) const;
    bool copyTarget(int i, CustomParameterTarget& target) const;
    bool setTarget(int i, const CustomParameterTarget& target);
    bool removeTarget(int i);
    void removeAllTargets() { targets.clear(); }
    /** Sets point k of target i, appending points until it exists. */
    bool setTargetPoint(int i, int k, float x, float y);
    /** Sets the kind; a kind without targets (or a scene control) drops the targets. */
    void setKind(int newKind);
    /** Non-zero kind and a target with that parameter id. */
    bool hasTargetParameter(int id) const;

    /** Caption of position i ("" when missing); false when missing. */
    bool getChoiceText(int i, XjString& text) const;
    /** Sets caption i, padding with "unnamed" entries. */
    void setChoiceText(int i, const char* text);
    int getChoiceCount() const { return choices.count; }
    /** Most captions a document may give one control. */
    static constexpr int kMaxChoices = 128;

    /** Target k's value for control value x; false (x unchanged) when nothing maps it. */
    float targetValueForControl(int k, float x) const;
    /** The control value that gives target k the value; false with the value itself when none fits. */
    bool controlValueForTarget(int k, float value, float& controlValue) const;

    XjString label;
    int showName = 1;
    int x = 0;
    int y = 0;
    int markLeft = 0;
    int markRight = 0;
    int labelOffset = 0;
    int width = 0;
    int style = 0;
    int polarity = 0;
    int labelSize = 2;
    int preferredTarget = 0;
    int kind = 0;
    XjStringList choices;
    std::vector<CustomParameterTarget> targets;
    int page = 0;
    int layer = 0;
};
