/*
 * Runs the sample library against real folders: loading, looking records up, saving, building kits
 * and multisamples, moving, renaming and reporting to an index. The first three tests start from
 * one small library written by makeLibraryFolder and rely on its names and counts; the others add
 * their records by hand. Results are checked in the library's own lists and, where something is
 * saved, also on disk, once through a second library loaded from the same folder. RecordingIndex
 * takes the place of an index and turns each call into a line of text, which the last test
 * compares in order.
 */
#include "RecordTestSupport.h"

#include "content/index/SimpleEntryDescriptor.h"
#include "content/samples/SampleLibrary.h"

#include <vector>

using namespace recordtest;

namespace
{
/** A library folder with a multisample in a subfolder, a keymap, a kit, a module and a kit recording. */
std::string makeLibraryFolder(const TempFolder& temp)
{
    const std::string root = temp.file("Drums");
    // The zone names its sound group by library and instrument, here Drums and the Grand folder
    // written below. This file lies one folder deeper than Hard.zmap, so loading has to look into
    // subfolders and saving has to remember where a record came from.
    writeText(root + "/InstrumentMultisamples/Pads/Soft.zmap",
              "<InstrumentMultisample ATTRIB_VALUE_DATA=\"soft\">\n"
              " <MultisampleZone MinPitch=\"0\" MaxPitch=\"127\" MinVelocity=\"1\" MaxVelocity=\"127\">\n"
              "  <SoundGroupWithNames LibraryName=\"Drums\" SampledInstrumentName=\"Grand\"/>\n"
              " </MultisampleZone>\n"
              "</InstrumentMultisample>\n");
    writeText(root + "/InstrumentMultisamples/Hard.zmap", "<InstrumentMultisample ATTRIB_VALUE_DATA=\"hard\"/>\n");
    writeText(root + "/SampledInstruments/Grand/SampledInstrument.xml", "<SampledInstrument PitchedInstr=\"1\"/>\n");
    writeText(root + "/DrumKitKeymaps/GM.xml", "<DrumKitKeymap><MapEntry Note=\"38\" SK=\"40\"/></DrumKitKeymap>\n");
    // Three kits for the text search: this one matches "snare" by its name, Jazz by an attribute
    // in capitals, and Pop not at all.
    writeText(root + "/DrumKits/Rock Snare Kit.xml", "<DrumKit ATTRIB_VALUE_DATA=\"Style=Rock;\"/>\n");
    writeText(root + "/DrumKits/Jazz.xml", "<DrumKit ATTRIB_VALUE_DATA=\"Style=Jazz;Piece=SNARE;\"/>\n");
    writeText(root + "/DrumKits/Pop.xml", "<DrumKit ATTRIB_VALUE_DATA=\"Style=Pop;\"/>\n");
    writeText(root + "/DrumKitModules/Snares.xml", "<DrumKitModule VolumeLevel=\"0.5\"/>\n");
    // A recording is a tree of folders: the session holds a piece, the piece a sound, and the
    // sound's folder has its layer Top.xml beside HitBundle.xml.
    const std::string session = root + "/DrumKitSessions/Studio";
    writeText(session + "/DrumKitSession.xml", "<DrumKitSession/>\n");
    writeText(session + "/Snare-A/DrumKitSessionPiece.xml",
              "<DrumKitSessionPiece ModuleKind=\"1\" PieceKind=\"2\" Level=\"1.0\"/>\n");
    writeText(session + "/Snare-A/Hit/HitBundle.xml", "<HitBundle BundleKind=\"2\"/>\n");
    writeText(session + "/Snare-A/Hit/Top.xml",
              "<LayerHitStack><HitVelocity Level=\"1.0\" Minimum=\"1\" Maximum=\"127\">"
              "<SampleWaveform AudioFilePath=\"a.wav\"/></HitVelocity></LayerHitStack>\n");
    return root;
}

/** Records every call the library makes to its index, one line each. */
class RecordingIndex : public LibraryEntryIndex
{
public:
    // Calls are turned into text at once, so the lines stay valid when a record is changed or
    // removed later. As the order is kept, comparing the whole list also catches missing and extra
    // calls.
    std::vector<std::string> calls;

    bool addOrReplaceEntry(const SimpleEntryDescriptor& entry) override
    {
        calls.push_back("add " + describe(entry));
        return true;
    }
    bool removeEntry(const SimpleEntryDescriptor& entry, bool save) override
    {
        // The save flag becomes part of the line, so a removal with the wrong flag does not
        // compare equal.
        calls.push_back(std::string(save ? "remove+save " : "remove ") + describe(entry));
        return true;
    }

private:
    static std::string describe(const SimpleEntryDescriptor& entry)
    {
        // Writes the attributes out as text again, so a line shows what the index was given. If
        // there are none, the line ends after the last separator.
        XjString attributes;
        entry.attributes.toText(attributes, true);
        return std::string(entry.name.getText()) + " | " + entry.library.getText() + " | " +
               entry.folderPath.getText() + " | " + (attributes.getLength() > 0 ? attributes.getText() : "");
    }
};
} // namespace

TEST(SampleLibrary, LoadsEverythingOrOnlyThePartsAPartialLoadNeeds)
{
    TempFolder temp;
    const std::string root = makeLibraryFolder(temp);
    // Each kind of load gets a library of its own on the same folder. A partial load takes
    // keymaps, modules and recordings down to their pieces; multisamples, instruments, kits and
    // the sounds inside a piece come only with a full one.
    for (bool full : {false, true})
    {
        SampleLibrary library(root.c_str(), true);
        ASSERT_EQ(library.load(full, nullptr), SampleLibrary::kLoaded);
        EXPECT_STREQ(library.name.getText(), "Drums");
        // No document in the folder states a version, so this number comes from the library
        // itself.
        EXPECT_EQ(library.version, 4);
        EXPECT_EQ(library.keymapCount(), 1);
        EXPECT_EQ(library.drumKitModuleCount(), 1);
        EXPECT_EQ(library.drumKitModules.at<DrumKitModule>(0)->level, 0.5f);
        ASSERT_EQ(library.drumKitSessionCount(), 1);
        DrumKitSessionPiece* piece = library.drumKitSessionAt(0)->pieceAt(0);
        ASSERT_NE(piece, nullptr);
        EXPECT_STREQ(piece->name.getText(), "Snare-A");
        EXPECT_EQ(library.multisampleCount(), full ? 2 : 0);
        EXPECT_EQ(library.sampledInstrumentCount(), full ? 1 : 0);
        EXPECT_EQ(library.drumKitCount(), full ? 3 : 0);
        EXPECT_EQ(piece->soundCount(), full ? 1 : 0);
        // Filling the lists while loading must not count as a change.
        EXPECT_EQ(library.isModified(), 0);
        if (!full) continue;

        // Lookups: search texts match any word in any case; owners in the tree.
        EXPECT_STREQ(library.drumKitAt(1, "snare")->name.getText(), "Rock Snare Kit");
        // The index counts matching kits only: Jazz is 0 and Rock Snare Kit is 1, so 2 gives null
        // although three kits are loaded.
        EXPECT_STREQ(library.drumKitAt(0, "snare")->name.getText(), "Jazz");
        EXPECT_EQ(library.drumKitAt(2, "snare"), nullptr);
        // The document of the only piece has ModuleKind 1, which has to be found as a snare and
        // not as a kick, even when no search text narrows the choice.
        EXPECT_EQ(library.sessionPieceAt(0, kDrumSnare, "snare"), piece);
        EXPECT_EQ(library.sessionPieceAt(0, kDrumKick, nullptr), nullptr);
        SingleSound* hit = piece->soundAt(0);
        // findOwner goes up one level at a time: layer, sound, piece, session. A keymap is held
        // directly by the library, so its owner is the library object.
        EXPECT_EQ(library.findOwner(hit->layerAt(0)), hit);
        EXPECT_EQ(library.findOwner(hit), piece);
        EXPECT_EQ(library.findOwner(piece), library.drumKitSessionAt(0));
        EXPECT_EQ(library.findOwner(library.keymapAt(0)), &library);
        InstrumentMultisample* soft = library.findMultisampleByName("Soft");
        ASSERT_NE(soft, nullptr);
        EXPECT_EQ(library.findOwner(soft->zoneAt(0)), soft);
    }

    SampleLibrary missing(temp.file("nothing").c_str(), false);
    EXPECT_EQ(missing.load(true, nullptr), SampleLibrary::kNoSuchPath);
    // The path exists but is a plain file, which has to give another code than a path that is not
    // there.
    SampleLibrary file(temp.file("Drums/DrumKits/Pop.xml").c_str(), false);
    EXPECT_EQ(file.load(true, nullptr), SampleLibrary::kNotAFolder);
}

TEST(SampleLibrary, SavesRecordsBackWhereTheyCameFrom)
{
    TempFolder temp;
    const std::string root = makeLibraryFolder(temp);
    SampleLibrary library(root.c_str(), false);
    ASSERT_EQ(library.load(true, nullptr), SampleLibrary::kLoaded);
    // Written after loading, so the library does not know of it. If save touched the unmodified
    // multisample, this text would be gone.
    writeText(root + "/InstrumentMultisamples/Hard.zmap", "sentinel");

    // Only the multisample with a modified zone is rewritten, into its own file.
    library.findMultisampleByName("Soft")->zoneAt(0)->fixVel = 77;
    // The mark is set on the zone alone. It has to show in the library's isModified and lead save
    // to the multisample that holds the zone.
    library.findMultisampleByName("Soft")->zoneAt(0)->markModified();
    EXPECT_EQ(library.isModified(), 1);
    ASSERT_EQ(library.save(nullptr, true), SampleLibrary::kSaved);
    EXPECT_NE(readText(root + "/InstrumentMultisamples/Pads/Soft.zmap").find("fixVel=\"77\""), std::string::npos);
    EXPECT_EQ(readText(root + "/InstrumentMultisamples/Hard.zmap"), "sentinel");
    EXPECT_EQ(library.isModified(), 0);

    // A new multisample goes to InstrumentMultisamples; a read-only library writes nothing.
    auto* fresh = new InstrumentMultisample("Fresh");
    ASSERT_EQ(library.addMultisample(fresh, false), 1);
    // The library refuses this one, so it still belongs to the test and the unique_ptr frees it.
    // The accepted record above is left to the library.
    auto twin = std::make_unique<InstrumentMultisample>("Fresh");
    EXPECT_EQ(library.addMultisample(twin.get(), false), 0) << "the same name twice";
    ASSERT_EQ(library.save(nullptr, true), SampleLibrary::kSaved);
    EXPECT_TRUE(fs::exists(root + "/InstrumentMultisamples/Fresh.zmap"));

    // Kits, modules, keymaps and recordings land in their folders and read back.
    library.drumKitAt(0, nullptr)->markModified();
    // Maps key 35 to note 36, which noteForKey has to return after the library is loaded again.
    library.keymapAt(0)->addEntry(36, 35, -1, 0, 127);
    ASSERT_EQ(library.save(nullptr, false), SampleLibrary::kSaved);
    // A separate library reads the folder, so the checks below see what is on disk and not what
    // the first one has in memory.
    SampleLibrary back(root.c_str(), true);
    ASSERT_EQ(back.load(true, nullptr), SampleLibrary::kLoaded);
    EXPECT_EQ(back.multisampleCount(), 3);
    EXPECT_EQ(back.keymapAt(0)->noteForKey(35, 0, false, nullptr), 36);
    EXPECT_EQ(back.drumKitCount(), 3);
    EXPECT_EQ(back.drumKitModules.at<DrumKitModule>(0)->level, 0.5f);
    EXPECT_EQ(back.drumKitSessionAt(0)->pieceAt(0)->soundAt(0)->layerAt(0)->stackCount(), 1);

    // The folder does not exist. Saving still answers kSaved although there is a new keymap, so
    // the return value does not tell a caller that nothing was written; the missing folder does.
    SampleLibrary readOnly(temp.file("elsewhere").c_str(), true);
    readOnly.addKeymap(new DrumKitKeymap("New"));
    EXPECT_EQ(readOnly.save(nullptr, false), SampleLibrary::kSaved);
    EXPECT_FALSE(fs::exists(temp.file("elsewhere")));
}

TEST(SampleLibrary, AFailedDocumentIsReportedAndStaysModified)
{
    TempFolder temp;
    const std::string root = makeLibraryFolder(temp);
    SampleLibrary library(root.c_str(), false);
    ASSERT_EQ(library.load(true, nullptr), SampleLibrary::kLoaded);
    // A folder where the kit's document belongs cannot be replaced.
    fs::remove(root + "/DrumKits/Pop.xml");
    // The file has to go first, as a folder cannot be created where a file of that name exists.
    fs::create_directories(root + "/DrumKits/Pop.xml");
    library.findDrumKitByName("Pop")->markModified();
    EXPECT_EQ(library.save(nullptr, true), SampleLibrary::kSomeNotWritten);
    // The mark has to survive the failure: save with true as its second argument passes over
    // unmodified records, so without the mark a later attempt would leave this kit out.
    EXPECT_EQ(library.findDrumKitByName("Pop")->isModified(), 1);
}

TEST(SampleLibrary, BuildsAMultisampleFromAnInstrument)
{
    TempFolder temp;
    SampleLibrary library(temp.file("User").c_str(), false);
    auto* instrument = new SampledInstrument("Bells");
    instrument->pitchedInstr = 1;
    // The keys are added out of order on purpose of the check below, which expects zones sorted by
    // key.
    for (int key : {72, 48, 60})
        addSound(*instrument, ("K" + std::to_string(key)).c_str(), key, {"L"});
    library.addSampledInstrument(instrument);
    InstrumentMultisample* m = library.buildMultisampleFromInstrument(instrument);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->zoneCount(), 3);
    // Key, lowest and highest pitch of each zone. Neighbours meet halfway: (48 + 60) / 2 = 54, so
    // the first zone ends at 54 and the next starts at 55; 60 and 72 meet at 66 in the same way.
    // The outer zones reach to 0 and 127.
    const int expected[3][3] = {{48, 0, 54}, {60, 55, 66}, {72, 67, 127}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(m->zoneAt(i)->id, expected[i][0]);
        EXPECT_EQ(m->zoneAt(i)->minPitch, expected[i][1]);
        EXPECT_EQ(m->zoneAt(i)->maxPitch, expected[i][2]);
        EXPECT_EQ(m->zoneAt(i)->names.group, instrument);
    }
    // Pitch 80 lies in 67 to 127. The second number, 64, is no pitch: it would pick the middle
    // zone.
    EXPECT_EQ(m->findZone(80, 64, false, false, nullptr, false, nullptr), m->zoneAt(2));
}

TEST(SampleLibrary, BuildsAKitFromARecordingAndMovesKitsBetweenLibraries)
{
    TempFolder temp;
    SampleLibrary library(temp.file("Drums").c_str(), false);
    auto* session = new DrumKitSession("Studio");
    library.addDrumKitSession(session);
    // Two kicks, two toms, a cymbal and a snare, so that kinds with one module per piece and kinds
    // sharing a module both occur.
    const struct
    {
        const char* name;
        int moduleKind;
    } pieces[] = {{"Kick-A", kDrumKick},   {"Kick-B", kDrumKick},   {"Tom-1-Hit", kDrumToms}, {"Tom-2-Hit", kDrumToms},
                  {"Cym-1-Hit", kDrumCymbals}, {"Snare-A", kDrumSnare}};
    for (const auto& p : pieces)
    {
        auto* piece = new DrumKitSessionPiece(p.name);
        piece->moduleKind = p.moduleKind;
        addSound(*piece, "Hit", 1, {"Layer"});
        session->addPiece(piece);
    }
    // Adds modules to the library and returns a kit that refers to them by name. The kit takes the
    // name of the recording, as its file name Studio.xml shows further down.
    DrumKit* kit = library.buildDrumKitFromSession(session);
    ASSERT_NE(kit, nullptr);
    // Sets, because the names matter here and their order does not.
    std::set<std::string> modules, inKit;
    for (int i = 0; i < library.drumKitModuleCount(); ++i)
        modules.insert(library.drumKitModules.recordAt(i)->name.getText());
    for (int i = 0; i < kit->moduleReferenceCount(); ++i)
        inKit.insert(kit->moduleReferenceAt(i)->moduleName.getText());
    EXPECT_EQ(modules, (std::set<std::string>{"Kick-A", "Kick-B", "Snare-A", "Toms-Studio", "Cymbals-Studio"}));
    // Both kicks become modules, but the kit takes only Kick-A. Toms and cymbals are gathered in
    // one module for each kind, named after the recording.
    EXPECT_EQ(inKit, (std::set<std::string>{"Kick-A", "Snare-A", "Toms-Studio", "Cymbals-Studio"}));
    // Kick-A, Snare-A, two toms and one cymbal.
    EXPECT_EQ(kit->pieceCount(), 5);

    InstrumentMultisample* m = library.buildMultisampleFromSession(session);
    ASSERT_NE(m, nullptr);
    // One zone for each piece. The last zone belongs to Snare-A, the last piece added.
    ASSERT_EQ(m->zoneCount(), 6);
    EXPECT_EQ(m->zoneAt(5)->minPitch, 41);
    EXPECT_STREQ(m->zoneAt(5)->names.sessionPieceName.getText(), "Snare-A");

    // A kit moved to another library leaves a backup behind and is saved in its new home.
    ASSERT_TRUE(library.saveDrumKit(kit));
    EXPECT_TRUE(fs::exists(temp.file("Drums/DrumKits/Studio.xml")));
    SampleLibrary user(temp.file("User").c_str(), false);
    // The kit object itself changes hands: the pointer stays valid, and from here on it is saved
    // through the new library.
    EXPECT_EQ(user.moveDrumKitFrom(kit, library), 1);
    EXPECT_EQ(library.drumKitCount(), 0);
    EXPECT_TRUE(fs::exists(temp.file("Drums/DrumKits/Studio.xmlBackup")));
    EXPECT_FALSE(fs::exists(temp.file("Drums/DrumKits/Studio.xml")));
    ASSERT_TRUE(user.saveDrumKit(kit));
    EXPECT_TRUE(fs::exists(temp.file("User/DrumKits/Studio.xml")));
    // Saving after the move must use the new library's folder. A path kept from the first save
    // would bring the old file back.
    EXPECT_FALSE(fs::exists(temp.file("Drums/DrumKits/Studio.xml")));

    // A name that leads out of the parent folder is refused with 0.
    EXPECT_EQ(user.renameFolder("../Elsewhere"), 0);
    // Renames the folder on disk and the library's name together, and the kit's file moves along
    // with the folder.
    EXPECT_EQ(user.renameFolder("Mine"), 1);
    EXPECT_STREQ(user.name.getText(), "Mine");
    EXPECT_TRUE(fs::exists(temp.file("Mine/DrumKits/Studio.xml")));
}

TEST(SampleLibrary, TellsItsIndexesOfAddedAndRemovedRecords)
{
    TempFolder temp;
    const std::string root = temp.file("User");
    SampleLibrary library(root.c_str(), false);
    RecordingIndex multisampleIndex, kitIndex;

    // Without an index the library only keeps its lists.
    EXPECT_EQ(library.addMultisample(new InstrumentMultisample("Before"), true), 1);
    // Attaching an index does not report what is already in the library: the record "Before" is
    // missing from the calls expected below.
    library.multisampleIndex = &multisampleIndex;
    library.kitIndex = &kitIndex;

    auto* pads = new InstrumentMultisample("Pads");
    pads->attributeText = "Type=Pad;Notes=a~b;";
    EXPECT_EQ(library.addMultisample(pads, true), 1);
    // With false as the second argument the record is added but not reported, so "Quiet" does not
    // appear below either.
    EXPECT_EQ(library.addMultisample(new InstrumentMultisample("Quiet"), false), 1);
    auto* twin = new InstrumentMultisample("Pads");
    EXPECT_EQ(library.addMultisample(twin, true), 0) << "a refused record leaves the index alone";
    // A refused record was not taken over, so the test has to free it.
    delete twin;
    auto* rock = new DrumKit("Rock");
    // The kit's folder is set by hand and has to reach the index as it is. The multisamples get
    // none here, yet are expected under InstrumentMultisamples.
    rock->folder = (root + "/DrumKits").c_str();
    rock->attributeText = "Style=Rock;";
    EXPECT_EQ(library.addDrumKit(rock, true), 1);

    auto* instrument = new SampledInstrument("Bells");
    instrument->attributeText = "Type=Bell;";
    addSound(*instrument, "C4", 60, {"L"});
    library.addSampledInstrument(instrument);
    // Building adds the new multisample and reports it without a further call. It carries the
    // instrument's name and attributes, which gives the "add Bells" line.
    ASSERT_NE(library.buildMultisampleFromInstrument(instrument), nullptr);

    // Each removal is expected once, with the save flag set and with the same name, folder and
    // attributes as when the record was added.
    library.removeMultisample(pads);
    library.removeDrumKit(rock);
    const std::string folder = root + "/InstrumentMultisamples";
    EXPECT_EQ(multisampleIndex.calls, (std::vector<std::string>{
                                          "add Pads | User | " + folder + " | Type=Pad;Notes=a~b;",
                                          "add Bells | User | " + folder + " | Type=Bell;",
                                          "remove+save Pads | User | " + folder + " | Type=Pad;Notes=a~b;",
                                      }));
    EXPECT_EQ(kitIndex.calls, (std::vector<std::string>{
                                  "add Rock | User | " + root + "/DrumKits | Style=Rock;",
                                  "remove+save Rock | User | " + root + "/DrumKits | Style=Rock;",
                              }));
}
