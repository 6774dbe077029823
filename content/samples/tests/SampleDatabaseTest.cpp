/*
 * Loads sample libraries from WAV files written to a temporary folder and checks what is attached,
 * what a voice reader hears and when memory is given back. Clients stand for plug-in instances:
 * the database learns from their lists which multisamples are in use, so play holds a record, and
 * stopAll followed by releaseUnused lets it go. Pins, attached readers and unsaved changes are the
 * other holds tested. The last test loads, releases and adds folders on three threads against one
 * database.
 */
#include "SampleDatabaseTestSupport.h"

#include "content/samples/MultisampleWithSegues.h"
#include "content/samples/SampleFileSpigotClone.h"
#include "content/samples/SpigotReadScope.h"
#include "dsp/FastMath.h"
#include "foundation/ObjectArchive.h"
#include "foundation/XjStringList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace dbtest;

namespace
{
/** The first frames a voice reader renders from the spigot at its root pitch, without fade. */
std::vector<float> firstFrames(SampleFileSpigot& spigot, int frames)
{
    SampleFileSpigotClone clone;
    std::vector<float> out;
    // Asking for the spigot's own root frequency at its own sample rate makes the playback ratio
    // 1, so the output can be compared with the file frame by frame. A failed attach gives an
    // empty vector, which callers notice by checking the size.
    if (clone.attach(&spigot, noteToHzFromReference(spigot.rootNote, spigot.referencePitch), spigot.sampleRate, 0) ==
        0)
        return out;
    clone.restart(0.0f, 0, 1);
    float left[128];
    float right[128];
    {
        SpigotReadScope scope;
        clone.render(left, right, 128, 0, nullptr, 0, 1.0f, 1.0f);
    }
    clone.detach();
    out.assign(left, left + std::min(frames, 128));
    return out;
}

/** The spigot of every waveform of the multisample's instrument (its zones share one). */
std::vector<SampleFileSpigot*> spigotsOf(InstrumentMultisample& multisample)
{
    std::vector<SampleFileSpigot*> found;
    if (SoundGroup* group = multisample.zoneAt(0)->names.group)
        group->findWaveform(
            [&](SingleSound*, LayerWithStackOfVelocities*, VelocityWithStackOfSampleWaveforms*, SampleWaveform* w)
            {
                // Waveforms without a stream are recorded as null entries, so a caller has to test
                // each one. Returning false keeps the search going to the next waveform.
                found.push_back(w->spigot);
                return false;
            });
    return found;
}
} // namespace

//==============================================================================
TEST_F(Database, MultisampleOfWavFilesPlaysToAVoiceReader)
{
    // Two key ranges times two velocity ranges give waves 0 to 3. Wave 3, for example, covers keys
    // 60 to 127 and velocities 64 to 127, loops from frame 13 to 2983 and has root note 60.
    const std::vector<Wave> waves = writeLibrary(temp, "Keys", {{0, 59}, {60, 127}}, {{0, 63}, {64, 127}}, 3000);
    registerLibraries();
    ThinningRule all;
    int found = -1;
    SoundsourceLoadRequest request = requestFor(client, &client);
    InstrumentMultisample* multisample = database.LoadKitOrIM("Keys", "KeysMS", nullptr, &request, true, kSpigotWhole,
                                                              0, &found, true, &all, nullptr);
    ASSERT_NE(multisample, nullptr);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(multisample->spigotsAttached, 1);

    MultisampleWithSegues holder;
    holder.setMultisample(multisample, 0, -1, -1);
    for (const Wave& wave : waves)
        for (int key : {wave.lowKey, wave.highKey})
            for (int velocity : {wave.lowVelocity, wave.highVelocity})
            {
                SCOPED_TRACE(wave.path + " key " + std::to_string(key) + " velocity " + std::to_string(velocity));
                PlayInfoCrossfadePairsPerLayer pairs;
                holder.findZones(key, velocity, 0, nullptr, &pairs, 0, false, true, false);
                ASSERT_NE(pairs.at(0).primary.waveform, nullptr);
                SampleFileSpigot* spigot = pairs.at(0).primary.waveform->spigot;
                ASSERT_NE(spigot, nullptr);
                EXPECT_STREQ(spigot->sourcePath.getText(), wave.path.c_str());
                EXPECT_EQ(int(spigot->getLoopStart()), wave.loopStart);
                EXPECT_EQ(int(spigot->getLoopEnd()), wave.loopEnd);
                EXPECT_EQ(spigot->rootNote, wave.lowKey);
                const std::vector<float> played = firstFrames(*spigot, 64);
                ASSERT_EQ(played.size(), 64u);
                // The pattern number is read back from the file name: after the last "/w" of
                // "Waves/w3.wav", std::stoi takes 3 and stops at the dot. The folder name does not
                // match because its W is a capital.
                const int file = std::stoi(wave.path.substr(wave.path.rfind("/w") + 2));
                // Neighbouring frames differ by 13/32768, about 0.0004, so with a tolerance of
                // 0.0001 a start that is one frame off fails. Frame 2 of wave 1 is 26 + 977 -
                // 15000 = -13997, or about -0.427.
                for (int f = 0; f < 64; ++f)
                    ASSERT_NEAR(played[size_t(f)], float(wavValue(file, f)) / 32768.0f, 1e-4) << "frame " << f;
            }

    // Sample memory of the layers: 4 waves of 3000 mono frames; layers sharing a seen list count them once.
    MultisampleWithSegues sameSource;
    sameSource.setMultisample(multisample, 2, -1, -1);
    EXPECT_FLOAT_EQ(holder.memoryBytes(nullptr), 4 * 3000 * 4);
    XjPointerArray seen;
    EXPECT_FLOAT_EQ(holder.memoryBytes(&seen) + sameSource.memoryBytes(&seen), 4 * 3000 * 4);

    // Loaded once: the second request finds it in memory and reads nothing.
    EXPECT_EQ(database.LoadKitOrIM("Keys", "KeysMS", nullptr, &request, true, kSpigotWhole, 0, &found, true, &all,
                                   nullptr),
              multisample);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(database.LoadKitOrIM("Keys", "Missing", nullptr, &request, true, kSpigotWhole, 0, &found, true, &all,
                                   nullptr),
              nullptr);
    EXPECT_TRUE(client.said("Cannot load SoundSource \"Missing\" in Directory \"Keys\""));
}

TEST_F(Database, MemoryLimitThinsOrRefusesAndHolds)
{
    // Eight waves of 4 MB of float data each; the limit leaves 20 MB free below 30 MB.
    constexpr int kFrames = 1000000;
    writeLibrary(temp, "Big", {{0, 63}, {64, 127}}, {{0, 31}, {32, 63}, {64, 95}, {96, 127}}, kFrames);
    registerLibraries();
    constexpr float kLimit = 30000000.0f;
    database.applySettings(0, 0, false, kLimit);
    // The count is static and shared by the whole process, so the checks below use the difference
    // from this starting value.
    const int64_t before = SampleFileSpigot::sampleMemoryBytes();

    InstrumentMultisample* full = load("Big", "BigMS", client, ThinningRule());
    ASSERT_NE(full, nullptr) << "a refused attach still hands out the record";
    EXPECT_EQ(full->spigotsAttached, 0);
    EXPECT_TRUE(client.said("Sample memory limit has been reached (0.03 gb)"));
    EXPECT_LE(database.getSpigotBytes(), kLimit);
    // The client samples the peak only when the database sends a message, here the one about the
    // limit; after the load returns, the memory is already freed. More than 8000000 bytes means
    // that over two waves' worth was resident by then.
    EXPECT_GT(client.peakResidentBytes() - before, int64_t(8000000)) << "the load got as far as the limit";
    EXPECT_LE(client.peakResidentBytes() - before, int64_t(kLimit)) << "measured when the limit was reached";
    EXPECT_EQ(SampleFileSpigot::sampleMemoryBytes(), before) << "nothing plays it: the load's release closed it";

    // Thinned to the stack of velocity 45 of each zone: two waves fit.
    ThinningRule thin;
    // Velocity 45 falls in the stack from 32 to 63. One stack in each of two zones leaves 2 of the
    // 8 waves, 8000000 bytes, well below the limit.
    thin.set(4, 0, 0, 1);
    InstrumentMultisample* thinned = load("Big", "BigMS", client, thin);
    ASSERT_NE(thinned, nullptr);
    client.play(thinned);
    EXPECT_EQ(thinned->spigotsAttached, 1);
    int attached = 0;
    for (SampleFileSpigot* s : spigotsOf(*thinned))
        attached += s != nullptr ? 1 : 0;
    EXPECT_EQ(attached, 2);
    EXPECT_LE(SampleFileSpigot::sampleMemoryBytes() - before, int64_t(kLimit));
    // The margin of 1e6 is a quarter of one wave, so a wave too many or too few still fails.
    EXPECT_NEAR(database.getSpigotBytes(), 2.0 * kFrames * 4, 1e6);
}

TEST_F(Database, ReleaseClosesStreamsOnceNoPartPlaysThem)
{
    writeLibrary(temp, "Keys", {{0, 127}}, {{0, 127}}, 2000);
    writeLibrary(temp, "Pads", {{0, 127}}, {{0, 127}}, 2000, 50);
    registerLibraries();
    Client other;
    database.addClient(&other);
    InstrumentMultisample* keys = load("Keys", "KeysMS", client, ThinningRule());
    ASSERT_NE(keys, nullptr);
    client.play(keys);
    // The second load must hand out the same pointer, because the release checks below depend on
    // both clients listing one record.
    ASSERT_EQ(load("Keys", "KeysMS", other, ThinningRule()), keys) << "both instances share one record";
    other.play(keys);
    SampleFileSpigot* spigot = spigotsOf(*keys).at(0);
    ASSERT_NE(spigot, nullptr);

    // This only empties the client's own list; closing streams is left to releaseUnused, which has
    // to respect what the other client still lists.
    client.stopAll();
    database.releaseUnused();
    EXPECT_TRUE(spigot->isOpen()) << "the other instance still plays it";
    EXPECT_EQ(database.findLibrary("Keys")->multisampleCount(), 1);

    // A voice reader inside the spigot keeps it open past the last part's release.
    SampleFileSpigotClone reader;
    // No client lists this reader, so its attachment alone has to hold the stream open after the
    // last client stops.
    ASSERT_EQ(reader.attach(spigot, 440.0f, 44100.0f, 0), 1);
    other.stopAll();
    database.releaseUnused();
    EXPECT_TRUE(spigot->isOpen());
    EXPECT_EQ(reader.getSpigot(), spigot);
    reader.detach();
    database.releaseUnused();
    EXPECT_FALSE(spigot->isOpen());
    EXPECT_EQ(database.findLibrary("Keys")->multisampleCount(), 0);
    EXPECT_EQ(database.findLibrary("Keys")->sampledInstrumentCount(), 0);

    // A record with unsaved changes is kept (with its instrument), played or not.
    InstrumentMultisample* pads = load("Pads", "PadsMS", client, ThinningRule());
    ASSERT_NE(pads, nullptr);
    // A release must not drop edits that were not saved. The instrument has to stay as well, since
    // the zone still points to it.
    pads->markModified();
    database.releaseUnused();
    ASSERT_EQ(database.findLibrary("Pads")->multisampleCount(), 1);
    ASSERT_EQ(database.findLibrary("Pads")->sampledInstrumentCount(), 1);
    EXPECT_EQ(pads->zoneAt(0)->names.group, database.findLibrary("Pads")->sampledInstrumentAt(0));
}

// A loader that holds a record no part plays (its slot emptied by a restore meanwhile) pins it: the
// record, its instrument and its streams outlive every release until the loader lets go.
TEST_F(Database, APinnedRecordOutlivesReleasesUntilItsLoaderLetsGo)
{
    writeLibrary(temp, "Keys", {{0, 127}}, {{0, 127}}, 2000);
    registerLibraries();
    InstrumentMultisample* keys = load("Keys", "KeysMS", client, ThinningRule());
    ASSERT_NE(keys, nullptr);
    client.play(keys);
    SampleFileSpigot* spigot = spigotsOf(*keys).at(0);
    ASSERT_NE(spigot, nullptr);

    // The database gets a reader function and the address of the slot instead of the record, so
    // pinMultisample does the read itself and may find the slot already empty. The lambda captures
    // nothing; the slot comes in through its argument.
    auto readSlot = [](void* slot) { return *static_cast<InstrumentMultisample**>(slot); };
    InstrumentMultisample* slot = keys;
    ASSERT_EQ(database.pinMultisample(readSlot, &slot), keys);
    ASSERT_EQ(database.pinMultisample(readSlot, &slot), keys) << "pins count";
    client.stopAll();
    database.releaseUnused();
    EXPECT_EQ(database.findLibrary("Keys")->multisampleCount(), 1);
    EXPECT_EQ(database.findLibrary("Keys")->sampledInstrumentCount(), 1);
    EXPECT_EQ(keys->zoneAt(0)->names.group, database.findLibrary("Keys")->sampledInstrumentAt(0));
    EXPECT_TRUE(spigot->isOpen());
    // Two pins were taken, so the first unpin leaves one and the next release must still keep the
    // record. Only the second unpin makes it free to go.
    database.unpinMultisample(keys);
    database.releaseUnused();
    EXPECT_EQ(database.findLibrary("Keys")->multisampleCount(), 1) << "one pin is left";
    database.unpinMultisample(keys);
    database.releaseUnused();
    EXPECT_EQ(database.findLibrary("Keys")->multisampleCount(), 0);
    EXPECT_FALSE(spigot->isOpen());

    // An empty slot pins nothing.
    slot = nullptr;
    // A null result means that no pin was taken. The unpin below has to accept that null, so a
    // loader can hand back whatever it got.
    EXPECT_EQ(database.pinMultisample(readSlot, &slot), nullptr);
    database.unpinMultisample(nullptr);
}

TEST_F(Database, EmbeddedInstrumentsOfTwoPartsKeepTheirOwnRecords)
{
    const std::vector<Wave> waves = writeLibrary(temp, "Keys", {{0, 127}}, {{0, 127}}, 2000);
    const std::string otherWave = writeLoopedWav(temp.file("other.wav"), 77, 2000, 5, 100, 60);
    registerLibraries();

    // Two patches carry instruments inline: the same layer and slot, different samples.
    auto embeddedFor = [&](const std::string& wavePath, XjString& text)
    {
        SampledInstrument instrument("Carried");
        instrument.sounds.addRecord(oneSampleSound("Sound", 60, wavePath, 60), true);
        ObjectArchive archive(&text);
        ArchiveElement root;
        archive.openForWrite(root);
        instrument.writeNested(root);
        archive.close();
    };
    Client second;
    database.addClient(&second);
    InstrumentMultisample* loaded[2] = {};
    const std::string paths[2] = {waves[0].path, otherWave};
    Client* owners[2] = {&client, &second};
    for (int part = 0; part < 2; ++part)
    {
        XjString text;
        embeddedFor(paths[part], text);
        ObjectArchive archive(&text);
        ArchiveElement root, element;
        ASSERT_TRUE(archive.openForRead(root));
        ASSERT_TRUE(root.nextChild(element));
        SoundsourceLoadRequest request = requestFor(*owners[part], owners[part]);
        // With an element given, the name "ignored" is not needed to find the record: the library
        // has no such multisample, and the load still has to succeed.
        loaded[part] = database.LoadKitOrIM("Keys", "ignored", nullptr, &request, true, kSpigotWhole, 0, nullptr,
                                            true, nullptr, &element);
        ASSERT_NE(loaded[part], nullptr);
        owners[part]->play(loaded[part]);
    }
    // Both parts carry the same instrument name, sound id and layer. If the record were found by
    // those alone, the second part would play the first part's samples, so pointers and names must
    // differ.
    EXPECT_NE(loaded[0], loaded[1]);
    EXPECT_STRNE(loaded[0]->name.getText(), loaded[1]->name.getText());
    for (int part = 0; part < 2; ++part)
    {
        PlayInfoCrossfadePairsPerLayer pairs;
        loaded[part]->findZone(60, 100, true, false, &pairs, false, nullptr);
        ASSERT_NE(pairs.at(0).primary.waveform, nullptr);
        ASSERT_NE(pairs.at(0).primary.waveform->spigot, nullptr);
        EXPECT_STREQ(pairs.at(0).primary.waveform->spigot->sourcePath.getText(), paths[part].c_str());
    }
}

//==============================================================================
// Two instances load, play and release the same and different soundsources at once,
// while the browser adds library folders.
TEST(SampleDatabaseThreads, TwoInstancesLoadAndReleaseAtOnce)
{
    TempFolder temp;
    writeLibrary(temp, "Keys", {{0, 63}, {64, 127}}, {{0, 127}}, 1500);
    writeLibrary(temp, "Pads", {{0, 127}}, {{0, 63}, {64, 127}}, 1500, 40);
    writeLibrary(temp, "Bass", {{0, 127}}, {{0, 127}}, 1500, 80);
    constexpr int kLateLibraries = 4;
    SampleDatabaseWithSpigots database;
    Client clients[2];
    XjStringList roots;
    XjString root(temp.file("lib").c_str());
    roots.addString(&root, true);
    database.registerClient(roots, &clients[0]);
    database.registerClient(roots, &clients[1]);
    EXPECT_EQ(database.getPoolSize(), SampleDatabaseWithSpigots::kPoolSize) << "the second client scans nothing";

    std::atomic<int> played{0};
    auto instance = [&](int which)
    {
        const char* own = which == 0 ? "Pads" : "Bass";
        Client& client = clients[which];
        for (int round = 0; round < 15; ++round)
        {
            // Even rounds make both threads compete for Keys, odd rounds load a library of the
            // instance's own. In 15 rounds each thread does 8 of the first kind and 7 of the
            // second.
            const char* library = round % 2 == 0 ? "Keys" : own;
            const std::string name = std::string(library) + "MS";
            SoundsourceLoadRequest request = requestFor(client, &client, which);
            InstrumentMultisample* multisample = database.loadInstrumentMultisample(
                library, name.c_str(), nullptr, nullptr, &request, kSpigotWhole, 0, ThinningRule());
            if (multisample == nullptr) continue;
            // When a finished load is reported with its record, reportProgress has already listed
            // it, which covers a release by the other thread just before this line. A double entry
            // does not matter, as stopAll clears the whole list.
            client.play(multisample);
            MultisampleWithSegues holder;
            holder.setMultisample(multisample, 0, -1, -1);
            if (SampleFileSpigot* spigot = holder.findZones(60, 100, 0, nullptr, nullptr, 0, false, true, false))
                if (firstFrames(*spigot, 32).size() == 32u) ++played;
            client.stopAll();
            database.releaseUnused();
        }
    };
    auto browser = [&]
    {
        // The test writes nothing into these folders, yet each must count as a library: 3 written
        // ones and 4 late ones make 7.
        for (int i = 0; i < kLateLibraries; ++i)
            database.addLibraryFolder(temp.file("user/Late" + std::to_string(i)).c_str());
    };
    std::thread first(instance, 0);
    std::thread second(instance, 1);
    std::thread third(browser);
    first.join();
    second.join();
    third.join();
    EXPECT_EQ(played.load(), 30);
    EXPECT_EQ(database.libraryCount(), 3 + kLateLibraries);
    // A release on one thread may run while the other client still lists a record. After the joins
    // both lists are empty, so this last release must leave nothing behind.
    database.releaseUnused();
    for (int l = 0; l < database.libraryCount(); ++l)
        EXPECT_EQ(database.libraryAt(l)->multisampleCount(), 0) << database.libraryAt(l)->name.getText();
}
