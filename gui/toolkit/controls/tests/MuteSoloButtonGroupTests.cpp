/*
 * Checks how a group of mute and solo buttons keeps its mutes in step with its solos. A solo
 * reaches the group as a tag and a value through updateForSolo, which then rewrites the values of
 * the mute buttons and their mouse state. A mute button's value tells a mute the user set from one
 * caused by a solo and from one that is suspended, and this is what lets the group restore the
 * right state when solos end.
 */
#include "gui/toolkit/controls/MuteSoloButtonGroup.h"
#include "gui/toolkit/controls/tests/ValueControlTestSupport.h"

#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/core/ViewAttributes.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kParts = 8;
constexpr int32_t kMuteTag = 100;
// The two ranges of tags, 100 to 107 and 200 to 207, do not overlap, so a tag alone names one
// button.
constexpr int32_t kSoloTag = 200;

struct GroupFixture : ::testing::Test
{
    // This body runs before the members are destroyed, so the group can still be asked for its
    // buttons.
    ~GroupFixture() override
    {
        // The group leaves its buttons to the pane; here there is none.
        for (int i = 0; i < kParts; ++i)
        {
            group.getMuteButton (i)->forget();
            group.getSoloButton (i)->forget();
        }
        bitmap->forget();
    }

    /** A click on solo button i (on or off), reported to the group as the pane does. */
    void solo (int i, bool on)
    {
        // The button is set first, so that it already shows its new state when the group is told,
        // as after a real click.
        group.getSoloButton (i)->setValue (on ? 1.0f : 0.0f);
        group.updateForSolo (kSoloTag + i, on ? 1.0f : 0.0f);
    }

    CBitmap* bitmap = makeSolid (16, 24, CColor (90, 90, 90));
    RecordingOwner owner;
    // Declared last because it is built from the owner and the bitmap above it.
    MuteSoloButtonGroup group { kParts, kMuteTag, kSoloTag, &owner, bitmap, bitmap };
};
} // namespace

TEST_F (GroupFixture, MakesTaggedPairsAndClampsTheirIndex)
{
    EXPECT_EQ (group.getCount(), kParts);
    EXPECT_EQ (group.getMuteButton (3)->getTag(), kMuteTag + 3);
    EXPECT_EQ (group.getSoloButton (3)->getTag(), kSoloTag + 3);
    // An index out of range gives the nearest end, here button 0 or 7, and not null.
    EXPECT_EQ (group.getMuteButton (-4), group.getMuteButton (0));
    EXPECT_EQ (group.getSoloButton (99), group.getSoloButton (kParts - 1));
    // The bitmap is 24 high and the button 12, half of it.
    EXPECT_EQ (group.getMuteButton (0)->getViewSize(), CRect (0, 0, 16, 12));
    EXPECT_TRUE (group.getSoloButton (0)->hasAttribute (kAttrSwitchLike)) << "the toolkit's on/off buttons";
    // The first argument chooses the mute button. Only the place changes: 40 + 16 and 50 + 12 give
    // the far corner 56, 62.
    group.moveButton (true, 2, 40, 50);
    EXPECT_EQ (group.getMuteButton (2)->getViewSize(), CRect (40, 50, 56, 62));
}

TEST_F (GroupFixture, SoloMutesTheOthersBySoloAndTakesTheirClicksUntilItEnds)
{
    solo (3, true);
    for (int i = 0; i < kParts; ++i)
    {
        EXPECT_FLOAT_EQ (group.getMuteButton (i)->getValue(), i == 3 ? 0.0f : MuteSoloButtonGroup::kMutedBySolo) << i;
        // The soloed part's own mute button is locked as well, not only those of the others.
        EXPECT_FALSE (group.getMuteButton (i)->getMouseEnabled()) << i;
        EXPECT_EQ (group.getMuteButton (i)->showsOn(), i != 3) << "muted by solo shows as muted: " << i;
    }
    solo (3, false);
    for (int i = 0; i < kParts; ++i)
    {
        EXPECT_FLOAT_EQ (group.getMuteButton (i)->getValue(), 0.0f) << i;
        EXPECT_TRUE (group.getMuteButton (i)->getMouseEnabled()) << i;
    }
}

TEST_F (GroupFixture, SoloClearsTheSoloedPartsMuteAndKeepsOtherMutes)
{
    group.getMuteButton (1)->setValue (1.0f);
    group.getMuteButton (5)->setValue (1.0f);
    solo (1, true);
    EXPECT_FLOAT_EQ (group.getMuteButton (1)->getValue(), 0.0f) << "soloing a muted part clears its mute";
    // A mute set by the user keeps the value 1 and is not overwritten with kMutedBySolo, or it
    // would be lost when the solo ends.
    EXPECT_FLOAT_EQ (group.getMuteButton (5)->getValue(), 1.0f) << "a muted part stays muted";
    EXPECT_FALSE (group.getMuteButton (5)->getMouseEnabled());

    // A second solo: both soloed parts sound, the first solo stays on.
    solo (6, true);
    EXPECT_FLOAT_EQ (group.getSoloButton (1)->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (group.getMuteButton (1)->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (group.getMuteButton (6)->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (group.getMuteButton (2)->getValue(), MuteSoloButtonGroup::kMutedBySolo);

    // A mute suspended by its own solo comes back when that solo ends.
    group.getMuteButton (6)->setValue (MuteSoloButtonGroup::kMuteSuspended);
    EXPECT_FALSE (group.getMuteButton (6)->showsOn()) << "a suspended mute shows off";
    // Part 1 is still soloed here, yet part 6 returns to its own mute and not to kMutedBySolo.
    solo (6, false);
    EXPECT_FLOAT_EQ (group.getMuteButton (6)->getValue(), 1.0f);
    // The last solo ends, so the mute that came from soloing goes back to 0 while the user's mute
    // on part 5 stays.
    solo (1, false);
    EXPECT_FLOAT_EQ (group.getMuteButton (2)->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (group.getMuteButton (5)->getValue(), 1.0f);

    // An unknown solo tag changes nothing.
    group.updateForSolo (kSoloTag + kParts, 1.0f);
    // Tag 208 is one past the last solo button. Had it counted as a solo, the mute buttons would
    // be locked again.
    EXPECT_TRUE (group.getMuteButton (0)->getMouseEnabled());
}
