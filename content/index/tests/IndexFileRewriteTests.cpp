/*
 * Exercises two in-place text rewrites: one replaces or drops attribute values in a written index
 * file, the other swaps the attribute text inside a single object file. Both tests start from
 * known bytes, run the rewrite, then check the outcome twice: as raw text, to show that nothing
 * else moved, and through a reader, to show that the new value is understood. Input that cannot be
 * rewritten must give false.
 */
#include "content/index/IndexFileRewrites.h"
#include "content/index/tests/IndexTestSupport.h"

#include <fstream>

using namespace indextest;

using IndexFileRewrites = IndexFolderTest;

TEST_F(IndexFileRewrites, AttributeLinesAreReplacedOrDroppedAndTheRestKept)
{
    writeObject("A/One.mlt_nbr", "Type=Pad;Project=Old;");
    writeObject("A/Two.mlt_nbr", "Type=Bass;Project=Older;");
    writeObject("A/Three.mlt_nbr", "Type=Keys;Project=Kept;");
    LibraryIndexOptions options;
    options.libraryName = "Core";
    const std::string path = (library / "mlt_nbr.index").string();
    {
        // The project takes ownership of the raw library index through single(). The inner scope
        // ends it before the file is read, so the text below is what was really left on disk.
        SimpleProjectObjectIndex project(
            single(new SimpleLibraryObjectIndex(library.c_str(), "mlt_nbr", options)), -1);
        ASSERT_TRUE(project.writeMemoryIndexToDisk()); // the printed layout: one "ATTR" per line
    }
    const std::string before = readText(path);
    XjStringList old;
    old.add("Old");
    old.add("Older");

    struct Case
    {
        // Null means that matching lines are dropped instead of rewritten, so only the third
        // object still has a Project value.
        const char* newValue;
        std::vector<std::string> projects;
    } cases[] = {{"New & Better", {"Kept", "New & Better", "New & Better"}}, {nullptr, {"Kept"}}};
    for (const Case& c : cases)
    {
        // Puts the untouched index back, since the previous case has rewritten it. The temporary
        // stream closes at the end of the statement, so the bytes are on disk before the rewrite
        // starts.
        std::ofstream(path, std::ios::binary) << before;
        ASSERT_TRUE(rewriteAttributeLines(path.c_str(), "Project", old, c.newValue));
        const std::string after = readText(path);
        // Every line without the old values is still there, in order.
        std::stringstream kept(before), now(after);
        std::string line, expected, got;
        // The prefix "Old with its opening quote catches both Old and Older. The filter on the
        // result stops before the ampersand, so it does not depend on how that character is
        // escaped. In the null case it removes nothing, so equality then proves the old lines are
        // gone.
        while (std::getline(kept, line))
            if (line.find("\"Old") == std::string::npos) expected += line + "\n";
        while (std::getline(now, line))
            if (line.find("VALUE=\"New ") == std::string::npos) got += line + "\n";
        EXPECT_EQ(got, expected);

        // The object files still say Old and Older, so the values read here can only be right if
        // they come from the rewritten index.
        SimpleProjectObjectIndex reread(
            single(new SimpleLibraryObjectIndex(library.c_str(), "mlt_nbr", options)), -1);
        XjStringList values;
        XjStringList noFilter;
        reread.getAttributeValues("Project", values, &noFilter, nullptr, AttributeValueCounts());
        std::vector<std::string> projects;
        for (int i = 0; i < values.count; ++i)
            projects.emplace_back(values.at(i)->getText());
        // Sets ignore order and repeats: the two replaced entries count as one New & Better.
        std::set<std::string> wanted(c.projects.begin(), c.projects.end());
        EXPECT_EQ(std::set<std::string>(projects.begin(), projects.end()), wanted);
    }
    EXPECT_FALSE(rewriteAttributeLines((library / "missing.index").c_str(), "Project", old, "x"));
}

TEST_F(IndexFileRewrites, AttributeTextOfAnObjectFileIsReplacedInPlace)
{
    struct Case
    {
        // An empty attribute is still an attribute and can be filled. The object without one, at
        // the end of this test, is refused.
        const char* stored;
        const char* replacement;
    } cases[] = {{"Type=Pad;Mood=Dark;", "Type=Lead;Notes=a~b^c & \"d\";"}, {"", "Type=Pad;"}};
    for (const Case& c : cases)
    {
        writeObject("Thick.mlt_nbr", c.stored);
        const std::string path = (library / "Thick.mlt_nbr").string();
        const std::string before = readText(path);
        XjString text;
        int start = 0, end = 0;
        ASSERT_TRUE(readAttributeTextFromFile(path.c_str(), text, start, end)) << c.stored;
        EXPECT_STREQ(text.getText(), c.stored);
        ASSERT_TRUE(replaceAttributeTextInFile(path.c_str(), c.replacement));
        ASSERT_TRUE(readAttributeTextFromFile(path.c_str(), text, start, end));
        EXPECT_STREQ(text.getText(), c.replacement);
        const std::string after = readText(path);
        EXPECT_EQ(after.substr(0, static_cast<size_t>(start)), before.substr(0, static_cast<size_t>(start)));
        // Everything from the closing quote onward must survive. The tail is measured from the end
        // because the replacement has another length, so the same bytes sit at a different offset
        // afterwards.
        const size_t tail = before.size() - before.find('"', static_cast<size_t>(start));
        EXPECT_EQ(after.substr(after.size() - tail), before.substr(before.size() - tail));
    }
    writeObject("Bare.mlt_nbr", nullptr);
    const std::string bare = (library / "Bare.mlt_nbr").string();
    const std::string before = readText(bare);
    EXPECT_FALSE(replaceAttributeTextInFile(bare.c_str(), "Type=Pad;"));
    EXPECT_EQ(readText(bare), before);
}
