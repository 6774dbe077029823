#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/ParamTableModel.h"

/** A table model whose setNativeParameter clamps a value to its entry before the model applies it. */
class TableModel : public ParamTableModel
{
public:
    /** Clamps native to its entry and returns its 0..1 value, applying it unless convertOnly;
        an index outside the table or a NaN is refused with 0 and changes nothing. */
    float setNativeParameter (int index, float native, int convertOnly) override;

protected:
    TableModel (const ParamDesc* table, int count, int category, unsigned char flags)
        : ParamTableModel (table, count, category, flags)
    {
    }
    /** Takes a clamped native value v and its 0..1 value n. */
    virtual void applyParameter (int index, float v, float n) = 0;
};

/** A setting that its smoothed value follows by 8 % a block, flushed to exactly 0 below 1e-6. */
struct SmoothedSetting
{
    float current = 0.0f;
    float target = 0.0f;
    float setting = 0.0f;

    /** Setting, target and value all at v. */
    void jump (float v) { current = target = setting = v; }
    /** New setting and target; the value glides there. */
    void set (float v) { target = setting = v; }
    /** One block's step; returns the new value. */
    float step();
};

/** Gives a section another one's rate and coefficients, keeping its own state. */
void copySectionDesign (BiquadSection& to, const BiquadSection& from);
void copySectionDesign (BilinSection& to, const BilinSection& from);
