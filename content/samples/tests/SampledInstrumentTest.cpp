/*
 * Checks how sampled instruments are written to a folder tree, read back, edited and searched for
 * their audio files. Most tests build an instrument in memory through buildPiano or addSound, act
 * on it inside a fresh TempFolder, then compare either the files on disk or a second object read
 * from them. Saving and reading go through separate SampleLibrary objects, so nothing can pass
 * between them except through the disk. Reading has two steps the tests depend on: load lists the
 * instruments, and loadSounds then fills in one instrument's sounds.
 */
#include "RecordTestSupport.h"

#include "content/samples/SampleLibrary.h"
#include "foundation/WellKnownFolders.h"

using namespace recordtest;

namespace
{
/** A 16-bit mono PCM WAV of a few frames with an "inst" chunk giving its root note. */
void writeWav(const std::string& path, int rootNote)
{
    std::vector<unsigned char> b;
    // Writes the low byte first, as RIFF needs: put(44100, 4) gives 44 AC 00 00 in hex. At most
    // four bytes may be asked for, since a shift of 32 or more on a uint32_t is undefined.
    auto put = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto tag = [&b](const char* t) { b.insert(b.end(), t, t + 4); };
    const int frames = 16;
    tag("RIFF");
    // The RIFF size counts what follows its own 8 bytes: 4 for WAVE, 24 for the fmt chunk, 8 + 8
    // for the inst header and its padded body, 8 for the data header and 32 of samples, 84
    // together. A chunk added below has to be added here too.
    put(4 + 24 + 8 + 8 + 8 + frames * 2, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(44100, 4);
    put(88200, 4);
    put(2, 2);
    put(16, 2);
    tag("inst");
    // The inst chunk states its true length of 7. RIFF pads odd chunks to an even length without
    // counting the pad in the chunk's own size, though the outer RIFF size does include it.
    put(7, 4);
    for (int value : {rootNote, 0, 0, 0, 127, 0, 127, 0}) // the last byte pads the chunk
        put(static_cast<uint32_t>(value), 1);
    tag("data");
    put(frames * 2, 4);
    for (int i = 0; i < frames; ++i)
        put(static_cast<uint32_t>(i * 100), 2);
    sampletest::writeBytes(path, b);
}

/** An instrument of two sounds with two layers, stacks and waveforms, owned by library. */
SampledInstrument* buildPiano(SampleLibrary& library)
{
    // Builds sounds 48 and 60, each with two layers that are split into velocity stacks 1 to 63
    // and 64 to 127. Levels are set at the instrument, sound, layer and stack, with 0.25 for the
    // first layer and 0.5 for the second, so a level lost or swapped between layers shows up in
    // expectSameTree.
    auto* piano = new SampledInstrument("Piano");
    piano->attributeText = "Category=Keys;";
    piano->pitchedInstr = 1;
    piano->level = 0.8f;
    for (int key : {48, 60})
    {
        XjString soundName;
        soundName.appendFormat("Pitch %d", key);
        SingleSound* sound = addSound(*piano, soundName.getText(), key, {"Mic", "DI"});
        sound->level = 0.5f;
        for (int l = 0; l < 2; ++l)
        {
            sound->layerAt(l)->level = 0.25f * (l + 1);
            addStack(*sound->layerAt(l), 1, 63, {0, 1}, nullptr)->level = 0.9f;
            addStack(*sound->layerAt(l), 64, 127, {0}, nullptr);
        }
    }
    // The library owns the instrument from here, so the returned pointer may be used only while
    // the library lives, and callers must not delete it.
    library.addSampledInstrument(piano);
    piano->setWaveformOwners(&library);
    return piano;
}

// Matches sounds by number and variant and layers by name, but stacks and waveforms by position.
// The order of sounds and layers is therefore not checked here. Levels are compared exactly, so
// they must survive the trip through text bit for bit. A failed ASSERT leaves just this function
// and the calling test runs on.
void expectSameTree(const SoundGroup& a, const SoundGroup& b)
{
    ASSERT_EQ(a.soundCount(), b.soundCount());
    EXPECT_EQ(a.level, b.level);
    for (int s = 0; s < a.soundCount(); ++s)
    {
        const SingleSound* x = a.soundAt(s);
        const SingleSound* y = b.findSound(x->soundNumber(), x->variant());
        ASSERT_NE(y, nullptr);
        EXPECT_STREQ(x->name.getText(), y->name.getText());
        EXPECT_EQ(x->level, y->level);
        ASSERT_EQ(x->layerCount(), y->layerCount());
        for (int l = 0; l < x->layerCount(); ++l)
        {
            const LayerWithStackOfVelocities* p = x->layerAt(l);
            const LayerWithStackOfVelocities* q = SoundGroup::findLayer(p->name.getText(), *y);
            ASSERT_NE(q, nullptr) << p->name.getText();
            EXPECT_EQ(p->level, q->level);
            ASSERT_EQ(p->stackCount(), q->stackCount());
            for (int k = 0; k < p->stackCount(); ++k)
            {
                EXPECT_EQ(p->stackAt(k)->minimum, q->stackAt(k)->minimum);
                EXPECT_EQ(p->stackAt(k)->maximum, q->stackAt(k)->maximum);
                EXPECT_EQ(p->stackAt(k)->level, q->stackAt(k)->level);
                ASSERT_EQ(p->stackAt(k)->waveformCount(), q->stackAt(k)->waveformCount());
                for (int w = 0; w < p->stackAt(k)->waveformCount(); ++w)
                {
                    const SampleWaveform* u = p->stackAt(k)->waveformAt(w);
                    const SampleWaveform* v = q->stackAt(k)->waveformAt(w);
                    EXPECT_STREQ(u->audioFilePath.getText(), v->audioFilePath.getText());
                    EXPECT_EQ(u->roundRobinSequenceNum, v->roundRobinSequenceNum);
                    EXPECT_EQ(u->baseNote, v->baseNote);
                    EXPECT_EQ(u->level, v->level);
                    EXPECT_EQ(u->a440, v->a440);
                }
            }
        }
    }
}
} // namespace

TEST(SampledInstrument, FolderTreeReadsBackToAnEqualInstrument)
{
    TempFolder temp;
    const std::string root = temp.file("lib");
    SampleLibrary library(root.c_str(), false);
    SampledInstrument* piano = buildPiano(library);
    // The sound's key is 48, so a reader that took the base note from the sound instead of the
    // document would give 48 here and fail in expectSameTree.
    piano->soundAt(0)->layerAt(0)->stackAt(0)->waveformAt(0)->baseNote = 47;
    ASSERT_EQ(library.save(nullptr, false), SampleLibrary::kSaved);

    SampleLibrary reread(root.c_str(), false);
    ASSERT_EQ(reread.load(true, nullptr), SampleLibrary::kLoaded);
    ASSERT_EQ(reread.sampledInstrumentCount(), 1);
    SampledInstrument* loaded = reread.sampledInstrumentAt(0);
    EXPECT_STREQ(loaded->name.getText(), "Piano");
    EXPECT_EQ(std::string(loaded->folder.getText()), root + "/SampledInstruments");
    EXPECT_STREQ(loaded->attributeText.getText(), "Category=Keys;");
    EXPECT_EQ(loaded->pitchedInstr, 1);
    EXPECT_EQ(loaded->soundsLoaded, 0) << "sounds load on demand";
    // Loading the library left the sounds unread, so they have to be read from the instrument's
    // own folder before the trees can be compared.
    loaded->loadSounds((root + "/SampledInstruments/Piano").c_str(), &reread, true);
    expectSameTree(*piano, *loaded);
    // expectSameTree finds layers by name and would accept them in either order, so the order
    // needs a check of its own.
    EXPECT_STREQ(loaded->soundAt(0)->layerAt(0)->name.getText(), "Mic") << "Mic before DI";
    EXPECT_EQ(loaded->soundAt(0)->layerAt(0)->stackAt(0)->waveformAt(0)->ownerGroup, loaded);
}

TEST(SampledInstrument, ReSavingRemovesStaleDocumentsButKeepsAudioFiles)
{
    TempFolder temp;
    const std::string root = temp.file("lib");
    {
        // The scope ends this library before the next one opens the folder, so the second works
        // from the disk alone.
        SampleLibrary library(root.c_str(), false);
        buildPiano(library);
        ASSERT_EQ(library.save(nullptr, false), SampleLibrary::kSaved);
    }
    const std::string folder = root + "/SampledInstruments/Piano";
    writeText(folder + "/AudioFiles/C4.wav", "audio");
    writeText(folder + "/Pitch 60/AudioFiles/keep.wav", "audio");

    SampleLibrary library(root.c_str(), false);
    ASSERT_EQ(library.load(true, nullptr), SampleLibrary::kLoaded);
    SampledInstrument* piano = library.sampledInstrumentAt(0);
    piano->loadSounds(folder.c_str(), &library, false);
    SingleSound* c4 = piano->findSound(60, 0);
    // Dropping layer DI of sound 60 and the whole of sound 48 makes Pitch 60/DI.xml and the folder
    // Pitch 48 stale, and the save below has to delete both.
    c4->layers.removeRecord(SoundGroup::findLayer("DI", *c4), true);
    piano->removeSound(piano->findSound(48, 0));
    ASSERT_TRUE(piano->saveToFolder(piano->folder.getText(), "SampledInstrument"));
    // The set must match exactly, so it proves absence as well: a leftover Pitch 48 or DI.xml
    // would be an extra entry. Both planted audio files must still be listed, although no record
    // was made for them here.
    EXPECT_EQ(listTree(folder), (std::set<std::string>{"SampledInstrument.xml", "AudioFiles", "AudioFiles/C4.wav",
                                                       "Pitch 60", "Pitch 60/HitBundle.xml", "Pitch 60/Mic.xml",
                                                       "Pitch 60/AudioFiles", "Pitch 60/AudioFiles/keep.wav"}));
}

TEST(SampledInstrument, NamesThatWouldLeaveTheirFolderAreRefusedAndTheLibraryKept)
{
    TempFolder temp;
    const std::string root = temp.file("lib");
    writeText(root + "/SampledInstruments/Other/SampledInstrument.xml", "<SampledInstrument/>\n");
    writeText(root + "/precious.txt", "keep me");
    const auto before = listTree(root);
    for (const char* name : {"", ".", "..", "a/b", "..\\.."})
    {
        SampledInstrument instrument(name);
        // The instrument holds a sound and is marked as loaded, so its name is what the refusal
        // has to rest on.
        instrument.soundsLoaded = 1;
        addSound(instrument, "C4", 60, {"Layer"});
        EXPECT_FALSE(instrument.saveToFolder((root + "/SampledInstruments").c_str(), "SampledInstrument")) << name;
        // With the root as target, the names "" and "." would mean the root itself, which holds
        // precious.txt. From SampledInstruments the name ".." would lead to the same place.
        EXPECT_FALSE(instrument.saveToFolder(root.c_str(), "SampledInstrument")) << name;
    }
    EXPECT_EQ(listTree(root), before);

    // A sound name from a patch that is not one folder name is refused when read.
    SampledInstrument nested;
    RecordLoadReport report;
    // The report collects messages while this scope object lives, which is how the refused name
    // can be looked up after readNested.
    RecordLoadReport::Scope scope(report);
    XjString text("<SampledInstrument Level=\"1.0\">\n"
                  " <HitBundle Name=\"../../x\" BundleKind=\"60\"/>\n"
                  " <HitBundle Name=\"C4\" BundleKind=\"1062\"><LayerHitStack/><LayerHitStack/></HitBundle>\n"
                  "</SampledInstrument>\n");
    ObjectArchive archive(&text);
    ArchiveElement rootElement, top;
    ASSERT_TRUE(archive.openForRead(rootElement) && rootElement.nextChild(top));
    nested.readNested(top);
    // The bundle named ../../x is dropped and the reading goes on with the next one, so a single
    // sound is left. Its BundleKind of 1062 shows up as 62 and 1 in the expected name, which fits
    // 1 x 1000 + 62.
    ASSERT_EQ(nested.soundCount(), 1);
    EXPECT_TRUE(nested.soundAt(0)->name.startsWith("C4_62_1_"));
    EXPECT_EQ(nested.soundAt(0)->layerCount(), 2);
    EXPECT_TRUE(report.mentions("../../x"));
}

TEST(SampledInstrument, VelocityStacksFillTheGapAroundAVelocity)
{
    // A velocity in a gap gets a stack that fills the gap: 70 between 1 to 60 and 90 to 127 gives
    // 61 to 89. A velocity already covered returns the stack that covers it, as 30 does in 1 to
    // 60. Velocity 0 gives none when 1 to 127 is taken, but the full range in an empty layer.
    const struct
    {
        std::vector<std::pair<int, int>> stacks;
        int velocity;
        int low, high; // of the stack given back; 0, 0 for none
    } cases[] = {
        {{{1, 60}, {90, 127}}, 70, 61, 89},
        {{{1, 69}, {71, 127}}, 70, 70, 70},
        {{{1, 127}}, 0, 0, 0},
        {{}, 0, 1, 127},
        {{{1, 60}}, 30, 1, 60},
    };
    for (const auto& c : cases)
    {
        LayerWithStackOfVelocities layer("Layer");
        for (auto [low, high] : c.stacks)
            addStack(layer, low, high, {}, nullptr);
        const auto* stack = layer.stackForVelocityOrNew(c.velocity);
        EXPECT_EQ(stack != nullptr ? std::make_pair(stack->minimum, stack->maximum) : std::make_pair(0, 0),
                  std::make_pair(c.low, c.high))
            << c.velocity;
    }
}

TEST(SampledInstrument, DiAndMicLayersSwapOnlyInThatPair)
{
    // The first case shows that letter case does not matter, the second that a pair already in
    // order stays as it is, and the third that a further layer stops the swap even though DI comes
    // first.
    const struct
    {
        std::initializer_list<const char*> layers;
        const char* first;
    } cases[] = {{{"di", "MIC"}, "MIC"}, {{"Mic", "DI"}, "Mic"}, {{"DI", "Mic", "Room"}, "DI"}};
    for (const auto& c : cases)
    {
        SampledInstrument instrument("I");
        SingleSound* sound = addSound(instrument, "S", 1, c.layers);
        sound->swapDiMicLayers();
        EXPECT_STREQ(sound->layerAt(0)->name.getText(), c.first);
    }
}

TEST(SampleWaveform, FindsItsFileBesideTheGroupAndWritesPathsRelativeToIt)
{
    TempFolder temp;
    const std::string root = temp.file("lib");
    SampleLibrary library(root.c_str(), false);
    SampledInstrument* piano = buildPiano(library);
    const std::string group = root + "/SampledInstruments/Piano";
    writeText(group + "/Piano/C3.wav", "x");
    writeText(root + "/Shared/D3.wav", "x");

    SampleWaveform* w = piano->soundAt(0)->layerAt(0)->stackAt(0)->waveformAt(0);
    w->audioFilePath = "Piano/C3.wav";
    XjString found;
    // The path hint belongs to the class and not to one waveform, so a lookup made by an earlier
    // test could influence this one without the reset.
    SampleWaveform::resetPathHint();
    ASSERT_TRUE(w->findSampleFilePath(found));
    EXPECT_EQ(std::string(found.getText()), group + "/Piano/C3.wav");
    EXPECT_STREQ(w->audioFilePath.getText(), "Piano/C3.wav") << "the record is not changed";

    // This path does not exist below the group's folder, so the search has to go on to the
    // library's root. The hint is not reset in between, so whatever the first lookup left must not
    // hide this file.
    w->audioFilePath = "Shared/D3.wav";
    ASSERT_TRUE(w->findSampleFilePath(found));
    EXPECT_EQ(std::string(found.getText()), root + "/Shared/D3.wav");
    w->audioFilePath = "Missing.wav";
    EXPECT_FALSE(w->findSampleFilePath(found));

    // An absolute path is written relative to the group's folder.
    fs::create_directories(group);
    w->audioFilePath = (group + "/Piano/C3.wav").c_str();
    EXPECT_NE(documentOf(*w).find("AudioFilePath=\"Piano/C3.wav\""), std::string::npos);
}

TEST(SampledInstrument, InsertsOnlySampleFiles)
{
    TempFolder temp;
    SampleLibrary library(temp.file("lib").c_str(), false);
    SampledInstrument instrument("Kit");
    // The handler is given as a lambda without captures, which can reach this string only because
    // it is static.
    static std::string notice;
    setRecordNoticeHandler([](const char*, const char* text) { notice = text; });

    writeText(temp.file("kick.mp3"), "ID3 not audio");
    EXPECT_EQ(instrument.insertSample(&library, 36, 100, temp.file("kick.mp3").c_str(), 0), nullptr);
    EXPECT_EQ(notice, "File " + temp.file("kick.mp3") + " is not a WAV or AIF file, skipping it. ");
    EXPECT_EQ(instrument.soundCount(), 0);

    // The file names root note 35 while the sample is inserted at key 36, so the base note of 35
    // expected below can only come from the inst chunk.
    writeWav(temp.file("kick.wav"), 35);
    SampleWaveform* first = instrument.insertSample(&library, 36, 100, temp.file("kick.wav").c_str(), 0);
    SampleWaveform* second = instrument.insertSample(&library, 36, 110, temp.file("kick.wav").c_str(), 0);
    // The handler is removed before the ASSERT lines, since a failing one would leave the test
    // with the handler still installed for later tests.
    setRecordNoticeHandler(nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->baseNote, 35);
    EXPECT_EQ(second->roundRobinSequenceNum, 1) << "same stack, next number";
    ASSERT_EQ(instrument.soundCount(), 1);
    EXPECT_STREQ(instrument.soundAt(0)->name.getText(), "Pitch 36");
    EXPECT_EQ(instrument.soundAt(0)->layerAt(0)->stackAt(0)->minimum, 1);
    // The folder part of the path is ignored, and of the two waveforms that share this file name
    // the first is returned.
    EXPECT_EQ(instrument.findWaveformByFileName("/elsewhere/kick.wav", nullptr, nullptr, nullptr), first);
}
