// Every instrument of Debian's two General MIDI SoundFonts heard through the plug-in and through Debian's
// fluidsynth program, the independent reference: a part with the tests' neutral patch (layer A on at unity
// level, everything else at the part's defaults) whose layer A plays the instrument holds a note at three
// keys of the instrument's zones, and fluidsynth holds the same notes on a preset that plays that
// instrument alone there. Where fluidsynth's note has a clear fundamental the plug-in's is within
// 3 cents of it; where fluidsynth's note still sounds at the end of the hold the plug-in's does too; no
// instrument that fluidsynth sounds is silent or missing in the plug-in.
//
// Pitches are compared like with like; the notes left out are counted in the report with their reason:
// a pitch the font moves (modulation envelope, deep LFO); layers (fluidsynth sounds every zone that holds
// the key, the plug-in the first with the other channel of its stereo pair, so a mix of other samples or
// pitches is not the plug-in's note); a fundamental that fluidsynth's render shows as two lines of nearly
// one level (a sample of detuned voices: which one is louder turns on the envelope); a pitch the font
// states above the meter's range. A high tone on which the period search settles on a subharmonic is read
// at its own fundamental, and where our search settles on a lower partial than fluidsynth's, ours is read
// at the partial fluidsynth's pitch comes from (those notes are listed).

#include "foundation/testing/AddressSanitizer.h"
#include "tools/vst3-host/tests/FluidSynthReference.h"
#include "tools/vst3-host/tests/HeldNoteMeter.h"
#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/InProcessShell.h"
#include "tools/vst3-host/tests/InstalledFactorySet.h"
#include "tools/vst3-host/tests/ListeningSupport.h"
#include "tools/vst3-host/tests/PacedBlocks.h"
#include "tools/vst3-host/tests/SoundFontChart.h"

#include "content/samples/SoundFontLibrary.h"
#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "foundation/WellKnownFolders.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MultiSinePatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace
{
constexpr const char* kSuite = "ListenSoundFont";

/** The fonts of the Debian packages fluid-soundfont-gm and timgm6mb-soundfont. */
const char* const kFonts[] = {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"};
constexpr size_t kFontCount = std::size(kFonts);

/** Each note is held 3 s at velocity 100; fluidsynth gives each a slot of 3.2 s. */
constexpr double kHoldSeconds = 3.0, kSlotSeconds = 3.2;
constexpr int kVelocity = 100;
constexpr int kKeysPerInstrument = 3;
/** The first oscillator type that plays a library program: program n is type 9000 + n. */
constexpr int kFirstProgramType = 9000;
constexpr int kParts = 8;

/** A note sounds when its loudest 20 ms reach -80 dBFS. */
constexpr double kAudible = 1e-4;
/** fluidsynth's note still sounds at the end when its last 180 ms are within 40 dB of its peak; the
    plug-in's, which keeps its own envelope rather than the font's, when within 60 dB of its own. */
constexpr double kReferenceEndDb = -40.0, kEndDb = -60.0;
constexpr double kCentsAllowed = 3.0;
/** The windows of the level curves. */
constexpr double kWindowSeconds = 0.02;
/** The highest fundamental the meter calls pitched: a note the font states above it is not compared. */
constexpr double kHighestMeasuredHz = 4200.0;

/**
    The address-sanitizer build checks every second instrument of each font (an even spread): the whole
    table takes over two minutes there on a fast machine.
*/
#if NIMBRA_ADDRESS_SANITIZER
constexpr int kInstrumentStride = 2;
#else
constexpr int kInstrumentStride = 1;
#endif

std::string soundFontFolder()
{
    return std::string(std::getenv("XDG_DATA_HOME")) + "/" + kMakerFolderName + "/HOARD/" +
           KestrinEngine::kProductName + "/SoundFonts";
}

/** Links both fonts into the data folder's SoundFonts before the first instance starts (when this suite runs). */
class SoundFontInstaller : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!suiteRuns(kSuite)) return;
        sharedModule(); // points XDG_DATA_HOME at the program's own data folder
        const std::filesystem::path folder = soundFontFolder();
        std::filesystem::create_directories(folder);
        std::error_code ignored;
        for (const char* font : kFonts)
            std::filesystem::create_symlink(font, folder / std::filesystem::path(font).filename(), ignored);
    }
};
[[maybe_unused]] ::testing::Environment* const kInstaller =
    ::testing::AddGlobalTestEnvironment(new SoundFontInstaller());

/** One instrument of a font and how it is heard. */
struct InstrumentCase
{
    size_t font = 0;
    int instrument = -1;
    std::string name;
    /** The plug-in's program (-1: the plug-in does not list it) and fluidsynth's preset. */
    int program = -1;
    int preset = -1;
    std::vector<int> keys;
    /** Every key at which the preset sounds the instrument alone. */
    std::vector<int> playable;
    /** The index of its first note among its font's reference notes. */
    size_t firstNote = 0;
};

/** What was measured of one reference note. */
struct ReferenceMeasure
{
    HeldNoteMeasure held;
    /** For a pitched note: the harmonic the pitch is read from and the fundamental it gives. */
    int harmonic = 0;
    double hz = 0.0;
    /** A second line nearly as loud beside that harmonic: the note's pitch is not defined to a few cents. */
    bool rivalLine = false;
    /** RMS levels of consecutive 20 ms windows while the note is held. */
    std::vector<double> curve;
};

/** The reference notes of one font as fluidsynth's run measures them, for the main thread to wait on. */
struct ReferenceRun
{
    std::mutex lock;
    std::condition_variable grown;
    std::vector<ReferenceMeasure> measures;
    bool finished = false;
    ::testing::AssertionResult result = ::testing::AssertionSuccess();

    /** Waits for note n's measure and copies it to out; false when the run ended before it. */
    bool waitFor(size_t n, ReferenceMeasure& out)
    {
        std::unique_lock<std::mutex> held(lock);
        grown.wait(held, [&] { return measures.size() > n || finished; });
        if (n >= measures.size()) return false;
        out = measures[n];
        return true;
    }
};

/**
    Renders the notes with fluidsynth and measures each. stated holds the pitch the font states for each note
    (0 unknown): where the meter would read a high tone's pitch as a multiple of its period search's, the
    reading nearer the stated pitch is kept, so that a tone with weak odd partials keeps its own fundamental.
*/
void runReference(const std::string& font, const std::vector<ReferenceNote>& notes, const std::vector<double>& stated,
                  ReferenceRun& run)
{
    HeldNoteMeter meter(kListenRate, kHoldSeconds);
    ::testing::AssertionResult result = renderWithFluidSynth(
        font, notes, kListenRate, kHoldSeconds, kSlotSeconds,
        [&](size_t n, const std::vector<float>& slot)
        {
            ReferenceMeasure m;
            m.held = meter.measure(slot);
            m.curve = levelCurve(std::vector<float>(slot.begin(), slot.begin() + long(framesOf(kHoldSeconds))),
                                 framesOf(kWindowSeconds));
            if (m.held.peak > kAudible && m.held.pitched())
            {
                const double fundamental = meter.fundamental(slot, m.held.coarseHz);
                const auto distance = [&](double hz) { return std::fabs(std::log2(hz / stated[n])); };
                if (stated[n] > 0.0 && distance(fundamental) < distance(m.held.coarseHz)) m.held.coarseHz = fundamental;
                m.harmonic = meter.loudestHarmonic(slot, m.held.coarseHz);
                m.hz = meter.refine(slot, m.held.coarseHz, m.harmonic);
                m.rivalLine = m.hz > 0.0 && meter.hasRivalLine(slot, m.hz, m.harmonic);
            }
            std::lock_guard<std::mutex> held(run.lock);
            run.measures.push_back(m);
            run.grown.notify_all();
        });
    std::lock_guard<std::mutex> held(run.lock);
    run.result = result;
    run.finished = true;
    run.grown.notify_all();
}

/** The catalogue the plug-in wrote, read through a copy (reading never rewrites the original). */
struct Catalogue
{
    /** Per program: the font (index into kFonts, -1 other) and the name. */
    std::vector<std::pair<int, std::string>> programs;
};

::testing::AssertionResult readCatalogue(Catalogue& catalogue)
{
    const std::string cache = soundFontFolder() + "/sfcache.bin";
    if (!std::filesystem::exists(cache)) return ::testing::AssertionFailure() << "the plug-in wrote no " << cache;
    const std::string copy = makeTempFolder("nimbra-sfcache") + "/sfcache.bin";
    std::filesystem::copy_file(cache, copy);
    auto library = std::make_unique<SoundFontLibrary>(nullptr, copy.c_str());
    std::filesystem::remove_all(std::filesystem::path(copy).parent_path());
    for (int p = 0; p < library->getProgramCount(); ++p)
    {
        const SoundFontProgram* program = library->programAt(p);
        const SoundFontFileEntry* file = library->fileAt(program->fileIndex);
        int font = -1;
        for (size_t f = 0; f < kFontCount && file != nullptr; ++f)
            if (std::filesystem::path(file->path).filename() == std::filesystem::path(kFonts[f]).filename())
                font = int(f);
        catalogue.programs.push_back({font, program->name});
    }
    return ::testing::AssertionSuccess();
}

/** Counts of one font for the report. */
struct FontCounts
{
    int instruments = 0, tested = 0, spreadOut = 0, unused = 0, onlyShared = 0, onlyTuned = 0,
        duplicates = 0, notListed = 0, referenceSilent = 0;
};

/** Keys spread over the playable ones: at a quarter, half and three quarters of the list. */
std::vector<int> spreadKeys(const std::vector<int>& playable)
{
    std::vector<int> keys;
    for (int k = 1; k <= kKeysPerInstrument && !playable.empty(); ++k)
    {
        const int key = playable[playable.size() * size_t(k) / (kKeysPerInstrument + 1)];
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
    return keys;
}

/**
    The cases of one font: each instrument with a preset that plays it alone, matched to the program the
    plug-in lists for it (the catalogue keeps a file's instruments in order, leaving out repeats, so names
    are matched in order). An instrument the plug-in leaves out is tested when no earlier instrument
    it lists has the very same zones.
*/
std::vector<InstrumentCase> casesOf(size_t font, const SoundFontChart& chart, const Catalogue& catalogue,
                                    FontCounts& counts)
{
    const auto& instruments = chart.getInstruments();
    std::vector<int> programOf(instruments.size(), -1);
    size_t next = 0;
    for (size_t p = 0; p < catalogue.programs.size(); ++p)
    {
        if (catalogue.programs[p].first != int(font)) continue;
        for (size_t i = next; i < instruments.size(); ++i)
            if (instruments[i].name.substr(0, 19) == catalogue.programs[p].second)
            {
                programOf[i] = int(p);
                next = i + 1;
                break;
            }
    }
    std::vector<InstrumentCase> cases;
    counts.instruments = int(instruments.size());
    for (size_t i = 0; i < instruments.size(); ++i)
    {
        if (int(i) % kInstrumentStride != 0)
        {
            ++counts.spreadOut;
            continue;
        }
        InstrumentCase c;
        c.font = font;
        c.instrument = int(i);
        c.name = instruments[i].name;
        c.program = programOf[i];
        std::vector<int> playable;
        const SoundFontChart::Solo solo = chart.soloPreset(c.instrument, kVelocity, c.preset, playable);
        if (solo != SoundFontChart::Solo::found)
        {
            ++(solo == SoundFontChart::Solo::unused       ? counts.unused
               : solo == SoundFontChart::Solo::onlyShared ? counts.onlyShared
                                                          : counts.onlyTuned);
            continue;
        }
        c.keys = spreadKeys(playable);
        c.playable = playable;
        if (c.program < 0)
        {
            bool repeat = false;
            for (size_t e = 0; e < i && !repeat; ++e)
                repeat = programOf[e] >= 0 && !instruments[e].zones.empty() && instruments[e].zones == instruments[i].zones;
            if (repeat)
            {
                ++counts.duplicates;
                continue;
            }
        }
        cases.push_back(c);
    }
    return cases;
}

/** The largest magnitude of the plug-in's last block on an output bus, both channels. */
float blockPeak(Vst3HostPlugin& plugin, int bus = 0)
{
    float loudest = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kListenBlock; ++i)
            loudest = std::max(loudest, std::fabs(plugin.getOutput(bus, c)[i]));
    return loudest;
}

/** Plays until four blocks in a row are quiet (at most 5 s), so that no note rings into the next. */
void ringOut(Vst3HostPlugin& plugin)
{
    for (int block = 0, quiet = 0; quiet < 4 && block < int(framesOf(5.0)) / kListenBlock; ++block)
    {
        plugin.process(kListenBlock);
        quiet = blockPeak(plugin) < 1e-5f ? quiet + 1 : 0;
    }
}

/** Plays one held note on a channel of plug-in, answers its mono render and lets it ring out. */
std::vector<float> playHeld(Vst3HostPlugin& plugin, int channel, int key)
{
    const size_t hold = framesOf(kHoldSeconds);
    std::vector<float> mono;
    mono.reserve(hold + kListenBlock);
    plugin.getEvents().addNoteOn(0, channel, key, float(kVelocity) / 127.0f);
    while (mono.size() < hold)
    {
        const size_t left = hold - mono.size();
        if (left < size_t(kListenBlock)) plugin.getEvents().addNoteOff(int(left), channel, key);
        plugin.process(kListenBlock);
        const float* l = plugin.getOutput(0, 0);
        const float* r = plugin.getOutput(0, 1);
        for (int i = 0; i < kListenBlock; ++i)
            mono.push_back(0.5f * (l[i] + r[i]));
    }
    if (hold % kListenBlock == 0) plugin.getEvents().addNoteOff(0, channel, key);
    ringOut(plugin);
    mono.resize(hold);
    return mono;
}

/** True when a short press of key on channel sounds; the voice has ended when it returns. */
bool soundsWhenPressed(Vst3HostPlugin& plugin, int channel, int key)
{
    float loudest = 0.0f;
    plugin.getEvents().addNoteOn(0, channel, key, float(kVelocity) / 127.0f);
    for (int block = 0; block < 8; ++block)
    {
        if (block == 7) plugin.getEvents().addNoteOff(0, channel, key);
        plugin.process(kListenBlock);
        loudest = std::max(loudest, blockPeak(plugin));
    }
    ringOut(plugin);
    return loudest > 1e-5f;
}

/**
    Waits (at most 5 s a part) until each part of a freshly loaded multi sounds on every key measured, part i
    playing cases[i]: the parts open their SoundFonts in background jobs once the multi's layer types are applied, which on a
    busy machine may take longer than any fixed number of blocks, and a key's own sample may come later than
    another's. Each of the part's keys that fluidsynth sounds is pressed until it sounds once (keys
    fluidsynth leaves silent are not waited for); a key that never sounds is left to the measurement, which
    reports it.
*/
void waitUntilPartsSound(Vst3HostPlugin& plugin, const std::vector<const InstrumentCase*>& cases,
                         ReferenceRun* runs)
{
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const InstrumentCase& c = *cases[i];
        std::vector<int> keys;
        for (size_t k = 0; k < c.keys.size(); ++k)
            if (ReferenceMeasure r; runs[c.font].waitFor(c.firstNote + k, r) && r.held.peak > kAudible)
                keys.push_back(c.keys[k]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (size_t tries = 0; !keys.empty(); ++tries)
        {
            const size_t k = tries % keys.size();
            if (soundsWhenPressed(plugin, int(i), keys[k]))
            {
                keys.erase(keys.begin() + long(k));
                continue;
            }
            if (std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

/**
    n (2..8) when low is within 0.5 % of high / n: the period search found a lower partial of the note than
    the reference's pitch; 1 otherwise.
*/
int partialsBelow(double low, double high)
{
    for (int n = 2; n <= 8 && low > 0.0; ++n)
        if (std::fabs(low * n / high - 1.0) < 0.005) return n;
    return 1;
}

/** One failed note or instrument, with its size for the ordering of the report. */
struct Finding
{
    double size;
    std::string text;
};

std::string describe(const InstrumentCase& c)
{
    std::ostringstream text;
    text << std::filesystem::path(kFonts[c.font]).stem().string() << " \"" << c.name << "\" (instrument "
         << c.instrument << ", program " << c.program << ")";
    return text.str();
}

std::string listOf(std::vector<Finding> findings, size_t most)
{
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) { return a.size > b.size; });
    std::ostringstream text;
    for (size_t i = 0; i < findings.size() && i < most; ++i)
        text << "\n  " << findings[i].text;
    if (findings.size() > most) text << "\n  ... and " << findings.size() - most << " more";
    return text.str();
}
} // namespace

TEST(ListenSoundFont, EveryInstrumentSoundsAsTheReferencePlayerSoundsIt)
{
    const auto started = std::chrono::steady_clock::now();
    for (const char* font : kFonts)
        ASSERT_TRUE(std::filesystem::exists(font)) << font << " is missing: install fluid-soundfont-gm and timgm6mb-soundfont";

    // The first instance makes the process's SoundFont library and writes its catalogue.
    Vst3HostContext context;
    Vst3HostPlugin plugin(context);
    // Rendered as a host exports, far faster than real time: offline.
    plugin.setProcessMode(Steinberg::Vst::kOffline);
    ASSERT_TRUE(loadMulti(plugin, [](KestrinMasterEngine&) {}));
    Catalogue catalogue;
    ASSERT_TRUE(readCatalogue(catalogue));

    SoundFontChart charts[kFontCount];
    FontCounts counts[kFontCount];
    std::vector<InstrumentCase> cases;
    std::vector<ReferenceNote> notes[kFontCount];
    std::vector<double> stated[kFontCount];
    for (size_t f = 0; f < kFontCount; ++f)
    {
        std::string error;
        ASSERT_TRUE(charts[f].read(kFonts[f], error)) << error;
        for (InstrumentCase& c : casesOf(f, charts[f], catalogue, counts[f]))
        {
            c.firstNote = notes[f].size();
            const SoundFontChartPreset& preset = charts[f].getPresets()[size_t(c.preset)];
            for (const int key : c.keys)
            {
                notes[f].push_back({preset.bank, preset.program, key, kVelocity});
                stated[f].push_back(charts[f].statedHz(c.instrument, key, kVelocity));
            }
            cases.push_back(c);
        }
        ASSERT_FALSE(notes[f].empty()) << kFonts[f] << ": no instrument to hear";
    }

    // fluidsynth renders each font in a thread of its own while the plug-in plays.
    ReferenceRun runs[kFontCount];
    std::vector<std::jthread> threads; // joined on every way out of the test
    for (size_t f = 0; f < kFontCount; ++f)
        threads.emplace_back([&, f] { runReference(kFonts[f], notes[f], stated[f], runs[f]); });

    HeldNoteMeter meter(kListenRate, kHoldSeconds);
    std::vector<Finding> pitchErrors, unpitched, endsEarly, silent, notListed, otherPartial;
    int pitchedNotes = 0, pitchMovedNotes = 0, layeredNotes = 0, rivalNotes = 0, tooHighNotes = 0, endingNotes = 0, comparedNotes = 0;
    std::vector<const InstrumentCase*> listed;
    for (const InstrumentCase& c : cases)
        if (c.program >= 0) listed.push_back(&c);
    for (size_t group = 0; group < listed.size(); group += kParts)
    {
        const size_t end = std::min(listed.size(), group + kParts);
        // A fresh multi whose part i (MIDI channel i) plays the program on layer A, switched on at unity level
        // with neutral tuning and an open filter; all else, envelopes too, at the part's defaults.
        ASSERT_TRUE(loadMulti(plugin,
                              [&](KestrinMasterEngine& master)
                              {
                                  for (size_t i = group; i < end; ++i)
                                  {
                                      auto& part = *static_cast<KestrinEngine*>(master.getPart(int(i - group)));
                                      makeSinePatch(part);
                                      part.setParameter(kLayerBase, intToParam(kFirstProgramType + listed[i]->program));
                                  }
                              }));
        for (int block = 0; block < 8; ++block)
            plugin.process(kListenBlock); // the loaded parameters are applied a batch a block
        waitUntilPartsSound(plugin, std::vector<const InstrumentCase*>(listed.begin() + long(group), listed.begin() + long(end)),
                            runs);

        for (size_t i = group; i < end; ++i)
        {
            const InstrumentCase& c = *listed[i];
            bool referenceSounds = false, sounds = false;
            for (size_t k = 0; k < c.keys.size(); ++k)
            {
                const std::vector<float> ours = playHeld(plugin, int(i - group), c.keys[k]);
                const HeldNoteMeasure o = meter.measure(ours);
                ReferenceMeasure reference;
                ASSERT_TRUE(runs[c.font].waitFor(c.firstNote + k, reference))
                    << "fluidsynth's run ended early: " << runs[c.font].result.message();
                const ReferenceMeasure* r = &reference;
                if (r->held.peak <= kAudible) continue;
                referenceSounds = true;
                sounds |= o.peak > kAudible;
                ++comparedNotes;
                std::ostringstream where;
                where << describe(c) << " key " << c.keys[k];
                const SoundFontChart& chart = charts[c.font];
                if (r->hz > 0.0 && chart.movesPitch(c.instrument, c.preset, c.keys[k], kVelocity))
                    ++pitchMovedNotes;
                else if (r->hz > 0.0 && chart.layered(c.instrument, c.keys[k], kVelocity))
                    ++layeredNotes; // fluidsynth sounds every zone at the key, the plug-in the first: unlike sounds
                else if (r->hz > 0.0 && r->rivalLine)
                    ++rivalNotes; // a sample of detuned voices: either line may be read as the pitch
                else if (r->hz > 0.0 && chart.statedHz(c.instrument, c.keys[k], kVelocity) > kHighestMeasuredHz)
                    ++tooHighNotes; // both meters would read an alias or an overtone of the interpolation
                else if (r->hz > 0.0)
                {
                    ++pitchedNotes;
                    // The period search may settle on a lower partial of ours than of fluidsynth's (a drum's
                    // partials, weighted by other envelopes): then the partial fluidsynth's pitch is read from
                    // is read in ours.
                    const int below = partialsBelow(o.coarseHz, r->hz);
                    const double coarse = below > 1 ? r->hz : o.coarseHz;
                    if (below > 1)
                        otherPartial.push_back({0.0, where.str() + ": ours read at fluidsynth's partial, " +
                                                         std::to_string(below) + " times its search's pitch"});
                    const double hz = coarse > 0.0 ? meter.refine(ours, coarse, r->harmonic)
                                                       : meter.refine(ours, r->hz, r->harmonic, true);
                    const double cents = hz > 0.0 ? 1200.0 * std::log2(hz / r->hz) : 0.0;
                    if (hz <= 0.0)
                        unpitched.push_back({0.0, where.str() + ": silent in the pitch window"});
                    else if (std::fabs(cents) > kCentsAllowed)
                    {
                        std::ostringstream text;
                        text << where.str() << ": " << std::fixed << std::setprecision(2) << hz << " Hz against "
                             << r->hz << " Hz (" << std::setprecision(1) << cents << " cents)";
                        pitchErrors.push_back({std::fabs(cents), text.str()});
                    }
                }
                if (toDecibels(r->held.end / r->held.peak) >= kReferenceEndDb)
                {
                    ++endingNotes;
                    const double ourEnd = o.peak > kAudible ? toDecibels(o.end / o.peak) : -200.0;
                    if (ourEnd < kEndDb)
                    {
                        std::ostringstream text;
                        text << where.str() << ": " << std::fixed << std::setprecision(1) << ourEnd
                             << " dB at the end, fluidsynth " << toDecibels(r->held.end / r->held.peak) << " dB";
                        endsEarly.push_back({-ourEnd, text.str()});
                    }
                }
            }
            if (referenceSounds && !sounds) silent.push_back({0.0, describe(c)});
            if (!referenceSounds) ++counts[c.font].referenceSilent;
            if (referenceSounds) ++counts[c.font].tested;
        }
    }
    // Instruments the plug-in leaves out are missing when fluidsynth sounds them.
    for (const InstrumentCase& c : cases)
    {
        if (c.program >= 0) continue;
        bool sounds = false;
        for (size_t k = 0; k < c.keys.size(); ++k)
            if (ReferenceMeasure r; runs[c.font].waitFor(c.firstNote + k, r)) sounds |= r.held.peak > kAudible;
        if (sounds)
        {
            ++counts[c.font].notListed;
            notListed.push_back({0.0, describe(c)});
        }
        else
            ++counts[c.font].referenceSilent;
    }

    for (std::jthread& thread : threads)
        thread.join();
    for (size_t f = 0; f < kFontCount; ++f)
        EXPECT_TRUE(runs[f].result) << kFonts[f];

    std::ostringstream report;
    report << "SoundFont instruments against fluidsynth (" << std::fixed << std::setprecision(0)
           << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s):";
    for (size_t f = 0; f < kFontCount; ++f)
    {
        const FontCounts& n = counts[f];
        report << "\n  " << std::filesystem::path(kFonts[f]).filename().string() << ": " << n.instruments
               << " instruments, " << n.tested << " heard by both";
        if (kInstrumentStride > 1) report << ", " << n.spreadOut << " left out of this build's spread";
        report << "; skipped: " << n.unused << " in no preset, " << n.onlyShared << " never alone in a preset at velocity " << kVelocity << ", "
               << n.onlyTuned << " only in retuned presets, " << n.duplicates << " repeats of a listed instrument, " << n.referenceSilent
               << " silent in fluidsynth; " << n.notListed << " not listed by the plug-in";
    }
    report << "\n  notes compared " << comparedNotes << ", pitched " << pitchedNotes << "; pitched but left out: "
           << pitchMovedNotes << " whose pitch the font moves by envelope or deep LFO, " << layeredNotes
           << " layered (fluidsynth sounds several zones of other samples or pitches, the plug-in the first), "
           << rivalNotes << " whose fundamental in fluidsynth is two lines of nearly one level (detuned voices), "
           << tooHighNotes << " stated above " << kHighestMeasuredHz << " Hz (beyond the meter); sounding at the end "
           << endingNotes;
    report << "\nCompared at fluidsynth's partial: " << otherPartial.size() << listOf(otherPartial, 10);
    report << "\nPitch off by more than " << kCentsAllowed << " cents: " << pitchErrors.size() << listOf(pitchErrors, 10);
    report << "\nNo pitch where fluidsynth's is clear: " << unpitched.size() << listOf(unpitched, 10);
    report << "\nSilent before the end where fluidsynth still sounds: " << endsEarly.size() << listOf(endsEarly, 10);
    report << "\nSilent instruments: " << silent.size() << listOf(silent, 20);
    report << "\nInstruments the plug-in does not list: " << notListed.size() << listOf(notListed, 20);
    std::cout << report.str() << std::endl;

    EXPECT_TRUE(pitchErrors.empty() && unpitched.empty() && endsEarly.empty() && silent.empty() && notListed.empty())
        << "see the report above";
}

//==============================================================================
// Held chords of eight parts at once, each part a different instrument on an output bus of its own, as
// a user's multi plays them: rendered as a live host renders (real-time process mode, one block per
// block's duration of wall time, the sample streams filled in the background), quietly and again beside
// threads that keep every core busy; and rendered offline. Where fluidsynth's chord still sounds, the
// plug-in's does too: at the end of the hold and in every 20 ms window of it after the attack.
namespace
{
/** Rounds of eight parts; the sanitizer builds, many times slower, play one. */
#if NIMBRA_ADDRESS_SANITIZER
#define NIMBRA_HELD_CHORD_ROUNDS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NIMBRA_HELD_CHORD_ROUNDS 1
#endif
#elif defined(__SANITIZE_THREAD__)
#define NIMBRA_HELD_CHORD_ROUNDS 1
#endif
#ifndef NIMBRA_HELD_CHORD_ROUNDS
#define NIMBRA_HELD_CHORD_ROUNDS 3
#endif
constexpr int kRounds = NIMBRA_HELD_CHORD_ROUNDS;
/** Frames a SoundFont sample holds in memory from its start (its head): a longer one streams the rest. */
constexpr long kHeadFrames = 50000;
/** A window has dropped out when fluidsynth's is within 40 dB of its peak and ours more than 60 dB below ours. */
constexpr double kWindowReferenceDb = -40.0, kWindowDropDb = -60.0;
/** Windows of the attack, where the plug-in's own envelope may differ from the font's, are not compared. */
constexpr size_t kAttackWindows = 5;

/** One part of a round: its instrument, its chord and the chord's index among its font's reference notes. */
struct HeldPart
{
    const InstrumentCase* instrument = nullptr;
    std::vector<int> keys;
    size_t note = 0;
};

/** The instruments, rounds and fluidsynth's renders that the held-chord runs share. */
struct HeldChords
{
    SoundFontChart charts[kFontCount];
    std::vector<InstrumentCase> cases;
    std::vector<std::vector<HeldPart>> rounds;
    std::vector<ReferenceNote> notes[kFontCount];
    ReferenceRun runs[kFontCount];
    std::vector<std::jthread> threads;
};

bool isPercussion(const SoundFontChart& chart, const InstrumentCase& c)
{
    return chart.getPresets()[size_t(c.preset)].bank == 128;
}

/** A major triad on key where the preset sounds the instrument alone at all three keys; key alone otherwise. */
std::vector<int> chordOn(const InstrumentCase& c, int key)
{
    std::vector<int> keys = {key};
    for (const int above : {4, 7})
        if (std::find(c.playable.begin(), c.playable.end(), key + above) != c.playable.end()) keys.push_back(key + above);
    return keys.size() == 3 ? keys : std::vector<int>{key};
}

/** The key nearest the middle of the playable ones whose sample streams (-1 when none does, or any key when
    streaming is not asked for). */
int keyOf(const SoundFontChart& chart, const InstrumentCase& c, bool streams)
{
    const size_t middle = c.playable.size() / 2;
    for (size_t d = 0; d <= middle && !c.playable.empty(); ++d)
        for (const size_t at : {middle - d, middle + d})
            if (at < c.playable.size() &&
                (!streams || chart.sampleFrames(c.instrument, c.playable[at], kVelocity) > 3 * kHeadFrames / 2))
                return c.playable[at];
    return -1;
}

/**
    Chooses the rounds: each of six FluidR3 instruments whose chords play samples longer than their head
    (so that they stream) and two TimGM6mb ones (whose samples all fit their heads), every instrument
    once. The first round starts with notes that once fell silent after their head: FluidR3's Flute at
    key 72, Cello at 48 and Yamaha Grand Piano at 60. Starts fluidsynth's renders of the chords.
*/
::testing::AssertionResult prepareHeldChords(HeldChords& held)
{
    for (const char* font : kFonts)
        if (!std::filesystem::exists(font))
            return ::testing::AssertionFailure() << font << " is missing: install fluid-soundfont-gm and timgm6mb-soundfont";
    Catalogue catalogue;
    if (::testing::AssertionResult read = readCatalogue(catalogue); !read) return read;
    FontCounts counts[kFontCount];
    for (size_t f = 0; f < kFontCount; ++f)
    {
        std::string error;
        if (!held.charts[f].read(kFonts[f], error)) return ::testing::AssertionFailure() << error;
        for (InstrumentCase& c : casesOf(f, held.charts[f], catalogue, counts[f]))
            if (c.program >= 0 && !isPercussion(held.charts[f], c)) held.cases.push_back(c);
    }
    constexpr int kStreamedParts = 6;
    std::vector<std::pair<const InstrumentCase*, int>> streamed, fitting;
    const std::pair<const char*, int> named[] = {{"Flute", 72}, {"Cello", 48}, {"Yamaha Grand Piano", 60}};
    for (const auto& [name, key] : named)
        for (const InstrumentCase& c : held.cases)
            if (c.font == 0 && c.name == name && std::find(c.playable.begin(), c.playable.end(), key) != c.playable.end())
            {
                streamed.push_back({&c, key});
                break;
            }
    if (streamed.size() != std::size(named))
        return ::testing::AssertionFailure() << "FluidR3 lists no Flute, Cello or Yamaha Grand Piano at their keys";
    std::vector<std::pair<const InstrumentCase*, int>> others[kFontCount];
    for (const InstrumentCase& c : held.cases)
    {
        const bool taken = std::any_of(streamed.begin(), streamed.end(), [&](const auto& s) { return s.first == &c; });
        const int key = keyOf(held.charts[c.font], c, c.font == 0);
        if (!taken && key >= 0) others[c.font].push_back({&c, key});
    }
    // The rest spread evenly over each font's candidates.
    const size_t wantedStreamed = size_t(kRounds * kStreamedParts) - streamed.size();
    const size_t wantedFitting = size_t(kRounds * (kParts - kStreamedParts));
    if (others[0].size() < wantedStreamed || others[1].size() < wantedFitting)
        return ::testing::AssertionFailure() << "too few instruments: " << others[0].size() << " streamed, "
                                             << others[1].size() << " fitting";
    for (size_t i = 0; i < wantedStreamed; ++i)
        streamed.push_back(others[0][i * others[0].size() / wantedStreamed]);
    for (size_t i = 0; i < wantedFitting; ++i)
        fitting.push_back(others[1][i * others[1].size() / wantedFitting]);

    for (int r = 0; r < kRounds; ++r)
    {
        std::vector<HeldPart> round;
        for (int p = 0; p < kParts; ++p)
        {
            const auto& [c, key] = p < kStreamedParts ? streamed[size_t(r * kStreamedParts + p)]
                                                      : fitting[size_t(r * (kParts - kStreamedParts) + p - kStreamedParts)];
            HeldPart part{c, chordOn(*c, key), held.notes[c->font].size()};
            const SoundFontChartPreset& preset = held.charts[c->font].getPresets()[size_t(c->preset)];
            held.notes[c->font].push_back(
                {preset.bank, preset.program, part.keys[0], kVelocity, std::vector<int>(part.keys.begin() + 1, part.keys.end())});
            round.push_back(part);
        }
        held.rounds.push_back(round);
    }
    for (size_t f = 0; f < kFontCount; ++f)
        held.threads.emplace_back(
            [&held, f] { runReference(kFonts[f], held.notes[f], std::vector<double>(held.notes[f].size(), 0.0), held.runs[f]); });
    return ::testing::AssertionSuccess();
}

/** What the rounds found where the plug-in's chords fall silent and fluidsynth's sound. */
struct RoundFindings
{
    std::vector<Finding> endsEarly, dropouts, silent;
    int chordsCompared = 0, windowsCompared = 0, windowsDropped = 0;
};

/** Plays until every output bus has been quiet for four blocks in a row, for at most seconds. */
void ringOutAll(BlockPacer& pacer, double seconds)
{
    Vst3HostPlugin& plugin = pacer.getPlugin();
    for (int block = 0, quiet = 0; quiet < 4 && block < int(framesOf(seconds)) / kListenBlock; ++block)
    {
        pacer.process(kListenBlock);
        float loudest = 0.0f;
        for (int bus = 0; bus < plugin.getOutputBusCount(); ++bus)
            loudest = std::max(loudest, blockPeak(plugin, bus));
        quiet = loudest < 1e-5f ? quiet + 1 : 0;
    }
}

/** Renders one round and checks it against fluidsynth's chords, adding to found. */
::testing::AssertionResult playRound(BlockPacer& pacer, HeldChords& held, const std::vector<HeldPart>& round,
                                     const std::string& label, HeldNoteMeter& meter, RoundFindings& found)
{
    Vst3HostPlugin& plugin = pacer.getPlugin();
    // Part i plays its instrument on layer A of the tests' neutral patch, on output bus i + 1.
    if (::testing::AssertionResult loaded = loadMulti(plugin,
                                                      [&](KestrinMasterEngine& master)
                                                      {
                                                          for (size_t i = 0; i < round.size(); ++i)
                                                          {
                                                              auto& part = *static_cast<KestrinEngine*>(master.getPart(int(i)));
                                                              makeSinePatch(part);
                                                              part.setParameter(kLayerBase, intToParam(kFirstProgramType + round[i].instrument->program));
                                                              master.setParameter(ZuzavUvivurEngine::kOutputId + int(i), intToParam(int(i) + 1));
                                                          }
                                                      });
        !loaded)
        return loaded;
    if (plugin.getOutputBusCount() <= int(round.size()))
        return ::testing::AssertionFailure() << "the plug-in has " << plugin.getOutputBusCount() << " output buses";
    for (int block = 0; block < 8; ++block)
        pacer.process(kListenBlock); // the loaded parameters are applied a batch a block
    // Each part's file opens in the background: the parts that have not sounded yet press their chord's
    // first key for 8 blocks, until every part has sounded (for at most 5 s); a short ring-out follows.
    std::vector<bool> sounded(round.size(), false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::find(sounded.begin(), sounded.end(), false) != sounded.end() && std::chrono::steady_clock::now() < deadline)
    {
        for (size_t i = 0; i < round.size(); ++i)
            if (!sounded[i]) plugin.getEvents().addNoteOn(0, int(i), round[i].keys[0], float(kVelocity) / 127.0f);
        for (int block = 0; block < 8; ++block)
        {
            if (block == 7)
                for (size_t i = 0; i < round.size(); ++i)
                    plugin.getEvents().addNoteOff(0, int(i), round[i].keys[0]);
            pacer.process(kListenBlock);
            for (size_t i = 0; i < round.size(); ++i)
                sounded[i] = sounded[i] || blockPeak(plugin, int(i) + 1) > 1e-5f;
        }
    }
    ringOutAll(pacer, 1.5);

    // Every part holds its chord at once.
    const size_t hold = framesOf(kHoldSeconds);
    std::vector<std::vector<float>> heard(round.size());
    for (size_t i = 0; i < round.size(); ++i)
    {
        heard[i].reserve(hold + kListenBlock);
        for (const int key : round[i].keys)
            plugin.getEvents().addNoteOn(0, int(i), key, float(kVelocity) / 127.0f);
    }
    while (heard[0].size() < hold)
    {
        const size_t left = hold - heard[0].size();
        if (left < size_t(kListenBlock))
            for (size_t i = 0; i < round.size(); ++i)
                for (const int key : round[i].keys)
                    plugin.getEvents().addNoteOff(int(left), int(i), key);
        pacer.process(kListenBlock);
        for (size_t i = 0; i < round.size(); ++i)
        {
            const float* l = plugin.getOutput(int(i) + 1, 0);
            const float* r = plugin.getOutput(int(i) + 1, 1);
            for (int k = 0; k < kListenBlock; ++k)
                heard[i].push_back(0.5f * (l[k] + r[k]));
        }
    }
    if (hold % kListenBlock == 0)
        for (size_t i = 0; i < round.size(); ++i)
            for (const int key : round[i].keys)
                plugin.getEvents().addNoteOff(0, int(i), key);
    pacer.process(kListenBlock); // the releases; the next round's multi silences what rings on

    for (size_t i = 0; i < round.size(); ++i)
    {
        const HeldPart& part = round[i];
        heard[i].resize(hold);
        ReferenceMeasure r;
        if (!held.runs[part.instrument->font].waitFor(part.note, r))
            return ::testing::AssertionFailure() << "fluidsynth's run ended early: " << held.runs[part.instrument->font].result.message();
        if (r.held.peak <= kAudible) continue;
        const HeldNoteMeasure o = meter.measure(heard[i]);
        std::ostringstream where;
        where << label << ": " << describe(*part.instrument) << " keys";
        for (const int key : part.keys)
            where << " " << key;
        ++found.chordsCompared;
        if (o.peak <= kAudible)
        {
            found.silent.push_back({0.0, where.str()});
            continue;
        }
        if (toDecibels(r.held.end / r.held.peak) >= kReferenceEndDb && toDecibels(o.end / o.peak) < kEndDb)
        {
            std::ostringstream text;
            text << where.str() << ": " << std::fixed << std::setprecision(1) << toDecibels(o.end / o.peak)
                 << " dB at the end, fluidsynth " << toDecibels(r.held.end / r.held.peak) << " dB";
            found.endsEarly.push_back({-toDecibels(o.end / o.peak), text.str()});
        }
        const std::vector<double> ours = levelCurve(heard[i], framesOf(kWindowSeconds));
        int dropped = 0;
        double firstDrop = -1.0;
        for (size_t w = kAttackWindows; w < std::min(ours.size(), r.curve.size()); ++w)
        {
            if (toDecibels(r.curve[w] / r.held.peak) < kWindowReferenceDb) continue;
            ++found.windowsCompared;
            if (toDecibels(ours[w] / o.peak) >= kWindowDropDb) continue;
            ++dropped;
            if (firstDrop < 0.0) firstDrop = double(w) * kWindowSeconds;
        }
        found.windowsDropped += dropped;
        if (dropped > 0)
        {
            std::ostringstream text;
            text << where.str() << ": " << dropped << " windows silent where fluidsynth sounds, the first at "
                 << std::fixed << std::setprecision(2) << firstDrop << " s";
            found.dropouts.push_back({double(dropped), text.str()});
        }
    }
    return ::testing::AssertionSuccess();
}

/** Plays every round once; with busy, beside threads that keep every core busy. Reports and checks the findings. */
void playRounds(BlockPacer& pacer, HeldChords& held, const char* mode, bool busy)
{
    HeldNoteMeter meter(kListenRate, kHoldSeconds);
    RoundFindings found;
    const auto started = std::chrono::steady_clock::now();
    {
        std::unique_ptr<BusyCores> cores = busy ? std::make_unique<BusyCores>() : nullptr;
        for (size_t r = 0; r < held.rounds.size(); ++r)
            ASSERT_TRUE(playRound(pacer, held, held.rounds[r], std::string(mode) + " round " + std::to_string(r + 1), meter, found));
    }
    std::ostringstream report;
    report << "Held chords of eight parts, " << mode << " (" << std::fixed << std::setprecision(1)
           << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s of wall time, "
           << pacer.getLateBlocks() << " blocks late so far): " << found.chordsCompared << " chords and "
           << found.windowsCompared << " windows where fluidsynth sounds compared, " << found.windowsDropped << " silent";
    report << "\nSilent before the end where fluidsynth still sounds: " << found.endsEarly.size() << listOf(found.endsEarly, 10);
    report << "\nSilent windows where fluidsynth sounds: " << found.dropouts.size() << listOf(found.dropouts, 10);
    report << "\nSilent chords: " << found.silent.size() << listOf(found.silent, 10);
    std::cout << report.str() << std::endl;
    EXPECT_GT(found.chordsCompared, 0);
    EXPECT_TRUE(found.endsEarly.empty() && found.dropouts.empty() && found.silent.empty()) << "see the report above";
}

void joinReferences(HeldChords& held)
{
    for (std::jthread& thread : held.threads)
        thread.join();
    held.threads.clear();
    for (size_t f = 0; f < kFontCount; ++f)
        EXPECT_TRUE(held.runs[f].result) << kFonts[f];
}
} // namespace

TEST(ListenSoundFont, HeldChordsOfEightPartsSoundToTheEndInRealTime)
{
    Vst3HostContext context;
    Vst3HostPlugin plugin(context);
    plugin.setProcessMode(Steinberg::Vst::kRealtime);
    ASSERT_TRUE(loadMulti(plugin, [](KestrinMasterEngine&) {})); // the first instance writes the catalogue
    HeldChords held;
    ASSERT_TRUE(prepareHeldChords(held));
    BlockPacer pacer(plugin, true);
    playRounds(pacer, held, "real time", false);
    playRounds(pacer, held, "real time, every core busy", true);
    joinReferences(held);
}

TEST(ListenSoundFont, HeldChordsOfEightPartsSoundToTheEndOffline)
{
    Vst3HostContext context;
    Vst3HostPlugin plugin(context);
    plugin.setProcessMode(Steinberg::Vst::kOffline);
    ASSERT_TRUE(loadMulti(plugin, [](KestrinMasterEngine&) {}));
    HeldChords held;
    ASSERT_TRUE(prepareHeldChords(held));
    BlockPacer pacer(plugin, false);
    playRounds(pacer, held, "offline", false);
    joinReferences(held);
}

// A SoundFont program chosen on layer A of a fresh part (the installed default multi's part, whose layer A
// is switched on), everything else as the part has it, sounds once its file has opened, rendered as a live
// host renders. That part's layer A keeps the tonewheel voice multiplier of its synth sound: its wheels are
// made only from a sampled soundsource, so a SoundFont program plays its zones as they are. The instance is
// made in this process from the plug-in's own classes, so that the test can choose the program on the
// part as the editor does.
TEST(ListenSoundFont, AProgramOnAFreshPartsLayerASounds)
{
    InstalledFactorySet factorySet;
    ASSERT_EQ(factorySet.status, 0) << factorySet.output;
    int program = -1;
    {
        Vst3HostContext context;
        Vst3HostPlugin first(context);
        ASSERT_TRUE(loadMulti(first, [](KestrinMasterEngine&) {})); // writes the catalogue
        Catalogue catalogue;
        ASSERT_TRUE(readCatalogue(catalogue));
        for (size_t p = 0; p < catalogue.programs.size() && program < 0; ++p)
            if (catalogue.programs[p] == std::pair<int, std::string>(0, "Flute")) program = int(p);
    }
    ASSERT_GE(program, 0) << "the catalogue lists no FluidR3 Flute";

    Steinberg::IPluginFactory* factory = makeInProcessFactory();
    Vst3HostContext context;
    Vst3HostPlugin plugin(context);
    std::string error;
    ASSERT_TRUE(plugin.create(factory, error)) << error;
    ASSERT_TRUE(plugin.setup(kListenRate, kListenBlock));
    BlockPacer pacer(plugin, true);
    for (int block = 0; block < 8; ++block)
        pacer.process(kListenBlock);
    auto& part = *static_cast<KestrinEngine*>(masterOf(plugin).getPart(0));
    ASSERT_GT(part.getParameter(2499), 0.0f) << "the part is not the installed default multi's";
    part.setParameter(kLayerBase + 196, 1.0f); // layer A on
    part.setParameter(kLayerBase, intToParam(kFirstProgramType + program));

    // Pressed until it sounds, for at most 5 s while the file opens; then held for a second.
    constexpr int kKey = 72;
    bool sounds = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!sounds && std::chrono::steady_clock::now() < deadline)
    {
        plugin.getEvents().addNoteOn(0, 0, kKey, float(kVelocity) / 127.0f);
        for (int block = 0; block < 8; ++block)
        {
            if (block == 7) plugin.getEvents().addNoteOff(0, 0, kKey);
            pacer.process(kListenBlock);
            sounds = sounds || blockPeak(plugin) > 1e-5f;
        }
        ringOutAll(pacer, 5.0);
    }
    EXPECT_TRUE(sounds) << "silent for 5 s";
    std::vector<float> held;
    plugin.getEvents().addNoteOn(0, 0, kKey, float(kVelocity) / 127.0f);
    while (held.size() < framesOf(1.0))
    {
        pacer.process(kListenBlock);
        for (int k = 0; k < kListenBlock; ++k)
            held.push_back(0.5f * (plugin.getOutput(0, 0)[k] + plugin.getOutput(0, 1)[k]));
    }
    plugin.getEvents().addNoteOff(0, 0, kKey);
    pacer.process(kListenBlock);
    EXPECT_GT(toDecibels(rmsLevel(held, framesOf(0.1), framesOf(0.9))), -50.0) << "a held note is too quiet to hear";
    plugin.destroy();
    factory->release();
}
