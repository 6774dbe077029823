/*
 * Checks that a multisample survives its document format and that it finds the right zone for a
 * note. Records are saved and read back with their floats compared bit by bit, and hand-written
 * documents cover the older layout and damaged values, whose refusals are gathered in a
 * RecordLoadReport. The lookup tests build zones in memory and vary the key, the velocity and the
 * options of findZone. The last test adds sounds with and without streams, so that the choice also
 * depends on what can be played.
 */
#include "RecordTestSupport.h"

#include "content/samples/InstrumentMultisample.h"

#include <cmath>

using namespace recordtest;

namespace
{
void expectSameZone(const MultisampleZone& a, const MultisampleZone& b)
{
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.minPitch, b.minPitch);
    EXPECT_EQ(a.maxPitch, b.maxPitch);
    EXPECT_EQ(a.minVelocity, b.minVelocity);
    EXPECT_EQ(a.maxVelocity, b.maxVelocity);
    EXPECT_EQ(a.fixVel, b.fixVel);
    // Floats are compared by their bits, so that even a rounding in the last place during writing
    // or reading fails the test.
    EXPECT_EQ(floatToBits(a.volume), floatToBits(b.volume));
    EXPECT_EQ(floatToBits(a.pitch), floatToBits(b.pitch));
    EXPECT_EQ(a.names.underKitSession, b.names.underKitSession);
    EXPECT_STREQ(a.names.libraryName.getText(), b.names.libraryName.getText());
    EXPECT_STREQ(a.names.sampledInstrumentName.getText(), b.names.sampledInstrumentName.getText());
    EXPECT_STREQ(a.names.sessionPieceName.getText(), b.names.sessionPieceName.getText());
    EXPECT_STREQ(a.names.kitSessionName.getText(), b.names.kitSessionName.getText());
}

const char* kZmapHeader = "<?xml version=\"1.0\"?>\n";
} // namespace

TEST(InstrumentMultisample, ZmapDocumentReadsBackToAnEqualRecord)
{
    TempFolder temp;
    InstrumentMultisample written("Soft Pad");
    // Holds a quote and the characters that XML reserves, which must be escaped on writing and
    // restored on reading.
    written.attributeText = "Category=Pad;Mood=Dark \"&<>;";
    MultisampleZone* a = addZone(written, 0, 59, 1, 90, 3060);
    a->fixVel = 30;
    // Neither this value nor the pitch below is exact in binary, so a format that rounds to a few
    // decimals would change them.
    a->volume = 0.7071f;
    a->pitch = 1.0594631f;
    a->names.libraryName = "Core";
    a->names.sampledInstrumentName = "Grand";
    // Keys from 128 up are allowed in a zone and have to survive as well, although they lie beyond
    // the note range 0..127.
    MultisampleZone* b = addZone(written, 128, 130, 0, 127, 19);
    // With this flag the sound is named by piece and kit session instead of by a sampled
    // instrument, so the two zones cover both ways of naming.
    b->names.underKitSession = 1;
    b->names.libraryName = "Drums";
    b->names.sessionPieceName = "Tom-3-Rimshot";
    b->names.kitSessionName = "Studio A";

    ASSERT_TRUE(saveRecordToFile(temp.path.c_str(), written.name.getText(), written, "zmap"));
    // A successful save clears the modified flag that building the record set.
    EXPECT_EQ(written.isModified(), 0);
    std::unique_ptr<DatabaseRecord> loaded(DatabaseRecordArray::loadRecordFromFile(
        temp.file("Soft Pad.zmap").c_str(), "InstrumentMultisample", InstrumentMultisample()));
    ASSERT_NE(loaded, nullptr);
    auto& read = static_cast<InstrumentMultisample&>(*loaded);
    EXPECT_STREQ(read.attributeText.getText(), written.attributeText.getText());
    ASSERT_EQ(read.zoneCount(), 2);
    expectSameZone(*read.zoneAt(0), *a);
    expectSameZone(*read.zoneAt(1), *b);
    // A second writing of the read record gives the same document.
    EXPECT_EQ(documentOf(read), documentOf(written));
}

TEST(InstrumentMultisample, DocumentsOfTheOlderLayoutStillRead)
{
    InstrumentMultisample m;
    // One zone mixes both float forms: Volume is a decimal number, while Pitch is the eight hex
    // digits of the IEEE bit pattern, where 3f800000 is 1.0. The name "stray" is there to be
    // ignored, because UnderKitSession is 1.
    ASSERT_EQ(readDocument(m, std::string(kZmapHeader) +
                                  "<InstrumentMultisample>\n"
                                  " <MultisampleZone MinPitch=\"36\" MaxPitch=\"47\" MinVelocity=\"1\" "
                                  "MaxVelocity=\"127\" HitKind=\"36\" Volume=\"0.5\" Pitch=\"3f800000\">\n"
                                  "  <SoundGroupWithNames UnderKitSession=\"1\" LibraryName=\"Drums\" "
                                  "SampledInstrumentName=\"stray\" SessionPieceName=\"Kick-A\" "
                                  "KitSessionName=\"Room\"/>\n"
                                  " </MultisampleZone>\n"
                                  "</InstrumentMultisample>\n"),
              1);
    ASSERT_EQ(m.zoneCount(), 1);
    const MultisampleZone& zone = *m.zoneAt(0);
    EXPECT_EQ(zone.fixVel, -1) << "no fixVel attribute";
    EXPECT_FLOAT_EQ(zone.volume, 0.5f) << "decimal floats";
    EXPECT_FLOAT_EQ(zone.pitch, 1.0f) << "bit-pattern floats";
    EXPECT_EQ(zone.names.sampledInstrumentName.getLength(), 0u) << "ignored under a kit recording";
    EXPECT_STREQ(zone.names.sessionPieceName.getText(), "Kick-A");
}

TEST(InstrumentMultisample, DamagedZmapLoadsTheSoundZonesAndReportsTheRest)
{
    TempFolder temp;
    // The first two zones have their ranges upside down and are dropped whole. The third has a
    // sound order but bad single values, so it is kept with defaults. The bit patterns 7fc00000
    // and 7f800000 are a NaN and an infinity, which are refused as volume and pitch. The fourth
    // zone is good and shows that reading goes on after the damage.
    writeText(temp.file("damaged.zmap"),
              std::string(kZmapHeader) +
                  "<InstrumentMultisample ATTRIB_VALUE_DATA=\"kept\">\n"
                  " <MultisampleZone MinPitch=\"60\" MaxPitch=\"48\" MinVelocity=\"1\" MaxVelocity=\"127\"/>\n"
                  " <MultisampleZone MinPitch=\"0\" MaxPitch=\"10\" MinVelocity=\"90\" MaxVelocity=\"20\"/>\n"
                  " <MultisampleZone MinPitch=\"-4\" MaxPitch=\"99999\" MinVelocity=\"0\" MaxVelocity=\"300\" "
                  "HitKind=\"-7\" fixVel=\"500\" Volume=\"7fc00000\" Pitch=\"7f800000\">\n"
                  "  <SoundGroupWithNames LibraryName=\"../../etc\" SampledInstrumentName=\"a/b\"/>\n"
                  " </MultisampleZone>\n"
                  " <MultisampleZone MinPitch=\"40\" MaxPitch=\"50\" MinVelocity=\"1\" MaxVelocity=\"127\" "
                  "HitKind=\"40\"/>\n"
                  " <Unknown/>\n"
                  "</InstrumentMultisample>\n");
    RecordLoadReport report;
    std::unique_ptr<DatabaseRecord> loaded;
    {
        // Refusals are collected while the scope lives. It ends with this block, but the report is
        // declared outside and can be searched afterwards.
        RecordLoadReport::Scope scope(report);
        loaded.reset(DatabaseRecordArray::loadRecordFromFile(temp.file("damaged.zmap").c_str(),
                                                             "InstrumentMultisample", InstrumentMultisample()));
    }
    ASSERT_NE(loaded, nullptr);
    auto& m = static_cast<InstrumentMultisample&>(*loaded);
    EXPECT_STREQ(m.attributeText.getText(), "kept");
    ASSERT_EQ(m.zoneCount(), 2) << "the upside-down zones are refused";

    // Out-of-range values and unsafe names are refused one by one; the defaults stay.
    const MultisampleZone& sound = *m.zoneAt(0);
    EXPECT_EQ(sound.minPitch, 0);
    // The value 99999 is not clamped to the highest key; it is refused and the default 0 stays.
    // The same goes for velocity 300.
    EXPECT_EQ(sound.maxPitch, 0);
    EXPECT_EQ(sound.maxVelocity, 0);
    EXPECT_EQ(sound.id, 0);
    EXPECT_EQ(sound.fixVel, -1);
    EXPECT_EQ(sound.volume, 1.0f);
    EXPECT_EQ(sound.pitch, 1.0f);
    EXPECT_EQ(sound.names.libraryName.getLength(), 0u);
    EXPECT_EQ(sound.names.sampledInstrumentName.getLength(), 0u);
    // The attribute HitKind carries the zone's id.
    EXPECT_EQ(m.zoneAt(1)->id, 40);

    // Each fragment belongs to a different refusal, so a value dropped without a message would be
    // noticed.
    for (const char* refused : {"keys 60..48", "velocities 90..20", "MinPitch=\"-4\"", "MaxVelocity=\"300\"",
                                "HitKind=\"-7\"", "fixVel=\"500\"", "Volume", "Pitch is not", "../../etc", "a/b"})
        EXPECT_TRUE(report.mentions(refused)) << refused;
    EXPECT_TRUE(report.mentions("damaged.zmap")) << "the document is named";
}

TEST(InstrumentMultisample, FindsTheZoneOfANote)
{
    InstrumentMultisample two;
    addZone(two, 36, 47);
    MultisampleZone* upper = addZone(two, 48, 59);
    MultisampleZone* pedal = addZone(two, 128, 130);
    // The distance adds keys and velocities, measured from the zone's centre. Key 62 is 9 from 53,
    // the centre of 48..59, and 21 from 41, the centre of 36..47. Velocity 100 is 36 from 64 in
    // both, which makes 45 against 57.
    EXPECT_EQ(two.findZone(62, 100, true, false, nullptr, false, nullptr), upper) << "distance 45 against 57";
    // The same note without the nearest-zone option: no zone contains key 62, so there is no
    // result.
    EXPECT_EQ(two.findZone(62, 100, false, false, nullptr, false, nullptr), nullptr);
    EXPECT_EQ(two.findZone(50, -1, false, false, nullptr, false, nullptr), upper) << "any velocity";
    // Key 140 is in no zone either, and falls back to 128..130 on its own side of key 128.
    EXPECT_EQ(two.findZone(140, 100, true, false, nullptr, false, nullptr), pedal);

    // The fallback is tried across the border in both directions: key 130 may not reach 0..60, and
    // key 60 may not reach 128..140, even though no other zone exists.
    InstrumentMultisample low;
    addZone(low, 0, 60);
    EXPECT_EQ(low.findZone(130, 100, true, false, nullptr, false, nullptr), nullptr) << "never across key 128";
    InstrumentMultisample high;
    addZone(high, 128, 140);
    EXPECT_EQ(high.findZone(60, 100, true, false, nullptr, false, nullptr), nullptr);

    InstrumentMultisample five;
    for (int i = 0; i < 5; ++i)
        addZone(five, i * 10, i * 10 + 9);
    // Key -1 stands for no particular key and gives the middle zone, here index 2 of 5, with the
    // fallback turned off.
    EXPECT_EQ(five.findZone(-1, 100, false, false, nullptr, false, nullptr), five.zoneAt(2));

    // Overlapping zones: the first, or with preferCentre the nearer centre (the first on ties).
    InstrumentMultisample overlap;
    // The centres are at keys 50 and 65. Key 64 is in both zones, 14 from the first centre and 1
    // from the second, so preferCentre changes the answer. Key 50 is in the wide zone alone.
    MultisampleZone* wide = addZone(overlap, 0, 100);
    MultisampleZone* narrow = addZone(overlap, 60, 70);
    EXPECT_EQ(overlap.findZone(64, 64, false, false, nullptr, false, nullptr), wide);
    EXPECT_EQ(overlap.findZone(64, 64, false, true, nullptr, false, nullptr), narrow);
    EXPECT_EQ(overlap.findZone(50, 64, false, true, nullptr, false, nullptr), wide);
}

TEST(InstrumentMultisample, AZoneWithoutLoadedSamplesFallsBackToTheNearestPlayableOne)
{
    // Declared before the instrument so that the stream outlives the stacks that use it.
    Streams streams;
    SampledInstrument instrument("Grand");
    SingleSound* c4 = addSound(instrument, "C4", 60, {"Layer"});
    addStack(*c4->layerAt(0), 1, 127, {0}, &streams.forward);
    SingleSound* d4 = addSound(instrument, "D4", 62, {"Layer"});
    addStack(*d4->layerAt(0), 1, 127, {0}, nullptr); // not loaded

    InstrumentMultisample m;
    MultisampleZone* unloaded = addZone(m, 62, 62, 1, 127, 62);
    MultisampleZone* loaded = addZone(m, 60, 60, 1, 127, 60);
    // Its group is never set. At key 61 it is closer to 62 than the loaded zone at 60, so the
    // search must skip it for having nothing to play, not for its distance.
    MultisampleZone* unresolved = addZone(m, 61, 61, 1, 127, 61);
    unloaded->names.group = loaded->names.group = &instrument;
    (void) unresolved;

    PlayInfoCrossfadePairsPerLayer pairs;
    // Passing an output makes findZone demand playable samples: 62 is not loaded and 61 is
    // unresolved, so 60 is chosen and its waveform is stored in the pairs.
    EXPECT_EQ(m.findZone(62, 100, true, false, &pairs, false, nullptr), loaded);
    EXPECT_EQ(pairs.at(0).primary.waveform, c4->layerAt(0)->stackAt(0)->waveformAt(0));
    // With the fallback off, the zone that contains the note is the sole candidate, and without
    // loaded samples it does not count.
    EXPECT_EQ(m.findZone(62, 100, false, false, &pairs, false, nullptr), nullptr);
    EXPECT_EQ(m.findZone(62, 100, false, false, nullptr, false, nullptr), unloaded) << "without out all play";
    // Samples count whether loaded or not, so the two resolved zones give one apiece and the
    // unresolved zone gives none.
    EXPECT_EQ(m.totalSampleCount(), 2);
    // Goes by the order of the zones, not by key or loading, so the unloaded zone added first
    // supplies the waveform.
    EXPECT_EQ(m.firstWaveform(), d4->layerAt(0)->stackAt(0)->waveformAt(0));
}
