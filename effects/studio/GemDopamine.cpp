/*
 * Compresses the signal through a four-band or a wide-band 2:1 feedback encoder, in parallel with
 * a dry path, and scales the result by an output level. GemDopamine owns both encoders, maps its
 * settings onto the unselected one too, and runs one of them on a block. ParallelEncoder holds the
 * five smoothed gains: setNativeParameter moves their targets and process steps them. Both
 * encoders write the encoded signal to the output first and read the input again afterwards for
 * the dry part, so output and input blocks must be separate memory.
 */
#include "effects/studio/GemDopamine.h"

#include "effects/studio/DynamicsSupport.h"

#include <algorithm>
#include <cmath>

#include <xmmintrin.h>

namespace
{
// The row number is the parameter index that the switch in setNativeParameter works by, so rows
// and cases must move together.
const ParamDesc kDbxParams[DBX180A::kNumParams] = {
    {{0, 0.0f, 100.0f}, "Dry", "%"},
    {{0, 0.0f, 100.0f}, "Wet", "%"},
    {{0, 0.0f, 100.0f}, "Compression", "%"},
    {{0, -15.0f, 15.0f}, "Level", "dB"},
};

// Wet is row 3 here but row 1 in the wide-band table, so GemDopamine addresses it by a different
// index in each encoder; Dry and Compression are 0 and 2 in both.
const ParamDesc kDolbyParams[Dolby361::kNumParams] = {
    {{0, 0.0f, 100.0f}, "Dry", "%"},
    {{2, 0.0f, 1.0f}, "Vocal Mod", nullptr},
    {{0, 0.0f, 100.0f}, "Compression", "%"},
    {{0, 0.0f, 100.0f}, "Wet", "%"},
    {{0, -15.0f, 15.0f}, "Level", "dB"},
};

// Rows stand in the order of GemDopamine::Param, whose enumerators index them.
const ParamDesc kParams[GemDopamine::kNumParams] = {
    {{2, 0.0f, 1.0f}, "Model", nullptr},
    {{0, 0.0f, 100.0f}, "Dry", "%"},
    {{0, 0.0f, 100.0f}, "Wet", "%"},
    {{2, 0.0f, 1.0f}, "Vocal Mod", nullptr},
    {{0, 0.0f, 100.0f}, "Compression", "%"},
    {{0, -15.0f, 15.0f}, "Level", "dB"},
};

constexpr int kCategory = 6;

/** 1 - 2.7185^(-rate constant / sample rate). */
float rateCoefficient (float perSecond, float rate)
{
    // The share of a remaining distance to cover in one sample, so times stay the same in seconds
    // at any rate. For 6.67 per second at 44100 Hz it is about 0.00015, which closes some 63 % of
    // a gap in 150 ms.
    return 1.0f - std::pow (2.7185f, -perSecond / rate);
}

void fillInfo (ModelInfo& info, const ParamDesc* table, int count)
{
    info.params = table;
    info.numParams = count;
    info.category = kCategory;
    info.flags = 0;
    info.latency = 0;
}
} // namespace

//==============================================================================
void Dbx180Channel::setRate (float newRate)
{
    rate = newRate;
    // The designs below are given frequencies but no sample rate, so the rate has to be in the
    // sections first.
    highPass.fs = preEmphasis.fs = detectorHighPass.fs = weighting.fs = newRate;
    highPass1.fs = newRate;
    highPass.setHighPass (16.0f, 1.2f);
    highPass1.setHighPass (16.0f);
    // +12 dB shelf between about 379 Hz and 1516 Hz, limited at 20 kHz.
    preEmphasis.setFromPoles (0.42f, 1000.0f, 0.42f, 4000.0f, 0.0f, 125660.0f, 1.0f, 125660.0f);
    detectorHighPass.setHighPass (16.0f, 1.2f);
    // A 50 Hz high-pass with an upper-frequency emphasis.
    weighting.setFromPoles (0.0396f, 400.0f, 0.0396f, 3400.0f, 1.0f, 0.0f, 1.0f, 314.15f);
    // Only the release is a plain exponential approach. The attack factor multiplies a squared
    // distance in process, so its speed depends on the size of the jump.
    attack = rateCoefficient (66.66667f, newRate);
    release = rateCoefficient (6.6666665f, newRate);
}

void Dbx180Channel::reset()
{
    // Envelope and gain must be set as a pair: the first sample is multiplied by gain before
    // process derives it from the envelope again.
    envelope = -5.0f;
    gain = 12.182494163513184f;
    highPass.clearState();
    highPass1.clearState();
    preEmphasis.clearState();
    detectorHighPass.clearState();
    weighting.clearState();
}

void Dbx180Channel::process (float* out, const float* in, float drive, float makeUp)
{
    highPass.processBlock (out, in);
    highPass1.process (out);
    preEmphasis.process (out);
    // Drive sets how far the signal rises above the detector's floor, and with it how much of it
    // is compressed.
    scaleBlock (out, 4.0f * drive);
    for (int n = 0; n < kBlockSize; ++n)
    {
        // The gain follows the output, so the loop compresses 2:1 in decibels.
        const float x = gain * out[n];
        // The detector hears the already compressed sample, filtered; the filters shape the gain
        // but are not in the audio path.
        const float z = weighting.processSample (detectorHighPass.processSample (x));
        // The 1e-7 keeps the logarithm finite on silence, where it gives about -16. The floor of
        // -5 then caps the gain at e^2.5, about 12.2, so quiet input gets a constant boost instead
        // of an ever larger one.
        const float e = std::max (std::log (z * z + 1e-7f), -5.0f);
        // The rise is quadratic: a distance of 4 moves the envelope by 16 times attack, one of 0.5
        // by only a quarter of it. Loud onsets are caught fast while small ripples hardly move the
        // gain.
        if (e > envelope) envelope += (e - envelope) * (e - envelope) * attack;
        else envelope += (e - envelope) * release;
        // The envelope is ln z², so this is 1/|z| and applies from the next sample on. With a flat
        // detector the loop settles where |x| is the square root of the input level: 0.01 comes
        // out as 0.1 and 1 as 1, so 40 dB become 20.
        gain = std::exp (-0.5f * envelope);
        out[n] = x;
    }
    scaleBlock (out, 0.08f * makeUp);
}

// Sets the gains only. The channel hooks are still pure virtual while this runs, so each encoder's
// own constructor has to call setSampleRate and reset.
ParallelEncoder::ParallelEncoder (const ParamDesc* table, int count) : params (table), numParams (count)
{
    dry.jump (0.5f);
    wet.jump (0.5f);
    level.jump (1.0f);
    drive.jump (1.0f);
    makeUp.jump (1.0f);
}

void ParallelEncoder::reset()
{
    // Without the jump, the first blocks after a reset would still glide from the old gains.
    for (BlockSmoother* s : {&dry, &wet, &level, &drive, &makeUp})
        s->jump (s->target);
    resetChannels();
}

void ParallelEncoder::setSampleRate (float rate, int numInputs, int numOutputs)
{
    // The negated comparison turns away NaN as well as zero and negative rates. A refused call
    // leaves the channel counts unchanged too.
    if (!(rate > 0.0f) || !std::isfinite (rate)) return;
    setChannelRate (rate);
    numIn = std::clamp (numInputs, 1, 2);
    // Inputs 2 with outputs 0 give two output channels; larger counts are cut to 2, the number of
    // channels held.
    numOut = std::clamp (numOutputs > 0 ? numOutputs : numInputs, 1, 2);
}

void ParallelEncoder::getInfo (ModelInfo& info)
{
    fillInfo (info, params, numParams);
}

float ParallelEncoder::setParameter (int index, float value, int convertOnly)
{
    return setParameterByTable (params, numParams, index, value, convertOnly);
}

//==============================================================================
DBX180A::DBX180A() : ParallelEncoder (kDbxParams, kNumParams)
{
    meter.setMode (1);
    DBX180A::setSampleRate (44100.0f, 1, 1);
    DBX180A::reset();
}

void DBX180A::resetChannels()
{
    for (Dbx180Channel& c : channels)
        c.reset();
    meter.reset();
}

void DBX180A::setChannelRate (float rate)
{
    for (Dbx180Channel& c : channels)
        c.setRate (rate);
    meter.setSampleRate (rate);
}

float DBX180A::setNativeParameter (int index, float native, int convertOnly)
{
    float norm = 0.0f;
    if (!normaliseParameter (kDbxParams, kNumParams, index, native, norm)) return -1.0f;
    // A conversion-only call ends here, before it can move a target.
    if (convertOnly != 0) return norm;
    switch (index)
    {
        case 0: dry.target = native * 0.01f; break;
        case 1: wet.target = native * 0.01f; break;
        case 2:
            // Compression at 0, 50 and 100 % gives a drive of -16, 0 and +16 dB against a make-up
            // of +9, 0 and -9 dB. Above the detector's floor the 2:1 loop turns the 32 dB of drive
            // into about 16, which the 18 dB of make-up roughly cancel, so loudness stays near
            // constant.
            drive.target = std::pow (10.0f, 1.6f * norm - 0.8f);
            makeUp.target = std::pow (10.0f, 0.45f - 0.9f * norm);
            break;
        default: level.target = dbToGain (native); break;
    }
    return norm;
}

void DBX180A::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    // The gains step once a block, and before the test of active, so they go on gliding towards
    // their targets while the encoder is off.
    const float l = level.next();
    const float d = dry.next();
    const float w = wet.next();
    const float a = drive.next();
    const float m = makeUp.next();
    // The outputs are left untouched here; the caller has to fill them.
    if (active == 0)
    {
        meter.decayBlock();
        return;
    }
    for (int c = 0; c < numOut; ++c)
    {
        channels[c].process (outputs[c], inputs[c], a, m);
        scaleBlock (outputs[c], w * l);
        // Metered between the two mixing steps: the first channel's wet signal with level applied,
        // before the dry part joins it.
        if (c == 0) meter.process (outputs[0]);
        accumulateScaledBlock (outputs[c], inputs[c], d * l);
    }
}

float DBX180A::getMeterValue (int)
{
    return detectorDb (meter);
}

//==============================================================================
void Dolby361Band::processFour (Dolby361Band* bands, float* const* blocks)
{
    // One lane a band, each lane computing exactly what its band alone would; four frames at a time
    // are turned from the bands' blocks into frames of four bands and back.
    __m128 envelope = _mm_setr_ps (bands[0].envelope, bands[1].envelope, bands[2].envelope, bands[3].envelope);
    const __m128 attack = _mm_setr_ps (bands[0].attack, bands[1].attack, bands[2].attack, bands[3].attack);
    const __m128 release = _mm_setr_ps (bands[0].release, bands[1].release, bands[2].release, bands[3].release);
    // The boost falls in a straight line from 10 (20 dB) at envelope 0 to the floor of 0.01,
    // reached near 0.091; an envelope of 0.05 gives 4.5.
    const __m128 boostFloor = _mm_set1_ps (0.01f), ten = _mm_set1_ps (10.0f), slope = _mm_set1_ps (110.0f);
    const __m128 knee = _mm_set1_ps (0.08f), zero = _mm_setzero_ps(), sign = _mm_set1_ps (-0.0f);
    // Each frame's gain needs the envelope the frame before it left, so the lanes can hold bands
    // but not successive frames. The step of 4 needs a kBlockSize divisible by four.
    for (int n = 0; n < kBlockSize; n += 4)
    {
        __m128 frame[4] = {_mm_loadu_ps (blocks[0] + n), _mm_loadu_ps (blocks[1] + n), _mm_loadu_ps (blocks[2] + n),
                           _mm_loadu_ps (blocks[3] + n)};
        // Afterwards frame[k] holds sample n + k of bands 0 to 3.
        _MM_TRANSPOSE4_PS (frame[0], frame[1], frame[2], frame[3]);
        for (__m128& v : frame)
        {
            // max (0.01, 10 - 110 e) x; the operand order keeps std::max's answer for a NaN.
            const __m128 x = _mm_mul_ps (_mm_max_ps (_mm_sub_ps (ten, _mm_mul_ps (slope, envelope)), boostFloor), v);
            // Clearing the sign bit gives the absolute value of the boosted sample.
            const __m128 y = _mm_andnot_ps (sign, x);
            const __m128 rise = _mm_sub_ps (y, envelope);
            const __m128 up = _mm_add_ps (envelope, _mm_mul_ps (_mm_mul_ps (rise, rise), attack));
            // The release aims 0.08 below the level, and at 0 for anything quieter: with the
            // envelope at 0.15 and a level of 0.1 it heads for 0.02. Quiet passages therefore
            // regain the full boost.
            const __m128 fall = _mm_sub_ps (_mm_max_ps (zero, _mm_sub_ps (y, knee)), envelope);
            const __m128 down = _mm_add_ps (envelope, _mm_mul_ps (fall, release));
            // Both results are computed for all lanes, and this mask picks one for each band, in
            // place of a branch.
            const __m128 rising = _mm_cmpgt_ps (y, envelope);
            envelope = _mm_or_ps (_mm_and_ps (rising, up), _mm_andnot_ps (rising, down));
            v = x;
        }
        _MM_TRANSPOSE4_PS (frame[0], frame[1], frame[2], frame[3]);
        for (int b = 0; b < 4; ++b)
            _mm_storeu_ps (blocks[b] + n, frame[b]);
    }
    alignas (16) float envelopes[4];
    _mm_store_ps (envelopes, envelope);
    for (int b = 0; b < 4; ++b)
    {
        bands[b].envelope = envelopes[b];
        // The clip comes after the whole block has been compressed, so the envelope follows the
        // unclipped signal.
        bands[b].clipper.process (blocks[b], kBlockSize);
    }
}

Dolby361Channel::Dolby361Channel()
{
    // Nothing fills this block again, so the idle lane's silence is set here.
    idleBlock.fill (0);
    for (int b = 0; b < 4; ++b)
    {
        bands[b].clipper.configure (1, 0.5f, -0.5f, 0.2f, -0.2f);
        bands[b].fast = b >= 2;
    }
    outputClip.configure (1, 1.0f, -1.0f, 0.7f, -0.7f);
    // Must follow the loop above, because setRate picks each band's time constants by its fast
    // flag.
    setRate (44100.0f);
}

void Dolby361Channel::setRate (float rate)
{
    lowPass80.fs = highPass3000.fs = highPass9000.fs = rate;
    lowPass80.setLowPass (80.0f, 2.0f);
    highPass3000.setHighPass (3000.0f, 2.0f);
    highPass9000.setHighPass (9000.0f, 2.0f);
    for (Dolby361Band& b : bands)
    {
        // The release constants come to 60 ms for the fast bands and 120 ms for the others.
        b.attack = rateCoefficient (b.fast ? 100.0f : 50.0f, rate);
        b.release = rateCoefficient (b.fast ? 16.666668f : 8.333334f, rate);
    }
}

void Dolby361Channel::reset()
{
    // At envelope 0 each band restarts with its full boost of 10.
    for (Dolby361Band& b : bands)
        b.envelope = 0.0f;
    lowPass80.clearState();
    highPass3000.clearState();
    highPass9000.clearState();
}

void Dolby361Channel::process (float* out, const float* x)
{
    // The three crossovers take the same input: one pass runs them side by side, each in a lane of its own.
    b1.assign (x);
    b3.assign (x);
    b4.assign (x);
    BiquadSection* const sections[4] = {&lowPass80, &highPass3000, &highPass9000, &idleSection};
    float* const blocks[4] = {b1, b3, b4, idleBlock};
    BiquadSection::processQuad (sections, blocks);
    // What the low-pass and the 3 kHz high-pass leave is the middle band, so these three add up to
    // x before compression. The 9 kHz band is not subtracted and overlaps the 3 kHz one.
    for (int n = 0; n < kBlockSize; ++n)
        out[n] = x[n] - b1[n] - b3[n];
    // The order must match the bands array: low, middle, then the two high bands with the fast
    // constants. Each is compressed in place, the middle one in the output block.
    float* const bandBlocks[4] = {b1, out, b3, b4};
    Dolby361Band::processFour (bands, bandBlocks);
    // Vocal Mod drops the low and middle bands from the sum; they are still compressed, so their
    // envelopes stay current when it is switched off.
    if (vocalMod) addBlocks (out, b3, b4);
    else
    {
        accumulateBlock (out, b1);
        accumulateBlock (out, b3);
        accumulateBlock (out, b4);
    }
    outputClip.process (out, kBlockSize);
}

Dolby361::Dolby361() : ParallelEncoder (kDolbyParams, kNumParams)
{
    Dolby361::setSampleRate (44100.0f, 1, 1);
    Dolby361::reset();
}

void Dolby361::resetChannels()
{
    for (Dolby361Channel& c : channels)
        c.reset();
}

void Dolby361::setChannelRate (float rate)
{
    for (Dolby361Channel& c : channels)
        c.setRate (rate);
}

float Dolby361::setNativeParameter (int index, float native, int convertOnly)
{
    float norm = 0.0f;
    if (!normaliseParameter (kDolbyParams, kNumParams, index, native, norm)) return -1.0f;
    if (convertOnly != 0) return norm;
    switch (index)
    {
        case 0: dry.target = native * 0.01f; break;
        case 1:
            for (Dolby361Channel& c : channels)
                c.vocalMod = native >= 0.5f;
            break;
        case 2:
            // Drive runs from -24 dB at 0 % to 0 dB at 100 %, make-up from +18 to -2 dB. More
            // drive lifts the envelopes and so takes boost away, while the make-up counters the
            // level change.
            drive.target = std::pow (10.0f, 1.2f * norm - 1.2f);
            makeUp.target = std::pow (10.0f, 0.9f - norm);
            break;
        case 3: wet.target = native * 0.01f; break;
        default: level.target = dbToGain (native); break;
    }
    return norm;
}

void Dolby361::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    // The gains step at every frame. Settled gains stay as they are, so their frames share one value;
    // moving ones are stepped in local copies, which the blocks' stores cannot alias.
    if (drive.isSettled())
    {
        const float d = drive.current;
        for (int c = 0; c < numOut; ++c)
            for (int n = 0; n < kBlockSize; ++n)
                driven[c][n] = d * inputs[c][n];
    }
    else
    {
        // The frame loop is the outer one so that both channels get the same gain in a frame.
        BlockSmoother gain = drive;
        for (int n = 0; n < kBlockSize; ++n)
        {
            const float d = gain.next();
            for (int c = 0; c < numOut; ++c)
                driven[c][n] = d * inputs[c][n];
        }
        drive = gain;
    }
    for (int c = 0; c < numOut; ++c)
    {
        channels[c].process (outputs[c], driven[c]);
        // The unscaled input joins the encoded signal, and the 0.5 in the mix below halves that
        // sum.
        accumulateBlock (outputs[c], inputs[c]);
    }
    // All four must be at rest: the short path never steps them, so one still moving would stay
    // where it is.
    if (level.isSettled() && dry.isSettled() && wet.isSettled() && makeUp.isSettled())
    {
        // Make-up later scales the wet part alone. With wet and level at 1, the wet output is
        // make-up times the mean of the encoded signal and the input.
        const float wet05 = wet.current * level.current * 0.5f;
        const float dryLevel = dry.current * level.current;
        const float m = makeUp.current;
        for (int c = 0; c < numOut; ++c)
            for (int n = 0; n < kBlockSize; ++n)
                outputs[c][n] = m * (wet05 * outputs[c][n]) + dryLevel * inputs[c][n];
        return;
    }
    BlockSmoother l = level, d = dry, w = wet, m = makeUp;
    for (int n = 0; n < kBlockSize; ++n)
    {
        const float ln = l.next();
        const float dn = d.next();
        const float wn = w.next();
        const float mn = m.next();
        for (int c = 0; c < numOut; ++c)
            outputs[c][n] = mn * (wn * ln * 0.5f * outputs[c][n]) + dn * ln * inputs[c][n];
    }
    // Handing the copies back lets the next block continue the glide where this one ended.
    level = l, dry = d, wet = w, makeUp = m;
}

//==============================================================================
GemDopamine::GemDopamine()
{
    level.jump (1.0f);
    GemDopamine::setSampleRate (44100.0f, 1, 1);
    GemDopamine::reset();
}

void GemDopamine::reset()
{
    level.jump (level.target);
    dolby.reset();
    dbx.reset();
}

void GemDopamine::setSampleRate (float rate, int numInputs, int numOutputs)
{
    if (!(rate > 0.0f) || !std::isfinite (rate)) return;
    dolby.setSampleRate (rate, numInputs, numOutputs);
    dbx.setSampleRate (rate, numInputs, numOutputs);
    numIn = std::clamp (numInputs, 1, 2);
}

void GemDopamine::getInfo (ModelInfo& info)
{
    fillInfo (info, kParams, kNumParams);
}

float GemDopamine::setParameter (int index, float value, int convertOnly)
{
    return setParameterByTable (kParams, kNumParams, index, value, convertOnly);
}

void GemDopamine::updateFourBandWet()
{
    // Wet is squared and then scaled by 0.3 to 0.9 with rising compression: both settings at 0.5
    // give 0.6 * 0.25 = 0.15. It depends on two settings, so a change of either must call this.
    dolby.setParameter (3, (0.6f * compression + 0.3f) * wetSetting * wetSetting, 0);
}

float GemDopamine::setNativeParameter (int index, float native, int convertOnly)
{
    float norm = 0.0f;
    if (!normaliseParameter (kParams, kNumParams, index, native, norm)) return -1.0f;
    if (convertOnly != 0) return norm;
    switch (index)
    {
        case kModel:
        {
            const int m = int (native);
            // Setting the current model again must not clear an encoder that is sounding.
            if (m == model) break;
            model = m;
            // The newly chosen encoder may hold filter states and half-finished glides from when
            // it last ran; clearing it starts it from its present targets.
            if (model == 0) dolby.reset();
            else dbx.reset();
            break;
        }
        case kDry:
            // Squaring gives finer control at the low end: 50 % becomes a gain of 0.25.
            dolby.setParameter (0, norm * norm, 0);
            dbx.setParameter (0, norm * norm, 0);
            break;
        case kWet:
            wetSetting = norm;
            updateFourBandWet();
            dbx.setParameter (1, norm * norm, 0);
            break;
        case kVocalMod: dolby.setNativeParameter (1, native, 0); break;
        case kCompression:
            compression = norm;
            dolby.setParameter (2, norm, 0);
            updateFourBandWet();
            dbx.setParameter (2, norm, 0);
            break;
        default: level.target = dbToGain (native); break;
    }
    return norm;
}

void GemDopamine::process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels)
{
    if (active == 0)
    {
        // With active at 0 this call only steps the gains and lets the meter fall, whichever model
        // is chosen. The input is then passed through unchanged.
        dbx.process (outputs, inputs, sideChannels);
        for (int c = 0; c < numIn; ++c)
            outputs[c].copyFrom (inputs[c]);
        return;
    }
    // This level comes on top of the encoders' own, which this class never sets, and steps once a
    // block even where the four-band gains step every frame.
    const float l = level.next();
    if (model == 0) dolby.process (outputs, inputs, sideChannels);
    else dbx.process (outputs, inputs, sideChannels);
    for (int c = 0; c < numIn; ++c)
        scaleBlock (outputs[c], l);
}

float GemDopamine::getMeterValue (int kind)
{
    return dbx.getMeterValue (kind);
}

void GemDopamine::setActive (int isActive)
{
    active = isActive;
    // The four-band encoder needs no notice, since its process does not look at active and is not
    // called while this is 0.
    dbx.setActive (isActive);
}
