/*
 * Runs a signal through two tube stages at a raised sample rate, with filters and smoothed gains
 * before, between and after them. A circuit is described by the shared designs F and Q and three
 * gain targets, which setupCircuit and the update methods write; refreshFilters then copies the
 * designs into the channels that process uses. applyCircuit repeats the whole design whenever the
 * rate, channel count or oversampling changes. BSansAmpGT2 replaces those design steps with its
 * own networks and keeps the signal path.
 */
#include "effects/circuits/DistortionComplete.h"

#include "effects/circuits/CircuitFilters.h"
#include "effects/circuits/Polynomial.h"
#include "effects/models/SampleBlock.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace
{
// Rows are looked up by parameter index, so their order must follow the index constants used in
// setNativeParameter.
const ParamDesc kParams[DistortionComplete::kNumParams] = {
    {{2, 0.0f, 2.0f}, "Model", nullptr},  {{0, 0.0f, 10.0f}, "Drive", nullptr}, {{0, 0.0f, 10.0f}, "Tone", nullptr},
    {{0, 0.0f, 10.0f}, "Level", nullptr}, {{0, 0.0f, 10.0f}, "Par2", nullptr},  {{0, 0.0f, 10.0f}, "Par3", nullptr},
    {{2, 0.0f, 1.0f}, "Mode1", nullptr},  {{2, 0.0f, 2.0f}, "Mode2", nullptr},  {{2, 0.0f, 2.0f}, "Mode3", nullptr},
    {{2, 0.0f, 2.0f}, "Mode4", nullptr},
};

/** A polynomial from its coefficients, lowest power first. */
Polynomial poly (std::initializer_list<float> c)
{
    // poly ({22000.0f, 10.34f}) stands for 22000 + 10.34 s.
    Polynomial p;
    p.count = int (c.size());
    std::copy (c.begin(), c.end(), p.coefficients);
    return p;
}

// These serve as extra factors when a transfer function is factored; kS adds a zero at DC.
const Polynomial kOne = poly ({1.0f});
const Polynomial kS = poly ({0.0f, 1.0f});
} // namespace

DistortionComplete::DistortionComplete()
{
    stage1.init();
    stage2.init();
    // The core's own circuit at a neutral rate, so that every later rate is designed anew.
    DistortionComplete::setSampleRate (44100.0f, 1, 1);
    DistortionComplete::reset();
}

void DistortionComplete::reset()
{
    for (Channel& c : channel)
    {
        c.clearState();
        c.secondC.clearState();
        c.voicing.clearState();
        c.oversampler.reset();
    }
    stage1.reset();
    stage2.reset();
}

void DistortionComplete::setSampleRate (float rate, int numInputs, int)
{
    // Written as a negated comparison so that NaN is refused as well as zero and negative rates;
    // the old design then stays in force.
    if (! (rate > 0.0f) || ! std::isfinite (rate)) return;
    const int channels = std::clamp (numInputs, 1, 2);
    // An unchanged setup returns early and spares the redesign.
    if (rate == sampleRate && channels == channelCount) return;
    sampleRate = rate;
    channelCount = channels;
    applyCircuit();
}

void DistortionComplete::setOversampling (int factor)
{
    // The base class takes the factor first, since the stage rate computed in applyCircuit depends
    // on it.
    TEffect::setOversampling (factor);
    applyCircuit();
}

void DistortionComplete::applyCircuit()
{
    // The rates must be in place before any design below, because the coefficients are computed
    // from them. F[6] to F[9] and Q[2] get the raised rate for the filtering between the tube
    // stages, for example 176400 Hz at 44100 Hz and factor 4; the others work at the plain rate.
    stageRate = sampleRate * float (stageFactor());
    for (int i = 0; i < 12; ++i)
        F[i].fs = i >= 6 && i <= 9 ? stageRate : sampleRate;
    for (int i = 0; i < 9; ++i)
        Q[i].fs = i == 2 ? stageRate : sampleRate;
    stage1.setSampleRate (stageRate, channelCount);
    stage2.setSampleRate (stageRate, channelCount);
    setupCircuit();
    updateDrive();
    updateTone();
    updatePar2();
    updatePar3();
    updateModes();
    updateLevel();
    // Comes last, when the designs are complete, since the voicing is fitted to the finished
    // output filters.
    refreshFilters();
}

void DistortionComplete::setupCircuit()
{
    // Identity filters and unity gains give a neutral start, so a circuit has to design only the
    // sections it uses.
    for (BilinSection& f : F)
        f.setIdentity();
    for (BiquadSection& q : Q)
        q.setIdentity();
    for (TubeStageCore* s : {&stage1, &stage2})
    {
        s->setTransfer (-2000.0f, 0.0f, 2000.0f);
        s->setBiasAndCoupling (220000.0f, 1.0f, 2.2e-7f, 100000.0f);
    }
    inputGain.target = stageGain.target = outputGain.target = 1.0f;
}

void DistortionComplete::refreshFilters()
{
    // Remembered before designVoicing overwrites it: a voicing filter that was switched off holds
    // stale state and is cleared below, while a running one continues without a jump.
    const bool wasVoiced = voiced;
    designVoicing();
    for (Channel& c : channel)
    {
        c.load (F, Q);
        for (int lane = 0; lane < 4; ++lane)
            c.secondC.setBiquadSection (lane, Q[5 + lane].coefficients());
        // The coefficients only: a running low-pass keeps its state.
        BiquadSection& v = c.voicing;
        v.b0 = voicing.b0;
        v.b1 = voicing.b1;
        v.b2 = voicing.b2;
        v.a1 = voicing.a1;
        v.a2 = voicing.a2;
        v.fs = voicing.fs;
        if (! wasVoiced) v.clearState();
    }
}

double DistortionComplete::outputFilterMagnitude (double f) const
{
    // The output filters run in series, so their magnitudes multiply. F[10], F[11] and Q[3] to
    // Q[8] must already hold the current design.
    double m = double (F[10].magnitudeAt (float (f))) * double (F[11].magnitudeAt (float (f)));
    for (int i = 3; i < 9; ++i)
        m *= double (Q[i].magnitudeAt (float (f)));
    return m;
}

/*  The circuit was voiced at 44.1 kHz, where the bilinear transform squeezes the output filters' treble
    roll-off toward half that rate: at 8 kHz they take several dB more than at 96 kHz. At 44.1 kHz each
    filter answers at f as it answers at a higher rate r at f' = r / pi atan (44100 / r tan (pi f / 44100)),
    so the ratio of the output filters' magnitudes at f' and at f is what the higher rate lacks. A
    second-order low-pass matched to that ratio at 5 and 11 kHz supplies it within half a dB up to
    11 kHz. At 44.1 kHz and below nothing is added. */
void DistortionComplete::designVoicing()
{
    constexpr double kVoicedRate = 44100.0, kPi = 3.141592653589793;
    constexpr double kFit[2] = {5000.0, 11000.0};
    // The neutral result is set up front, so each early return below leaves the voicing off.
    voiced = false;
    voicing.fs = sampleRate;
    voicing.setIdentity();
    const double r = double (sampleRate);
    if (! (r > kVoicedRate * 1.001)) return;
    double lack[2], warped[2];
    for (int k = 0; k < 2; ++k)
    {
        const double f = kFit[k];
        // At 96 kHz the 11 kHz point is compared with the response at about 13.1 kHz, where these
        // filters attenuate as they do at 11 kHz when running at 44.1 kHz.
        const double atVoicedRate = r / kPi * std::atan (kVoicedRate / r * std::tan (kPi * f / kVoicedRate));
        const double here = outputFilterMagnitude (f);
        if (! (here > 0.0)) return;
        const double ratio = outputFilterMagnitude (atVoicedRate) / here;
        // A low-pass can only take away, so a ratio of nearly 1 or more, or an invalid one, ends
        // the fit. A ratio of 0.5 gives a lack of 1 / 0.25 - 1 = 3.
        if (! (ratio > 0.0 && ratio < 0.999)) return;
        // 1 / |H|^2 - 1 of the low-pass 1 / (x w^2 + sqrt (x) / Q w + 1), w the prewarped frequency in Hz.
        lack[k] = 1.0 / (ratio * ratio) - 1.0;
        const double w = r / kPi * std::tan (kPi * f / r);
        warped[k] = w * w;
    }
    // lack = p w^2 + q w^4 with q = x^2 and p = x (1 / Q^2 - 2): two equations, two unknowns.
    const double a = warped[0], b = warped[1];
    // Solved by Cramer's rule. With a = 1, b = 2 and lacks 2 and 6, det is 2 and both p and q come
    // out as 1. The determinant is not zero because the two prewarped frequencies differ.
    const double det = a * b * (b - a);
    const double p = (lack[0] * b * b - lack[1] * a * a) / det;
    const double q = (a * lack[1] - b * lack[0]) / det;
    // x is the square root of q, and the damping needs the root of inverseQSquared, so both must
    // be positive for a real filter to exist.
    if (! (q > 0.0)) return;
    const double x = std::sqrt (q);
    const double inverseQSquared = p / x + 2.0;
    if (! (inverseQSquared > 0.0) || ! std::isfinite (inverseQSquared)) return;
    // In s: x w^2 = (s / wc)^2 with wc = 2 pi / sqrt (x).
    const double wc = 2.0 * kPi / std::sqrt (x);
    voicing.setAnalogCoefficients (0.0, 0.0, 1.0, 1.0 / (wc * wc), std::sqrt (inverseQSquared) / wc, 1.0);
    voiced = true;
}

void DistortionComplete::getInfo (ModelInfo& info)
{
    info.params = kParams;
    info.numParams = kNumParams;
    info.category = 0;
    info.flags = 0;
    // The resampling filters' delay and the two frames the output stage takes to rise.
    info.latency = oversampling == 2 ? 20 : 21;
}

float DistortionComplete::setParameter (int index, float value, int convertOnly)
{
    // Unlike a NaN or a bad index, which answer 0 and change nothing, a value outside 0..1 is
    // clamped.
    if (index < 0 || index >= kNumParams || std::isnan (value)) return 0.0f;
    const float native = kParams[index].range.toNative (std::clamp (value, 0.0f, 1.0f));
    if (convertOnly == 0) setNativeParameter (index, native, 0);
    return native;
}

float DistortionComplete::setNativeParameter (int index, float v, int convertOnly)
{
    if (index < 0 || index >= kNumParams || std::isnan (v)) return 0.0f;
    const float normalised = kParams[index].range.toNormalized (v);
    // kModel reports its normalised value but never changes the circuit.
    if (convertOnly != 0 || index == kModel) return normalised;
    switch (index)
    {
        case kDrive: drive = normalised; updateDrive(); break;
        case kTone: tone = normalised; updateTone(); break;
        case kLevel: level = normalised; updateLevel(); break;
        case kPar2: par2 = normalised; updatePar2(); break;
        case kPar3: par3 = normalised; updatePar3(); break;
        // The conversion truncates, so 1.9 selects position 1.
        case kMode1: mode1 = int (v); updateModes(); break;
        case kMode2: mode2 = int (v); updateModes(); break;
        case kMode3: mode3 = int (v); updateModes(); break;
        case kMode4: mode4 = int (v); updateModes(); break;
        default: break;
    }
    // The update methods write the shared designs; without this copy the channels would go on with
    // the old coefficients.
    refreshFilters();
    return normalised;
}

void DistortionComplete::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    // The gains step once per block, outside the channel loops, so that stereo does not advance
    // them twice and both channels get the same gain.
    const float a = inputGain.step();
    const float b = stageGain.step();
    const float c = outputGain.step();
    const int factor = stageFactor();
    const int frames = factor * kBlockSize;

    for (int ch = 0; ch < channelCount; ++ch)
    {
        Channel& k = channel[ch];
        float* x = outputs[ch];
        // The output block doubles as the working buffer, which leaves the input untouched.
        outputs[ch].copyFrom (inputs[ch]);
        k.firstA.process (x);
        k.secondA.process (x);
        scaleBlock (x, a);
        Oversampler& os = k.oversampler;
        if (factor == 2)
        {
            upsample2xAllpass (os.upState1, k.work, x, kBlockSize);
        }
        else
        {
            // Factor 4 doubles twice through upBuffer, from 32 to 64 to 128 frames.
            upsample2xAllpass (os.upState1, os.upBuffer, x, kBlockSize);
            upsample2xAllpass4 (os.upState2, k.work, os.upBuffer, 2 * kBlockSize);
        }
    }

    // The stage takes both channels in one call, so the channel loop ends before it and a new one
    // starts after it.
    stage1.process (channel[0].work, channel[1].work, frames);
    // The filters handle kBlockSize frames per call, so the longer signal goes through in parts,
    // in time order because they carry state from one part to the next.
    for (int part = 0; part < factor; ++part)
        for (int ch = 0; ch < channelCount; ++ch)
        {
            float* w = channel[ch].work + part * kBlockSize;
            channel[ch].firstB.process (w);
            channel[ch].q2.process (w);
            scaleBlock (w, b);
        }
    stage2.process (channel[0].work, channel[1].work, frames);

    for (int ch = 0; ch < channelCount; ++ch)
    {
        Channel& k = channel[ch];
        float* x = outputs[ch];
        // Back at the plain rate before the output filters, which were designed for it.
        if (factor == 2)
            k.oversampler.decimate2x (x, k.work);
        else
            k.oversampler.decimate4x (x, k.work);
        k.secondB.process (x);
        k.secondC.process (x);
        if (voiced) k.voicing.process (x);
        scaleBlock (x, c);
    }
}

BSansAmpGT2::BSansAmpGT2()
{
    // The core designed its own circuit; the pedal's replaces it at the same rate.
    applyCircuit();
    reset();
}

void BSansAmpGT2::setupCircuit()
{
    // Filters this pedal never designs, such as Q[2] and F[1] to F[5], keep the identity that the
    // base constructor gave them.
    for (TubeStageCore* s : {&stage1, &stage2})
    {
        s->setTransfer (-4.5f, 0.0f, 4.5f);
        s->setBiasAndCoupling (220000.0f, 1.0f, 2.2e-7f, 100000.0f);
    }
    // A third-order network split into a biquad and a first-order section; at DC it passes 22000 /
    // 32000 = 0.6875.
    factorTransferFunction (Q[3], F[10], poly ({22000.0f, 10.34f}), kOne,
                            poly ({32000.0f, 59.37968f, 0.0010773593f, 5.3503296e-8f}), kOne);
    // A low-pass near 3.25 kHz with a Q of about 0.74.
    Q[4].setAnalogCoefficients (0, 0, 1, 2.3958e-9, 6.6e-5, 1);
}

void BSansAmpGT2::updateDrive()
{
    // An exponential taper: q is 0 at drive 0, about 2.87 at half and 14 at full. With mode4 at 0
    // the gain therefore runs from 0.6 to 15.3. The other modes double it and halve tau, which
    // moves the high-pass corner from about 329 to 658 Hz.
    const float q = std::pow (15.0f, drive) - 1.0f;
    float tau;
    if (mode4 == 0)
    {
        tau = 0.000484f;
        inputGain.target = q * 1.05000007f + 0.599999964f;
    }
    else
    {
        tau = 0.000242f;
        inputGain.target = q * 2.10000014f + 1.19999993f;
    }
    F[0].setAnalogCoefficients (tau, 0.0f, tau, 1.0f);
    F[7].setAnalogCoefficients (0.0f, 1.0f, 7.26e-5f, 1.0f);
}

void BSansAmpGT2::updatePar2()
{
    // Each control splits 100000 into two parts, and neither falls below 3000 at the ends. Doubles
    // are used until the final casts because the terms span many orders of magnitude.
    const double ra = 94000.0 * par2 + 3000.0, rb = 100000.0 - ra;
    const double rc = 94000.0 * par3 + 3000.0, rd = 100000.0 - rc;
    const double ab = ra * rb, abd = ra * rb * rd;

    Polynomial n;
    n.count = 5;
    n.coefficients[0] = float (ra + 10000.0);
    n.coefficients[1] = float ((3.2e-8 * rb + 0.001486) * ra + 13.66 + 0.00042 * rb);
    n.coefficients[2] = float (((3.2e-16 * rb + 4.53e-12) * ra + 4.2e-12 * rb + (1e-16 * ra + 1e-12) * rd + 3.33e-8) * rc
                               + ((2.2e-16 * rb + 2.53e-12) * ra + 3.3e-9 + 2.2e-12 * rb) * rd + 8.052e-8 * (ra + rb)
                               + 1.5092e-11 * ab);
    n.coefficients[3] = float ((7.326e-16 * rb + 2.2e-20 * ra * rd + 7.326e-16 * ra + 2.2e-24 * abd + 1.4366e-19 * ab
                                + 2.2e-20 * rb * rd)
                                   * rc
                               + (7.26e-17 * rb + 7.26e-17 * ra + 5.566e-20 * ab) * rd + 1.77144e-15 * ab);
    n.coefficients[4] = float ((1.61172e-23 * ab + 4.84e-28 * abd) * rc + 1.5972e-24 * abd);

    // The denominator mirrors the numerator with ra and rb, and rc and rd, exchanged. With both
    // controls at 0.5 the four are 50000 and the two polynomials agree up to rounding, so the
    // response is flat. At DC just par2 counts: its ends give 13000 / 107000 and 107000 / 13000,
    // about -18.3 and +18.3 dB.
    Polynomial d;
    d.count = 5;
    d.coefficients[0] = float (rb + 10000.0);
    d.coefficients[1] = float ((3.2e-8 * rb + 0.00042) * ra + 13.66 + 0.001486 * rb);
    d.coefficients[2] = float (((2.2e-16 * rb + 2.2e-12) * ra + 2.53e-12 * rb + (1e-16 * rb + 1e-12) * rd + 3.3e-9) * rc
                               + ((3.2e-16 * rb + 4.2e-12) * ra + 3.33e-8 + 4.53e-12 * rb) * rd + 1.5092e-11 * ab
                               + 0.008052001);
    d.coefficients[3] = float ((7.26e-17 * rb + 2.2e-20 * ra * rd + 7.26e-17 * ra + 5.566e-20 * ab + 2.2e-24 * abd
                                + 2.2e-20 * rb * rd)
                                   * rc
                               + (7.326e-16 * rb + 7.326e-16 * ra + 1.4366e-19 * ab) * rd + 1.77144e-15 * ab);
    d.coefficients[4] = float ((1.5972e-24 * ab + 4.84e-28 * abd) * rc + 1.61172e-23 * abd);

    n.trim();
    d.trim();
    factorTransferFunctionPair (Q[7], Q[8], n, kOne, d, kOne);
}

void BSansAmpGT2::updateModes()
{
    switch (mode4)
    {
        case 0:
            // One biquad is enough here, so Q[1] is set to identity to remove what the
            // fourth-order default case may have left in it.
            Q[0].setAnalogCoefficients (3.90933e-7, 6.8178e-5, 0, 2.34987e-7, 0.00126126, 1);
            Q[1].setIdentity();
            break;
        case 1:
            Q[0].setAnalogCoefficients (1.77697e-6, 0.0003099, 0, 1.06812e-6, 0.002067, 1);
            Q[1].setIdentity();
            break;
        default:
            factorTransferFunctionPair (Q[0], Q[1], poly ({0.0022726f, 2.41986e-6f, 1.59711e-10f, 1.17121e-13f}), kS,
                                        poly ({1.0f, 0.0077374f, 1.11102e-5f, 3.26969e-9f, 1.17121e-13f}), kOne);
            break;
    }

    // The high-pass corner between the stages is about 38 Hz below position 2 and about 6.6 Hz at
    // it.
    const float tau = mode3 < 2 ? 0.0041998f : 0.0242f;
    F[6].setAnalogCoefficients (tau, 0.0f, tau, 1.0f);
    stageGain.target = mode3 < 2 ? 172.86539f : 30.0f;
    F[11].setAnalogCoefficients (0.0f, 1.0f, 7.26e-5f, 1.0f);

    setMicNetwork();
    // The drive gain and corner depend on mode4, so a mode change has to recompute them even if
    // drive stays put.
    updateDrive();
}

void BSansAmpGT2::setMicNetwork()
{
    // Third-order networks: a biquad and a first-order section, the latter written into Q6.
    auto third = [this] (const Polynomial& n, const Polynomial& d) {
        // The first-order part lands in a temporary section, which needs the rate before it is
        // designed. Q[6] is reset to identity first so that its second-order terms vanish; if the
        // factoring fails, Q[6] is not written.
        BilinSection first;
        first.fs = sampleRate;
        if (! factorTransferFunction (Q[5], first, n, kS, d, kOne)) return;
        Q[6].setIdentity();
        Q[6].b0 = first.b0;
        Q[6].b1 = first.b1;
        Q[6].a1 = first.a1;
    };
    auto pair = [this] (const Polynomial& n, const Polynomial& d) { factorTransferFunctionPair (Q[5], Q[6], n, kS, d, kOne); };

    const int mic = mode2, mod = mode3;
    if (mic == 0 || mic == 1)
    {
        if (mod == 0)
        {
            if (mic == 0)
                pair (poly ({7.26e6f, 1927.82f, 0.222575f, 1.02393e-5f}),
                      poly ({4.124e9f, 8.15804e6f, 3583.33f, 0.263409f, 3.10283e-6f}));
            else
                pair (poly ({7.26e6f, 2139.38f, 0.346124f, 2.04787e-5f}),
                      poly ({4.124e9f, 8.40436e6f, 3985.43f, 0.377127f, 6.20565e-6f}));
            return;
        }
        // The numerator depends on the mic position alone; mod selects the denominator.
        const Polynomial n = mic == 0 ? poly ({7.26e6f, 1201.82f, 0.102393f}) : poly ({7.26e6f, 1413.38f, 0.204787f});
        if (mod == 1)
            third (n, mic == 0 ? poly ({4.124e9f, 7.88964e6f, 3115.62f, 0.101383f})
                               : poly ({4.124e9f, 8.13596e6f, 3509.9f, 0.202767f}));
        else
            third (n, mic == 0 ? poly ({2.684e9f, 4.67711e6f, 1620.26f, 0.0310283f})
                               : poly ({2.684e9f, 4.75532e6f, 1743.6f, 0.0620565f}));
        return;
    }
    if (mic != 2) return;
    // With this mic, mod 0 needs a full biquad, while the others are first-order high-passes with
    // corners near 143 and 145 Hz and high-frequency gains of about 0.79 and 1.35.
    if (mod == 0)
        Q[5].setAnalogCoefficients (1.5972e7, 1.5972e11, 0, 1.18096e7, 2.14201e11, 1.83128e14);
    else if (mod == 1)
        Q[5].setFirstOrder (1.5972e11f, 0.0f, 2.03456e11f, 1.83128e14f);
    else
        Q[5].setFirstOrder (1.5972e11f, 0.0f, 1.18096e11f, 1.07448e14f);
    // Removes the second section that mic 0 or 1 may have left behind.
    Q[6].setIdentity();
}

void BSansAmpGT2::updateLevel()
{
    // The same taper as the drive: 0.006 at level 0, about 0.127 at half and 0.594 at full, so the
    // output never mutes completely.
    outputGain.target = (std::pow (15.0f, level) - 1.0f) * 0.0420000069f + 0.006f;
}
