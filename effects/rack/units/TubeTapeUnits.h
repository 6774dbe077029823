#pragma once

#include "effects/rack/units/StompWrapperUnits.h"

/*
    The colouring units around one studio model each: two tube distortions on the
    same model, a console and tape machine, and an exciter. Types 99 and 100 are the
    exciter and the console under other names.
*/

/** "Tube Overdrive" (type 75) and "Tube Saturator" (type 76): the tube model with its overdrive switch on or off. */
class EffTubeDistortion : public TableUnit<DizudodaWrapper>
{
public:
    explicit EffTubeDistortion (bool overdrive);
};

class EffTubeOverdrive : public EffTubeDistortion
{
public:
    EffTubeOverdrive() : EffTubeDistortion (true) {}
};

class EffTubeSaturator : public EffTubeDistortion
{
public:
    EffTubeSaturator() : EffTubeDistortion (false) {}
};

/** "Divari Vuroza Zaze+Zidirev" (type 69): console and tape; "Saturation" records hotter and plays back lower. */
class EffAnalogStudio : public TableUnit<DizudodaWrapper>
{
public:
    EffAnalogStudio();
    void setParameter (int index, float value) override;

protected:
    explicit EffAnalogStudio (const Table& table);
};

/** "Vedode Dedeva" (type 100): type 69 under another name. */
class EffDEVAnalogStudio : public EffAnalogStudio
{
public:
    EffDEVAnalogStudio();
};

/** "Vintage Enhancer" (type 68): the exciter; "Type" picks the model and its vocal mode together. */
class EffAnalogEnhancer : public TableUnit<DizudodaWrapper>
{
public:
    EffAnalogEnhancer();
    void setParameter (int index, float value) override;

protected:
    explicit EffAnalogEnhancer (const Table& table);
};

/** "Analog Enhancer" (type 99): type 68 under another name. */
class EffDEVAnalogEnhancer : public EffAnalogEnhancer
{
public:
    EffDEVAnalogEnhancer();
};

/** Registers the tube, tape and enhancer types, and the organ vibrato and rotating speaker (OrganUnits.h). */
void registerColourAndOrganUnits();
