/*
 * Runs audio through two biquad stages in series, each designed from four consecutive parameters.
 * Setting a parameter stores it, updates the stage's shape if it was the type, and redesigns that
 * stage at once, so the audio path works with finished coefficients. The left filter is designed
 * and its coefficients are copied to the right one, while each channel keeps its own filter. A
 * rate change redesigns both stages and then clears their state.
 */
#include "effects/composite/DizudodaFilters.h"

#include "foundation/ChoiceValues.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int kStageParams = 4;

// The order must match the Shape enumerators, because the chosen item number is used directly as
// the shape.
const char* const kShapeItems[] = {"Bypass",      "1P HP",        "1P LP",        "1P LowShelf", "1P HighShelf",
                                   "2P Peaking",  "2P HP",        "2P LP",        "2P BP",       "2P LowShelf",
                                   "2P HighShelf", "2P TiltShelf", "2P HP 1-Knob", nullptr};

// Index / 4 is the stage and index % 4 the role: index 5 is role 1, the frequency, of stage 1.
const DizurezezParam kParams[] = {
    {"Type 1", 1, 0.5f, "", kShapeItems}, {"Freq 1", 0, 0.5f, "Hz"}, {"Gain 1", 0, 0.5f, "dB"}, {"Q 1", 0, 0.5f, ""},
    {"Type 2", 1, 0.5f, "", kShapeItems}, {"Freq 2", 0, 0.5f, "Hz"}, {"Gain 2", 0, 0.5f, "dB"}, {"Q 2", 0, 0.5f, ""},
};

const DizurezezDescription kDescription{"Dizudoda Filters", 8, kParams};

double gainDbOf(float x)
{
    // 0 gives -24 dB, 0.5 gives 0 dB and 1 gives +24 dB.
    return -24.0 + 48.0 * double(x);
}

double qOf(float x)
{
    // Exponential from 0.1 to 10, with 1 at the middle of the knob.
    return 0.1 * std::pow(100.0, double(x));
}

bool isFirstOrder(int shape)
{
    // The range test relies on the four first-order shapes staying next to each other in the enum.
    return shape >= EffDizudodaFilters::onePoleHighPass && shape <= EffDizudodaFilters::onePoleHighShelf;
}

/** A first-order design into the biquad, with a gain in dB. */
void setFromBilin(BiquadSection& q, const BilinSection& b, float dB)
{
    // With b2 and a2 at zero the second-order section behaves as a first-order one.
    q.b0 = b.b0;
    q.b1 = b.b1;
    q.a1 = b.a1;
    q.b2 = q.a2 = 0.0f;
    q.setGainDb(dB);
}
} // namespace

EffDizudodaFilters::EffDizudodaFilters() : DescribedUnit(kDescription)
{
    // The filters need the rate before applyDefaults, which designs the stages through
    // setParameter.
    for (auto& stage : filters)
        for (LumoraBiquadFilter& f : stage)
            f.setSampleRate(getSampleRate());
    applyDefaults();
}

const DizurezezDescription& EffDizudodaFilters::description()
{
    return kDescription;
}

double EffDizudodaFilters::frequencyOf(int shape, float x)
{
    // This shape spans 30 to 4000 Hz, the others 10 to 20000 Hz; x = 0.5 gives about 346 Hz here
    // and 447 Hz there.
    if (shape == oneKnobHighPass) return 30.0 * std::pow(133.33333, double(x));
    return 10.0 * std::pow(2000.0, double(x));
}

void EffDizudodaFilters::setParameter(int index, float value)
{
    // The value is stored first, since both the shape and the design read it back.
    EffModule::setParameter(index, value);
    if (index < 0 || index >= 2 * kStageParams) return;
    const int s = index / kStageParams;
    if (index % kStageParams == 0) shapes[s] = paramToInt(getParameter(index));
    designStage(s);
}

void EffDizudodaFilters::setSampleRate(float rate)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(rate > 0.0f) || !std::isfinite(rate)) return;
    EffModule::setSampleRate(rate);
    for (auto& stage : filters)
        for (LumoraBiquadFilter& f : stage)
            f.setSampleRate(rate);
    designStage(0);
    designStage(1);
    reset();
}

void EffDizudodaFilters::designStage(int s)
{
    const float* p = &values[s * kStageParams];
    const float fs = getSampleRate();
    const int shape = shapes[s];
    const float f = float(frequencyOf(shape, p[1]));
    const float dB = float(gainDbOf(p[2]));
    const float Q = float(qOf(p[3]));
    // The corner of the first-order and band-pass designs, limited below half the rate, then prewarped.
    const double w = 2.0 * M_PI * double(prewarpDesignFrequency(f, fs));
    BiquadSection& q = filters[s][0].section;
    BilinSection b;
    b.fs = fs;
    switch (shape)
    {
        case onePoleHighPass:
            b.setAnalogCoefficients(1.0f, 0.0f, 1.0f, float(w));
            setFromBilin(q, b, dB);
            break;
        case onePoleLowPass:
            b.setAnalogCoefficients(0.0f, float(w), 1.0f, float(w));
            setFromBilin(q, b, dB);
            break;
        case onePoleLowShelf:
            // The shelf takes its gain as a linear factor, +24 dB being about 15.85, so the
            // section's own gain stays at 0 dB.
            b.setLowShelf(f, std::pow(10.0f, dB / 20.0f));
            setFromBilin(q, b, 0.0f);
            break;
        case onePoleHighShelf:
            b.setHighShelf(f, std::pow(10.0f, dB / 20.0f));
            setFromBilin(q, b, 0.0f);
            break;
        case peaking: q.setPeakPrewarped(dB, f, Q); break;
        case highPass:
            // The design takes damping, the reciprocal of Q: a Q of 2 is passed as 0.5.
            q.setHighPassPrewarped(f, 1.0f / Q);
            q.setGainDb(dB);
            break;
        case lowPass:
            q.setLowPassPrewarped(f, 1.0f / Q);
            q.setGainDb(dB);
            break;
        case bandPass:
            q.setAnalogCoefficients(0.0, w / Q, 0.0, 1.0, w / Q, w * w);
            q.setGainDb(dB);
            break;
        case lowShelf: q.setLowShelfPrewarped(dB, f, Q, Q); break;
        case highShelf: q.setHighShelfPrewarped(dB, f, Q, Q); break;
        case tiltShelf: q.setTiltPrewarped(dB, f, Q, Q); break;
        case oneKnobHighPass:
            // One knob moves the corner and the gain together: 0.5 gives about 346 Hz and 4.5 dB.
            // At 0.01 or below, a plain first-order high-pass at 30 Hz takes over. Gain and Q have
            // no effect on this shape.
            if (p[1] > 0.01f)
            {
                q.setHighPass(f, 1.8f);
                q.setGainDb(9.0f * p[1]);
            }
            else
            {
                b.setHighPass(30.0f);
                setFromBilin(q, b, 0.0f);
            }
            break;
        default: q.setIdentity(); break; // "Bypass", and any value past the menu
    }
    BiquadSection& right = filters[s][1].section;
    // Copies five floats in a row starting at b0, so the coefficient fields must stay adjacent in
    // BiquadSection. The rest of the right section is left alone.
    std::memcpy(&right.b0, &q.b0, 5 * sizeof(float));
}

void EffDizudodaFilters::getParameterDisplay(int index, char* text, float)
{
    const float x = getParameter(index);
    const int role = index % kStageParams;
    const int shape = shapes[index >= kStageParams ? 1 : 0];
    if (role == 1) formatFixed(text, frequencyOf(shape, x), 2);
    else if (role == 2) formatFixed(text, gainDbOf(x), 2);
    else if (role == 3 && isFirstOrder(shape)) std::strcpy(text, "UNUSED");
    else if (role == 3) formatFixed(text, qOf(x), 2);
    else formatFixed(text, x, 2);
}

void EffDizudodaFilters::reset()
{
    for (auto& stage : filters)
        for (LumoraBiquadFilter& f : stage)
            f.reset();
}

void EffDizudodaFilters::processChunk(float* const* in, float* const* out, int frames)
{
    const int channels = out[1] != nullptr ? 2 : 1;
    // The filters work in place on the output, so the input is copied there unless both are the
    // same buffer.
    for (int c = 0; c < channels; ++c)
        if (in[c] != out[c]) std::memcpy(out[c], in[c], size_t(frames) * sizeof(float));
    // Stage 0 finishes the chunk on both channels before stage 1 starts, which makes the two
    // serial.
    for (auto& stage : filters)
        for (int c = 0; c < channels; ++c)
            for (int at = 0; at < frames; at += kBlockSize)
            {
                float* x = out[c] + at;
                // A tail shorter than a block goes to the variable-length call, as processMono
                // handles a full block.
                if (frames - at >= kBlockSize) stage[c].processMono(x, x);
                else stage[c].process(x, frames - at);
            }
}
