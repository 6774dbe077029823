#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"

/** Up to four filter sections run as one unit over a 32-sample block. Coefficients come
    from BilinSection (b0, b1, a1) or BiquadSection (b0, b1, b2, a1, a2) designs. */
class FilterStack
{
public:
    /** Loads first-order coefficients (b0, b1, a1) into section index 0..3. */
    virtual void setBilinSection (int index, const float* coefficients);
    /** Loads second-order coefficients (b0, b1, b2, a1, a2) into section index 0..3. */
    virtual void setBiquadSection (int index, const float* coefficients);

protected:
    ~FilterStack() = default;
};

/** Four first-order sections in four lanes, evaluated together: the input enters
    section 3, which feeds 2, then 1, then 0; the stack adds 3 samples of delay. */
class BilinStack : public FilterStack
{
public:
    BilinStack() { clearState(); }
    void setBilinSection (int index, const float* coefficients) override;
    void process (float* block);
    void clearState();

private:
    float b0[4] = {1, 1, 1, 1}, b1[4] = {}, a1[4] = {};
    float x1[4], y1[4];
};

/** Four second-order sections in four lanes, evaluated together: the input enters
    section 3, which feeds 2, then 1, then 0; the stack adds 3 samples of delay. */
class BiquadStack : public FilterStack
{
public:
    BiquadStack() { clearState(); }
    void setBilinSection (int index, const float* coefficients) override;
    void setBiquadSection (int index, const float* coefficients) override;
    void process (float* block);
    void clearState();
    void setSectionIdentity (int index) { setSectionGain (index, 1.0f); }
    void setSectionInverted (int index) { setSectionGain (index, -1.0f); }
    void setSectionMuted (int index) { setSectionGain (index, 0.0f); }

private:
    void setSectionGain (int index, float gain);

    float b0[4] = {1, 1, 1, 1}, b1[4] = {}, b2[4] = {}, a1[4] = {}, a2[4] = {};
    float x1[4], x2[4], y1[4], y2[4];
};

/** Four first-order sections run one after the other (section 0 first), no added delay. */
class BilinStackNoDelay : public FilterStack
{
public:
    void setBilinSection (int index, const float* coefficients) override;
    void process (float* block);

private:
    BilinSection sections[4];
};

/** Four second-order sections run one after the other (section 0 first), no added delay. */
class BiquadStackNoDelay : public FilterStack
{
public:
    void setBilinSection (int index, const float* coefficients) override;
    void setBiquadSection (int index, const float* coefficients) override;
    void process (float* block);
    void setSectionIdentity (int index) { setSectionGain (index, 1.0f); }
    void setSectionInverted (int index) { setSectionGain (index, -1.0f); }
    void setSectionMuted (int index) { setSectionGain (index, 0.0f); }

private:
    void setSectionGain (int index, float gain);

    BiquadSection sections[4];
};
