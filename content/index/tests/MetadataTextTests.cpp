// Metadata text files beside content and descriptors in documents: imported, exported and read back
// through a second path (the file's bytes, an archive written and parsed again).

#include "content/index/SimpleEntryDescriptor.h"
#include "foundation/ObjectArchive.h"
#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
// Keeps the metadata files of each test in a temporary folder of their own.
class MetadataText : public TempFolderTest
{
protected:
    // Binary mode matters because the tests compare exact carriage returns and line feeds. The
    // temporary stream is closed on return, so the file can be read at once.
    void write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(fs::path(folder) / name, std::ios::binary) << bytes;
    }
    std::string imported(const char* baseName, bool importSize)
    {
        XjString out;
        if (!AttributeValueGroup::importMetadataText(folder.c_str(), out, baseName, importSize)) return "<none>";
        return out.getLength() > 0 ? out.getText() : "";
    }
};

// Resolves just the library "Core" and leaves the folder alone for others, so a test can see what
// the descriptor does with a refusal.
class KnownFolder : public SimpleEntryDescriptorPathCallback
{
public:
    bool resolvePath(const char* library, SimpleEntryDescriptor&, XjString& folder) override
    {
        // Recorded before the check, so a library that is refused can be verified too.
        asked = library;
        if (std::string(library) != "Core") return false;
        folder = "/libraries/Core/Pads";
        return true;
    }
    std::string asked;
};
} // namespace

TEST_F(MetadataText, LinesImportAsPairsWithValuesSpanningLines)
{
    // The third line has no colon and therefore continues Notes, including the line break before
    // it. The size line is left out unless it is asked for, which leaves two pairs.
    write("metadata.txt", "Type: Pad\r\nNotes: line one\r\nline two\r\nsize: 12\r\n");
    const std::string plain = imported(nullptr, false);
    AttributeValueGroup group;
    group.fromText(plain.c_str(), true);
    XjString notes;
    ASSERT_EQ(group.count(), 2) << plain;
    group.getFirstValue("Notes", notes);
    EXPECT_EQ(std::string(notes.getText()), "line one\r\nline two");
    XjString type;
    group.getFirstValue("Type", type);
    EXPECT_STREQ(type.getText(), "Pad");
    EXPECT_NE(imported(nullptr, true).find("size="), std::string::npos);

    // A base name is tried first; a file without ':' holds nothing.
    write("Strings.txt", "no pairs here\r\n");
    // Strings.txt exists, so its lack of pairs is final: the pairs in metadata.txt are not used
    // instead. Only a missing base file leads to that fallback.
    EXPECT_EQ(imported("Strings", false), "<none>");
    EXPECT_EQ(imported("Missing", false), plain) << "falls back to metadata.txt";
}

TEST_F(MetadataText, ExportWritesSortedLinesEndedByCarriageReturns)
{
    SimpleEntryDescriptor entry;
    entry.name = "Glass";
    entry.folderPath = folder.c_str();
    // Three pairs go in and two lines come out: Category is not exported, and Mood sorts before
    // Type.
    entry.attributes.fromText("Type=Pad;Category=Keys;Mood=Dark;", true);
    ASSERT_TRUE(entry.writeMetadataText());
    std::stringstream bytes;
    bytes << std::ifstream(fs::path(folder) / "Glass.txt", std::ios::binary).rdbuf();
    EXPECT_EQ(bytes.str(), "Mood: Dark\rType: Pad\r");
    // The folder is not created on demand, so the export has to report failure.
    entry.folderPath = (fs::path(folder) / "missing").c_str();
    EXPECT_FALSE(entry.writeMetadataText());
}

TEST_F(MetadataText, DescriptorElementsRoundTripAndResolveTheirFolder)
{
    SimpleEntryDescriptor written;
    written.name = "Warm Pad";
    written.library = "Core";
    // Differs from the folder the callback returns, so a stored path could not be mistaken for a
    // resolved one.
    written.folderPath = "/elsewhere";
    written.attributes.fromText("Type=Pad;Library=Core;Notes=a~b^c;", true);
    XjString text;
    {
        ObjectArchive archive(&text);
        ArchiveElement element;
        ASSERT_TRUE(archive.openForWrite(element));
        // The descriptor is archived between writeStart and endStartTag, while the element can
        // still take attributes. The second argument is true for writing here and false for
        // reading below.
        element.writeStart("ENTRYDESCR");
        written.archive(element, true, true, nullptr);
        element.endStartTag();
        element.writeEnd("ENTRYDESCR");
        archive.close();
    }
    EXPECT_EQ(std::string(text.getText()).find("/elsewhere"), std::string::npos) << "the folder is never stored";

    // The cases cover a library that the callback resolves, the same document without a callback,
    // and a document that names the entry by partName and whose library the callback refuses. The
    // last two must end with an empty folder.
    struct Case
    {
        std::string document;
        bool withCallback;
        const char* name;
        const char* folder;
    } cases[] = {{text.getText(), true, "Warm Pad", "/libraries/Core/Pads"},
                 {text.getText(), false, "Warm Pad", ""},
                 {"<ENTRYDESCR partName=\"Old Name\" library=\"Gone\" />", true, "Old Name", ""}};
    for (const Case& c : cases)
    {
        XjString source(c.document.c_str());
        ObjectArchive archive(&source);
        ArchiveElement document, element;
        ASSERT_TRUE(archive.openForRead(document)) << c.document;
        ASSERT_TRUE(document.nextChild(element));
        SimpleEntryDescriptor read;
        // A leftover value shows that reading clears the folder when nothing resolves it, instead
        // of keeping the old one.
        read.folderPath = "stale";
        KnownFolder callback;
        read.archive(element, false, true, c.withCallback ? &callback : nullptr);
        EXPECT_STREQ(read.name.getText(), c.name);
        EXPECT_EQ(std::string(read.folderPath.getText()), c.folder);
        if (c.withCallback)
        {
            // The callback is asked with the library just read, even if it then refuses, as with
            // "Gone".
            EXPECT_EQ(callback.asked, read.library.getText());
        }
    }
    SimpleEntryDescriptor read;
    XjString source(text.getText());
    ObjectArchive archive(&source);
    ArchiveElement document, element;
    ASSERT_TRUE(archive.openForRead(document));
    ASSERT_TRUE(document.nextChild(element));
    read.archive(element, false, true, nullptr);
    XjString attributes;
    read.attributes.toText(attributes, true);
    EXPECT_STREQ(attributes.getText(), "Type=Pad;Notes=a~b^c;") << "location pairs are not stored";
    // The two still match although the read entry has no folder and lacks the Library pair, so
    // neither takes part in the comparison.
    EXPECT_TRUE(read.matches(&written));
}

TEST(SimpleEntryDescriptor, PathsAndCopies)
{
    SimpleEntryDescriptor entry;
    entry.setFromPath("/lib/Core/Pads/Warm Pad.prt_nbr");
    EXPECT_STREQ(entry.name.getText(), "Warm Pad");
    XjString path;
    entry.getFilePath("prt_nbr", path);
    EXPECT_STREQ(path.getText(), "/lib/Core/Pads/Warm Pad.prt_nbr");
    // A folder that already ends in a slash gets no second one, and a null extension adds no dot.
    entry.folderPath = "/lib/";
    entry.getFilePath(nullptr, path);
    EXPECT_STREQ(path.getText(), "/lib/Warm Pad");

    // The value contains '^' and '~', including a doubled '^' at its end, so the copy is checked
    // with characters that are awkward in attribute text.
    entry.attributes.fromText("Notes=x^y~z^^;Type=Pad;", true);
    SimpleEntryDescriptor copy;
    copy.copyFrom(&entry);
    EXPECT_TRUE(copy.matches(&entry));
    XjString a, b;
    entry.attributes.toText(a, true);
    copy.attributes.toText(b, true);
    EXPECT_STREQ(a.getText(), b.getText());
    copy.clear();
    EXPECT_EQ(copy.name.getLength(), 0u);
    EXPECT_EQ(copy.attributes.count(), 0);
    EXPECT_FALSE(copy.matches(nullptr));
}
