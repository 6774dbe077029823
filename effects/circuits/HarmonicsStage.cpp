/*
 * Adds output-stage harmonics to one channel. process smooths the drive, derives a product signal
 * from the input according to the mode, filters it and adds it back to io. processAndMeter does
 * the same and then feeds the product's peak into a slowly falling meter. Filter memory, drive and
 * meter carry over between blocks, so each channel needs its own instance, while copySettings
 * keeps two instances alike in sound.
 */
#include "effects/circuits/HarmonicsStage.h"

#include <cmath>
#include <utility>

void HarmonicsStage::init()
{
    drive = driveTarget = driveSetting = driveFactorA = driveFactorB = driveScale = 1.0f;
    for (BilinSection* s : {&productFilter, &inputFilter, &outputFilter})
    {
        s->setIdentity();
        s->clearState();
    }
    colourFilter.clearState();
    meterLevel = 0.0f;
    setMode (1);
    setHarmonics (0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

void HarmonicsStage::setSampleRate (float rate)
{
    sampleRate = rate;
    // The new fs alone changes no coefficients. Re-applying the mode redesigns colourFilter;
    // whoever designed the other three sections has to design them again.
    productFilter.fs = inputFilter.fs = outputFilter.fs = colourFilter.fs = rate;
    setMode (mode);
}

void HarmonicsStage::setMode (int newMode)
{
    mode = newMode;
    switch (mode)
    {
        case 0:
            clipper.configure (1, 1.3f, -1.3f, 0.7f, -0.7f);
            colourFilter.setLowPass (5500.0f, 1.42f);
            break;
        case 1:
            clipper.configure (1, 16.0f, -12.0f, 0.0f, 0.0f);
            colourFilter.setLowPass (5500.0f, 1.42f);
            break;
        default:
            clipper.configure (1, 1.7f, -1.7f, 1.5f, -1.5f);
            colourFilter.setLowPass (8000.0f, 1.7f);
            break;
    }
}

void HarmonicsStage::setHarmonics (float c0, float c1, float c2, float c3, float c4, float c5)
{
    const float c[6] = {c0, c1, c2, c3, c4, c5};
    for (int i = 0; i < 6; ++i)
        harmonic[i] = c[i];
}

void HarmonicsStage::copySettings (const HarmonicsStage& other)
{
    sampleRate = other.sampleRate;
    clipper = other.clipper;
    // Coefficients are copied one by one because assigning a whole section would also overwrite
    // this channel's filter memory.
    for (auto [to, from] : {std::pair {&productFilter, &other.productFilter}, {&inputFilter, &other.inputFilter},
                            {&outputFilter, &other.outputFilter}})
    {
        to->fs = from->fs;
        to->b0 = from->b0;
        to->b1 = from->b1;
        to->a1 = from->a1;
    }
    colourFilter.fs = other.colourFilter.fs;
    colourFilter.b0 = other.colourFilter.b0;
    colourFilter.b1 = other.colourFilter.b1;
    colourFilter.b2 = other.colourFilter.b2;
    colourFilter.a1 = other.colourFilter.a1;
    colourFilter.a2 = other.colourFilter.a2;
    mode = other.mode;
    for (int i = 0; i < 6; ++i)
        harmonic[i] = other.harmonic[i];
    driveScale = other.driveScale;
    // Keeps the value before this channel's own factors. With a source target of 2 and factors of
    // 0.5 and 1 here, the setting is 2 and the target 1.
    driveSetting = other.driveTarget;
    driveTarget = other.driveTarget * driveFactorA * driveFactorB;
}

void HarmonicsStage::process (SampleBlock& io, SampleBlock& product)
{
    inputFilter.process (io);
    // One step per block, so the gain is constant within a block and moves 8 % of the way to its
    // target each time.
    drive += (driveTarget - drive) * 0.08f;
    if (std::fabs (drive) < 1e-6f) drive = 0.0f;
    const float g = drive * driveScale;
    const float* c = harmonic;
    switch (mode)
    {
        case 0:
            copyScaledBlock (product, io, g);
            clipper.process (product, kBlockSize);
            colourFilter.process (product);
            for (int n = 0; n < kBlockSize; ++n)
            {
                const float x = product[n];
                // There is no constant or linear term, so silence adds nothing and quiet input
                // adds very little: with c[0] at 0.2 and the rest 0, 0.5 gives 0.05.
                product[n] = x * x * (c[0] + c[1] * x + c[2] * x * x);
            }
            break;
        case 1:
            copyScaledBlock (product, io, g);
            // The filter runs before the clipper here, unlike in the other modes, and the harmonic
            // coefficients play no part.
            colourFilter.process (product);
            clipper.processDifference (product, kBlockSize);
            break;
        default:
            // Here io itself is driven and clipped, and the product is copied from it afterwards,
            // so the polynomial sees the clipped signal.
            scaleBlock (io, g);
            clipper.process (io, kBlockSize);
            product.copyFrom (io);
            colourFilter.process (product);
            for (int n = 0; n < kBlockSize; ++n)
            {
                const float x = product[n];
                product[n] = x * x * (c[0] + x * (c[1] + x * (c[2] + x * (c[3] + x * (c[4] + x * c[5])))));
            }
            break;
    }
    productFilter.process (product);
    accumulateBlock (io, product);
    outputFilter.process (io);
}

float HarmonicsStage::processAndMeter (SampleBlock& io, SampleBlock& product)
{
    process (io, product);
    // The meter accumulates. With a steady peak of 0.1 it returns 0.05, then about 0.0998, and
    // settles near 10 at the lower rates.
    const float level = 0.5f * blockPeak (product) + meterLevel;
    // Blocks are shorter in time at higher rates, so each one takes away less.
    meterLevel = level * (sampleRate <= 48000.0f ? 0.995f : 0.9978f);
    if (meterLevel < 1e-7f) meterLevel = 0.0f;
    return level;
}

// Lets the meter fall without processing audio, faster per call than processAndMeter does.
float HarmonicsStage::decayMeter()
{
    meterLevel -= 0.02f * meterLevel;
    if (meterLevel < 1e-7f) meterLevel = 0.0f;
    return meterLevel;
}

void HarmonicsStage::reset()
{
    // The drive, its target and the mode are kept, so a glide in progress goes on from where it
    // was.
    productFilter.clearState();
    inputFilter.clearState();
    outputFilter.clearState();
    colourFilter.clearState();
    meterLevel = 0.0f;
}
