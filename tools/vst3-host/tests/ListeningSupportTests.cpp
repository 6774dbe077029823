// The measures that the listening tests rely on, checked against signals of known form.

#include "tools/vst3-host/tests/ListeningSupport.h"

#include <cmath>

namespace
{

std::vector<float> sine(double frequency, double amplitude, size_t frames)
{
    std::vector<float> s(frames);
    for (size_t i = 0; i < frames; ++i)
        s[i] = float(amplitude * std::sin(2.0 * M_PI * frequency * double(i) / kListenRate));
    return s;
}

} // namespace

TEST(ListeningMeasures, AgreeWithSignalsOfKnownForm)
{
    const std::vector<float> a = sine(440.0, 0.5, framesOf(0.5));
    EXPECT_NEAR(rmsLevel(a, 0, a.size()), 0.5 / std::sqrt(2.0), 1e-3);
    EXPECT_NEAR(dominantFrequency(a, 0, 8192), 440.0, 1.0);
    EXPECT_NEAR(spectralCentroid(a, 0, 8192), 440.0, 20.0);
    EXPECT_GT(bandEnergyShare(a, 0, 8192, 400.0, 480.0), 0.99);
    EXPECT_NEAR(toDecibels(0.1), -20.0, 1e-9);

    // A tone an octave up in the right channel at half level: balance (1 - 0.5) / 1.5 to the left.
    Vst3HostRenderResult stereo;
    stereo.left = a;
    stereo.right = sine(880.0, 0.25, a.size());
    EXPECT_NEAR(stereoBalance(stereo, 0, a.size()), -1.0 / 3.0, 1e-3);
    EXPECT_NEAR(dominantFrequency(stereo.right, 0, 8192), 880.0, 1.5);

    // A level ramp shows in the level curve.
    std::vector<float> ramp = a;
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] *= float(i) / float(ramp.size());
    const std::vector<double> curve = levelCurve(ramp, 4800);
    ASSERT_EQ(curve.size(), 5u);
    for (size_t i = 1; i < curve.size(); ++i)
        EXPECT_GT(curve[i], curve[i - 1]);
}
