#pragma once

#include "effects/models/TEffect.h"

/**
    A model whose parameters are one fixed table: getInfo reports the table with the model's
    category, flag byte and delay memory (latency 0), and setParameter converts a 0..1 value
    through the table before setNativeParameter applies it.
*/
class ParamTableModel : public TEffect
{
public:
    void getInfo (ModelInfo& info) override;
    /** The native value of a 0..1 value; indexes outside the table answer 0. */
    float setParameter (int index, float value, int convertOnly) override;

protected:
    /** table: numParams entries; memoryBytes: the delay memory getInfo adds to maxBlock. */
    ParamTableModel (const ParamDesc* table, int numParams, int category, unsigned char flags, int memoryBytes = 0);

    const ParamDesc* const params;
    const int numParams;

private:
    const int category;
    const unsigned char flags;
    const int memoryBytes;
};
