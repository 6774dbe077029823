// Copying a layer parameter's MIDI learns to the other layers, read back through the learn table.

#include "control/MidiLearnManager.h"
#include "plugin/LayerLearnCopy.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace
{
class QuietOwner : public MidiLearnOwner
{
public:
    float learnTargetValue(int) override { return 0.0f; }
    int applyLearn(const MidiLearnAction& action, float&) override { return action.param; }
};

// The flat id where part index 2 begins: 662 ids precede the parts and each part takes 2936,
// giving 6534.
constexpr int kPart2 = 662 + 2 * 2936;
constexpr int kLearnLayerStride = 422;

/** The (controller, channel, inverted) of every learn of a flat id. */
std::set<std::tuple<int, int, bool>> learnsOf(MidiLearnManager& table, int id)
{
    std::set<std::tuple<int, int, bool>> out;
    MidiParamCtrlTableEntry r;
    // Asks for the match number n until the table answers a negative index; the -1 arguments leave
    // the other criteria open.
    for (int n = 0; table.findLearn(id, -1, -1, -1, -1, nullptr, n, &r) >= 0; ++n)
        out.insert({r.controller, r.channel, r.inverted});
    return out;
}
} // namespace

TEST(LayerLearnCopy, OtherLayersTakeExactlyTheLearnsOfTheParameter)
{
    QuietOwner owner;
    MidiLearnManager table(owner);
    // 7 + 422 + 11 = 440 within the part, so the flat id is 6534 + 440 = 6974.
    const int partId = 7 + kLearnLayerStride + 11; // layer B's pan
    const int learnId = kPart2 + partId;
    table.addLearn(learnId, kLearnController, 20, 0, false, false, false, nullptr, 0);
    table.addLearn(learnId, kLearnController, 21, 3, true, false, false, nullptr, 0);
    table.addLearn(learnId, kLearnController, 22, -1, false, true, false, nullptr, 0);
    // Layer C's pan had a learn of its own; layer A's cutoff is another parameter.
    table.addLearn(kPart2 + 7 + 2 * kLearnLayerStride + 11, kLearnController, 30, 0, false, false, false, nullptr, 0);
    table.addLearn(kPart2 + 7 + 303, kLearnController, 40, 0, false, false, false, nullptr, 0);

    XjString notice("unchanged");
    EXPECT_EQ(copyLayerLearns(table, learnId, partId, notice), 1);
    EXPECT_STREQ(notice.getText(), "unchanged");
    const auto expected = learnsOf(table, learnId);
    ASSERT_EQ(expected.size(), 3u);
    // The loop includes the source layer, which must keep its own learns. Equal sets also mean
    // that layer C lost its earlier learn of controller 30, so the copy replaces and does not
    // merge.
    for (int layer = 0; layer < 4; ++layer)
        EXPECT_EQ(learnsOf(table, kPart2 + 7 + kLearnLayerStride * layer + 11), expected) << layer;
    EXPECT_EQ(learnsOf(table, kPart2 + 7 + 303).size(), 1u);
}

TEST(LayerLearnCopy, NoticesForAPartParameterOrAParameterWithoutLearns)
{
    QuietOwner owner;
    MidiLearnManager table(owner);
    table.addLearn(kPart2 + 5, kLearnController, 20, 0, false, false, false, nullptr, 0);
    XjString notice;
    // Id 5 lies below 7, where the layers begin, so it is refused even though it has a learn.
    EXPECT_EQ(copyLayerLearns(table, kPart2 + 5, 5, notice), 0);
    EXPECT_STREQ(notice.getText(),
                 "Copy learns only works on per-layer parameters.  This is not a per-layer parameter.");
    // 18 is 7 + 11, layer A's pan: a per-layer parameter, but with nothing to copy.
    EXPECT_EQ(copyLayerLearns(table, kPart2 + 18, 18, notice), 0);
    EXPECT_STREQ(notice.getText(), "This parameter does not have any learns.");
    // The refused copy must leave layer B's pan without learns too.
    EXPECT_TRUE(learnsOf(table, kPart2 + 18 + kLearnLayerStride).empty());
}
