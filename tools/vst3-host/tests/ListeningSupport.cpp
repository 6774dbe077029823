/*
 * Prepares plug-in instances with a known multi and turns what they play into numbers that a test
 * can compare. A multi reaches an instance either as the default multi file, which has to be there
 * before the instance is created, or as bytes through setState, which comes before setup.
 * Rendering then runs in blocks of kListenBlock frames, and the measures work on the collected
 * samples without keeping state between calls. The spectral measures go through magnitudeSpectrum,
 * which also reports the transform length needed to turn a bin number into Hz.
 */
#include "tools/vst3-host/tests/ListeningSupport.h"

#include "tools/vst3-host/tests/HostTestSupport.h"

#include "foundation/XjString.h"
#include "plugin/KestrinMasterEngine.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <fftw3.h>

#include <chrono>
#include <thread>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

::testing::AssertionResult startWithMulti(Vst3HostPlugin& plugin, const MultiSetup& setup)
{
    std::string path;
    {
        // The master lives only in this scope, so it is cleaned up and destroyed before the
        // plug-in is created. The save result is checked after cleanup, so a failed save is
        // cleaned up too.
        KestrinMasterEngine master(nullptr);
        master.initialize(nullptr);
        setup(master);
        const ::testing::AssertionResult written = writeDefaultMulti(master, path);
        master.cleanup();
        if (!written) return written;
    }
    return startWithDefaultMulti(plugin, path);
}

::testing::AssertionResult writeDefaultMulti(KestrinMasterEngine& master, std::string& path)
{
    XjString file;
    master.getDefaultMultiPath(file, 0);
    path = file.getText();
    // Creating directories that already exist is not an error, so this also works on later runs.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (master.saveMultiToFile(path.c_str(), nullptr, false) != 1)
        return ::testing::AssertionFailure() << "default multi not saved to " << path;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult startWithDefaultMulti(Vst3HostPlugin& plugin, const std::string& path)
{
    std::string error;
    const bool created = plugin.create(sharedModule().getFactory(), error);
    // The file goes before either check can return, so that even a failed start does not leave it
    // behind as the default multi of the next instance.
    std::filesystem::remove(path);
    if (!created) return ::testing::AssertionFailure() << error;
    if (!plugin.setup(kListenRate, kListenBlock)) return ::testing::AssertionFailure() << "setup refused";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult loadMulti(Vst3HostPlugin& plugin, const MultiSetup& setup, double rate)
{
    // Declared outside the scope below because the chunk has to outlive the master that fills it.
    XjString chunk;
    {
        KestrinMasterEngine master(nullptr);
        master.initialize(nullptr);
        setup(master);
        master.getChunk(chunk);
        master.cleanup();
    }
    if (chunk.getLength() == 0) return ::testing::AssertionFailure() << "the multi has no chunk";
    // An instance that already exists is kept and gets the new multi on top, which is what allows
    // several loads in a row.
    if (plugin.getComponent() == nullptr)
    {
        std::string error;
        if (!plugin.create(sharedModule().getFactory(), error)) return ::testing::AssertionFailure() << error;
    }
    // The extra byte is the string's terminating zero: a chunk of 3 characters is passed on as 4
    // bytes.
    std::vector<char> bytes(chunk.getText(), chunk.getText() + chunk.getLength() + 1);
    if (!plugin.setState(bytes)) return ::testing::AssertionFailure() << "setState refused the multi";
    if (!plugin.setup(rate, kListenBlock)) return ::testing::AssertionFailure() << "setup refused";
    return ::testing::AssertionSuccess();
}

// The context starts zeroed, so the song position is 0 and is already flagged as valid; a caller
// that does not advance it for each block presents a transport that plays but stands still.
Steinberg::Vst::ProcessContext playingTransport(double tempo, int numerator)
{
    using Steinberg::Vst::ProcessContext;
    ProcessContext context{};
    context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
    context.sampleRate = kListenRate;
    context.tempo = tempo;
    context.timeSigNumerator = numerator;
    context.timeSigDenominator = 4;
    return context;
}

int midiControllerParameter(Vst3HostPlugin& plugin, int channel, int controller)
{
    Steinberg::Vst::IMidiMapping* mapping = nullptr;
    // A successful query hands over a reference, which is released below whether or not an
    // assignment was found.
    plugin.getController()->queryInterface(Steinberg::Vst::IMidiMapping::iid, reinterpret_cast<void**>(&mapping));
    if (mapping == nullptr) return -1;
    Steinberg::Vst::ParamID id = 0;
    const bool found = mapping->getMidiControllerAssignment(0, static_cast<Steinberg::int16>(channel),
                                                           static_cast<Steinberg::Vst::CtrlNumber>(controller),
                                                           id) == Steinberg::kResultOk;
    mapping->release();
    return found ? static_cast<int>(id) : -1;
}

::testing::AssertionResult restoreInto(Vst3HostPlugin& from, Vst3HostPlugin& into, double rate)
{
    std::vector<char> state;
    if (!from.getState(state)) return ::testing::AssertionFailure() << "getState failed";
    // Only a missing instance is created. The state goes in before setup, the same order as in
    // loadMulti.
    if (into.getComponent() == nullptr)
    {
        std::string error;
        if (!into.create(sharedModule().getFactory(), error)) return ::testing::AssertionFailure() << error;
    }
    if (!into.setState(state)) return ::testing::AssertionFailure() << "setState refused";
    if (!into.setup(rate, kListenBlock)) return ::testing::AssertionFailure() << "setup refused";
    return ::testing::AssertionSuccess();
}

// The sum runs in double and is divided by the frames really read, not by count: 100 frames asked
// for with 40 left give the mean over 40. A range that starts at or past the end gives 0.
double rmsLevel(const std::vector<float>& signal, size_t from, size_t count)
{
    const size_t end = std::min(signal.size(), from + count);
    if (from >= end) return 0.0;
    double sum = 0.0;
    for (size_t i = from; i < end; ++i)
        sum += double(signal[i]) * signal[i];
    return std::sqrt(sum / double(end - from));
}

// Only whole windows count, and a shorter rest at the end is dropped: 24000 frames in windows of
// 4800 give 5 values, 25000 frames still 5. The window must be above 0, as the loop advances by
// it.
std::vector<double> levelCurve(const std::vector<float>& signal, size_t window)
{
    std::vector<double> curve;
    for (size_t from = 0; from + window <= signal.size(); from += window)
        curve.push_back(rmsLevel(signal, from, window));
    return curve;
}

// Only a level of exactly zero takes the fixed value, which avoids the logarithm of 0. A tiny
// positive level can come out lower still: 1e-11 gives -220.
double toDecibels(double level)
{
    return level > 0.0 ? 20.0 * std::log10(level) : -200.0;
}

// The magnitudes are not scaled for window or length, so absolute values compare only between
// spectra taken over the same count. A range past the end is shortened, and an empty one gives a
// transform of length 2 with zero magnitudes.
std::vector<double> magnitudeSpectrum(const std::vector<float>& signal, size_t from, size_t count, size_t& size)
{
    count = from < signal.size() ? std::min(count, signal.size() - from) : 0;
    size = 2;
    // Finds the smallest power of two that holds count: 8192 stays 8192, while 14400 becomes 16384
    // with zeros behind the signal.
    while (size < count)
        size *= 2;
    std::vector<double> in(size, 0.0);
    for (size_t i = 0; i < count; ++i)
    {
        // Dividing by count - 1 brings the window to zero at both the first and the last frame;
        // the inner choice avoids a division by zero for a single frame.
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(count > 1 ? count - 1 : 1));
        in[i] = signal[from + i] * hann;
    }
    std::vector<fftw_complex> out(size / 2 + 1);
    // The input is filled before planning, which works because FFTW_ESTIMATE leaves the arrays
    // alone; a measuring flag would overwrite them. A real transform gives size / 2 + 1 bins, from
    // 0 Hz to half the rate.
    fftw_plan plan = fftw_plan_dft_r2c_1d(int(size), in.data(), out.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> magnitude(size / 2 + 1);
    for (size_t k = 0; k < magnitude.size(); ++k)
        magnitude[k] = std::hypot(out[k][0], out[k][1]);
    return magnitude;
}

double dominantFrequency(const std::vector<float>& signal, size_t from, size_t count, double rate)
{
    size_t size = 0;
    const std::vector<double> m = magnitudeSpectrum(signal, from, count, size);
    // Bin 0 is left out so that a constant offset in the signal is not taken for its pitch. At 48
    // kHz and 8192 frames a bin is 5.86 Hz wide, so 440 Hz lies near bin 75.1.
    size_t peak = 1;
    for (size_t k = 1; k < m.size(); ++k)
        if (m[k] > m[peak]) peak = k;
    // Silence has no pitch and answers 0; past this point the logarithm of the peak is finite.
    if (m[peak] <= 0.0) return 0.0;
    double offset = 0.0;
    if (peak > 0 && peak + 1 < m.size())
    {
        // Parabolic interpolation on log magnitudes (exact for a Gaussian-like window main lobe).
        const double a = std::log(m[peak - 1] + 1e-30), b = std::log(m[peak]), c = std::log(m[peak + 1] + 1e-30);
        const double d = a - 2.0 * b + c;
        // The offset leans towards the stronger neighbour: log values -1, 0, -2 give d = -3 and an
        // offset of -0.17 bins. Three equal values give d = 0 and leave the bin unrefined.
        if (d < 0.0) offset = 0.5 * (a - c) / d;
    }
    return (double(peak) + offset) * rate / double(size);
}

// Averages the bin frequencies weighted by squared magnitude: equal energy at 400 and 800 Hz gives
// 600 Hz. The constant part is left out, and silence gives 0.
double spectralCentroid(const std::vector<float>& signal, size_t from, size_t count, double rate)
{
    size_t size = 0;
    const std::vector<double> m = magnitudeSpectrum(signal, from, count, size);
    double weighted = 0.0, total = 0.0;
    for (size_t k = 1; k < m.size(); ++k)
    {
        const double e = m[k] * m[k];
        weighted += e * double(k) * rate / double(size);
        total += e;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

std::vector<double> bandLevels(const std::vector<float>& signal, size_t from, size_t count, double rate,
                               const std::vector<double>& edges)
{
    size_t size = 0;
    const std::vector<double> spectrum = magnitudeSpectrum(signal, from, count, size);
    std::vector<double> levels;
    // N edges make N - 1 bands; fewer than two edges give an empty result.
    for (size_t b = 0; b + 1 < edges.size(); ++b)
    {
        double energy = 0.0;
        for (size_t k = 0; k < spectrum.size(); ++k)
        {
            const double hz = double(k) * rate / double(size);
            // The upper edge is exclusive, so a bin that falls on an edge shared by two bands is
            // counted once, in the higher one.
            if (hz >= edges[b] && hz < edges[b + 1]) energy += spectrum[k] * spectrum[k];
        }
        // The small constant keeps the logarithm finite, so a band without energy reads -300 dB.
        // The divisor is count as passed in, so the range should lie within the signal.
        levels.push_back(10.0 * std::log10(energy / double(count) + 1e-30));
    }
    return levels;
}

// Both band limits are inclusive here, unlike in bandLevels, so the shares of two touching bands
// can both include the bin on their common limit. Silence gives 0.
double bandEnergyShare(const std::vector<float>& signal, size_t from, size_t count, double lo, double hi,
                       double rate)
{
    size_t size = 0;
    const std::vector<double> m = magnitudeSpectrum(signal, from, count, size);
    double band = 0.0, total = 0.0;
    for (size_t k = 1; k < m.size(); ++k)
    {
        const double f = double(k) * rate / double(size);
        const double e = m[k] * m[k];
        total += e;
        if (f >= lo && f <= hi) band += e;
    }
    return total > 0.0 ? band / total : 0.0;
}

// Levels of 0.5 left and 0.25 right give -0.25 / 0.75, or -1/3. Two silent channels count as
// centred.
double stereoBalance(const Vst3HostRenderResult& audio, size_t from, size_t count)
{
    const double l = rmsLevel(audio.left, from, count), r = rmsLevel(audio.right, from, count);
    return l + r > 0.0 ? (r - l) / (r + l) : 0.0;
}

// Means are subtracted, so a constant offset in a channel does not count as correlation. Level
// does not matter either: a right channel at half the left still gives 1, and an inverted one
// gives -1.
double stereoCorrelation(const Vst3HostRenderResult& audio, size_t from, size_t count)
{
    const size_t end = std::min({from + count, audio.left.size(), audio.right.size()});
    double n = 0, sl = 0, sr = 0, slr = 0, sll = 0, srr = 0;
    for (size_t i = from; i < end; ++i, n += 1)
    {
        const double l = audio.left[i], r = audio.right[i];
        sl += l, sr += r, slr += l * r, sll += l * l, srr += r * r;
    }
    if (n < 2) return 0.0;
    const double cov = slr / n - sl / n * sr / n;
    const double vl = sll / n - sl / n * sl / n, vr = srr / n - sr / n * sr / n;
    // A channel that is silent or constant has no variance, and the division would have no
    // meaning.
    return vl > 0.0 && vr > 0.0 ? cov / std::sqrt(vl * vr) : 0.0;
}

// A silent window gives 0 Hz. The window sets the resolution: 2048 frames at 48 kHz make bins of
// 23.4 Hz before interpolation.
std::vector<double> pitchCurve(const std::vector<float>& signal, size_t window, double rate)
{
    std::vector<double> curve;
    for (size_t from = 0; from + window <= signal.size(); from += window)
        curve.push_back(dominantFrequency(signal, from, window, rate));
    return curve;
}

size_t onsetNear(const std::vector<float>& audio, size_t expected, size_t before, size_t after)
{
    size_t onset = expected > before ? expected - before : 0;
    // A preceding note may still ring where the search starts, so this first moves on to 16 frames
    // of near silence, but not past the expected frame. Without it the old tail would be taken for
    // the onset.
    while (onset < expected && rmsLevel(audio, onset, 16) > 1.0e-5)
        ++onset;
    while (onset < expected + after && onset < audio.size() && std::fabs(audio[onset]) < 1.0e-3f)
        ++onset;
    return onset;
}

std::vector<size_t> clickOnsets(const std::vector<float>& audio)
{
    float peak = 0.0f;
    for (float x : audio)
        peak = std::max(peak, std::fabs(x));
    std::vector<size_t> onsets;
    // The threshold follows the loudest sample: a peak of 0.9 makes it 0.3. After an onset at
    // frame 200 the next can be found from frame 1201 on, so the swings within one click count
    // once.
    for (size_t i = 0; i < audio.size(); ++i)
        if (peak > 0.0f && std::fabs(audio[i]) > peak / 3 && (onsets.empty() || i > onsets.back() + 1000))
            onsets.push_back(i);
    return onsets;
}

bool writeClickAndBrightImpulses(const std::string& folder, const std::string& brightName)
{
    // The single quotes opened here and closed after each file name keep a folder with spaces in
    // one argument. The second file is only attempted when the first command returned 0.
    const std::string sox = "sox -R -n -r 44100 -c 2 -b 32 -e floating-point '" + folder;
    return std::system((sox + "/Click.wav' synth 0.0005 whitenoise vol 0.5").c_str()) == 0 &&
           std::system((sox + "/" + brightName + ".wav' synth 0.02 sine 6000 fade h 0.01 0.02 0.01").c_str()) == 0;
}

std::vector<float> playHeldKey(Vst3HostPlugin& plugin, int channel, double tempo, size_t frames)
{
    Steinberg::Vst::ProcessContext context{};
    context.state = Steinberg::Vst::ProcessContext::kPlaying | Steinberg::Vst::ProcessContext::kTempoValid;
    context.sampleRate = kListenRate;
    context.tempo = tempo;
    context.timeSigNumerator = 2;
    context.timeSigDenominator = 4;
    plugin.setProcessContext(&context);
    plugin.getEvents().addNoteOn(0, channel, 60, 0.8f);
    std::vector<float> out;
    // Whole blocks are collected and the surplus is cut off below: 1000 frames take 2 blocks, 1024
    // frames. A refused block ends the take early, and the result is then shorter than asked.
    while (out.size() < frames)
    {
        if (plugin.process(kListenBlock) != Steinberg::kResultOk) break;
        out.insert(out.end(), plugin.getOutput(0, 0), plugin.getOutput(0, 0) + kListenBlock);
    }
    out.resize(std::min(out.size(), frames));
    plugin.getEvents().addNoteOff(0, channel, 60);
    // The release is rendered but not returned: 14400 frames round up to 29 blocks.
    for (size_t gap = 0; gap < framesOf(0.3); gap += kListenBlock)
        plugin.process(kListenBlock);
    return out;
}

void settleAfterLoad(Vst3HostPlugin& plugin)
{
    for (int block = 0; block < 4; ++block)
        plugin.process(kListenBlock);
}

// The condition is asked only after a block has been rendered, so at least one block passes. The
// pauses alone add up to about 5 s of real time before it gives up.
bool renderUntil(Vst3HostPlugin& plugin, const std::function<bool()>& done)
{
    for (int tries = 0; tries < 500; ++tries)
    {
        if (plugin.process(kListenBlock) != Steinberg::kResultOk) return false;
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Silence means a whole block below 1e-6 (-120 dB), so a zero crossing cannot pass for the end of
// the note.
bool renderOutTail(Vst3HostPlugin& plugin)
{
    for (size_t at = 0; at < framesOf(5.0); at += kListenBlock)
    {
        if (plugin.process(kListenBlock) != Steinberg::kResultOk) return false;
        const float* left = plugin.getOutput(0, 0);
        if (std::all_of(left, left + kListenBlock, [](float x) { return std::fabs(x) < 1.0e-6f; })) return true;
    }
    return false;
}

std::vector<double> heldA4BandLevels(Vst3HostPlugin& plugin, const std::vector<std::array<double, 2>>& bands)
{
    settleAfterLoad(plugin);
    std::vector<float> left;
    plugin.getEvents().addNoteOn(0, 0, 69, 0.8f);
    for (size_t at = 0; at < framesOf(0.6); at += kListenBlock)
    {
        if (plugin.process(kListenBlock) != Steinberg::kResultOk) break;
        left.insert(left.end(), plugin.getOutput(0, 0), plugin.getOutput(0, 0) + kListenBlock);
    }
    plugin.getEvents().addNoteOff(0, 0, 69);
    // The released note's tail would sound under the next measured note.
    EXPECT_TRUE(renderOutTail(plugin)) << "the released A4 ends within 5 s";
    std::vector<double> levels;
    for (const auto& band : bands)
        levels.push_back(bandLevels(left, framesOf(0.2), framesOf(0.3), kListenRate, {band[0], band[1]}).at(0));
    return levels;
}
