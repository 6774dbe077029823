// Layer envelopes heard through the plug-in: the amplitude envelope's level curve and the filter
// envelope's course of the spectral centroid, against the times that the envelopes' attack, decay and
// release values stand for; each case is heard before and after a state round trip.

#include "tools/vst3-host/tests/ListeningTables.h"

#include "engine/part/PartParamLayout.h"
#include "plugin/KestrinEngine.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

/**
    Seconds that an attack, decay or release value v stands for when the envelope does not follow the
    tempo: the shape's time is 0.2 v^2 units, and one unit lasts 100 seconds at the 60 BPM of an
    envelope in seconds (the editor shows 20 v^2 "secs").
*/
double envelopeSeconds(double v)
{
    return 0.2 * v * v * 100.0;
}

/** A time in seconds from a frame count. */
double secondsAt(size_t frame)
{
    return double(frame) / kListenRate;
}

/** The frame of the largest value of curve in [from, to). */
size_t largestAt(const std::vector<double>& curve, size_t from, size_t to)
{
    return static_cast<size_t>(std::max_element(curve.begin() + from, curve.begin() + to) - curve.begin());
}

/** The mean of curve over [from, to). */
double meanOf(const std::vector<double>& curve, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += curve[i];
    return to > from ? sum / double(to - from) : 0.0;
}

/** Windows of the centroid curve: 20 ms long, one every 10 ms. */
constexpr double kCentroidWindow = 0.02, kCentroidHop = 0.01;

/**
    The centroid curve of signal over [from, to): the spectral centroid of each window, averaged with
    the windows on either side of it (noise makes single windows wander).
*/
std::vector<double> centroidCurve(const std::vector<float>& signal, size_t from, size_t to)
{
    std::vector<double> raw;
    for (size_t at = from; at + framesOf(kCentroidWindow) <= to; at += framesOf(kCentroidHop))
        raw.push_back(spectralCentroid(signal, at, framesOf(kCentroidWindow)));
    std::vector<double> smooth(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        smooth[i] = meanOf(raw, i > 0 ? i - 1 : 0, std::min(i + 2, raw.size()));
    return smooth;
}

/** The time (seconds from the curve's start) at the middle of window i of a centroid curve. */
double centroidTime(size_t i)
{
    return double(i) * kCentroidHop + kCentroidWindow * 0.5;
}

/** The first window of a centroid curve whose middle is at or after t seconds. */
size_t centroidIndex(double t)
{
    return static_cast<size_t>(std::max(0.0, std::ceil((t - kCentroidWindow * 0.5) / kCentroidHop)));
}

/** One envelope of a table: its attack, decay, sustain and release values. */
struct EnvelopeRow
{
    float attack, decay, sustain, release;

    double attackSeconds() const { return envelopeSeconds(attack); }
    double decaySeconds() const { return envelopeSeconds(decay); }
    double releaseSeconds() const { return envelopeSeconds(release); }
    /** The row and which render, for the messages. */
    std::string describe(const char* render) const
    {
        return "attack " + std::to_string(attack) + " decay " + std::to_string(decay) + " sustain " +
               std::to_string(sustain) + " release " + std::to_string(release) + ", " + render;
    }
};

/** Tolerance of a measured time: a few milliseconds and a share of the time itself. */
double timeTolerance(double seconds, double milliseconds, double share)
{
    return milliseconds * 0.001 + share * seconds;
}

/**
    One multi for both envelopes. Cases 0 to 2: a sine whose amplitude envelope is a row of
    kAmplitudeRows. Cases 3 to 5: noise through "LPF Crisp 12db" held at the cutoff knobs 0.3, 0.5 and
    0.7. Cases 6 and 7: the noise at the knob 0.3 opened by the filter envelope of a row of kFilterRows
    with depth 0.4, so that its cutoff knob runs from 0.3 up to 0.7 and down to 0.3 + 0.4 x sustain.
*/
const EnvelopeRow kAmplitudeRows[] = {{0.05f, 0.07f, 0.5f, 0.1f}, {0.1f, 0.05f, 0.25f, 0.05f}, {0.03f, 0.1f, 0.75f, 0.12f}};
const EnvelopeRow kFilterRows[] = {{0.1f, 0.05f, 0.5f, 0.12f}, {0.05f, 0.1f, 0.0f, 0.07f}};
const float kFixedKnobs[] = {0.3f, 0.5f, 0.7f}; // base, sustain 0.5 and peak of the filter envelope
constexpr size_t kFixedCase = 3, kFilterEnvelopeCase = 6;
constexpr int kSineKey = 84, kNoiseKey = 60;
/** Every note is held for 0.5 s of a 1 s span. */
const size_t kHeld = framesOf(0.5);

void filteredNoise(KestrinEngine& part, float knob)
{
    makeListeningNoise(part);
    setLayerEnvelope(part, false, 0.0f, 0.0f, 1.0f, 0.17f); // the sound outlasts the filter's release
    setLayerFilter(part, 23, knob, 0.0f);
}

std::vector<ListenCase> envelopeCases()
{
    const std::vector<Vst3HostNote> sineNote = {{0, static_cast<int>(kHeld), kSineKey, 1.0f, 0}};
    const std::vector<Vst3HostNote> noiseNote = {{0, static_cast<int>(kHeld), kNoiseKey, 1.0f, 0}};
    std::vector<ListenCase> cases;
    for (const EnvelopeRow& row : kAmplitudeRows)
        cases.push_back({[row](KestrinEngine& part)
                         {
                             makeListeningSine(part);
                             setLayerEnvelope(part, false, row.attack, row.decay, row.sustain, row.release);
                         },
                         sineNote});
    for (float knob : kFixedKnobs)
        cases.push_back({[knob](KestrinEngine& part) { filteredNoise(part, knob); }, noiseNote});
    for (const EnvelopeRow& row : kFilterRows)
        cases.push_back({[row](KestrinEngine& part)
                         {
                             filteredNoise(part, kFixedKnobs[0]);
                             part.setParameter(kLayerBase + 308, 0.4f); // "Filt Env Depth"
                             setLayerEnvelope(part, true, row.attack, row.decay, row.sustain, row.release);
                         },
                         noiseNote});
    return cases;
}

SharedListening envelopes(envelopeCases, framesAt(1.0));

} // namespace

TEST(ListenEnvelope, AmplitudeEnvelopeFollowsItsAttackDecaySustainAndRelease)
{
    // The simplified amplitude envelope rises to full level in the attack time, falls in a straight
    // line to the sustain level in the decay time, holds it, and after the note-off has died away
    // completely at the end of the release time. A sine shows the level directly.
    const std::vector<ListenedCase>* heard = nullptr;
    ASSERT_TRUE(envelopes.hear(heard));
    const size_t held = kHeld;
    for (size_t i = 0; i < std::size(kAmplitudeRows); ++i)
    {
        const EnvelopeRow& row = kAmplitudeRows[i];
        const double attack = row.attackSeconds(), decay = row.decaySeconds(), release = row.releaseSeconds();
        for (const HeardRender& h : bothRenders((*heard)[i]))
        {
            SCOPED_TRACE(row.describe(h.name));
            const std::vector<double> level = sineAmplitude(h.audio.left, keyHz(kSineKey));
            const size_t top = largestAt(level, 0, held);
            const double peak = level[top];
            ASSERT_GT(peak, 0.01) << "silent";
            EXPECT_NEAR(secondsAt(top), attack, timeTolerance(attack, 2.0, 0.05)) << "end of the attack";

            // Half way down the straight decay.
            size_t half = top;
            while (half < held && level[half] > peak * (1.0 + row.sustain) * 0.5)
                ++half;
            EXPECT_NEAR(secondsAt(half), attack + decay * 0.5, timeTolerance(decay * 0.5, 2.0, 0.05))
                << "half way through the decay";

            const size_t settled = std::min(framesOf(attack + decay + 0.02), held - framesOf(0.02));
            const double sustained = meanOf(level, settled, held - framesOf(0.01));
            EXPECT_NEAR(sustained / peak, row.sustain, 0.02) << "sustain level";

            // The release ends in silence: the last frame above a hundred-thousandth of the sustain.
            size_t last = held;
            for (size_t f = held; f < level.size(); ++f)
                if (level[f] > sustained * 1e-5) last = f;
            EXPECT_NEAR(secondsAt(last - held), release, timeTolerance(release, 2.0, 0.05)) << "end of the release";
        }
        // A sine starts at a fixed phase: the restored instance plays the same samples.
        EXPECT_LT(largestDifference((*heard)[i].before.left, (*heard)[i].after.left), 1e-6) << "row " << i;
    }
}

TEST(ListenEnvelope, FilterEnvelopeMovesTheCentroidThroughItsTimes)
{
    // The cutoff runs through the course of the filter envelope; the cases with the filter held at the
    // envelope's base, sustain and peak give the centroids that it should pass through.
    const std::vector<ListenedCase>* heard = nullptr;
    ASSERT_TRUE(envelopes.hear(heard));
    const size_t held = kHeld;
    auto renderOf = [heard](size_t c, size_t r) -> const Vst3HostRenderResult& { return bothRenders((*heard)[c])[r].audio; };
    for (size_t r = 0; r < 2; ++r) // before and after the state round trip
    {
        const char* round = bothRenders((*heard)[0])[r].name;
        // Every note starts the same noise, so the fixed cases' curves compare window by window.
        std::vector<double> fixedHeld[3], fixedAfter[3];
        for (size_t k = 0; k < 3; ++k)
        {
            const Vst3HostRenderResult& audio = renderOf(kFixedCase + k, r);
            ASSERT_GT(rmsLevel(audio.left, framesOf(0.1), framesOf(0.3)), 0.01) << "fixed knob " << k << ", " << round;
            fixedHeld[k] = centroidCurve(audio.left, 0, held);
            fixedAfter[k] = centroidCurve(audio.left, held, audio.left.size());
        }
        const size_t last = fixedHeld[0].size();
        ASSERT_GT(meanOf(fixedHeld[1], 0, last), meanOf(fixedHeld[0], 0, last) * 2.0) << round;
        ASSERT_GT(meanOf(fixedHeld[2], 0, last), meanOf(fixedHeld[1], 0, last) * 2.0) << round;
        const Vst3HostRenderResult& base = renderOf(kFixedCase, r);

        for (size_t i = 0; i < std::size(kFilterRows); ++i)
        {
            const EnvelopeRow& row = kFilterRows[i];
            SCOPED_TRACE(row.describe(round));
            const Vst3HostRenderResult& audio = renderOf(kFilterEnvelopeCase + i, r);
            ASSERT_GT(rmsLevel(audio.left, framesOf(0.1), framesOf(0.3)), 0.01) << "silent";
            const double attack = row.attackSeconds(), decay = row.decaySeconds(), release = row.releaseSeconds();
            const std::vector<double>& settledAt = fixedHeld[row.sustain > 0.0f ? 1 : 0];

            // Windows average the course: the peak shows a little late and a little low.
            const std::vector<double> centroid = centroidCurve(audio.left, 0, held);
            const size_t peak = largestAt(centroid, 0, centroid.size());
            EXPECT_NEAR(centroidTime(peak), attack, timeTolerance(attack, 25.0, 0.1))
                << "the centroid peaks at the end of the attack";
            EXPECT_GT(centroid[peak], fixedHeld[2][peak] * 0.75) << "the centroid at the peak";

            size_t settled = peak;
            while (settled < last && centroid[settled] > settledAt[settled] * 1.1)
                ++settled;
            EXPECT_NEAR(centroidTime(settled), attack + decay, timeTolerance(decay, 25.0, 0.15))
                << "the centroid settles at the end of the decay";
            const size_t plateau = std::min(centroidIndex(attack + decay + 0.03), last - 1);
            EXPECT_NEAR(meanOf(centroid, plateau, last) / meanOf(settledAt, plateau, last), 1.0, 0.05)
                << "the centroid while the sustain holds";

            if (row.sustain == 0.0f) continue;
            // The release falls steeply at first: 10 ms into a long one the cutoff is still well up.
            if (release >= 0.1)
            {
                EXPECT_GT(spectralCentroid(audio.left, held, framesOf(0.01)),
                          spectralCentroid(base.left, held, framesOf(0.01)) * 1.5)
                    << "just after the note-off";
            }
            const std::vector<double> after = centroidCurve(audio.left, held, audio.left.size());
            const size_t end = centroidIndex(release + 0.03);
            EXPECT_NEAR(meanOf(after, end, end + 5) / meanOf(fixedAfter[0], end, end + 5), 1.0, 0.05)
                << "after the end of the release";
        }
    }
    for (size_t i = kFixedCase; i < heard->size(); ++i)
        EXPECT_LT(largestDifference((*heard)[i].before.left, (*heard)[i].after.left), 1e-6) << "case " << i;
}
