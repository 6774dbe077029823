/*
 * Checks that loops, step patterns, edit groups and groove layers keep their values through
 * archive text, and that the formulas for pitch, envelope times, grid and keys give known results.
 * A short sine written by sox supplies real audio, so the clip reader is measured against an
 * independent writer. A round trip goes from object to text to a new object and back to text, and
 * both texts must match. Loops hold plain pointers to their clip, so the fixture has to outlive
 * them. The tests need sox and a POSIX shell.
 */
#include "content/groove/AudioClip.h"
#include "content/groove/EditGroup.h"
#include "content/groove/GrooveSettings.h"
#include "content/groove/LayerGroove.h"
#include "content/groove/Loop.h"
#include "content/groove/tests/ArchiveText.h"
#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
/** A clip over a short stereo WAV that sox writes, so the clip's reader is checked against another writer. */
struct SoxClip
{
    std::filesystem::path folder;
    std::unique_ptr<AudioClip> clip;

    explicit SoxClip(const char* name)
    {
        // The process id keeps test programs that run side by side apart. Within one process the
        // name is the same for each fixture and the destructor deletes the folder, so two fixtures
        // must not be alive at once.
        folder = std::filesystem::temp_directory_path() / ("nimbra-loopdoc-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::string path = (folder / "loop.wav").string();
        // The null input plus synth makes 0.1 s at 44100 Hz, which is 4410 frames of 16-bit
        // stereo. The tests below rely on that count.
        const std::string command = "sox -n -r 44100 -c 2 -b 16 '" + path + "' synth 0.1 sine 440 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << "sox is needed to write the test clip";
        // Starting at -1 means the check for 0 passes only if the constructor really stored a
        // result.
        int result = -1;
        clip = std::make_unique<AudioClip>(XjString(path.c_str()), XjString(name), &result);
        EXPECT_EQ(result, 0);
    }
    ~SoxClip() { std::filesystem::remove_all(folder); }
};

/** The maximum amplitude of a file as sox measures it. */
double soxPeak(const std::filesystem::path& path)
{
    // sox prints its statistics to stderr, and popen reads stdout only, so the streams have to be
    // joined.
    const std::string command = "sox '" + path.string() + "' -n stat 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) return -1.0;
    char line[256];
    // sscanf leaves the value alone on lines that don't match, so -1 survives when no amplitude
    // line appears and the check below reports it.
    double peak = -1.0;
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
        std::sscanf(line, "Maximum amplitude: %lf", &peak);
    pclose(pipe);
    EXPECT_GE(peak, 0.0) << "sox stat gave no peak";
    return peak;
}

std::string writeLoop(const Loop& loop)
{
    return writeElementText("LOOP", [&](ArchiveElement& out) { loop.write(out, -1, true); });
}

// Offers the reader a table of just one clip. Returns null when the reader makes no loop, for
// instance because the clip's name doesn't match.
std::unique_ptr<Loop> readLoop(const std::string& text, AudioClip* clip)
{
    std::unique_ptr<Loop> loop;
    AudioClip* clips[] = {clip};
    readRootElement(text, [&](const ArchiveElement& root) { loop = Loop::read(root, clips, 1); });
    return loop;
}
} // namespace

TEST(LoopDocument, ClipDescribesTheFileSoxWrote)
{
    SoxClip sox("Beat");
    EXPECT_EQ(sox.clip->getChannelCount(), 2);
    EXPECT_EQ(sox.clip->getFrameCount(), 4410);
    EXPECT_FLOAT_EQ(sox.clip->getSampleRate(), 44100.0f);
    // This check and the next must come before getChannelFrames, because asking for samples is
    // what loads the audio.
    EXPECT_FALSE(sox.clip->isLoaded());
    EXPECT_EQ(sox.clip->memorySize(), 0);
    float* data = nullptr;
    EXPECT_EQ(sox.clip->getChannelFrames(1, &data), 4410);
    ASSERT_NE(data, nullptr);
    // A 440 Hz sine of 0.1 s: about 88 zero crossings, and the peak that sox's own statistics report.
    int crossings = 0;
    float peak = 0.0f;
    for (int i = 1; i < 4410; ++i)
    {
        crossings += (data[i - 1] < 0.0f) != (data[i] < 0.0f);
        peak = std::max(peak, std::fabs(data[i]));
    }
    // 440 Hz over 0.1 s is 44 cycles with two crossings each. The margin of 2 allows for how the
    // ends of the file are cut.
    EXPECT_NEAR(crossings, 88, 2);
    // One 16-bit step is about 0.00003, so the tolerance covers roughly three steps of rounding
    // between the two measurements.
    EXPECT_NEAR(peak, soxPeak(sox.folder / "loop.wav"), 1e-4);
    // Asking for channel 1 loaded both channels: 2 channels of 4410 four-byte floats are 35280
    // bytes.
    EXPECT_EQ(sox.clip->memorySize(), 2 * 4410 * 4);
    // Channel 2 is one past the last. The pointer still holds channel 1's data here, so the null
    // below proves that it was overwritten.
    EXPECT_EQ(sox.clip->getChannelFrames(2, &data), 0);
    EXPECT_EQ(data, nullptr);

    int result = -1;
    AudioClip missing(XjString((sox.folder / "none.wav").c_str()), XjString("x"), &result);
    EXPECT_NE(result, 0);
    EXPECT_EQ(missing.getFrameCount(), 0);
    EXPECT_EQ(missing.getChannel(0), nullptr);
}

TEST(LoopDocument, WritesAndReadsBackEveryField)
{
    SoxClip sox("Beat One");
    Loop loop;
    loop.clip = sox.clip.get();
    loop.splitChannels = 1;
    loop.start = 10;
    loop.stop = 4400;
    // An ampersand is special in markup, so this name also puts escaping on write and unescaping
    // on read to the test.
    loop.name = "Groove & Co";
    loop.drumKitLoop = 3;
    loop.fill = 1;
    loop.fillHold = 1;
    loop.provTag = 7;
    loop.subElementNames = {XjString("Kick loop"), XjString("Snare loop")};
    loop.subElementValues = {0, 0};
    // The slices cover frames 0-1399, 1400-2799 and 2800-4199, inside the clip's 4410. Many fields
    // depend on s, so slices that swap places or share a value show up, and sliceClass runs
    // through -1, 0 and 1 to cover each sign.
    for (int s = 0; s < 3; ++s)
    {
        LoopSlice slice;
        slice.begin = s * 1400;
        slice.end = s * 1400 + 1399;
        slice.sliceClass = s - 1;
        slice.modClass = 5 + s;
        slice.locked = s & 1;
        slice.active = s != 2;
        slice.startOffset = 0.125f * s;
        slice.pitch = 0.25f + 0.1f * s;
        slice.level = 0.5f;
        slice.pan = 0.3f;
        slice.allowVariation = 0;
        slice.attack = 0.01f;
        slice.decay = 0.9f;
        slice.size = 0.8f;
        slice.tspSettings.stretchMode = s + 1;
        slice.tspSettings.P7 = 0.33f;
        loop.slices.push_back(slice);
    }
    // There are three steps but four begins: the last, 18432, closes the pattern. The steps last
    // one, one and two quarters of 4608 ticks.
    const int begins[] = {0, 4608, 9216, 18432};
    const int ends[] = {4608, 9216, 18432, 0};
    const int slices[] = {0, 1, 2};
    loop.sequence = SliceSequence::fromArrays(begins, ends, slices, 3, 4608, 120.0f, 4, 4);

    const std::string text = writeLoop(loop);
    auto back = readLoop(text, sox.clip.get());
    ASSERT_NE(back, nullptr) << text;
    EXPECT_TRUE(back->sameContent(loop)) << text;
    EXPECT_EQ(back->splitChannels, 1);
    EXPECT_EQ(back->provTag, 7);
    ASSERT_EQ(back->subElementNames.size(), 2u);
    EXPECT_STREQ(back->subElementNames[1].getText(), "Snare loop");
    // Comparing the texts covers each field that gets written, whatever sameContent itself looks
    // at.
    EXPECT_EQ(writeLoop(*back), text);
    // A stereo loop with split channels offers three variants; channel 1 moves class 5 to 7 and -5 to -7.
    EXPECT_EQ(back->channelVariantCount(), 3);
    EXPECT_EQ(back->getPlayedClass(5, 1), 7);
    EXPECT_EQ(back->getPlayedClass(-5, 1), -7);
    EXPECT_EQ(back->getPlayedClass(5, -1), 5);
}

TEST(LoopDocument, ReadMatchesClipsAndDropsUnusablePatterns)
{
    SoxClip sox("Beat");
    // One input text with its expected outcome. The mod value is compared only when the loop that
    // was read has slices.
    struct Case
    {
        const char* what;
        std::string text;
        bool loaded;
        bool hasSequence;
        int mod;
    };
    // The second step only closes the pattern. It begins at 18433, one tick past four quarters,
    // and the length checked below is 36864, eight quarters, so the single extra tick rounds the
    // length up instead of back to 18432.
    const std::string steps = "<SLICESEQSTEP BEGIN=\"0\" END=\"10\" SLICEINDEX=\"0\"/>"
                              "<SLICESEQSTEP BEGIN=\"18433\" END=\"0\" SLICEINDEX=\"-1\"/>";
    // The first slice names a CLASS but no separate mod class, and modClass is expected to take
    // over the 4. In the last case the second SLICESEQ wins although it is empty, so the usable
    // pattern before it is gone.
    const Case cases[] = {
        {"exact name", "<LOOP AUDIOFILENAME=\"Beat\"><SLICE BEGIN=\"0\" END=\"9\" CLASS=\"4\"/></LOOP>", true, false, 4},
        {"leading blank", "<LOOP AUDIOFILENAME=\" Beat\"/>", true, false, 0},
        {"no match", "<LOOP AUDIOFILENAME=\"Other\"/>", false, false, 0},
        {"snapped pattern", "<LOOP AUDIOFILENAME=\"Beat\"><SLICESEQ TICKSPERQUARTER=\"4608\">" + steps +
         "</SLICESEQ></LOOP>", true, true, 0},
        {"empty pattern", "<LOOP AUDIOFILENAME=\"Beat\"><SLICESEQ/></LOOP>", true, false, 0},
        {"later empty pattern replaces", "<LOOP AUDIOFILENAME=\"Beat\"><SLICESEQ TICKSPERQUARTER=\"4608\">" + steps +
         "</SLICESEQ><SLICESEQ/></LOOP>", true, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto loop = readLoop(c.text, sox.clip.get());
        ASSERT_EQ(loop != nullptr, c.loaded);
        // A refused text has passed its check by now, and there is no loop left to look into.
        if (loop == nullptr) continue;
        EXPECT_EQ(loop->sequence != nullptr, c.hasSequence);
        if (loop->sequence != nullptr)
        {
            EXPECT_EQ(loop->sequence->getLengthInTicks(), 36864);
        }
        if (!loop->slices.empty())
        {
            EXPECT_EQ(loop->slices[0].modClass, c.mod);
        }
    }
}

TEST(LoopDocument, SliceKeyMappingFollowsTheSliceCount)
{
    // Pairs of slice count and first key. 92 slices from key 36 end exactly at 127. One more would
    // run past it, so 93 start at 0, and 128 still fit from there. With 129 no start fits, and the
    // result is 129, outside the key range.
    const int counts[][2] = {{92, 36}, {93, 0}, {128, 0}, {129, 129}};
    for (const auto& c : counts)
    {
        Loop loop;
        loop.slices.resize(static_cast<size_t>(c[0]));
        EXPECT_EQ(loop.firstSliceKey(), c[1]) << c[0];
    }
}

TEST(EditGroups, DefaultsAreNeutralAndTuningFollowsItsFormula)
{
    EditGroup group;
    // Envelope lengths depend on the rate: the 100000 frames meant for 44100 Hz become 108843 at
    // 48000 Hz, as checked below.
    group.setSampleRate(48000.0f);
    EXPECT_FLOAT_EQ(group.getPitchRatio(1), 1.0f);
    EXPECT_EQ(group.decideReverse(1), 0);
    EXPECT_EQ(group.decideRepeat(1).on, 0);
    EXPECT_EQ(group.decideRandomSlice(1), 0);
    EXPECT_EQ(group.decidePreviousSlice(1), 0);
    EXPECT_FLOAT_EQ(group.varyVelocity(0.4f, 1), 0.4f);
    EXPECT_FLOAT_EQ(group.varyShift(1), 0.0f);
    Stage8 env(8);
    group.buildAmpEnvelope(env, 0.3f);
    EXPECT_FLOAT_EQ(env.getLevel(0), 1.0f);
    EXPECT_FLOAT_EQ(env.getLevel(1), 1.0f);
    EXPECT_EQ(env.getLength(2), static_cast<int>(100000.0 * 48000 / 44100));

    struct Case
    {
        float coarse, fine;
        float ratio;
    };
    // The ratios fit 48 semitones over the coarse range and 2 over the fine range, both centred on
    // 0.5. Coarse 0.75 is 0.25 * 48 = 12 semitones up, hence 2.0, and fine 1.0 is one semitone up,
    // hence 1.05946.
    const Case cases[] = {{1.0f, 0.5f, 4.0f}, {0.0f, 0.5f, 0.25f}, {0.5f, 1.0f, 1.05946f}, {0.75f, 0.5f, 2.0f},
                          {0.5f - 1.0f / 48.0f, 0.5f, 0.943875f}};
    for (const Case& c : cases)
    {
        group.coarseTune = c.coarse;
        group.fineTune = c.fine;
        EXPECT_NEAR(group.getPitchRatio(1), c.ratio, 1e-5f) << c.coarse << " " << c.fine;
    }
    // Starting at 1 shows that readFrame overwrites its arguments; had it added to them, the
    // silent block would leave 1.
    float l = 1.0f;
    float r = 1.0f;
    group.clearBlock(64);
    EXPECT_EQ(group.readFrame(l, r), 0);
    EXPECT_EQ(l, 0.0f);
    // The time curve is far from linear: a full setting gives 1000 s and a half setting 0.3125 s,
    // both counted in frames at 44100 Hz.
    EXPECT_NEAR(EditGroup::envTime(1.0f), 1000 * 44100, 1);
    EXPECT_EQ(EditGroup::envTime(0.5f), static_cast<int>(0.3125 * 44100));

    // A stutter rate of 0 gives a finite stutter rather than a division by zero.
    group.randomize = 1.0f;
    group.repeatChance = 1.0f;
    group.repeatRate = 0.0f;
    const RepeatDecision repeat = group.decideRepeat(1);
    EXPECT_EQ(repeat.on, 1);
    EXPECT_GT(repeat.length, 0);
}

TEST(EditGroups, OneGroupBundleMapsEveryClassToGroupZero)
{
    EditGroupBundle bundle(1);
    // Set to 1 beforehand, so the 0 expected after the call proves that assignGroup reports an
    // existing group as not created.
    int created = 1;
    EXPECT_EQ(bundle.assignGroup(5, created, false), 0);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(bundle.lookupKey(5), 0);
    EXPECT_EQ(bundle.assignGroup(0, created, false), 0);
    EXPECT_EQ(bundle.getGroup(0)->active, 1);
    EXPECT_EQ(bundle.getGroupForKey(-9), bundle.getGroup(0));
    EXPECT_EQ(bundle.getGroup(1), nullptr);
}

TEST(EditGroups, NegativeKeysAreCreatedNamedAndReleased)
{
    EditGroupBundle bundle(3);
    EXPECT_EQ(bundle.createNegativeKeys(nullptr, 2), -2);
    // The count is of list entries, indexed by the negated key, and not of named keys. Keys -2 and
    // -3 need entries up to 3, which makes four; resetting the assignments later shrinks the list
    // to two.
    EXPECT_EQ(bundle.getNegativeKeyCount(), 4);
    EXPECT_EQ(bundle.getKeyName(-2), "Edit Group 2");
    EXPECT_EQ(bundle.getKeyName(-3), "Edit Group 2_1");
    EXPECT_EQ(bundle.findKeyByName("Edit Group 2_1"), -3);
    EXPECT_EQ(bundle.getKeyName(-9), "");

    // A third key given key -2's name gets a number appended that makes it unique.
    EXPECT_EQ(bundle.createNegativeKeys("Drums", 1), -4);
    bundle.setNegativeName(-4, "Edit Group 2");
    const std::string renamed = bundle.getKeyName(-4);
    EXPECT_EQ(renamed.rfind("Edit Group 2", 0), 0u);
    EXPECT_NE(renamed, "Edit Group 2");
    EXPECT_EQ(bundle.findKeyByName(renamed), -4);
    bundle.setNegativeName(-2, "Edit Group 2");
    EXPECT_EQ(bundle.getKeyName(-2), "Edit Group 2") << "a key keeps its own name";

    // Free entries are reused before the lists grow.
    bundle.setNegativeNameAt(-7, "Far");
    EXPECT_EQ(bundle.getNegativeKeyCount(), 8);
    EXPECT_EQ(bundle.createNegativeKeys("Pair", 2), -5);
    EXPECT_EQ(bundle.getKeyName(-6), "Pair_1");

    int created = 0;
    // The first new key gets group 1, not 0, which key 0 resolves to further down.
    EXPECT_EQ(bundle.assignGroup(-2, created, true), 1);
    EXPECT_EQ(created, 1);
    bundle.setPositiveNames({"All", "Kick", "Snare"});
    EXPECT_EQ(bundle.getPositiveKeyCount(), 3);
    EXPECT_EQ(bundle.lookupKey(0), 0);
    EXPECT_EQ(bundle.lookupKey(2), -1);
    EXPECT_EQ(bundle.findKeyByName("Snare"), 2);

    EditGroup* active[3] = {};
    int indexes[3] = {};
    // Goes in as the room in the arrays and comes back as the number of groups listed.
    int n = 3;
    bundle.listActiveGroups(active, indexes, n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(indexes[0], 1);
    bundle.resetAssignments();
    EXPECT_EQ(bundle.getNegativeKeyCount(), 2);
    EXPECT_EQ(bundle.getGroup(1)->active, 0);
    std::vector<EditGroup*> all;
    bundle.collectActiveGroups(all);
    EXPECT_TRUE(all.empty());
}

TEST(GrooveSettingsValues, GridAndShift)
{
    GrooveSettings g;
    // Choices 0 and 25 both give 0 beats, so a value past the last grid behaves like no grid.
    const std::pair<int, double> grids[] = {{0, 0.0}, {1, 1.0}, {3, 0.25}, {6, 1.0 / 3.0}, {24, 0.09375}, {25, 0.0}};
    for (const auto& [choice, beats] : grids)
    {
        g.grid = intToParam(choice);
        EXPECT_DOUBLE_EQ(g.getGridBeats(), beats) << choice;
    }
    g.shiftOn = 1.0f;
    // At 0.5 the fine shift adds nothing, which leaves the coarse choice alone to give exactly -1
    // beat.
    g.fineShift = 0.5f;
    g.coarseShift = intToParam(20);
    EXPECT_DOUBLE_EQ(g.getShiftBeats(120.0), -1.0);
    g.shiftOn = 0.0f;
    EXPECT_DOUBLE_EQ(g.getShiftBeats(120.0), 0.0);

    SliceSequence close(1);
    // The steps go in front of whatever the constructor put in the list. Onset 15 lies within 20
    // ticks of 0 and merges with it, leaving 0, 2304 and the closing step at 2400.
    close.steps.insert(close.steps.begin(), {SliceSequenceStep(0, 10, 0, 127, -1), SliceSequenceStep(15, 30, 1, 127, -1),
                                             SliceSequenceStep(2304, 2400, 2, 127, -1)});
    g.setSequence(&close);
    ASSERT_EQ(g.getStepCount(), 3) << "onsets within 20 ticks merge and the pattern ends at its last step";
    EXPECT_EQ(g.steps[1].begin, 2304);
    EXPECT_EQ(g.steps[2].begin, 2400);
}

namespace
{
std::string writeGroove(const LayerGroove& groove)
{
    XjString written;
    ObjectArchive archive(&written);
    ArchiveElement out;
    archive.openForWrite(out);
    groove.write(out);
    // The archive is closed before its text is taken, so the string is complete when it is copied.
    archive.close();
    return written.getText();
}

std::unique_ptr<LayerGroove> readGroove(const std::string& text, int& code)
{
    std::unique_ptr<LayerGroove> groove;
    readRootElement(text, [&](const ArchiveElement& root) { groove = LayerGroove::read(root, &code); });
    return groove;
}
} // namespace

TEST(LayerGrooveDocument, WritesAndReadsBackWithItsEditGroupAndRefusesWhatCannotPlay)
{
    // Only the WAV file matters here: the groove opens its own clip from the path.
    SoxClip sox("unused");
    const XjString path((sox.folder / "loop.wav").c_str());
    Loop loop;
    for (int s = 0; s < 2; ++s)
    {
        LoopSlice slice;
        slice.begin = s * 2000;
        slice.end = s * 2000 + 1999;
        slice.pitch = 0.25f * (s + 1);
        loop.slices.push_back(slice);
    }
    const int begins[] = {0, 9216, 18432};
    const int ends[] = {9216, 18432};
    const int slices[] = {0, 1};
    loop.sequence = SliceSequence::fromArrays(begins, ends, slices, 2, 4608, 120.0f, 4, 4);

    int code = -1;
    std::unique_ptr<LayerGroove> groove = LayerGroove::create(2, path, loop, &code);
    ASSERT_NE(groove, nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(groove->getClip().isLoaded()) << "the audio is read when the groove is made";
    // The loop passed in had no clip and no stop set, so this value comes from the length of the
    // file.
    EXPECT_EQ(groove->getLoop().stop, 4410);
    groove->groupSettings.coarseTune = 0.7f;
    groove->groupSettings.alwaysReverse = 1.0f;
    groove->groupSettings.repeatRate = 0.25f;
    groove->groupSettings.forcedSlice = 3;

    const std::string text = writeGroove(*groove);
    std::unique_ptr<LayerGroove> back = readGroove(text, code);
    ASSERT_NE(back, nullptr) << text;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(back->getLayer(), 2);
    EXPECT_TRUE(back->groupSettings == groove->groupSettings) << text;
    // The loop plays over the clip the reader made from the same file.
    EXPECT_TRUE(back->getLoop().slices == groove->getLoop().slices) << text;
    ASSERT_NE(back->getLoop().sequence, nullptr);
    EXPECT_TRUE(*back->getLoop().sequence == *groove->getLoop().sequence) << text;
    // The loop that was read must point at its own groove's clip; a pointer into another groove
    // would dangle once that one is destroyed.
    EXPECT_EQ(back->getLoop().clip, &back->getClip());
    EXPECT_EQ(back->getClip().getFrameCount(), 4410);
    EXPECT_EQ(writeGroove(*back), text);

    // None of these texts has a loop, yet only the last expects code 9. The layer and the file are
    // therefore judged before the loop, and a change of that order would change the codes.
    const struct
    {
        const char* what;
        std::string text;
        int code;
    } refused[] = {
        {"a layer past the four", "<GROOVE LAYER=\"4\" PATH=\"" + std::string(path.getText()) + "\"></GROOVE>",
         LayerGroove::kBadLayer},
        {"no layer", "<GROOVE PATH=\"" + std::string(path.getText()) + "\"></GROOVE>", LayerGroove::kBadLayer},
        {"a missing file", "<GROOVE LAYER=\"0\" PATH=\"/nonexistent/groove.wav\"></GROOVE>", 1},
        {"no loop", "<GROOVE LAYER=\"0\" PATH=\"" + std::string(path.getText()) + "\"></GROOVE>", 9},
    };
    for (const auto& r : refused)
    {
        // Cleared for each case, so a code left by the previous one can't satisfy the check.
        code = 0;
        EXPECT_EQ(readGroove(r.text, code), nullptr) << r.what;
        EXPECT_EQ(code, r.code) << r.what;
    }
    EXPECT_EQ(LayerGroove::create(-1, path, loop, &code), nullptr);
    EXPECT_EQ(code, LayerGroove::kBadLayer);
}
