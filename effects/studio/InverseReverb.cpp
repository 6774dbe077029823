/*
 * Builds a swelling reverb from two banks of fixed taps whose table numbers are multiplied by one
 * time scale. Each input side passes predelay and two all-passes into its own line; the first bank
 * spreads both lines over two sums, which are band-passed into a second pair of lines, and the
 * second bank forms the outputs. Parameter changes act at once on filters, modulation and
 * predelay, but a new time goes through requestRebuild because it moves every line and tap length.
 * While the fade factor is zero, process leaves the delay network alone.
 */
#include "effects/studio/InverseReverb.h"

#include <algorithm>
#include <cmath>

namespace
{
// Row order must match the Param enum in the header, since both are addressed by the same index.
const ParamDesc kParams[] = {
    {{1, 0.1f, 1.5f}, "Time", "Sec"},
    {{0, 0.0f, 100.0f}, "Diffusion", "%"},
    {{1, 720.0f, 18000.0f}, "High", "Hz"},
    {{0, 0.0f, 100.0f}, "Wet", "%"},
    {{0, 0.0f, 0.5f}, "Predelay", "Sec"},
    {{1, 30.0f, 720.0f}, "Low", "Hz"},
    {{0, 0.0f, 100.0f}, "Spin", "%"},
    {{0, 0.0f, 100.0f}, "Wander", "%"},
    {{0, 0.0f, 100.0f}, "Dry", "%"},
    {{2, 0.0f, 1.0f}, "Predelay Sync", nullptr},
    {{2, 0.0f, 8.0f}, "Predelay BPM", nullptr},
    {{0, -1.0f, 1.0f}, "Mix Offset", nullptr},
    {{2, 0.0f, 1.0f}, "Time Sync", nullptr},
    {{2, 0.0f, 11.0f}, "Time BPM", nullptr},
};
static_assert (sizeof (kParams) / sizeof (kParams[0]) == InverseReverb::kNumParams);

// The six lines hold 2 * 65536 + 4 * 131072 samples and the four all-passes 4 * 4096, together
// 671744; at 4 bytes each that is this figure. It has to follow a change of those sizes.
constexpr int kDelayMemoryBytes = 2686976;

/** Fractions of a four-beat bar by Time BPM entry. */
constexpr float kBarFractions[12] = {0.0416667f, 0.0625f, 0.09375f, 0.0833333f, 0.125f, 0.1875f,
                                     0.166667f, 0.25f, 0.375f, 0.333333f, 0.5f, 0.75f};

// One reading point of the first bank. The number is in table units and becomes samples only after
// scaling in rebuildGeometry.
struct Tap
{
    bool rightLine;
    bool intoQ;
    int number;
    float gain;
    /** 0 fixed; +-1 LFO A, +-2 LFO B with the sign of the depth term. */
    int lfo;
};

/** In processing order: line L into P, line L into Q, line R into P, line R into Q. The first
    tap of P and of Q replaces the sum; all others add. */
constexpr Tap kFirst[39] = {
    {false, false, 5449, 0.58917236f, 0}, {false, false, 601, 0.23904419f, 1}, {false, false, 709, -0.23925781f, 2},
    {false, false, 901, 0.31872559f, 0}, {false, false, 1193, -0.23925781f, 0}, {false, false, 1783, 0.31872559f, 0},
    {false, false, 2113, 0.39712524f, 0}, {false, false, 4024, -0.29248047f, 0}, {false, false, 4399, -0.43252563f, 0},
    {false, false, 5329, 0.6114502f, 0},

    {false, true, 5054, 0.47088623f, 0}, {false, true, 2053, -0.14932251f, -1}, {false, true, 2339, 0.2975769f, 0},
    {false, true, 2873, 0.2975769f, 0}, {false, true, 3187, 0.39712524f, 0}, {false, true, 3289, -0.29779053f, 0},
    {false, true, 3433, 0.39712524f, 0}, {false, true, 3609, 0.40036011f, 0}, {false, true, 4489, -0.36129761f, 0},
    {false, true, 4904, -0.47195435f, 0},

    {true, false, 121, 0.14910889f, 1}, {true, false, 1991, 0.14910889f, 2}, {true, false, 2257, -0.29779053f, 0},
    {true, false, 2693, -0.22323608f, 0}, {true, false, 2971, 0.39712524f, 0}, {true, false, 3067, 0.2975769f, 0},
    {true, false, 3355, -0.39364624f, 0}, {true, false, 4215, 0.27709961f, 0}, {true, false, 4710, 0.39935303f, 0},
    {true, false, 4740, -0.45526123f, 0},

    {true, true, 811, -0.23925781f, -1}, {true, true, 1003, -0.23925781f, 0}, {true, true, 1219, 0.23904419f, 0},
    {true, true, 1321, -0.31893921f, 0}, {true, true, 1903, 0.31872559f, 0}, {true, true, 2245, -0.39477539f, 0},
    {true, true, 4565, 0.33279419f, 0}, {true, true, 5460, -0.63775635f, 0}, {true, true, 5510, 0.64715576f, 0},
};

// One reading point of the second bank, in the same units as Tap. Gains climb from 0.11 to 1, and
// the two unity taps at 14990, one per line, coincide as the closing echo.
struct SecondTap
{
    bool right;
    bool lineD;
    int number;
    float gain;
};

/** Per output the line-C tap at 14990 comes first and replaces the block. */
constexpr SecondTap kSecond[34] = {
    {false, false, 14990, 1.0f}, {false, false, 1100, 0.11f}, {false, false, 2674, 0.11f}, {false, false, 4108, 0.15f},
    {false, false, 6238, 0.18f}, {false, false, 8078, 0.22f}, {false, false, 9928, 0.26f}, {false, false, 11384, 0.333f},
    {false, false, 13137, 0.4444f}, {false, true, 2612, 0.12f}, {false, true, 3438, 0.15f}, {false, true, 5258, 0.18f},
    {false, true, 6908, 0.22f}, {false, true, 8990, 0.26f}, {false, true, 10298, 0.333f}, {false, true, 12379, 0.4444f},
    {false, true, 14990, 1.0f},

    {true, false, 14990, 1.0f}, {true, false, 548, 0.11f}, {true, false, 2704, 0.11f}, {true, false, 4636, 0.15f},
    {true, false, 6124, 0.18f}, {true, false, 7654, 0.22f}, {true, false, 9358, 0.26f}, {true, false, 11260, 0.333f},
    {true, false, 13137, 0.4444f}, {true, true, 2540, 0.12f}, {true, true, 4174, 0.15f}, {true, true, 6034, 0.18f},
    {true, true, 7700, 0.22f}, {true, true, 9566, 0.26f}, {true, true, 11428, 0.333f}, {true, true, 13137, 0.4444f},
    {true, true, 14990, 1.0f},
};
// Rows 0 to 16 form the left output and 17 to 33 the right. runSecondTaps selects by this
// position, so the two groups must stay unmixed.
constexpr int kSecondLeft = 17;
} // namespace

// The initial call to setSampleRate computes the first geometry directly, so the lines have valid
// lengths before any block is processed.
InverseReverb::InverseReverb()
    : RebuildingReverb (kParams, kNumParams, kDelayMemoryBytes), lineL (std::make_unique<BasicDelay> (65536)), lineR (std::make_unique<BasicDelay> (65536)),
      lineC (std::make_unique<BasicDelay> (131072)), lineD (std::make_unique<BasicDelay> (131072)),
      predelayL (std::make_unique<BasicDelay> (131072)), predelayR (std::make_unique<BasicDelay> (131072))
{
    predelayL->coefficient = predelayR->coefficient = 0.0f;
    lfoA.configure (3, 1.0f, 0.5f);
    lfoB.configure (3, 1.0f, 0.5f);
    setSampleRate (44100.0f, 2, 2);
    reset();
}

// Numbered 0 and 1 for the left pair, 2 and 3 for the right; other numbers return 0.
int InverseReverb::getDiffuserDelay (int i) const
{
    const AllPass* d[4] = {&diffL1, &diffL2, &diffR1, &diffR2};
    return i >= 0 && i < 4 ? d[i]->getDelay() : 0;
}

void InverseReverb::rebuildGeometry()
{
    // Linear in the normalised time. At 44.1 kHz the scale runs from 0.2 at time 0 through 1.1 at
    // 0.5 to 2.0 at 1, so the last echo at 14990 falls at about 2998, 16489 and 29980 samples.
    const float x = (currentTime.load (std::memory_order_acquire) * 4.0816329e-5f + 4.5351476e-6f) * sampleRate;
    timeScale = x;
    // Rounds down to whole samples; table numbers therefore keep their proportions only to within
    // a sample.
    auto len = [x] (int n) { return static_cast<int> (x * float (n)); };
    diffL1.setDelay (len (224));
    diffL2.setDelay (len (369));
    diffR1.setDelay (len (194));
    diffR2.setDelay (len (304));
    lineL->setDelay (len (7400));
    lineR->setDelay (len (7400));
    lineC->setDelay (len (15000));
    lineD->setDelay (len (15000));
    // Above 192 kHz the longest taps would pass their rings: they stop at the ring's end.
    const int firstLimit = lineL->getSize() - kBlockSize - 4;
    // The second bank reads whole blocks at fixed offsets, so one block of room is enough. The
    // first bank keeps four samples more, the same limit runFirstTaps applies to its moving taps.
    const int secondLimit = lineC->getSize() - kBlockSize;
    for (int i = 0; i < kFirstTaps; ++i)
        firstOffsets[i] = std::min (len (kFirst[i].number), firstLimit);
    for (int i = 0; i < kSecondTaps; ++i)
        secondOffsets[i] = std::min (len (kSecond[i].number), secondLimit);
}

void InverseReverb::updateMix()
{
    const float m = std::clamp (mixOffset + mix, 0.0f, 1.0f);
    wetTarget = m * levelSetting;
    dryTarget = 1.0f - m;
}

// Works out the normalised time, from the knob or from tempo, and asks for a rebuild only when it
// differs from the one in use.
void InverseReverb::updateTime()
{
    float a = timeSetting;
    if (timeSync)
    {
        // A four-beat bar lasts 240 / tempo seconds: half a bar at 120 BPM is 1 s. Halving or
        // doubling folds the result into 0.1 to 1.5 s while keeping its rhythmic relation; the
        // loops need a finite, positive tempo to end.
        float b = barFraction * 240.0f / tempo;
        while (b > 1.5f)
            b *= 0.5f;
        while (b < 0.1f)
            b *= 2.0f;
        // Inverts the logarithmic Time range: the factor is 1 / ln(15), so 0.1 s gives 0, 1 s
        // gives about 0.85 and 1.5 s gives 1.
        a = std::log (10.0f * b) * 0.36926937f;
    }
    if (a == currentTime.load (std::memory_order_acquire)) return;
    // Has to come before the request, because rebuildGeometry reads the time from here; release
    // and acquire make the new value visible to another thread.
    currentTime.store (a, std::memory_order_release);
    requestRebuild();
}

void InverseReverb::updateBandPass()
{
    // The toolkit's band-pass prewarps its upper edge, kept below half the rate.
    bandPassC.setBandPassEdges (lowHz, highHz);
    bandPassD.fs = bandPassC.fs;
    // Copies five consecutive values starting at b0, so the section must keep its coefficients in
    // that layout. The filter memory is not part of the copy.
    std::copy (bandPassC.coefficients(), bandPassC.coefficients() + 5, &bandPassD.b0);
}

void InverseReverb::updateDiffusion()
{
    // The magnitude stays at 0.725 or below, short of the 1.0 at which an all-pass would stop
    // decaying.
    diffL1.coefficient = diffR1.coefficient = -0.725f * diffusion;
    diffL2.coefficient = diffR2.coefficient = -0.64f * diffusion;
}

void InverseReverb::updateModulation()
{
    const float r = 0.1f * std::pow (20.0f, spin);
    depth = std::min (static_cast<int> (wander * 16.0f / r), 64);
    lfoA.configure (3, 0.9f * r, 0.5f);
    lfoB.configure (3, 1.1f * r, 0.5f);
}

void InverseReverb::updatePredelay()
{
    const int samples = reverbPredelaySamples (predelaySeconds, predelaySync, beatLength, tempo, sampleRate);
    predelayL->setDelay (samples);
    predelayR->setDelay (samples);
}

// Silences the lines, all-passes and filters and returns the moving taps to position 0. Lengths,
// coefficients and LFO phases stay.
void InverseReverb::reset()
{
    for (AllPass* d : {&diffL1, &diffL2, &diffR1, &diffR2})
        d->clear();
    for (auto* line : {&lineL, &lineR, &lineC, &lineD, &predelayL, &predelayR})
        (*line)->clear();
    bandPassC.clearState();
    bandPassD.clearState();
    std::fill (modulatedPositions, modulatedPositions + kModulatedTaps, 0);
}

// A refused rate changes nothing in this class. The filters need their new rate before the
// band-pass is designed, and the geometry is rebuilt directly because each length depends on the
// rate.
void InverseReverb::setSampleRate (float rate, int numInputs, int numOutputs)
{
    if (!acceptSampleRate (rate, numInputs, numOutputs)) return;
    bandPassC.fs = bandPassD.fs = rate;
    lfoA.setUpdateRate (rate / float (kBlockSize));
    lfoB.setUpdateRate (rate / float (kBlockSize));
    updateBandPass();
    updateDiffusion();
    rebuildGeometry();
    updateModulation();
    updatePredelay();
    // Requests a further rebuild only if the wanted time differs from the one just used.
    updateTime();
}

float InverseReverb::setNativeParameter (int index, float v, int convertOnly)
{
    float p = 0.0f;
    if (!prepareNative (index, v, p, convertOnly)) return p;
    switch (index)
    {
        // Time is kept normalised because the scale formula works on 0..1, whereas the band edges
        // and predelay below need native units.
        case kTime: timeSetting = p; updateTime(); break;
        case kDiffusion: diffusion = p; updateDiffusion(); break;
        case kHigh: highHz = v; updateBandPass(); break;
        case kLow: lowHz = v; updateBandPass(); break;
        case kWet: mix = p; updateMix(); break;
        case kPredelay: predelaySeconds = v; updatePredelay(); break;
        case kSpin: spin = p; updateModulation(); break;
        // Even at 0 % a wander of 0.15 remains, so the control alone does not stop the modulation.
        case kWander: wander = 0.85f * p + 0.15f; updateModulation(); break;
        case kDry: levelSetting = p; updateMix(); break;
        case kPredelaySync: predelaySync = static_cast<int> (v) != 0; updatePredelay(); break;
        case kPredelayBeats: beatLength = predelayBeatLength (static_cast<int> (v), beatLength); updatePredelay(); break;
        case kMixOffset: mixOffset = v; updateMix(); break;
        case kTimeSync: timeSync = v > 0.5f; updateTime(); break;
        // The clamp protects the lookup, as the table has exactly twelve fractions.
        case kTimeBeats: barFraction = kBarFractions[std::clamp (static_cast<int> (v), 0, 11)]; updateTime(); break;
        default: break;
    }
    return p;
}

// Predelay and time can both be tempo-synced, so both are worked out again; without sync the time
// stays equal and no rebuild follows.
void InverseReverb::setTempo (float bpm)
{
    if (!acceptTempo (bpm)) return;
    updatePredelay();
    updateTime();
}

// Adds one line's taps to the two sums. The left line must go first, since its rows 0 and 10
// overwrite what the previous block left in P and Q.
void InverseReverb::runFirstTaps (bool rightLine, float* p, float* q, float valueA, float valueB)
{
    const DelayItem& line = rightLine ? *lineR : *lineL;
    const int limit = line.getSize() - kBlockSize - 4;
    // Each line owns three of the six modulated taps, in table order: slots 0 to 2 for the left
    // and 3 to 5 for the right. Another modulated row would need this start and kModulatedTaps
    // changed.
    int modulated = rightLine ? 3 : 0;
    for (int i = 0; i < kFirstTaps; ++i)
    {
        const Tap& t = kFirst[i];
        if (t.rightLine != rightLine) continue;
        float* sum = t.intoQ ? q : p;
        if (t.lfo == 0)
        {
            // Line L's first tap of each sum replaces it; line R only adds.
            if (!rightLine && (i == 0 || i == 10))
                line.readTapScaled (sum, firstOffsets[i], t.gain);
            else
                line.addTapScaled (sum, firstOffsets[i], t.gain);
            continue;
        }
        // The sign makes taps on the same LFO move in opposite directions: at depth 17 and a value
        // of 0.5, a +1 tap moves by 8.5 samples and a -1 tap by -8.5.
        const float swing = float (depth) * (std::abs (t.lfo) == 1 ? valueA : valueB) * (t.lfo > 0 ? 1.0f : -1.0f);
        // Short taps can swing below zero: number 121 at scale 0.2 is 24 samples, less than the
        // largest depth of 64.
        const float target = std::clamp (float (firstOffsets[i]) + swing, 0.0f, float (limit));
        // The position reached is kept for the next block, so the tap continues from there instead
        // of jumping to its new target.
        int& position = modulatedPositions[modulated++];
        position = line.addModulatedTap (sum, position, target, t.gain);
    }
}

void InverseReverb::runSecondTaps (float* out, bool rightOut) const
{
    const int first = rightOut ? kSecondLeft : 0;
    const int last = rightOut ? kSecondTaps : kSecondLeft;
    // The first row overwrites the output block and the rest add to it, so this read has to stay
    // ahead of the loop.
    lineC->readTapScaled (out, secondOffsets[first], kSecond[first].gain);
    for (int i = first + 1; i < last; ++i)
        (kSecond[i].lineD ? *lineD : *lineC).addTapScaled (out, secondOffsets[i], kSecond[i].gain);
}

// The outputs are written before mixWetAndDry reads the inputs for the dry part, so the two must
// not share memory.
void InverseReverb::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    const float f = beginBlock();
    const bool stereoOut = numOut > 1;
    const float* in0 = inputs[0].data();
    const float* in1 = numIn >= 2 ? inputs[1].data() : in0;
    float* left = outputs[0].data();
    // With a mono output a member block stands in for the right side, so the code below always has
    // two valid pointers.
    float* rightOut = stereoOut ? outputs[1].data() : right.data();
    if (f > 0.0f)
    {
        // The fade factor scales what enters the network, so the lines fill gradually after a
        // rebuild.
        copyScaledBlock (work, in0, f);
        predelayL->readWriteBlock (spare, work);
        diffL1.process (work, spare);
        diffL2.process (spare, work);
        lineL->writeBlock (spare);
        // Taken once per block and used for both lines, which keeps the left and right modulation
        // in step.
        const float valueA = lfoA.nextValue();
        const float valueB = lfoB.nextValue();
        runFirstTaps (false, sumP, sumQ, valueA, valueB);

        copyScaledBlock (work, in1, f);
        predelayR->readWriteBlock (spare, work);
        diffR1.process (work, spare);
        diffR2.process (spare, work);
        lineR->writeBlock (spare);
        runFirstTaps (true, sumP, sumQ, valueA, valueB);

        // Both input sides must already be in the sums here, as the filtered result goes straight
        // into the second pair of lines.
        bandPassC.process (sumP);
        lineC->writeBlock (sumP);
        bandPassD.process (sumQ);
        lineD->writeBlock (sumQ);
        runSecondTaps (left, false);
        if (stereoOut) runSecondTaps (rightOut, true);
    }
    else
    {
        // The tap reads that normally overwrite these blocks are skipped, so they are cleared by
        // hand and only the dry part remains.
        std::fill (left, left + kBlockSize, 0.0f);
        std::fill (rightOut, rightOut + kBlockSize, 0.0f);
    }
    mixWetAndDry (left, rightOut, in0, in1, f, 0.4f);
}
