// The grain snapshot a layer's reader takes from the render: what it lists while a granular note
// plays, and the hand-over beside a rendering thread.

#include "engine/part/LayerGrainSnapshot.h"
#include "engine/part/tests/NoteTestPart.h"
#include "foundation/ChoiceValues.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
constexpr int kA = kLayerBase;

class LayerGrains : public NoteFixture
{
protected:
    /** Layer A as a granular sine: depth 0.5, a few grains. */
    void granular()
    {
        set(kA + 26, 1.0f);
        set(kA + 25, intToParam(2));
        set(kA + 150, 0.5f);
        set(kA + 151, 0.3f);
    }
    /** Asks for a snapshot, renders a block and reads what it published. */
    bool snapshot(LayerGrainSnapshot& out, int layer = 0)
    {
        part->readLayerGrains(layer, out);
        render(256);
        return part->readLayerGrains(layer, out);
    }
    static int soundingGrains(const GrainNoteState& s)
    {
        int n = 0;
        for (float p : s.oscillatorGrains)
            if (p != GrainNoteState::kEnded)
            {
                EXPECT_GE(p, 0.0f);
                EXPECT_LE(p, 1.0f);
                ++n;
            }
        return n;
    }
};
} // namespace

TEST_F(LayerGrains, AHeldGranularNoteListsItsSoundingGrainsAndGoesWithTheNote)
{
    granular();
    LayerGrainSnapshot grains;
    // Nothing is published before a reader asked.
    EXPECT_FALSE(part->readLayerGrains(0, grains));
    EXPECT_EQ(grains.count, 0);

    queue(0x90, 69, 100, 0);
    render(4096);
    ASSERT_TRUE(snapshot(grains));
    ASSERT_EQ(grains.count, 1);
    const GrainNoteState& note = grains.notes[0];
    EXPECT_EQ(note.note, 69);
    EXPECT_TRUE(note.oscillatorActive);
    EXPECT_FALSE(note.hasSample);
    EXPECT_FALSE(note.sampleActive);
    EXPECT_GT(soundingGrains(note), 0);
    const int firstOrder = note.order;

    // The order grows while the note plays; a second key takes a second entry.
    queue(0x90, 76, 100, 0);
    render(2048);
    ASSERT_TRUE(snapshot(grains));
    ASSERT_EQ(grains.count, 2);
    bool found69 = false;
    for (int i = 0; i < grains.count; ++i)
        if (grains.notes[size_t(i)].note == 69)
        {
            found69 = true;
            EXPECT_GT(grains.notes[size_t(i)].order, firstOrder);
        }
    EXPECT_TRUE(found69);

    queue(0x80, 69, 0, 0);
    queue(0x80, 76, 0, 0);
    for (int i = 0; i < 20; ++i) render(4096);
    ASSERT_TRUE(snapshot(grains));
    EXPECT_EQ(grains.count, 0);
}

TEST_F(LayerGrains, ALayerWithoutGranularityListsItsNotesWithoutGrains)
{
    queue(0x90, 60, 100, 0);
    render(2048);
    LayerGrainSnapshot grains;
    ASSERT_TRUE(snapshot(grains));
    ASSERT_EQ(grains.count, 1);
    EXPECT_FALSE(grains.notes[0].oscillatorActive);
    EXPECT_EQ(soundingGrains(grains.notes[0]), 0);
    // Layer B is off: no notes; a layer out of range is refused.
    ASSERT_TRUE(snapshot(grains, 1));
    EXPECT_EQ(grains.count, 0);
    EXPECT_FALSE(part->readLayerGrains(4, grains));
    EXPECT_FALSE(part->readLayerGrains(-1, grains));
}

TEST_F(LayerGrains, PublishingAskedForSnapshotsAllocatesNothing)
{
    granular();
    for (int k = 60; k < 64; ++k) queue(0x90, k, 100, 0);
    render(2048);
    {
        // Before any reader asked, the render has no snapshots to fill and makes none.
        AllocationCounter unread;
        render(512);
        EXPECT_EQ(unread.allocations(), 0);
    }
    LayerGrainSnapshot grains;
    part->readLayerGrains(0, grains);
    AllocationCounter counter;
    render(512);
    EXPECT_EQ(counter.allocations(), 0);
    EXPECT_TRUE(part->readLayerGrains(0, grains));
    EXPECT_EQ(grains.count, 4);
}

TEST(LayerGrainsBesideRender, AReaderNeverSeesAHalfWrittenSnapshot)
{
    // The writer fills every field of a snapshot with its sequence number; a reader must find one
    // number throughout, never rising backwards.
    LayerGrainExchange exchange;
    std::atomic<bool> finished{false};
    std::thread writer([&] {
        for (int k = 1; k <= 20000; ++k)
        {
            LayerGrainSnapshot& s = exchange.beginWrite();
            s.count = k % (LayerGrainSnapshot::kNotes + 1);
            for (GrainNoteState& n : s.notes)
            {
                n.id = n.order = n.note = k;
                n.oscillatorGrains.fill(float(k));
                n.sampleGrains.fill(float(k));
            }
            exchange.publish();
            exchange.takeRequest();
        }
        finished = true;
    });
    auto snapshot = std::make_unique<LayerGrainSnapshot>();
    int last = 0, seen = 0;
    for (bool lastRound = false; !lastRound;)
    {
        lastRound = finished.load();
        if (!exchange.read(*snapshot)) continue;
        const int k = snapshot->notes[0].id;
        ASSERT_GE(k, last);
        ASSERT_EQ(snapshot->count, k % (LayerGrainSnapshot::kNotes + 1));
        for (const GrainNoteState& n : snapshot->notes)
        {
            ASSERT_EQ(n.order, k);
            ASSERT_EQ(n.oscillatorGrains[47], float(k));
            ASSERT_EQ(n.sampleGrains[0], float(k));
        }
        last = k;
        ++seen;
    }
    writer.join();
    EXPECT_GT(seen, 0);
    EXPECT_EQ(last, 20000); // the last read after the writer ended finds its last snapshot
}

TEST(LayerGrainsBesideRender, AnEditorThreadReadsWhileThePartRenders)
{
    NoteTestPart part;
    part.setSampleRate(44100.0f);
    setUpSineLayers(part);
    part.setParameter(kA + 26, 1.0f);
    part.setParameter(kA + 25, intToParam(2));
    part.setParameter(kA + 150, 0.5f);
    part.setParameter(kA + 151, 0.3f);
    XjAudioBufferStereoBundle bundle;
    renderPart(part, bundle, 128);
    part.queueEvent(makeMidiEvent(0x90, 60, 100), 0, nullptr);
    part.queueEvent(makeMidiEvent(0x90, 67, 100), 0, nullptr);
    renderPart(part, bundle, 512);

    std::atomic<bool> done{false};
    std::thread reader([&] {
        auto grains = std::make_unique<LayerGrainSnapshot>();
        while (!done.load())
        {
            if (part.readLayerGrains(0, *grains))
            {
                ASSERT_LE(grains->count, LayerGrainSnapshot::kNotes);
                for (int i = 0; i < grains->count; ++i)
                    for (float p : grains->notes[size_t(i)].oscillatorGrains)
                        ASSERT_TRUE(p == GrainNoteState::kEnded || (p >= 0.0f && p <= 1.0f));
            }
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 300; ++i) renderPart(part, bundle, 256);
    done = true;
    reader.join();
    LayerGrainSnapshot grains;
    part.readLayerGrains(0, grains);
    renderPart(part, bundle, 256);
    ASSERT_TRUE(part.readLayerGrains(0, grains));
    EXPECT_EQ(grains.count, 2);
}
