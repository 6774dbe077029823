/*
 * Checks the fixed-size object pool, its note variant and the bundle that releases through two
 * pools. Objects are added once, then acquired and released by pointer, and the lowest free
 * position is handed out first.
 */
#include "engine/part/Pool.h"

#include <gtest/gtest.h>

namespace
{
// Records what the pool passes to a note; the -1 defaults show whether reset ran at all.
struct FakeNote : PoolableNote
{
    int index = -1, count = -1, released = 0;
    void reset(int i, int n) override
    {
        index = i;
        count = n;
    }
    void releaseOscillators() override { ++released; }
};
} // namespace

TEST(Pool, HoldsSixtyFiveAndHandsOutTheLowestFree)
{
    Pool pool;
    // One object more than the pool takes, so the last add must fail.
    int objects[66];
    for (int i = 0; i < 65; ++i)
        ASSERT_EQ(pool.add(&objects[i]), 1);
    EXPECT_EQ(pool.add(&objects[65]), 0);
    EXPECT_EQ(pool.getCount(), 65);

    for (int i = 0; i < 65; ++i)
        ASSERT_EQ(pool.acquire(), &objects[i]);
    EXPECT_EQ(pool.acquire(), nullptr);

    EXPECT_EQ(pool.release(&objects[3]), 1);
    EXPECT_EQ(pool.release(&objects[65]), 0);
    EXPECT_EQ(pool.acquire(), &objects[3]);

    pool.release(&objects[10]);
    int pos = 0;
    EXPECT_EQ(pool.nextFree(pos), &objects[10]);
    // A search leaves the position one past its find, ready for the next call: found at 10, so 11.
    EXPECT_EQ(pos, 11);
    pos = 65;
    EXPECT_EQ(pool.nextFree(pos), nullptr);
    EXPECT_EQ(pool.nextUsed(pos), nullptr);
    EXPECT_EQ(pos, 65);
    // Position 10 is free again, so the search for a used one passes on to 11.
    pos = 10;
    EXPECT_EQ(pool.nextUsed(pos), &objects[11]);
}

TEST(Pool, NotesAreResetWithTheirIndexAndGiveBackTheirOscillators)
{
    NotePool pool;
    FakeNote notes[3];
    for (FakeNote& n : notes)
        pool.addNote(&n);
    // Takes position 0, so that the next note's index of 1 differs from a default of zero.
    pool.acquire();
    auto* second = static_cast<FakeNote*>(pool.acquireAndReset());
    ASSERT_EQ(second, &notes[1]);
    EXPECT_EQ(second->index, 1);
    EXPECT_EQ(second->count, 3);
    EXPECT_EQ(pool.releaseNote(second), 1);
    EXPECT_EQ(second->released, 1);
    EXPECT_EQ(pool.acquire(), &notes[1]);
}

TEST(Pool, BundleReleasesThroughBothPools)
{
    Pool a, b;
    int x = 0, y = 0, z = 0;
    a.add(&x);
    b.add(&y);
    a.acquire();
    b.acquire();
    OscPoolBundle bundle(&a, &b);
    // The first pool does not hold y, so the bundle has to go on to the second.
    EXPECT_EQ(bundle.release(&y), 1);
    EXPECT_EQ(bundle.release(&z), 0);
    EXPECT_EQ(b.acquire(), &y);
}
