// A part's layer groove: a note borrows a loop oscillator from the part's pool and gives it back when
// it ends, and replacing the groove while notes play it silences them safely. A part makes its loop
// oscillators with its first groove, off the audio thread.

#include "engine/part/tests/NoteTestPart.h"

#include "content/groove/LayerGroove.h"
#include "content/groove/tests/ArchiveText.h"
#include "foundation/testing/AllocationCounter.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
class LayerGrooveFixture : public NoteFixture
{
protected:
    void SetUp() override
    {
        NoteFixture::SetUp();
        folder = std::filesystem::temp_directory_path() / ("nimbra-partgroove-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        wav = (folder / "tone.wav").string();
        const std::string command = "sox -n -r 44100 -c 1 -b 16 '" + wav + "' synth 0.5 sine 440 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << "sox is needed to write the test clip";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    /** A groove on layer A: one slice over the whole tone, played on every beat of a bar. */
    std::unique_ptr<LayerGroove> makeGroove()
    {
        Loop loop;
        LoopSlice slice;
        slice.end = 22050;
        loop.slices.push_back(slice);
        const int begins[] = {0, 4608, 9216, 13824, 18432};
        const int ends[] = {4608, 9216, 13824, 18432};
        const int slices[] = {0, 0, 0, 0};
        loop.sequence = SliceSequence::fromArrays(begins, ends, slices, 4, 4608, 120.0f, 4, 4);
        int code = -1;
        auto groove = LayerGroove::create(0, XjString(wav.c_str()), loop, &code);
        EXPECT_EQ(code, 0);
        return groove;
    }

    int loopOscsInUse()
    {
        int used = 0;
        for (int pos = 0; part->getSlicedLoopOscPool().nextUsed(pos) != nullptr;)
            ++used;
        return used;
    }

    /** Plays key on part for blocks of 128 frames, counting the allocations; answers the energy heard. */
    static double playCounted(NoteTestPart& part, XjAudioBufferStereoBundle& out, int key, long& allocations)
    {
        std::vector<float> left;
        left.reserve(40 * 128);
        AllocationCounter counter;
        part.pe(makeMidiEvent(0x90, key, 100), 0, 1);
        for (int b = 0; b < 40; ++b)
            renderPart(part, out, 128, &left);
        allocations = counter.allocations();
        double energy = 0.0;
        for (float x : left)
            energy += x * x;
        return energy;
    }

    std::filesystem::path folder;
    std::string wav;
};
} // namespace

TEST_F(LayerGrooveFixture, ANoteBorrowsALoopOscillatorAndGivesItBack)
{
    part->setLayerGroove(makeGroove());
    ASSERT_NE(part->getLayerGroove(), nullptr);
    send(0x90, 60, 100);
    XjLayeredNote* note = find(60);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->grooveLayer, 0);
    ASSERT_NE(note->grooveOsc, nullptr);
    EXPECT_EQ(loopOscsInUse(), 1);
    std::vector<float> out;
    for (int b = 0; b < 40; ++b)
        render(128, &out);
    double energy = 0.0;
    for (float x : out)
        energy += x * x;
    EXPECT_GT(energy, 1.0) << "the layer plays the groove";

    send(0x80, 60, 0);
    for (int b = 0; b < 400 && find(60) != nullptr; ++b)
        render(128);
    EXPECT_EQ(find(60), nullptr);
    EXPECT_EQ(loopOscsInUse(), 0);
}

TEST_F(LayerGrooveFixture, ReplacingTheGrooveSilencesTheNotesThatPlayIt)
{
    part->setLayerGroove(makeGroove());
    send(0x90, 60, 100);
    render(512);
    XjLayeredNote* note = find(60);
    ASSERT_NE(note, nullptr);
    ASSERT_NE(note->grooveOsc, nullptr);

    // The old groove is deleted at once; its note must not read its clip any more.
    part->setLayerGroove(makeGroove());
    EXPECT_EQ(note->grooveOsc->getPlayState(), 1);
    for (int b = 0; b < 400 && find(60) != nullptr; ++b)
        render(128);
    EXPECT_EQ(find(60), nullptr) << "a layer whose groove stopped lets its note end";

    // Without a groove the layer plays its own oscillator again.
    part->setLayerGroove(nullptr);
    send(0x90, 62, 100);
    ASSERT_NE(find(62), nullptr);
    EXPECT_EQ(find(62)->grooveOsc, nullptr);
    EXPECT_EQ(loopOscsInUse(), 0);
}

TEST_F(LayerGrooveFixture, TheFirstGrooveMakesTheLoopOscillatorsBeforeTheAudioThreadNeedsThem)
{
    EXPECT_EQ(part->getSlicedLoopOscPool().getCount(), 0) << "a part without a groove has no loop oscillators";
    for (int b = 0; b < 8; ++b)
        render(128);
    // Switched on between two blocks, as a patch load does from its own thread.
    part->setLayerGroove(makeGroove());
    EXPECT_EQ(part->getSlicedLoopOscPool().getCount(), Pool::kCapacity);
    long allocations = -1;
    EXPECT_GT(playCounted(*part, bundle, 60, allocations), 1.0);
    EXPECT_EQ(allocations, 0);
    ASSERT_NE(find(60), nullptr);
    EXPECT_NE(find(60)->grooveOsc, nullptr);

    // A second groove keeps the oscillators it has.
    part->setLayerGroove(makeGroove());
    EXPECT_EQ(part->getSlicedLoopOscPool().getCount(), Pool::kCapacity);
}

TEST_F(LayerGrooveFixture, APatchRestoredWithAGroovePlaysItAtOnce)
{
    part->setLayerGroove(makeGroove());
    const std::string text = writeElementText(
        "PATCH", [&](ArchiveElement& element) { part->archiveLayeredPatchElement(element, true, nullptr); });
    ASSERT_NE(text.find("<GROOVE"), std::string::npos);

    NoteTestPart restored;
    restored.setSampleRate(kRate);
    XjAudioBufferStereoBundle out;
    renderPart(restored, out, 128);
    ASSERT_EQ(restored.getSlicedLoopOscPool().getCount(), 0);
    restored.setLoadMask(static_cast<int>(0xdfffffff));
    ASSERT_TRUE(readRootElement(
        text, [&](ArchiveElement& root) { restored.archiveLayeredPatchElement(root, false, nullptr); }));
    ASSERT_NE(restored.getLayerGroove(), nullptr);
    EXPECT_EQ(restored.getSlicedLoopOscPool().getCount(), Pool::kCapacity);
    renderPart(restored, out, 128); // the restored parameters arrive
    long allocations = -1;
    EXPECT_GT(playCounted(restored, out, 60, allocations), 1.0);
    EXPECT_EQ(allocations, 0);
}
