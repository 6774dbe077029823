/*
 * Plays a set of cases through one multi, each case on its own part and MIDI channel, and hears
 * them again from a second instance that was given the first one's state. One long render holds
 * the cases one after another and is then cut into slices of equal length. The multis come from a
 * single kept master that returns to its first state before each new one. The remaining functions
 * set up simple sounds on a part and compare levels, spectra and amplitudes of the slices, taking
 * kListenRate as the sample rate.
 */
#include "tools/vst3-host/tests/ListeningTables.h"

#include "tools/vst3-host/tests/HostTestSupport.h"

#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MultiSinePatch.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{

// Limits both the parts of a multi and the cases of one run, because a case's index serves as its
// part number and its channel.
constexpr int kParts = 8;

/** Amplitude and filter envelope blocks of layer A. */
constexpr int kAmpEnvelope = kLayerBase + 166;
// Offsets up to 23 are used from this base, which ends at kLayerBase + 293, below the filter block
// that setLayerFilter addresses at kLayerBase + 300.
constexpr int kFilterEnvelope = kLayerBase + 270;

/** The parameter that carries channel's pitch bend; false when the controller names none. */
bool pitchBendParameter(Vst3HostPlugin& plugin, int channel, Steinberg::Vst::ParamID& id)
{
    Steinberg::Vst::IMidiMapping* mapping = nullptr;
    plugin.getController()->queryInterface(Steinberg::Vst::IMidiMapping::iid, reinterpret_cast<void**>(&mapping));
    if (mapping == nullptr) return false;
    const bool found = mapping->getMidiControllerAssignment(0, static_cast<Steinberg::int16>(channel),
                                                            Steinberg::Vst::ControllerNumbers::kPitchBend,
                                                            id) == Steinberg::kResultOk;
    mapping->release();
    return found;
}

/** The master that writes the multis and its first state, to which it returns before each multi. */
struct MultiWriter
{
    // Carries over whatever the last multi set, so startWithParts loads firstState into it before
    // applying new setups.
    KestrinMasterEngine master{nullptr};
    std::string firstState;
};

/** The writer, made on first use (after the bundle, which sets the data folders) and kept: masters are slow to make. */
::testing::AssertionResult multiWriter(MultiWriter*& writer)
{
    // Set only once every step below has succeeded, so a failed attempt is tried again by the next
    // call.
    static MultiWriter* made = nullptr;
    if (made == nullptr)
    {
        if (!sharedModule().isLoaded()) return ::testing::AssertionFailure() << "bundle not loaded";
        auto* fresh = new MultiWriter;
        fresh->master.initialize(nullptr);
        std::string path;
        if (auto written = writeDefaultMulti(fresh->master, path); !written) return written;
        std::ostringstream text;
        // Reads the whole saved file into the string, which setChunk later takes as the state to
        // return to.
        text << std::ifstream(path).rdbuf();
        // Left in place, the file would be the default multi of an instance created later.
        std::filesystem::remove(path);
        fresh->firstState = text.str();
        made = fresh;
    }
    writer = made;
    return ::testing::AssertionSuccess();
}

/**
    Blocks of silence before the first case: an instance that has just loaded its multi applies the
    loaded parameters a batch per block, and the cases should hear the parts as loaded.
*/
constexpr int kLeadIn = 8 * kListenBlock;

/** Plays every case in its span, with the channels' bends set before the first block. */
::testing::AssertionResult playCases(Vst3HostPlugin& plugin, const std::vector<ListenCase>& cases, int span,
                                     std::vector<Vst3HostRenderResult>& heard)
{
    std::vector<Vst3HostNote> notes;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        // A centred bend is not sent at all, so such a case needs no pitch-bend parameter.
        if (cases[i].pitchBend != 0.5)
        {
            Steinberg::Vst::ParamID bend = 0;
            if (!pitchBendParameter(plugin, static_cast<int>(i), bend))
                return ::testing::AssertionFailure() << "no pitch-bend parameter for channel " << i;
            // The change is queued before rendering begins and nothing changes it later, so a
            // channel keeps its bend through the lead-in and the other cases too.
            plugin.getParameterChanges().set(bend, 0, cases[i].pitchBend);
        }
        for (Vst3HostNote note : cases[i].notes)
        {
            // The note is a copy, so the case keeps its own relative start for the second playing.
            // With a span of 24000, a note at 100 in case 2 starts at 4096 + 48000 + 100 = 52196.
            // A note that still rings at the end of its span is heard in the next slice.
            note.start += kLeadIn + static_cast<int>(i) * span;
            note.channel = static_cast<int>(i);
            notes.push_back(note);
        }
    }
    const Vst3HostRenderResult all =
        renderNotes(plugin, notes, kLeadIn + span * static_cast<int>(cases.size()), kListenBlock);
    heard.clear();
    for (size_t i = 0; i < cases.size(); ++i)
    {
        // Must match the placement of the notes above: case i begins after the lead-in and i
        // spans, and the last slice ends exactly where the render does.
        const auto from = static_cast<std::ptrdiff_t>(kLeadIn) + static_cast<std::ptrdiff_t>(i) * span;
        Vst3HostRenderResult one;
        one.left.assign(all.left.begin() + from, all.left.begin() + from + span);
        one.right.assign(all.right.begin() + from, all.right.begin() + from + span);
        heard.push_back(std::move(one));
    }
    return ::testing::AssertionSuccess();
}

} // namespace

::testing::AssertionResult startWithParts(Vst3HostPlugin& plugin, const std::vector<PartSetup>& parts)
{
    // Fewer than eight setups are fine; the parts after the last one stay as they are in the
    // writer's first state.
    if (parts.size() > kParts) return ::testing::AssertionFailure() << "a multi has eight parts";
    MultiWriter* writer = nullptr;
    if (auto made = multiWriter(writer); !made) return made;
    KestrinMasterEngine& master = writer->master;
    // Undoes what an earlier call set on the parts, which would otherwise leak into this multi.
    // The length includes the terminating zero.
    if (master.setChunk(writer->firstState.c_str(), static_cast<int>(writer->firstState.size()) + 1) != 1)
        return ::testing::AssertionFailure() << "the writer did not return to its first state";
    for (size_t i = 0; i < parts.size(); ++i)
        parts[i](*static_cast<KestrinEngine*>(master.getPart(static_cast<int>(i))));
    std::string path;
    if (auto written = writeDefaultMulti(master, path); !written) return written;
    return startWithDefaultMulti(plugin, path);
}

::testing::AssertionResult listenBeforeAndAfterRestore(const std::vector<ListenCase>& cases, int span,
                                                       std::vector<ListenedCase>& heard)
{
    // Passes a check that accepts every instance, so both forms share one path.
    return listenBeforeAndAfterRestore(cases, span, heard,
                                       [](Vst3HostPlugin&) { return ::testing::AssertionSuccess(); });
}

::testing::AssertionResult listenBeforeAndAfterRestore(const std::vector<ListenCase>& cases, int span,
                                                       std::vector<ListenedCase>& heard, const ReadyCheck& ready)
{
    if (cases.empty() || cases.size() > kParts) return ::testing::AssertionFailure() << "1 to 8 cases per multi";
    std::vector<PartSetup> parts;
    for (const ListenCase& c : cases)
        parts.push_back(c.setup);
    // Declared before both instances and therefore destroyed after them.
    Vst3HostContext context;
    Vst3HostPlugin original(context);
    if (auto started = startWithParts(original, parts); !started) return started;
    // The check runs on each instance before its cases are played, so that both renders start
    // under the same condition.
    if (auto prepared = ready(original); !prepared) return prepared;
    std::vector<Vst3HostRenderResult> before, after;
    if (auto played = playCases(original, cases, span, before); !played) return played;

    Vst3HostPlugin restored(context);
    // The state is taken after the original has played its cases, so anything that playing changed
    // in the saved state is restored as well.
    if (auto copied = restoreInto(original, restored); !copied) return copied;
    if (auto prepared = ready(restored); !prepared) return prepared << " (after the state round trip)";
    if (auto played = playCases(restored, cases, span, after); !played) return played;

    // Reached only when both renders succeeded; on a failure the caller's list stays as it was.
    // Index i is the same case in both renders.
    heard.clear();
    for (size_t i = 0; i < cases.size(); ++i)
        heard.push_back({std::move(before[i]), std::move(after[i])});
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SharedListening::hear(const std::vector<ListenedCase>*& heard)
{
    if (!played)
    {
        // Set before the work starts, so a failure is also kept: later calls get the same result
        // at once instead of rendering again.
        played = true;
        result = ready ? listenBeforeAndAfterRestore(makeCases(), span, cases, ready)
                       : listenBeforeAndAfterRestore(makeCases(), span, cases);
    }
    // The pointer leads into this object and is valid only as long as the object lives; after a
    // failure it is null, so callers must check the result first.
    heard = result ? &cases : nullptr;
    return result;
}

std::vector<HeardRender> bothRenders(const ListenedCase& heard)
{
    return {{"before the state round trip", heard.before}, {"after the state round trip", heard.after}};
}

void setLayerEnvelope(KestrinEngine& part, bool filter, float attack, float decay, float sustain, float release)
{
    // The five values go to offsets 19 to 23 of the chosen block, so the filter envelope's attack
    // lands on kLayerBase + 289. The second slot is fixed at 0.
    const int base = filter ? kFilterEnvelope : kAmpEnvelope;
    const float summary[5] = {attack, 0.0f, decay, sustain, release};
    for (int k = 0; k < 5; ++k)
        part.setParameter(base + 19 + k, summary[k]);
    part.setParameter(base + 1, 1.0f); // "Simp": rebuild as attack, decay and release segments
    // The shape is rebuilt when the part applies its changes; the multi saves the shape.
    part.applyDeferredParameters();
}

void makeListeningSine(KestrinEngine& part)
{
    // The patch comes first so that the envelope set below is the one that stays.
    makeSinePatch(part);
    // Quick attack, full sustain and a short release, so that cases do not ring into each other.
    setLayerEnvelope(part, false, 0.0f, 0.0f, 1.0f, 0.03f);
}

void makeListeningSaw(KestrinEngine& part)
{
    // Starts from the sine so that the quick envelope carries over; only the oscillator settings
    // change after it.
    makeListeningSine(part);
    part.setParameter(kLayerBase + 0, intToParam(0)); // "Sawsquare Thin"
    part.setParameter(kLayerBase + 14, 0.0f);         // shape: saw
    part.setParameter(kLayerBase + 15, 0.0f);         // symmetry
}

void makeListeningNoise(KestrinEngine& part)
{
    // As with the saw, only the waveform choice differs from the sine.
    makeListeningSine(part);
    part.setParameter(kLayerBase + 0, intToParam(2)); // noise
}

void setLayerFilter(KestrinEngine& part, int type, float cutoff, float resonance)
{
    // Two switches are turned on, one for the filter as a whole and one for its first unit. The
    // type is a whole-number choice and needs intToParam, while cutoff and resonance are passed on
    // as they come.
    const int f = kLayerBase + 300;
    part.setParameter(f + 0, 1.0f);               // "Filt On/Off"
    part.setParameter(f + 12, intToParam(1));     // "F1 On/Off"
    part.setParameter(f + 13, intToParam(type));  // "F1 Type"
    part.setParameter(f + 3, cutoff);             // "Filt Cutoff"
    part.setParameter(f + 4, resonance);          // "Filt Resonance"
}

// A cubic curve: knob 0 gives 50 Hz, 0.5 gives 2418.75 Hz and 1 gives 19000 Hz, so the lower half
// of the knob covers a small part of the range.
double filterKnobHz(double knob)
{
    return 18950.0 * knob * knob * knob + 50.0;
}

// Equal temperament around key 69 at 440 Hz: key 81 gives 880 Hz and key 60 about 261.6 Hz.
double keyHz(int key)
{
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

double largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    // Signals of different length answer a huge value, so that a comparison against a small
    // tolerance fails instead of covering only the common part.
    if (a.size() != b.size()) return 1e9;
    double largest = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, double(std::fabs(a[i] - b[i])));
    return largest;
}

Spectrum::Spectrum(const std::vector<float>& signal, size_t from, size_t count)
{
    // The call also fills size, which the functions below need to turn bins into Hz.
    magnitude = magnitudeSpectrum(signal, from, count, size);
}

double Spectrum::peakAt(double frequency) const
{
    // A tone rarely falls on a bin, so the largest of five around the nearest one is taken: 440 Hz
    // at size 8192 is bin 75.09, and bins 73 to 77 are searched. Another partial within that reach
    // would be picked up as well. Above half the rate no bin is left, and the answer is 0.
    const auto centre = static_cast<long>(std::lround(frequency * double(size) / kListenRate));
    double peak = 0.0;
    for (long k = std::max(centre - 2, 0L); k <= centre + 2 && k < static_cast<long>(magnitude.size()); ++k)
        peak = std::max(peak, magnitude[static_cast<size_t>(k)]);
    return peak;
}

// The unscaled magnitudes cancel in the difference as long as both spectra cover the same count.
// Half the reference gives about -6 dB, and a partial missing from both gives 0.
double partialGainDb(const Spectrum& filtered, const Spectrum& reference, double frequency)
{
    return toDecibels(filtered.peakAt(frequency)) - toDecibels(reference.peakAt(frequency));
}

// An unscaled sum, so it only compares with spectra of the same count. Both limits are inclusive,
// and bin 0 is left out.
double bandEnergy(const Spectrum& spectrum, double lo, double hi)
{
    double energy = 0.0;
    for (size_t k = 1; k < spectrum.magnitude.size(); ++k)
    {
        const double f = double(k) * kListenRate / double(spectrum.size);
        if (f >= lo && f <= hi) energy += spectrum.magnitude[k] * spectrum.magnitude[k];
    }
    return energy;
}

// Gives an amplitude for each frame instead of an average over a window, so fast changes stay
// visible. It holds for a single sine of the given frequency, which must lie above 0 and below
// half the rate, where the scale is finite. At 12000 Hz the scale is 0.5: the samples A, 0, -A
// give a quadrature of size A, and so the amplitude A.
std::vector<double> sineAmplitude(const std::vector<float>& signal, double frequency)
{
    // x[n+1] - x[n-1] of a sine is 2 sin(w) times its quadrature.
    const double scale = 1.0 / (2.0 * std::sin(2.0 * M_PI * frequency / kListenRate));
    std::vector<double> amplitude(signal.size(), 0.0);
    // The first and last frame lack a neighbour and stay 0. Writing the bound as n + 1 keeps an
    // empty signal from wrapping the unsigned size.
    for (size_t n = 1; n + 1 < signal.size(); ++n)
    {
        const double quadrature = (double(signal[n + 1]) - signal[n - 1]) * scale;
        amplitude[n] = std::sqrt(double(signal[n]) * signal[n] + quadrature * quadrature);
    }
    return amplitude;
}
