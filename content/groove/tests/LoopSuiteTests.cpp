#include "content/groove/LoopSuite.h"

#include "foundation/ObjectArchive.h"
#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
class LoopSuiteTest : public TempFolderTest
{
protected:
    /** A suite folder with a loop folder (and its audio) per name and a document listing the loops in order. */
    std::unique_ptr<LoopSuite> makeSuite(const std::vector<std::string>& names, const char* sortAttribute,
                                         const char* audioName = "audio")
    {
        suite = folder + "/Cat/Suite";
        std::string document = "<?xml version=\"1.0\" standalone=\"no\"?>\n<LOOPSUITE  NAME=\"Suite\"";
        if (sortAttribute != nullptr) document += std::string("  NDSSRT=\"") + sortAttribute + "\"";
        document += " >\n";
        for (const std::string& name : names)
        {
            std::filesystem::create_directories(suite + "/" + name);
            std::ofstream(suite + "/" + name + "/" + audioName) << "not audio";
            document += "<LOOP  NAME=\"" + name + "\"  AUDIOFILENAME=\"" + name + "\" >\n</LOOP>\n";
        }
        document += "</LOOPSUITE>\n";
        std::ofstream(suite + "/data.xml") << document;
        return load();
    }
    std::unique_ptr<LoopSuite> load()
    {
        ObjectFileArchive archive((suite + "/data.xml").c_str());
        ArchiveElement root, element;
        if (!archive.openForRead(root) || !root.nextChild(element)) return nullptr;
        return LoopSuite::read(element, suite.c_str());
    }
    static std::vector<std::string> names(const LoopSuite& s)
    {
        std::vector<std::string> out;
        for (int i = 0; i < s.getLoopCount(); ++i)
            out.push_back(s.getLoop(i)->name.getText());
        return out;
    }
    std::string suite;
};
} // namespace

TEST_F(LoopSuiteTest, LoopsAreSortedByNameIgnoringCaseUnlessTheDocumentSaysNot)
{
    const std::vector<std::string> order = {"Drum", "bass", "Chords"};
    struct Case
    {
        const char* sort;
        std::vector<std::string> expected;
    };
    for (const Case& c : {Case{nullptr, {"bass", "Chords", "Drum"}}, Case{"1", {"bass", "Chords", "Drum"}},
                          Case{"0", order}})
    {
        auto s = makeSuite(order, c.sort);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(names(*s), c.expected) << (c.sort != nullptr ? c.sort : "absent");
        EXPECT_EQ(s->getClipCount(), 3);
        std::filesystem::remove_all(folder + "/Cat");
    }
}

TEST_F(LoopSuiteTest, CapitalAudioIsRenamedAndAMissingAudioStillGivesAClip)
{
    auto s = makeSuite({"Kick"}, nullptr, "Audio");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(std::filesystem::exists(suite + "/Kick/audio"));
    EXPECT_FALSE(std::filesystem::exists(suite + "/Kick/Audio"));
    std::filesystem::create_directories(suite + "/Empty");
    s->loadSuiteClips(suite.c_str());
    EXPECT_EQ(s->getClipCount(), 2);
    ASSERT_NE(s->findClipByName("Empty"), nullptr);
}

TEST_F(LoopSuiteTest, EditsOfLoops)
{
    auto s = makeSuite({"Kick", "Snare"}, "0");
    ASSERT_NE(s, nullptr);
    Loop* kick = s->findLoopByName("Kick");
    ASSERT_NE(kick, nullptr);

    // Duplicates with the unique flag take the next free number, with their own audio.
    ASSERT_NE(s->duplicateLoop(*kick, nullptr, false, true), nullptr);
    ASSERT_NE(s->duplicateLoop(*kick, nullptr, false, true), nullptr);
    EXPECT_EQ(names(*s), (std::vector<std::string>{"Kick", "Snare", "Kick_1", "Kick_2"}));
    EXPECT_TRUE(std::filesystem::exists(suite + "/Kick_2/audio"));

    // Renaming to a taken name changes nothing; a free name renames the loop and its folder.
    Loop* snare = s->findLoopByName("Snare");
    EXPECT_EQ(s->renameLoop(snare, "Kick", true), 0);
    EXPECT_EQ(snare->name.compare("Snare"), 0);
    EXPECT_EQ(s->renameLoop(snare, "Clap", true), 1);
    EXPECT_TRUE(std::filesystem::exists(suite + "/Clap/audio"));
    EXPECT_FALSE(std::filesystem::exists(suite + "/Snare"));

    // Moves swap neighbours and save at once; the first loop does not move up.
    EXPECT_EQ(s->moveLoopUp(s->getLoop(0)), 0);
    EXPECT_EQ(s->moveLoopDown(s->getLoop(0)), 1);
    auto reread = load();
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(names(*reread), (std::vector<std::string>{"Clap", "Kick", "Kick_1", "Kick_2"}));
    std::ifstream in(suite + "/data.xml");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("NAME=\"Suite\"  AUTHORINFO=\"\"  NDSSRT=\"0\""), std::string::npos) << text.str();

    // Removing the last loop of a clip with the flag deletes its folder.
    s->removeLoop(s->findLoopByName("Kick_2"), true);
    EXPECT_EQ(s->getLoopCount(), 3);
    EXPECT_FALSE(std::filesystem::exists(suite + "/Kick_2"));
}
