/*
 * Runs four filter sections in series over a block, in two ways. The lane versions compute the
 * four sections together for each sample from the outputs of the previous sample, which costs 3
 * samples of delay. The no-delay versions pass the whole block through one section after another.
 * Coefficients are replaced without touching the filter history, so a section can be changed
 * between blocks while sound runs.
 */
#include "effects/models/FilterStack.h"

#include "effects/models/SampleBlock.h"

namespace
{
// The setters return on a bad index before reading the coefficient pointer.
bool validIndex (int index)
{
    return index >= 0 && index < 4;
}
} // namespace

// These defaults do nothing, so a second-order load into a first-order stack leaves its section as
// it was.
void FilterStack::setBilinSection (int, const float*) {}
void FilterStack::setBiquadSection (int, const float*) {}

//==============================================================================
void BilinStack::setBilinSection (int index, const float* c)
{
    if (!validIndex (index)) return;
    b0[index] = c[0];
    b1[index] = c[1];
    a1[index] = c[2];
}

void BilinStack::clearState()
{
    for (int l = 0; l < 4; ++l)
        x1[l] = y1[l] = 0.0f;
}

void BilinStack::process (float* block)
{
    for (int i = 0; i < kBlockSize; ++i)
    {
        // Section l takes the previous output of section l + 1; section 3 takes the input.
        const float v[4] = {y1[1], y1[2], y1[3], block[i]};
        // v was copied before any y1 changes, so the lanes don't depend on each other's order. A
        // sample entering at i reaches y1[3] at i, y1[2] at i + 1, y1[1] at i + 2 and y1[0] at i +
        // 3.
        for (int l = 0; l < 4; ++l)
        {
            // Feedback is added, so a1 must arrive with the sign this sum expects.
            const float y = b0[l] * v[l] + b1[l] * x1[l] + a1[l] * y1[l];
            x1[l] = v[l];
            y1[l] = y;
        }
        block[i] = y1[0];
    }
}

//==============================================================================
void BiquadStack::setBilinSection (int index, const float* c)
{
    if (!validIndex (index)) return;
    b0[index] = c[0];
    b1[index] = c[1];
    // The second-order terms are cleared, or those of an earlier biquad would stay active.
    b2[index] = 0.0f;
    a1[index] = c[2];
    a2[index] = 0.0f;
}

void BiquadStack::setBiquadSection (int index, const float* c)
{
    if (!validIndex (index)) return;
    b0[index] = c[0];
    b1[index] = c[1];
    b2[index] = c[2];
    a1[index] = c[3];
    a2[index] = c[4];
}

void BiquadStack::setSectionGain (int index, float gain)
{
    if (!validIndex (index)) return;
    b0[index] = gain;
    // With the other terms zero the output is gain times the input, whatever the histories hold.
    b1[index] = b2[index] = a1[index] = a2[index] = 0.0f;
}

void BiquadStack::clearState()
{
    for (int l = 0; l < 4; ++l)
        x1[l] = x2[l] = y1[l] = y2[l] = 0.0f;
}

void BiquadStack::process (float* block)
{
    for (int i = 0; i < kBlockSize; ++i)
    {
        const float v[4] = {y1[1], y1[2], y1[3], block[i]};
        for (int l = 0; l < 4; ++l)
        {
            const float y = b0[l] * v[l] + b1[l] * x1[l] + b2[l] * x2[l] + a1[l] * y1[l] + a2[l] * y2[l];
            // The older values move first; writing x1 or y1 earlier would lose the sample that x2
            // or y2 needs.
            x2[l] = x1[l];
            x1[l] = v[l];
            y2[l] = y1[l];
            y1[l] = y;
        }
        block[i] = y1[0];
    }
}

//==============================================================================
void BilinStackNoDelay::setBilinSection (int index, const float* c)
{
    if (!validIndex (index)) return;
    sections[index].b0 = c[0];
    sections[index].b1 = c[1];
    sections[index].a1 = c[2];
}

void BilinStackNoDelay::process (float* block)
{
    for (BilinSection& s : sections)
        s.process (block);
}

//==============================================================================
void BiquadStackNoDelay::setBilinSection (int index, const float* c)
{
    if (!validIndex (index)) return;
    // The third first-order value is a1, so it moves to place 3, behind a zero b2.
    const float full[5] = {c[0], c[1], 0.0f, c[2], 0.0f};
    setBiquadSection (index, full);
}

void BiquadStackNoDelay::setBiquadSection (int index, const float* c)
{
    if (!validIndex (index)) return;
    BiquadSection& s = sections[index];
    s.b0 = c[0];
    s.b1 = c[1];
    s.b2 = c[2];
    s.a1 = c[3];
    s.a2 = c[4];
}

void BiquadStackNoDelay::setSectionGain (int index, float gain)
{
    if (!validIndex (index)) return;
    sections[index].b0 = gain;
    sections[index].b1 = sections[index].b2 = sections[index].a1 = sections[index].a2 = 0.0f;
}

void BiquadStackNoDelay::process (float* block)
{
    for (BiquadSection& s : sections)
        s.process (block);
}
