/*
 * Checks how records move between folders on disk and a DatabaseRecordArray, using real files in a
 * temporary folder. Some tests write small documents by hand, load them and look at the names,
 * folders and contents that arrive. Others build records in memory, save them and compare the
 * resulting directory tree and the modified flags. HalfWrittenRecord and a set of bad names cover
 * saves that must fail without leaving anything behind.
 */
#include "RecordTestSupport.h"

#include "content/samples/InstrumentMultisample.h"
#include "content/samples/SampledInstrument.h"

using namespace recordtest;

namespace
{
const char* kHeader = "<?xml version=\"1.0\"?>\n";

// The text goes into the attribute unescaped, so callers must pass nothing that XML reserves, such
// as a quote, an ampersand or a less-than sign.
std::string zmap(const char* attributes)
{
    return std::string(kHeader) + "<InstrumentMultisample ATTRIB_VALUE_DATA=\"" + attributes +
           "\">\n</InstrumentMultisample>\n";
}

/** A record whose document is left incomplete, as when writing fails half way. */
class HalfWrittenRecord : public DatabaseRecord
{
public:
    HalfWrittenRecord() : DatabaseRecord("broken") {}
    int write(ArchiveElement& element) override
    {
        // The element is started but never ended, and write() still returns 1, so the save has to
        // notice the incomplete document by itself instead of relying on the return value.
        element.writeStart("Broken");
        element.endStartTag();
        return 1;
    }
    int read(const ArchiveElement&) override { return 1; }
    const char* elementName() const override { return "Broken"; }
    DatabaseRecord* create() const override { return new HalfWrittenRecord(); }
};

// A set hides order and duplicates: a record loaded twice looks the same as one loaded once. Tests
// that care about the number check size() as well.
std::set<std::string> namesOf(const DatabaseRecordArray& list)
{
    std::set<std::string> names;
    for (int i = 0; i < list.size(); ++i)
        names.insert(list.recordAt(i)->name.getText());
    return names;
}
} // namespace

TEST(DatabaseRecordArray, LoadsDocumentsOfTheExactExtensionNamedAfterTheirFiles)
{
    TempFolder temp;
    const std::string folder = temp.file("lib/InstrumentMultisamples");
    // The extension is matched with its case, so a.ZMAP must not load, and a.zmap.bak fails
    // because it merely contains the extension. Both carry contents that would show up as a record
    // named "a".
    writeText(folder + "/a.ZMAP", zmap("upper"));
    writeText(folder + "/a.zmap.bak", zmap("backup"));
    writeText(folder + "/b.zmap", zmap("b"));
    writeText(folder + "/Pads/c.zmap", zmap("c"));
    // The extension is right but the wanted element is absent, so no record "d" may appear.
    writeText(folder + "/d.zmap", std::string(kHeader) + "<SomethingElse/>\n");

    DatabaseRecordArray list;
    // The search starts at lib, one level above the documents, and must get down to
    // InstrumentMultisamples and its subfolder Pads.
    list.loadAllFromFolder(temp.file("lib").c_str(), "InstrumentMultisample", InstrumentMultisample(), true, true,
                           "zmap");
    EXPECT_EQ(namesOf(list), (std::set<std::string>{"b", "c"}));
    for (int i = 0; i < list.size(); ++i)
    {
        const auto* record = list.at<InstrumentMultisample>(i);
        // A record's folder is the directory its file was found in, not the one the search started
        // from.
        EXPECT_EQ(std::string(record->folder.getText()),
                  record->name.compare("c") == 0 ? folder + "/Pads" : folder);
        // Each fixture's attribute text equals its file's base name, so a mismatch would mean that
        // a name was paired with another file's contents.
        EXPECT_EQ(record->attributeText.compare(record->name), 0);
    }

    // Without recursion only the folder's own entries count.
    list.loadAllFromFolder(folder.c_str(), "InstrumentMultisample", InstrumentMultisample(), false, false, "zmap");
    // The same list is used again: "c" from the first load is gone, so loading replaces the
    // earlier contents instead of adding to them.
    EXPECT_EQ(namesOf(list), (std::set<std::string>{"b"}));
    list.deleteAll();
}

TEST(DatabaseRecordArray, TakesTheFirstTopLevelElementOfTheWantedName)
{
    TempFolder temp;
    const std::string path = temp.file("two.zmap");
    // Several top-level elements are not well-formed XML, yet the loader must pass over Other and
    // stop at the first match, "second".
    writeText(path, std::string(kHeader) + "<Other ATTRIB_VALUE_DATA=\"no\"/>\n" +
                        "<InstrumentMultisample ATTRIB_VALUE_DATA=\"second\"/>\n" +
                        "<InstrumentMultisample ATTRIB_VALUE_DATA=\"third\"/>\n");
    // The caller owns the returned record, hence the unique_ptr. Its type follows the prototype
    // passed as last argument, which is what makes the static_cast below valid.
    std::unique_ptr<DatabaseRecord> record(
        DatabaseRecordArray::loadRecordFromFile(path.c_str(), "InstrumentMultisample", InstrumentMultisample()));
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(static_cast<InstrumentMultisample*>(record.get())->attributeText.getText(), "second");
    EXPECT_STREQ(record->folder.getText(), temp.path.c_str());

    // Missing file, unparsable text, no such element: nothing.
    writeText(temp.file("cut.zmap"), std::string(kHeader) + "<InstrumentMultisample ATTRIB_VALUE_DATA=\"x");
    for (const char* missing : {"none.zmap", "cut.zmap"})
        EXPECT_EQ(DatabaseRecordArray::loadRecordFromFile(temp.file(missing).c_str(), "InstrumentMultisample",
                                                          InstrumentMultisample()),
                  nullptr);
    // Here the file reads well, and null comes from the element name alone.
    EXPECT_EQ(DatabaseRecordArray::loadRecordFromFile(path.c_str(), "DrumKit", InstrumentMultisample()), nullptr);
}

TEST(DatabaseRecordArray, FindsTheWantedFolderAndLoadsNothingElse)
{
    TempFolder temp;
    const std::string doc = std::string(kHeader) + "<SampledInstrument PitchedInstr=\"1\"/>\n";
    // These documents all have the same file name, so the record takes its name from the directory
    // holding the file, and its folder is the directory above that: lib/B/Upright gives "Upright"
    // in lib/B.
    writeText(temp.file("lib/A/Grand/SampledInstrument.xml"), doc);
    writeText(temp.file("lib/B/Upright/SampledInstrument.xml"), doc);

    DatabaseRecordArray list;
    DatabaseRecord* found =
        list.findInFolder(temp.file("lib").c_str(), "SampledInstrument", SampledInstrument(), false, "Upright");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(list.size(), 1);
    EXPECT_STREQ(found->name.getText(), "Upright");
    EXPECT_EQ(std::string(found->folder.getText()), temp.file("lib/B"));

    DatabaseRecordArray all;
    // A null name matches nothing, so the search runs to the end. It returns null but leaves all
    // records it passed in the list.
    EXPECT_EQ(all.findInFolder(temp.file("lib").c_str(), "SampledInstrument", SampledInstrument(), false, nullptr),
              nullptr);
    EXPECT_EQ(namesOf(all), (std::set<std::string>{"Grand", "Upright"}));
}

TEST(DatabaseRecordArray, SavesIntoTheTargetOrTheRecordsOwnFolder)
{
    TempFolder temp;
    const std::string target = temp.file("lib");
    fs::create_directories(target + "/Own");
    DatabaseRecordArray list;
    // Both "/" and an empty folder mean that the record has no place of its own, so it goes to the
    // InstrumentMultisamples subfolder of the target. A real path is used as it is, without that
    // subfolder.
    const struct
    {
        const char* name;
        std::string folder;
    } records[] = {{"Slash", "/"}, {"Empty", ""}, {"Owned", target + "/Own"}};
    for (const auto& r : records)
    {
        auto* multisample = new InstrumentMultisample(r.name);
        multisample->folder = r.folder.c_str();
        list.addRecord(multisample, true);
    }
    // The result counts records that could not be saved, so 0 is success. Index -1 selects the
    // whole list.
    EXPECT_EQ(list.saveAll(target.c_str(), "InstrumentMultisample", -1, true, false, "zmap"), 0);
    EXPECT_EQ(listTree(target), (std::set<std::string>{"InstrumentMultisamples", "InstrumentMultisamples/Slash.zmap",
                                                       "InstrumentMultisamples/Empty.zmap", "Own", "Own/Owned.zmap"}));
    for (int i = 0; i < list.size(); ++i)
        EXPECT_EQ(list.recordAt(i)->isModified(), 0);

    // Only index 2 of a one-record list: nothing written.
    DatabaseRecordArray one;
    one.addRecord(new InstrumentMultisample("Lonely"), false);
    fs::create_directories(temp.file("other"));
    EXPECT_EQ(one.saveAll(temp.file("other").c_str(), nullptr, 2, false, false, "zmap"), 0);
    EXPECT_TRUE(fs::is_empty(temp.file("other")));
}

TEST(DatabaseRecordArray, RemovesOnlyTheFirstSlotOfARecordListedTwice)
{
    DatabaseRecordArray list;
    auto* twice = new InstrumentMultisample("twice");
    auto* other = new InstrumentMultisample("other");
    EXPECT_EQ(list.addRecord(twice, false), 1);
    EXPECT_EQ(list.addRecord(other, false), 1);
    // The flag turns on the check for equal names. Without it the same pointer may enter twice,
    // giving twice, other, twice; null is refused even then.
    EXPECT_EQ(list.addRecord(twice, true), 0) << "a second record of the same name is refused";
    EXPECT_EQ(list.addRecord(twice, false), 1);
    EXPECT_EQ(list.addRecord(nullptr, false), 0);
    list.removeRecord(twice, false);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.recordAt(0), other);
    EXPECT_EQ(list.recordAt(1), twice);
    // An index past the end gives null, so callers can probe without checking size() first.
    EXPECT_EQ(list.recordAt(2), nullptr);
    EXPECT_EQ(list.indexOfRecord(twice), 1);
}

TEST(DatabaseRecordArray, AFailedSaveLeavesTheOldDocumentAndTheRecordModified)
{
    TempFolder temp;
    writeText(temp.file("broken.xml"), "old document");
    HalfWrittenRecord record;
    // The flag is set beforehand so that the check after the failed save can tell whether it was
    // wrongly cleared.
    record.markModified();
    EXPECT_FALSE(saveRecordToFile(temp.path.c_str(), "broken", record, nullptr));
    EXPECT_EQ(readText(temp.file("broken.xml")), "old document");
    EXPECT_EQ(record.isModified(), 1);
    EXPECT_EQ(listTree(temp.path), (std::set<std::string>{"broken.xml", "cache", "data"})) << "no temporary left";
}

TEST(DatabaseRecordArray, NamesThatAreNotOneFileNameAreNeverWritten)
{
    TempFolder temp;
    fs::create_directories(temp.file("lib/inner"));
    RecordLoadReport report;
    RecordLoadReport::Scope scope(report);
    // Covers the empty name, the two dot entries, separators of both kinds and a control
    // character. Both ways of saving are tried with each.
    for (const char* name : {"", ".", "..", "../escape", "a/b", "..\\up", "tab\there"})
    {
        InstrumentMultisample record(name);
        EXPECT_FALSE(saveRecordToFile(temp.file("lib/inner").c_str(), name, record, "zmap")) << name;
        DatabaseRecordArray list;
        list.addRecord(new InstrumentMultisample(name), false);
        EXPECT_EQ(list.saveAllInSubfolders(temp.file("lib/inner").c_str(), nullptr, false), 1) << name;
    }
    // The listing starts one level above the save folder, because "../escape" written from
    // lib/inner would land in lib.
    EXPECT_EQ(listTree(temp.file("lib")), (std::set<std::string>{"inner"}));
    EXPECT_TRUE(report.mentions("unsafe name"));
}
