/*
 * Checks drum kits, their modules and pieces, and the keymap that links keys to notes. Documents
 * are written and read back, and hand-written ones cover older layouts and damaged values. The
 * playing side builds pieces first, refers to them from modules, then places the modules in a kit,
 * whose lookups go from a slot and a kind down to a piece. References are raw pointers handed over
 * when an add returns 1 and kept by the caller when it returns 0.
 */
#include "RecordTestSupport.h"

#include "content/samples/DrumKit.h"
#include "content/samples/DrumKitKeymap.h"

using namespace recordtest;

namespace
{
// The text starts with a prefix so that the result also shows that appendPieceName adds to what is
// there instead of replacing it.
std::string pieceName(int n)
{
    XjString text("prefix:");
    appendPieceName(n, text);
    return text.getText();
}

/** A piece of the given kinds, and a resolved reference to it. */
DrumKitSessionPieceWithNames* referenceTo(DrumKitSessionPiece& piece)
{
    // The reference points at the caller's piece without copying it, so the piece must outlive the
    // reference. The new object belongs to the caller until addPiece accepts it.
    auto* reference = new DrumKitSessionPieceWithNames();
    reference->piece = &piece;
    reference->pieceName = piece.name;
    return reference;
}
} // namespace

TEST(DrumKit, PiecesAreNamedByNumber)
{
    // Valid numbers run from 0 to 53. Toms take four numbers apiece from 9: 19 is 10 further on,
    // which is two whole toms and 2 over, so Tom-3-Rimshot. Cymbals follow the same pattern from
    // 25, so 40 is the last of Cym-4. The numbers 54 and -1 lie just outside and get the fallback
    // name.
    const struct
    {
        int number;
        const char* name;
    } cases[] = {{0, "Side-A"},          {6, "Snare-Other"}, {8, "Kick-B"},  {19, "Tom-3-Rimshot"},
                 {24, "Tom-4-Other"},    {26, "Cym-1-Bell"}, {40, "Cym-4-Other"}, {44, "HiHat-Open 25%"},
                 {53, "HiHat-Other"},    {54, "(Unnamed)"},  {-1, "(Unnamed)"}};
    for (const auto& c : cases)
        EXPECT_EQ(pieceName(c.number), std::string("prefix:") + c.name) << c.number;
    EXPECT_EQ(moduleKindOfPiece(19), kDrumToms);
    EXPECT_EQ(moduleKindOfPiece(54), -1);
    EXPECT_EQ(firstPieceOfKind(kDrumCymbals), 25);
    XjString kind;
    moduleKindName(kDrumCymbals, 1, kind);
    EXPECT_STREQ(kind.getText(), "Cymbal Ride");
}

TEST(DrumKit, KitModuleAndPieceDocumentsReadBackEqual)
{
    DrumKit kit("Rock");
    kit.attributeText = "Style=Rock;";
    // The values 1, 4, 7 and so on are all different and never 0, which is what an absent entry
    // reads as, so a lost or swapped entry would show.
    for (int i = 0; i < DrumKit::kPreferredModules; ++i)
        kit.setPreferredModule(i, i * 3 + 1);
    auto* reference = new DrumKitModuleWithNames();
    reference->moduleName = "Toms-Studio";
    reference->libraryName = "Drums";
    reference->pieceStartingSlot = 4;
    // Adding to the list directly goes round addModule, so slot 4 is kept as given although the
    // reference has names and no resolved module.
    kit.modules.addRecord(reference, false);
    DrumKit kitBack;
    ASSERT_EQ(readDocument(kitBack, documentOf(kit)), 1);
    // Comparing two written documents covers every value that is written, but it cannot show one
    // that the writer leaves out. That is why single fields such as the starting slot are also
    // checked directly.
    EXPECT_EQ(documentOf(kitBack), documentOf(kit));
    EXPECT_EQ(kitBack.moduleReferenceAt(0)->pieceStartingSlot, 4);

    DrumKitModule module("Toms-Studio");
    // Levels such as 0.5 and 0.75 are exact in binary, so plain equality is right for them here.
    module.level = 0.5f;
    module.moduleAttributeText = "Kind=Tom;";
    auto* piece = new DrumKitSessionPieceWithNames();
    piece->pieceName = "Tom-1-Hit";
    piece->sessionName = "Studio";
    piece->libraryName = "Drums";
    module.addPiece(piece);
    DrumKitModule moduleBack;
    ASSERT_EQ(readDocument(moduleBack, documentOf(module)), 1);
    EXPECT_EQ(moduleBack.level, 0.5f) << "the level survives a save";
    EXPECT_EQ(documentOf(moduleBack), documentOf(module));

    DrumKitSessionPiece snare("Snare-A");
    snare.moduleKind = kDrumSnare;
    snare.pieceKind = 2;
    snare.level = 0.75f;
    DrumKitSessionPiece snareBack;
    ASSERT_EQ(readDocument(snareBack, documentOf(snare)), 1);
    EXPECT_EQ(snareBack.moduleKind, kDrumSnare);
    EXPECT_EQ(snareBack.pieceKind, 2);
    EXPECT_EQ(snareBack.level, 0.75f);
}

TEST(DrumKit, DocumentsOfTheOlderLayoutStillRead)
{
    // Modules written with "Level" only keep it; "VolumeLevel" wins when both are there.
    for (const auto& [attributes, level] : {std::make_pair("Level=\"0.5\"", 0.5f),
                                            std::make_pair("Level=\"0.5\" VolumeLevel=\"0.25\"", 0.25f),
                                            std::make_pair("", 1.0f)})
    {
        // A new module for each case, so that the last one, without attributes, shows the default
        // 1.0 and not the level read before it.
        DrumKitModule module;
        readDocument(module, std::string("<DrumKitModule ") + attributes + "/>\n");
        EXPECT_EQ(module.level, level) << attributes;
    }

    DrumKit kit;
    // Gaps and bad values are mixed with good ones on purpose. Slot 900 and the library "../up"
    // are dropped one by one, while the reference itself and its module name "Snares" stay.
    readDocument(kit, "<DrumKit PreferredModule-0=\"5\" PreferredModule-5=\"9\">\n"
                      " <DrumKitModuleWithNames PieceStartingSlot=\"900\">\n"
                      "  <DrumKitModuleAndUpNames DrumKitModule=\"Snares\" SampleLibrary=\"../up\"/>\n"
                      " </DrumKitModuleWithNames>\n"
                      "</DrumKit>\n");
    EXPECT_EQ(kit.preferredModule(0), 5);
    EXPECT_EQ(kit.preferredModule(3), 0) << "absent: 0";
    EXPECT_EQ(kit.preferredModule(5), 9);
    ASSERT_EQ(kit.moduleReferenceCount(), 1);
    EXPECT_EQ(kit.moduleReferenceAt(0)->pieceStartingSlot, 0) << "out of range: refused";
    EXPECT_STREQ(kit.moduleReferenceAt(0)->moduleName.getText(), "Snares");
    EXPECT_EQ(kit.moduleReferenceAt(0)->libraryName.getLength(), 0u) << "not one folder name: refused";

    DrumKitSessionPieceWithNames piece;
    // Two session elements stand in one piece element. Both are read in order, so session and
    // library end up with the values of the second.
    readDocument(piece, "<DrumKitSessionPieceWithNames>\n"
                        " <DrumKitSessionPieceAndUpNames DrumKitSessionPiece=\"Kick-A\">\n"
                        "  <DrumKitSessionAndUpNames DrumKitSession=\"First\" SampleLibrary=\"L1\"/>\n"
                        "  <DrumKitSessionAndUpNames DrumKitSession=\"Last\" SampleLibrary=\"L2\"/>\n"
                        " </DrumKitSessionPieceAndUpNames>\n"
                        "</DrumKitSessionPieceWithNames>\n");
    EXPECT_STREQ(piece.pieceName.getText(), "Kick-A");
    EXPECT_STREQ(piece.sessionName.getText(), "Last");
    EXPECT_STREQ(piece.libraryName.getText(), "L2");
}

TEST(DrumKit, ModulesTakeSlotsAndNotesFindTheirPieces)
{
    // Declared first, as the pieces are declared before the modules and the kit: locals are
    // destroyed in reverse order, so nothing is left pointing at a destroyed object.
    Streams streams;
    DrumKitSessionPiece tomHit("Tom-1-Hit"), tomRim("Tom-1-Rimshot"), snare("Snare-A");
    tomHit.moduleKind = tomRim.moduleKind = kDrumToms;
    tomHit.pieceKind = 9;
    tomRim.pieceKind = 11;
    snare.moduleKind = kDrumSnare;
    snare.pieceKind = 2;
    // Only the rimshot gets a sound with a stream; the other two pieces have none and serve for
    // the lookups.
    addStack(*addSound(tomRim, "S", 11, {"Layer"})->layerAt(0), 0, 127, {0}, &streams.forward);

    DrumKitModule toms("Toms"), snares("Snares"), moreToms("More");
    EXPECT_EQ(toms.addPiece(referenceTo(tomHit)), 1);
    EXPECT_EQ(toms.addPiece(referenceTo(tomRim)), 1);
    // The module holds toms by now, so a piece of another kind is refused. The refused reference
    // still belongs to the test, which deletes it.
    DrumKitSessionPieceWithNames* wrongKind = referenceTo(snare);
    EXPECT_EQ(toms.addPiece(wrongKind), 0) << "a snare is no tom";
    delete wrongKind;
    snares.addPiece(referenceTo(snare));
    moreToms.addPiece(referenceTo(tomHit));
    EXPECT_EQ(toms.moduleKind(), kDrumToms);

    DrumKit kit("Kit");
    // Wraps a module in a new reference and tries to place it, with the same ownership rule as
    // addPiece: on 0 the reference is deleted here. Slot -1 asks for the next free place.
    auto place = [&kit](DrumKitModule& module, int slot, bool replace) {
        auto* reference = new DrumKitModuleWithNames();
        reference->module = &module;
        const int added = kit.addModule(reference, slot, replace);
        if (added == 0) delete reference;
        return added;
    };
    EXPECT_EQ(place(toms, -1, false), 1);
    EXPECT_EQ(place(snares, -1, false), 1);
    EXPECT_EQ(place(moreToms, 1, false), 0) << "slot 1 overlaps the toms at 0..1";
    EXPECT_EQ(place(moreToms, -1, false), 1);
    // The first toms fill slots 0 and 1, so the next tom module starts at 2. The snare module
    // added in between uses up no tom slot.
    EXPECT_EQ(kit.moduleReferenceAt(2)->pieceStartingSlot, 2);
    EXPECT_EQ(kit.moduleCountOfKind(kDrumToms), 2);
    // Two toms, one snare and one more tom: a piece reached through two modules counts twice.
    EXPECT_EQ(kit.pieceCount(), 4);

    DrumKitModule* found = nullptr;
    // Slot 1 lies in the module starting at 0, so its second piece is the answer, and the module
    // is handed back through the last argument, which may be null.
    EXPECT_EQ(kit.findPiece(1, -1, kDrumToms, &found), &tomRim);
    EXPECT_EQ(found, &toms);
    // Slot 7 is past the last tom slot, so the piece kind decides. Kinds 9 and 11 are both 1 away
    // from 10, and the earlier one wins.
    EXPECT_EQ(kit.findPiece(7, 10, kDrumToms, nullptr), &tomHit) << "nearest piece kind, the first on ties";
    EXPECT_EQ(kit.findPiece(0, 2, kDrumKick, nullptr), nullptr) << "no kick module";

    PlayInfoCrossfadePairsPerLayer pairs;
    DrumKitSessionPiece* played = nullptr;
    kit.collectPlayInfo(11, 11, 99, 300, pairs, &played);
    EXPECT_EQ(played, &tomRim);
    EXPECT_EQ(primaryNumber(pairs, 0), 0);
}

TEST(DrumKitKeymap, MapsKeysToNotesUnderConditions)
{
    DrumKitKeymap keymap("Map");
    // Notes and keys must lie in 0..127, so 128 and -1 are refused. A controller of -1, by
    // contrast, is valid and means that the entry has no condition.
    EXPECT_EQ(keymap.addEntry(128, 36, -1, 0, 127), 0);
    EXPECT_EQ(keymap.addEntry(38, -1, -1, 0, 127), 0);
    EXPECT_EQ(keymap.addEntry(38, 36, -1, 0, 127), 1);
    EXPECT_EQ(keymap.addEntry(40, 36, 4, 0, 63), 1);
    EXPECT_EQ(keymap.addEntry(42, 46, 4, 64, 127), 1);
    // The second argument picks among the entries that share a key: number 0 gives 38, number 1
    // gives 40, and number 2 is past the last and gives -1. With false, conditions are not looked
    // at.
    EXPECT_EQ(keymap.noteForKey(36, 0, false, nullptr), 38);
    EXPECT_EQ(keymap.noteForKey(36, 1, false, nullptr), 40);
    EXPECT_EQ(keymap.noteForKey(36, 2, false, nullptr), -1);
    EXPECT_EQ(keymap.keyForNote(42, 0, true, nullptr), 46) << "without controllers conditions count as met";
    // Asked directly, a conditional entry does not apply while there is no controller state,
    // although the lookup above treats its condition as met.
    EXPECT_EQ(keymap.entryApplies(*keymap.entryAt(1)), 0);

    int controllers[128] = {};
    controllers[4] = 100;
    keymap.controllerState = controllers;
    // Entries that are asleep are not counted: with controller 4 at 100, key 36 has just the
    // unconditional entry left, so number 1 finds nothing.
    EXPECT_EQ(keymap.noteForKey(36, 1, true, nullptr), -1) << "pedal at 100: the 0..63 entry sleeps";
    EXPECT_EQ(keymap.keyForNote(42, 0, true, nullptr), 46);
    EXPECT_EQ(keymap.entryApplies(*keymap.entryAt(2)), 1);
    keymap.removeEntry(38, 36);
    // With the first entry removed, the second moves up to number 0. It is found in spite of the
    // pedal because conditions are ignored here.
    EXPECT_EQ(keymap.noteForKey(36, 0, false, nullptr), 40);

    DrumKitKeymap back;
    ASSERT_EQ(readDocument(back, documentOf(keymap)), 1);
    EXPECT_EQ(documentOf(back), documentOf(keymap)) << "entries kept in order";
}

TEST(DrumKitKeymap, DamagedEntriesAreRefusedAndMissingValuesDefault)
{
    DrumKitKeymap keymap;
    RecordLoadReport report;
    RecordLoadReport::Scope scope(report);
    // The first entry is good and lacks CCmax, which falls back to 127. The others have a note out
    // of range, a controller out of range and no note at all; each is dropped with one report,
    // hence 3.
    readDocument(keymap, "<DrumKitKeymap>\n"
                         " <MapEntry Note=\"38\" SK=\"36\" CCid=\"4\" CCmin=\"10\"/>\n"
                         " <MapEntry Note=\"300\" SK=\"36\"/>\n"
                         " <MapEntry Note=\"38\" SK=\"36\" CCid=\"5000\"/>\n"
                         " <MapEntry SK=\"36\"/>\n"
                         "</DrumKitKeymap>\n");
    ASSERT_EQ(keymap.entryCount(), 1);
    EXPECT_EQ(keymap.entryAt(0)->ccMin, 10);
    EXPECT_EQ(keymap.entryAt(0)->ccMax, 127);
    EXPECT_EQ(report.count(), 3);
}

TEST(DrumKit, PieceReferenceNamesAreWrittenAndReadLikeModuleReferenceNames)
{
    XjString text;
    {
        ObjectArchive archive(&text);
        ArchiveElement root;
        archive.openForWrite(root);
        root.writeStart("Holder");
        root.endStartTag();
        // The ampersand makes the comparison below cover escaping too.
        writeDrumKitPieceAndUpNames(root, XjString("Snare & A"), XjString("Drums"));
        root.writeEnd("Holder");
        archive.close();
    }
    // Written as a kit's module reference writes its names, with "Piece" for "Module".
    DrumKitModuleWithNames moduleReference;
    moduleReference.moduleName = "Snare & A";
    moduleReference.libraryName = "Drums";
    std::string expected = documentOf(moduleReference);
    // Cuts out the names element from its opening to the end of its closing tag, whose 26
    // characters are added because find() gives the tag's start.
    expected = expected.substr(expected.find("<DrumKitModuleAndUpNames"));
    expected = expected.substr(0, expected.find("</DrumKitModuleAndUpNames>") + 26);
    // Ends because "Piece" does not contain "Module", so each pass leaves one occurrence fewer.
    for (size_t at; (at = expected.find("Module")) != std::string::npos;)
        expected.replace(at, 6, "Piece");
    EXPECT_NE(std::string(text.getText()).find(expected), std::string::npos) << text.getText() << expected;

    auto readNames = [](const std::string& document) {
        XjString source(document.c_str());
        ObjectArchive archive(&source);
        ArchiveElement root, holder;
        // Both begin as "old" to show which names the reader leaves alone. Names are replaced one
        // by one: in the mixed document below, the piece goes from A to B, while "../L2" is
        // refused and L1 from the earlier element stays.
        XjString piece("old"), library("old");
        if (archive.openForRead(root) && root.nextChild(holder)) readDrumKitPieceAndUpNames(holder, piece, library);
        return std::make_pair(std::string(piece.getText()), std::string(library.getText()));
    };
    EXPECT_EQ(readNames(text.getText()), std::make_pair(std::string("Snare & A"), std::string("Drums")));
    // The last element wins; other elements and names that are not one file name are passed over.
    EXPECT_EQ(readNames("<Holder><DrumKitPieceAndUpNames DrumKitPiece=\"A\" SampleLibrary=\"L1\"/>"
                        "<DrumKitModuleAndUpNames DrumKitModule=\"M\" SampleLibrary=\"L9\"/>"
                        "<DrumKitPieceAndUpNames DrumKitPiece=\"B\" SampleLibrary=\"../L2\"/></Holder>"),
              std::make_pair(std::string("B"), std::string("L1")));
    EXPECT_EQ(readNames("<Holder/>"), std::make_pair(std::string("old"), std::string("old")));
}
