/*
 * Exercises edits that change a multisample together with the instrument its zones refer to.
 * EditFixture builds both in memory, with zones tied to sounds by id, and settle() clears the
 * modified flags so that later checks see just the edit. Removing a velocity layer is tried where
 * stacks can merge, where a neighbouring zone can take over and where zones have to go. The size
 * attribute is computed from real files in a temporary folder.
 */
#include "RecordTestSupport.h"

#include "content/samples/InstrumentMultisample.h"

#include <vector>

using namespace recordtest;

namespace
{
using Ranges = std::vector<std::pair<int, int>>;

/** An instrument whose sounds 0, 1, ... each have one layer with the given stacks, and zones naming them. */
struct EditFixture
{
    // Keep the instrument declared before the multisample: members are destroyed in reverse order,
    // so the zones go before the instrument they point to.
    SampledInstrument instrument{"Grand"};
    InstrumentMultisample multisample{"Grand"};

    SingleSound* sound(int id, const Ranges& stacks)
    {
        XjString soundName;
        soundName.appendFormat("S%d", id);
        SingleSound* s = addSound(instrument, soundName.getText(), id, {"Layer"});
        // No stream is given, since these edits work on ranges and paths and need no loaded
        // samples.
        for (auto [low, high] : stacks)
            addStack(*s->layerAt(0), low, high, {0}, nullptr);
        return s;
    }
    MultisampleZone* zone(int lowKey, int highKey, int lowVel, int highVel, int id)
    {
        MultisampleZone* z = addZone(multisample, lowKey, highKey, lowVel, highVel, id);
        // The group is set directly, as if the zone's names had already been resolved; the id then
        // chooses the sound within it.
        z->names.group = &instrument;
        return z;
    }
    void settle()
    {
        multisample.clearModified();
        instrument.modified = 0;
    }
};

// Looks at layer 0 alone, which is the one layer the fixture gives a sound.
Ranges stacksOf(const SingleSound& s)
{
    Ranges ranges;
    for (int k = 0; k < s.layerAt(0)->stackCount(); ++k)
        ranges.emplace_back(s.layerAt(0)->stackAt(k)->minimum, s.layerAt(0)->stackAt(k)->maximum);
    return ranges;
}

/** Each zone as keys and velocities. */
std::vector<std::array<int, 4>> zonesOf(const InstrumentMultisample& m)
{
    std::vector<std::array<int, 4>> zones;
    for (int i = 0; i < m.zoneCount(); ++i)
    {
        const MultisampleZone* z = m.zoneAt(i);
        zones.push_back({z->minPitch, z->maxPitch, z->minVelocity, z->maxVelocity});
    }
    return zones;
}
} // namespace

TEST(MultisampleEdits, RemovingAVelocityLayerHandsItsRangeToTheNeighbouringStack)
{
    const struct
    {
        int velocity;
        Ranges left;
    } cases[] = {
        {60, {{1, 80}, {81, 127}}},  // the middle stack goes to the one before it
        {20, {{1, 80}, {81, 127}}},  // the first stack goes to the one after it
        {100, {{1, 40}, {41, 127}}}, // the last stack goes to the one before it
    };
    for (const auto& c : cases)
    {
        EditFixture f;
        SingleSound* s = f.sound(60, {{1, 40}, {41, 80}, {81, 127}});
        f.zone(60, 60, 1, 127, 60);
        f.settle();
        // Key 60 finds the zone and the velocity finds the stack within its sound. The ranges are
        // joined inside the sound, so the zone keeps 1..127 and the zone count stays 1.
        f.multisample.removeVelocityLayerAt(60, c.velocity, false);
        EXPECT_EQ(stacksOf(*s), c.left) << c.velocity;
        EXPECT_EQ(f.multisample.zoneCount(), 1);
        EXPECT_EQ(f.instrument.isModified(), 1) << "the changed sound is saved with its instrument";
    }
}

TEST(MultisampleEdits, WithoutStacksToMergeTheZoneOfTheNoteGoes)
{
    // Velocity-split zones of single-stack sounds: the zone next in velocity takes over.
    EditFixture byVelocity;
    byVelocity.sound(0, {{1, 127}});
    byVelocity.sound(1, {{1, 127}});
    byVelocity.zone(36, 47, 1, 63, 0);
    byVelocity.zone(36, 47, 64, 127, 1);
    byVelocity.settle();
    // Velocity 100 falls in the zone 64..127. That zone is removed and its neighbour 1..63 grows
    // to 1..127.
    byVelocity.multisample.removeVelocityLayerAt(40, 100, false);
    EXPECT_EQ(zonesOf(byVelocity.multisample), (std::vector<std::array<int, 4>>{{36, 47, 1, 127}}));
    EXPECT_EQ(byVelocity.multisample.isModified(), 1);
    EXPECT_EQ(byVelocity.instrument.soundAt(1)->layerAt(0)->stackCount(), 1) << "no stack was touched";

    // Key-split zones: with mergeKeys the zone next in keys takes over.
    EditFixture byKeys;
    byKeys.sound(0, {{1, 127}});
    byKeys.sound(1, {{1, 127}});
    byKeys.zone(36, 47, 1, 127, 0);
    byKeys.zone(48, 59, 1, 127, 1);
    // Key 50 falls in 48..59, so that zone goes and 36..47 is stretched to 36..59.
    byKeys.multisample.removeVelocityLayerAt(50, 100, true);
    EXPECT_EQ(zonesOf(byKeys.multisample), (std::vector<std::array<int, 4>>{{36, 59, 1, 127}}));

    // Without mergeKeys every zone of the key range with single-stack sounds goes, stacks and all.
    EditFixture dropped;
    SingleSound* lower = dropped.sound(0, {{1, 127}});
    SingleSound* upper = dropped.sound(1, {{1, 127}});
    dropped.zone(36, 47, 1, 127, 0);
    // Both zones share keys 48..59 and one sound, and their velocities leave a gap from 51 to 79,
    // unlike the touching 63 and 64 above. Velocity 100 hits just the second, but both are
    // removed.
    dropped.zone(48, 59, 1, 50, 1);
    dropped.zone(48, 59, 80, 127, 1);
    dropped.settle();
    dropped.multisample.removeVelocityLayerAt(50, 100, false);
    EXPECT_EQ(zonesOf(dropped.multisample), (std::vector<std::array<int, 4>>{{36, 47, 1, 127}}));
    // The sound itself stays in the instrument with its layer emptied, and that is a change to the
    // instrument, so its flag is set too.
    EXPECT_EQ(upper->layerAt(0)->stackCount(), 0);
    EXPECT_EQ(lower->layerAt(0)->stackCount(), 1);
    EXPECT_EQ(dropped.instrument.isModified(), 1);

    // No zone at the note: nothing changes.
    dropped.settle();
    dropped.multisample.removeVelocityLayerAt(100, 100, false);
    EXPECT_EQ(dropped.multisample.zoneCount(), 1);
    EXPECT_EQ(dropped.multisample.isModified(), 0);
}

TEST(MultisampleEdits, TheSizeAttributeSumsTheAudioFilesFoundOncePerSound)
{
    TempFolder temp;
    const std::string folder = temp.file("audio");
    // The two lengths, 1000 and 234, differ so that the sum 1234 shows that both files were
    // counted, and once.
    writeText(folder + "/a.wav", std::string(1000, 'a'));
    writeText(folder + "/b.wav", std::string(234, 'b'));

    EditFixture f;
    SingleSound* s = f.sound(60, {{1, 63}, {64, 127}});
    s->layerAt(0)->stackAt(0)->waveformAt(0)->audioFilePath = (folder + "/a.wav").c_str();
    s->layerAt(0)->stackAt(1)->waveformAt(0)->audioFilePath = (folder + "/b.wav").c_str();
    auto* missing = new SampleWaveform();
    // The file does not exist, so it adds nothing to the sum and does not stop the update.
    missing->audioFilePath = (folder + "/gone.wav").c_str();
    s->layerAt(0)->stackAt(1)->addWaveform(missing);
    f.zone(60, 60, 1, 63, 60);
    f.zone(60, 60, 64, 127, 60); // the same sound again counts once
    f.zone(61, 61, 1, 127, 61);  // no such sound
    // The outdated size entry stands in the middle. The update takes it out and puts the new one
    // at the end, leaving the other entries in order.
    f.multisample.attributeText = "Category=Keys;size=1;Notes=a~b;";
    f.settle();

    f.multisample.updateSizeAttribute();
    EXPECT_STREQ(f.multisample.attributeText.getText(), "Category=Keys;Notes=a~b;size=1234;");
    EXPECT_EQ(f.multisample.isModified(), 1);
    f.settle();
    f.multisample.updateSizeAttribute();
    EXPECT_EQ(f.multisample.isModified(), 0) << "an unchanged size changes nothing";

    InstrumentMultisample empty("Empty");
    // Without zones the sum is 0, and the attribute is still written.
    empty.updateSizeAttribute();
    EXPECT_STREQ(empty.attributeText.getText(), "size=0;");
}
