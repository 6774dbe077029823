/*
 * Checks a settings store that keeps values by scope name and key, in memory and in an XML file.
 * The first two tests write with PreferencesStore and read the result back as raw bytes, through
 * TinyXML and through a second store. Later ones load hand-written files, odd and broken, to pin
 * down what a load accepts and what it leaves alone. The last test uses the process-wide
 * functions, whose store and path outlive a single call, so its steps depend on their order.
 */
#include "foundation/ObjectArchive.h"
#include "foundation/PreferencesStore.h"
#include "foundation/WellKnownFolders.h"

#include "TempFolder.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <thread>
#include <vector>

// The comparison is byte for byte: two blanks before NAME and VALUE, one blank before the closing
// scope and root tags, and one after the final newline. A change in the writer's spacing fails
// here even if the XML still parses.
TEST(PreferencesStoreTest, WritesTheExactFile)
{
    TempFolder temp;
    PreferencesStore store;
    store.path = (temp / "prefs.xml").c_str();
    store.set("General", "ScaleScope", "2", false);
    ASSERT_TRUE(store.save());
    EXPECT_EQ("<HalcyraPreferences >\n"
              "<PROPERTIES_SCOPE  NAME=\"General\" >\n"
              "<NVP  NAME=\"ScaleScope\"  VALUE=\"2\" >\n"
              "</NVP>\n"
              " </PROPERTIES_SCOPE>\n"
              " </HalcyraPreferences>\n ",
              readTestFile(temp / "prefs.xml"));
}

TEST(PreferencesStoreTest, RoundTripsThroughAFile)
{
    TempFolder temp;
    const std::string path = temp / "User Settings.xml";
    {
        PreferencesStore store;
        store.path = path.c_str();
        store.set("General", "Startup", "C:\\Lib\\Pads", false);
        store.set("XjEngine", "ProgressiveSoundsourceLoading", "1", false);
        store.set("General", "Tricky", "a<b & \"c\"\nline two\r\n'x'", false);
        // The last argument writes the file at once. There is no save() call in this block, so
        // this line puts the earlier values on disk too, and it replaces the first Startup value
        // instead of adding a second one.
        store.set("General", "Startup", "/new/folder", true);
    }

    // The file is what TinyXML reads on its own.
    TiXmlDocument direct(path.c_str());
    // The encoding is given explicitly, so TinyXML does not have to detect it from the content.
    ASSERT_TRUE(direct.LoadFile(TIXML_ENCODING_LEGACY));
    const TiXmlElement* root = direct.FirstChildElement();
    ASSERT_STREQ("HalcyraPreferences", root->Value());
    EXPECT_STREQ("General", root->FirstChildElement()->Attribute("NAME"));

    PreferencesStore loaded;
    ASSERT_TRUE(loaded.load(path.c_str()));
    XjString value;
    EXPECT_EQ(1, loaded.get("General", "Startup", value));
    EXPECT_STREQ("/new/folder", value.getText());
    EXPECT_EQ(1, loaded.get("General", "Tricky", value));
    // Markup characters, both kinds of quote, a bare line feed and a CR LF pair must return
    // unchanged, so what the writer escapes the reader has to unescape in the same way.
    EXPECT_STREQ("a<b & \"c\"\nline two\r\n'x'", value.getText());
    EXPECT_EQ(1, loaded.get("XjEngine", "ProgressiveSoundsourceLoading", value));
    EXPECT_STREQ("1", value.getText());
    // Four set calls touched three keys in two scopes, and count is the number of scopes. Scopes
    // keep the order of their first use, which puts XjEngine at index 1.
    ASSERT_EQ(2, loaded.count);
    EXPECT_STREQ("XjEngine", loaded.scopeAt(1)->name.getText());
}

TEST(PreferencesStoreTest, GetSetAndRemove)
{
    PreferencesStore store;
    XjString out("untouched");
    EXPECT_EQ(0, store.get("General", "Missing", out));
    EXPECT_STREQ("untouched", out.getText());
    // With a fallback, get returns 1 for a missing key as well, so the result tells that out was
    // filled and not that the key is stored.
    EXPECT_EQ(1, store.get("General", "Missing", out, "fallback"));
    EXPECT_STREQ("fallback", out.getText());

    EXPECT_EQ(1, store.set("A", "x", "1", false));
    EXPECT_EQ(1, store.set("B", "y", "2", false));
    EXPECT_EQ(1, store.set("a", "x", "3", false)); // names are case-sensitive
    ASSERT_EQ(3, store.count);
    EXPECT_STREQ("a", store.scopeAt(2)->name.getText());
    store.removeScope("B");
    ASSERT_EQ(2, store.count);
    EXPECT_EQ(0, store.get("B", "y", out));
    // The value "3" went to scope "a", and removing "B" must not disturb its neighbours, so "A"
    // still holds "1".
    EXPECT_EQ(1, store.get("A", "x", out));
    EXPECT_STREQ("1", out.getText());
    EXPECT_FALSE(store.save()); // no path yet: nothing written
}

TEST(PreferencesStoreTest, ReadsTheFileAsWritten)
{
    TempFolder temp;
    const std::string path = temp / "p.xml";
    // One input gathers the irregular cases: CR LF line ends, another root name, a scope without
    // NAME, a pair without VALUE, a foreign element, a repeated key and a repeated scope.
    writeTestFile(
        path, "<QuenfoldDVQProperties >\r\n"
              "<PROPERTIES_SCOPE >\r\n<NVP  NAME=\"n\"  VALUE=\"v\" >\r\n</NVP>\r\n </PROPERTIES_SCOPE>\r\n"
              "<PROPERTIES_SCOPE  NAME=\"S\" >\r\n"
              "<NVP  NAME=\"novalue\" >\r\n</NVP>\r\n"
              "<OTHER  NAME=\"x\"  VALUE=\"y\" >\r\n</OTHER>\r\n"
              "<NVP  NAME=\"dup\"  VALUE=\"first\" >\r\n</NVP>\r\n"
              "<NVP  NAME=\"dup\"  VALUE=\"second\" >\r\n</NVP>\r\n"
              " </PROPERTIES_SCOPE>\r\n"
              "<PROPERTIES_SCOPE  NAME=\"S\" >\r\n</PROPERTIES_SCOPE>\r\n"
              " </QuenfoldDVQProperties>\r\n ");
    PreferencesStore store;
    ASSERT_TRUE(store.load(path.c_str()));
    // The second scope "S" is counted as an entry of its own and not merged into the first: the
    // nameless scope, "S" and "S" make 3.
    ASSERT_EQ(3, store.count);
    EXPECT_STREQ("", store.scopeAt(0)->name.getText());
    XjString out;
    EXPECT_EQ(1, store.get("", "n", out));
    EXPECT_STREQ("v", out.getText());
    EXPECT_EQ(0, store.get("S", "novalue", out));
    EXPECT_EQ(0, store.get("S", "x", out));
    EXPECT_EQ(1, store.get("S", "dup", out));
    EXPECT_STREQ("first", out.getText());
    // The first "S" has four child elements but yields two pairs. Neither the element without
    // VALUE nor the one called OTHER can be looked up.
    EXPECT_EQ(2, store.scopeAt(1)->pairs.count);

    // Saving writes the maker's root name.
    ASSERT_TRUE(store.save());
    // Position 0 means that nothing precedes the root element, not even an XML declaration. The
    // line end is a plain LF although the loaded file used CR LF.
    EXPECT_EQ(0u, readTestFile(path).find("<HalcyraPreferences >\n"));
}

TEST(PreferencesStoreTest, BadFilesKeepTheValues)
{
    TempFolder temp;
    PreferencesStore store;
    store.set("General", "Keep", "me", false);
    // The truncated entry names the same scope and key that the store already holds. A load that
    // applied pairs while still parsing could damage "me" before it noticed the error.
    const std::string bad[] = {
        "",
        "<HalcyraPreferences >\n<PROPERTIES_SCOPE  NAME=\"General\" >\n<NVP  NAME=\"Keep\"  VAL", // truncated
        "<OtherRoot >\n</OtherRoot>\n ",
        std::string(300, '<'),
        "\x01\x02 binary",
    };
    int n = 0;
    for (const std::string& bytes : bad)
    {
        const std::string path = temp / ("bad" + std::to_string(n++) + ".xml");
        writeTestFile(path, bytes);
        EXPECT_FALSE(store.load(path.c_str())) << bytes;
        EXPECT_EQ(path, store.path.getText()); // the path is taken even so
        XjString out;
        EXPECT_EQ(1, store.get("General", "Keep", out));
        EXPECT_STREQ("me", out.getText());
        EXPECT_EQ(bytes, readTestFile(path)); // loading never writes
    }
    // The failed load still moves store.path to missing.xml, so the save below creates that file
    // and the second store can load it.
    EXPECT_FALSE(store.load((temp / "missing.xml").c_str()));
    EXPECT_FALSE(std::filesystem::exists(temp / "missing.xml"));

    // The next save replaces the unreadable file with the values the store holds.
    ASSERT_TRUE(store.save());
    PreferencesStore reloaded;
    ASSERT_TRUE(reloaded.load((temp / "missing.xml").c_str()));
    XjString out;
    EXPECT_EQ(1, reloaded.get("General", "Keep", out));

    // A save that cannot be written leaves the old file in place.
    std::filesystem::create_directories(temp / "locked.xml");
    // A directory stands where the file should go, so the write fails whatever the permissions
    // are.
    store.path = (temp / "locked.xml").c_str();
    EXPECT_FALSE(store.save());
    EXPECT_TRUE(std::filesystem::is_directory(temp / "locked.xml"));
}

TEST(PreferencesStoreTest, ProcessWideStore)
{
    // Without a load, the first use reads "preferences.xml" in the maker's shared data folder.
    XjString out("x");
    EXPECT_EQ(0, getPreference("General", "Nothing", out));
    EXPECT_STREQ("x", out.getText());
    EXPECT_EQ(1, getPreference("General", "Nothing", out, "default"));
    EXPECT_STREQ("default", out.getText());
    EXPECT_EQ(1, setPreference("General", "Saved", "yes", true));
    XjString shared;
    getSharedDataPath(shared, kMakerFolderName, false);
    EXPECT_NE(std::string::npos,
              readTestFile(std::string(shared.getText()) + "/preferences.xml").find("Saved"));

    TempFolder temp;
    const std::string path = temp / "Defaults/User Settings.xml";
    // The load fails but the path is taken, so the saves below go to this file and no longer to
    // the shared folder.
    EXPECT_FALSE(loadPreferences(path.c_str())); // missing: created by the first save
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back(
            [t]
            {
                // Each thread writes its own key, t0 to t3, in one common scope, counting from 0
                // to 49. After the join each key must hold its last value, which is why t3 reads
                // "49" below. Passing false keeps file writes out of the race.
                for (int i = 0; i < 50; ++i)
                    setPreference("Threads", ("t" + std::to_string(t)).c_str(), std::to_string(i).c_str(),
                                  false);
            });
    for (auto& w : writers)
        w.join();
    EXPECT_FALSE(savePreferences()); // its folder does not exist
    std::filesystem::create_directories(temp / "Defaults");
    EXPECT_TRUE(savePreferences());
    PreferencesStore reloaded;
    ASSERT_TRUE(reloaded.load(path.c_str()));
    EXPECT_EQ(1, reloaded.get("Threads", "t3", out));
    EXPECT_STREQ("49", out.getText());
    // This value was set before the path changed. Finding it in the new file shows that the failed
    // load did not empty the store.
    EXPECT_EQ(1, reloaded.get("General", "Saved", out));
}
