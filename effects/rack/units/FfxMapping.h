#pragma once

/** A map from a normalised parameter value 0..1 to a value of the unit's own scale, and back. */
class FFXMapping
{
public:
    virtual ~FFXMapping() = default;
    virtual float map(float x) const = 0;
    virtual float unmap(float v) const = 0;
};

/** (1 - x) lo + x hi. */
class FFXMappingLinear : public FFXMapping
{
public:
    constexpr FFXMappingLinear(float low, float high) : lo(low), hi(high) {}
    float map(float x) const override;
    float unmap(float v) const override;

private:
    float lo, hi;
};

/** lo (hi / lo)^x. */
class FFXMappingExpon : public FFXMapping
{
public:
    constexpr FFXMappingExpon(float low, float high) : lo(low), hi(high) {}
    float map(float x) const override;
    float unmap(float v) const override;

private:
    float lo, hi;
};

/** ((1 - x) lo + x hi)^p. */
class FFXMappingPower : public FFXMapping
{
public:
    constexpr FFXMappingPower(float low, float high, float power) : lo(low), hi(high), p(power) {}
    float map(float x) const override;
    float unmap(float v) const override;

private:
    float lo, hi, p;
};
