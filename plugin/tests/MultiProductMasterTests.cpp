// The product master: its texts and folders, the remote-control switch and
// the installation of add-on effect files.

#include "foundation/ObjectArchive.h"
#include "foundation/WellKnownFolders.h"
#include "plugin/KestrinMasterEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace fs = std::filesystem;

/** Counts the starts and stops of the remote-control service. */
class CountingMaster : public KestrinMasterEngine
{
public:
    CountingMaster() : KestrinMasterEngine(nullptr) {}
    int starts = 0;
    int stops = 0;

protected:
    // Reports success without starting a service, so the master regards the remote control as
    // running and later calls the stop below.
    bool startRemoteControl() override
    {
        ++starts;
        return true;
    }
    void stopRemoteControl() override { ++stops; }
};

// Binary, for exact comparison; a missing file reads as an empty string.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

TEST(MultiProductMaster, ProductTextsAndFolders)
{
    KestrinMasterEngine master(nullptr);
    XjString name, version, extension, folder, multiWord, library;
    int kind = 0;
    EXPECT_EQ(master.getProductInfo(&name, &version, &extension, &folder, &kind, &multiWord, &library), 1);
    EXPECT_STREQ(name.getText(), "Nimbra");
    EXPECT_STREQ(version.getText(), "2.8.7c");
    EXPECT_STREQ(extension.getText(), "nbr");
    EXPECT_STREQ(multiWord.getText(), " multi");
    EXPECT_STREQ(library.getText(), "Nimbra");
    EXPECT_EQ(kind, 1);

    XjString shared;
    getSharedDataPath(shared, "Halcyra", false);
    // Compared as paths rather than texts, so a doubled separator makes no difference.
    EXPECT_EQ(fs::path(folder.getText()), fs::path(shared.getText()) / "HOARD" / "Nimbra");
    XjString path;
    master.getDefaultMultiPath(path, 0);
    EXPECT_EQ(fs::path(path.getText()), fs::path(folder.getText()) / "Defaults" / "default multi.mlt_nbr");
    // Part 7's ids start at 21214 and follow one another: 21214 + 2935 = 24149.
    EXPECT_EQ(master.toFlatId(7, 0), 21214);
    EXPECT_EQ(master.toFlatId(7, 2935), 24149);
}

TEST(MultiProductMaster, RemoteControlFollowsThePersistedSetting)
{
    // The last argument of setParameter tells whether the change is persisted. The switch needs no
    // initialize.
    CountingMaster master;
    // Changes that are not persisted do not switch the service.
    master.setParameter(KestrinMasterEngine::kRemoteControlId, 1.0f, 0, 0);
    EXPECT_EQ(master.starts, 0);
    // Persisted, but so close to zero that it still counts as off. The 0.5 below counts as on.
    master.setParameter(KestrinMasterEngine::kRemoteControlId, 0.005f, 0, 1);
    EXPECT_EQ(master.starts, 0);
    master.setParameter(KestrinMasterEngine::kRemoteControlId, 0.5f, 0, 1);
    // Already on since the line before, so the service must not be started a second time.
    master.setParameter(KestrinMasterEngine::kRemoteControlId, 1.0f, 0, 1);
    EXPECT_EQ(master.starts, 1);
    EXPECT_TRUE(master.isRemoteControlRunning());
    master.setParameter(KestrinMasterEngine::kRemoteControlId, 0.0f, 0, 1);
    EXPECT_EQ(master.stops, 1);
    EXPECT_FALSE(master.isRemoteControlRunning());
    master.setParameter(KestrinMasterEngine::kRemoteControlId, 0.0f, 0, 0);
    EXPECT_EQ(master.stops, 1);
}

TEST(MultiProductMaster, InstallFileIfNewer)
{
    // The name is fixed, so remains of an interrupted run are removed first; a destination left
    // over would spoil the case of the missing file.
    const fs::path folder = fs::temp_directory_path() / "nimbra-install-test";
    fs::remove_all(folder);
    const fs::path source = folder / "source" / "Chorus.db";
    const fs::path destination =
        folder / "Settings Library" / "Presets" / "Factory" / "Effects" / "Chorus.db";
    fs::create_directories(source.parent_path());
    std::ofstream(source) << "new content";

    // Missing: copied, folders created.
    EXPECT_TRUE(KestrinMasterEngine::installFileIfNewer(source.c_str(), destination.c_str()));
    EXPECT_EQ(readFile(destination), "new content");

    // Newer destination: left alone.
    std::ofstream(destination) << "user's newer copy";
    // The times are set by hand, an hour apart, because files written in quick succession may
    // carry the same time.
    fs::last_write_time(destination, fs::last_write_time(source) + std::chrono::hours(1));
    // True although nothing is copied: the result says that the destination is in order, not that
    // it was replaced.
    EXPECT_TRUE(KestrinMasterEngine::installFileIfNewer(source.c_str(), destination.c_str()));
    EXPECT_EQ(readFile(destination), "user's newer copy");

    // Older destination: replaced.
    fs::last_write_time(destination, fs::last_write_time(source) - std::chrono::hours(1));
    EXPECT_TRUE(KestrinMasterEngine::installFileIfNewer(source.c_str(), destination.c_str()));
    EXPECT_EQ(readFile(destination), "new content");

    // A missing source changes nothing.
    EXPECT_FALSE(KestrinMasterEngine::installFileIfNewer((folder / "none.db").c_str(), destination.c_str()));
    EXPECT_EQ(readFile(destination), "new content");
    fs::remove_all(folder);
}

namespace
{
/** The text with the content of every part element left out (the master's own share of the multi). */
std::string withoutPartContents(std::string text)
{
    // Finds each part element by plain text search. The end tag begins with "</", so it is never
    // taken for the next start.
    for (size_t at = text.find("<SynthSubEngine"); at != std::string::npos;
         at = text.find("<SynthSubEngine", at + 1))
    {
        const size_t end = text.find("</SynthSubEngine>", at);
        if (end == std::string::npos) break;
        // "<SynthSubEngine" has 15 characters and stays, as does the end tag. The attributes
        // between them go too, so the result serves for comparison only and is no longer well
        // formed.
        text.erase(at + 15, end - at - 15);
    }
    return text;
}

/** What a fresh master saves after reading saved. */
std::string savedAfterRestoring(const XjString& saved)
{
    // A second instance, so that nothing can survive from the first except through the text.
    KestrinMasterEngine master(nullptr);
    master.initialize(nullptr);
    EXPECT_EQ(master.setChunk(saved.getText(), static_cast<int>(saved.getLength())), 1);
    XjString again;
    master.getChunk(again);
    return again.getText();
}
} // namespace

TEST(MultiProductMaster, RestoredMultiSavesTheSameMasterBytes)
{
    KestrinMasterEngine first(nullptr);
    first.initialize(nullptr);
    first.setParameter(115, 0.3f);
    // About 0.18, a value that is not a round number, to be carried through the text unchanged.
    first.setParameter(ZuzavUvivurEngine::kChannelId + 3, 0.02f * 9);
    XjString saved;
    first.getChunk(saved);
    const std::string again = savedAfterRestoring(saved);
    EXPECT_EQ(withoutPartContents(again), withoutPartContents(saved.getText()));
    // Every part writes its patch into its element.
    EXPECT_GT(again.size(), withoutPartContents(again).size() + 8 * 1000);
}

TEST(MultiProductMaster, RestoredMultiSavesTheSameBytes)
{
    KestrinMasterEngine first(nullptr);
    first.initialize(nullptr);
    XjString saved;
    first.getChunk(saved);
    // Here the parts' contents are compared as well, for an instance left as it was initialized.
    EXPECT_EQ(savedAfterRestoring(saved), saved.getText());
}

namespace
{
/** text with every float bit pattern inside the parts' elements replaced by a value of its own in 0.05..0.95,
    so that an attribute a read loses shows as the default it takes instead. */
std::string withVariedPartValues(std::string text)
{
    // A fixed seed gives the same values in each run, so a reported id can be looked into again.
    uint32_t seed = 12345;
    const auto isHexDigit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (size_t at = text.find("<SynthSubEngine"); at != std::string::npos;
         at = text.find("<SynthSubEngine", at))
    {
        const size_t end = text.find("</SynthSubEngine>", at);
        if (end == std::string::npos) break;
        // A value is taken for a float when exactly eight hex digits stand between its quotes:
        // "3f800000" is replaced, "12" is left alone.
        for (size_t q = text.find("=\"", at); q != std::string::npos && q < end; q = text.find("=\"", q + 1))
        {
            const size_t value = q + 2;
            const auto first = text.begin() + static_cast<long>(value);
            // The size is tested first, so that the closing quote at value + 8 can be read without
            // running past the text.
            if (value + 9 > text.size() || text[value + 8] != '"' ||
                !std::all_of(first, first + 8, isHexDigit))
                continue;
            // The unsigned product wraps at 32 bits by design. The upper 24 bits, which a float
            // holds exactly, become a fraction below 1. The first step gives 87628868, of which
            // 342300 remains after the shift, a fraction of 0.0204 and so a value of about 0.068.
            seed = seed * 1664525u + 1013904223u;
            const float varied = 0.05f + 0.9f * static_cast<float>(seed >> 8) / 16777216.0f;
            char digits[9];
            std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(floatToBits(varied)));
            // Eight characters replace eight, so the end found above stays valid through the loop.
            text.replace(value, 8, digits);
        }
        at = end;
    }
    return text;
}

/** text with the attributes of every start tag in reverse order. */
std::string withAttributesReversed(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        // Only "<" followed by a letter opens a start tag. End tags, declarations and text are
        // copied as they are.
        if (text[i] != '<' || i + 1 >= text.size() || !std::isalpha(static_cast<unsigned char>(text[i + 1])))
        {
            out += text[i++];
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])) && text[j] != '>' &&
               text[j] != '/')
            ++j;
        out.append(text, i, j - i);
        std::vector<std::string> attributes;
        while (j < text.size())
        {
            while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j])))
                ++j;
            if (j >= text.size() || text[j] == '>' || text[j] == '/') break;
            // An attribute reaches from its name to its closing quote, so spaces, slashes or ">"
            // inside the value do not cut it short.
            const size_t open = text.find('"', j);
            const size_t close = text.find('"', open + 1);
            attributes.push_back(text.substr(j, close + 1 - j));
            j = close + 1;
        }
        std::reverse(attributes.begin(), attributes.end());
        // The spaces on both sides keep neighbours apart: <A x="1" y="2"> becomes <A y="2"  x="1"
        // >. Extra white space between attributes means nothing in XML.
        for (const std::string& attribute : attributes)
            out += " " + attribute + " ";
        // Goes on at the ">" or "/", which the outer loop then copies.
        i = j;
    }
    return out;
}

/** Every stored value of the master and of each of its parts. */
std::vector<std::pair<int, float>> storedValues(KestrinMasterEngine& master)
{
    // The master's ids come first, then the parts' flat ids in order, so two such lists can be
    // compared index by index.
    std::vector<std::pair<int, float>> values;
    for (int id = 0; id < master.getParameterCount(); ++id)
        values.emplace_back(id, master.getParameter(id));
    for (int part = 0; part < 8; ++part)
        for (int id = 0; id < master.getPart(part)->getParameterCount(); ++id)
            values.emplace_back(master.toFlatId(part, id), master.getPart(part)->getParameter(id));
    return values;
}
} // namespace

/** The starting multi read as written and a copy whose attributes are in reverse order give every part the
    same values and save the same document. */
TEST(MultiProductMaster, StartingMultiReadsTheSameInAnyAttributeOrder)
{
    XjString fresh;
    {
        KestrinMasterEngine maker(nullptr);
        maker.initialize(nullptr);
        maker.getChunk(fresh);
    }
    const std::string written = withVariedPartValues(fresh.getText());
    // Makes sure that some values were really replaced; otherwise the test would compare little
    // but defaults.
    ASSERT_NE(written, std::string(fresh.getText()));
    const std::string reversed = withAttributesReversed(written);

    KestrinMasterEngine starting(nullptr);
    starting.initialize(nullptr);
    XjString path;
    // loadDefaultMulti takes no path, so the varied text has to stand where the product looks for
    // its default multi.
    starting.getDefaultMultiPath(path, 0);
    fs::create_directories(fs::path(path.getText()).parent_path());
    {
        // The inner block closes the stream, so the whole text is in the file before it is loaded.
        std::ofstream file(path.getText(), std::ios::binary);
        file << written;
    }
    ASSERT_EQ(starting.loadDefaultMulti(1), 1);
    // Removed as soon as it is loaded, so that instances made later do not start from the varied
    // values.
    fs::remove(path.getText());

    KestrinMasterEngine restored(nullptr);
    restored.initialize(nullptr);
    // The length includes the terminating zero here, while the other tests leave it out; setChunk
    // takes both.
    ASSERT_EQ(restored.setChunk(reversed.c_str(), static_cast<int>(reversed.size()) + 1), 1);

    const auto expected = storedValues(starting);
    const auto got = storedValues(restored);
    ASSERT_EQ(got.size(), expected.size());
    int differences = 0;
    // Bit patterns are compared, so even 0 and -0 differ. Each difference is counted, but only the
    // first ten are printed.
    for (size_t i = 0; i < got.size(); ++i)
        if (floatToBits(got[i].second) != floatToBits(expected[i].second) && ++differences <= 10)
            ADD_FAILURE() << "id " << got[i].first << ": " << got[i].second << " against "
                          << expected[i].second;
    EXPECT_EQ(differences, 0);

    XjString savedStarting, savedRestored;
    starting.getChunk(savedStarting);
    restored.getChunk(savedRestored);
    EXPECT_EQ(std::string(savedRestored.getText()), std::string(savedStarting.getText()));
}
