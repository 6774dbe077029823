// The remote-control service on an in-process instance with its editor open: a client gets part 1's
// browser list, loads an entry of it and steps to the next, and part 1 then plays what it chose.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/BrowserEditorSupport.h"

#include "control/remote/tests/RemoteTestClient.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "plugin/MasterRemoteControl.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** The name of a type-0 reply (part information) for part, or "" for any other reply. */
std::string partInfoName(const std::vector<uint8_t>& reply, int part)
{
    if (reply.size() < 5 || reply[1] != 0 || (reply[3] & 0x7F) != part) return {};
    return std::string(reinterpret_cast<const char*>(&reply[4]));
}
} // namespace

class RemoteBrowserEditorTest : public InProcessEditorTest
{
protected:
    void TearDown() override
    {
        InProcessEditorTest::TearDown();
        releasePatchIndexes();
    }
    /** Ticks the editor as its host's idle does until part 1 shows patch name (bounded); its last name. */
    std::string tickUntilPartPlays(KestrinVST3_Editor& editor, SynthEnginePane& partEditor, const char* name)
    {
        auto& part = *static_cast<KestrinEngine*>(master().getPart(0));
        XjString loaded;
        for (int i = 0; i < 500; ++i)
        {
            editor.editorTick();
            waitForPartLoads(partEditor);
            part.getPatchIdentity(loaded, nullptr);
            if (std::string(loaded.getText()) == name) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return loaded.getText();
    }
    /** Reads replies (bounded) until part 1's information names name; false when it never does. */
    static bool awaitPartInfo(RemoteTestClient& client, const char* name)
    {
        for (int i = 0; i < 200; ++i)
        {
            const std::vector<uint8_t> reply = client.readReply();
            if (reply.empty()) return false;
            if (partInfoName(reply, 0) == name) return true;
        }
        return false;
    }
    std::unique_ptr<SimpleProjectObjectIndex> index;
};

TEST_F(RemoteBrowserEditorTest, ClientListsPartOnesPatchesLoadsOneAndStepsToTheNext)
{
    // A library of two patches that sound apart: a sine and a saw.
    namespace fs = std::filesystem;
    const fs::path folder = makeTempFolder("nimbra-remote-browser-editor");
    const fs::path library = folder / "Patches" / "Factory" / "Core Library";
    fs::create_directories(library / "Keys");
    ASSERT_TRUE(loadListeningSine());
    const auto part = [this] { return static_cast<KestrinEngine*>(master().getPart(0)); };
    ASSERT_EQ(part()->savePatchFile((library / "Keys" / "Pure Sine.prt_nbr").c_str(), "Nimbra"), 1);
    // A fresh part for the saw: a patch keeps the name it was first stored under.
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine& m)
                          { makeListeningSaw(*static_cast<KestrinEngine*>(m.getPart(0))); }));
    ASSERT_EQ(part()->savePatchFile((library / "Keys" / "Bright Saw.prt_nbr").c_str(), "Nimbra"), 1);
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine&) {}));
    index = makeCorePatchIndex(library);
    SynthPartBrowserPane::setPatchIndex(index.get());

    // The editor opens on part 1, whose browser lists the library.
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* pane = editor->getMasterPane();
    pane->selectTab(0);
    auto* partEditor = dynamic_cast<SynthEnginePane*>(pane->getPartPane(0));
    ASSERT_NE(partEditor, nullptr);
    SynthPartBrowserPane* browser = partEditor->getPartBrowser();
    ASSERT_NE(browser, nullptr);
    browser->runQuery(0, true);
    ASSERT_TRUE(browser->waitForQuery(10000));
    ASSERT_EQ(browser->getList()->getList()->getLineCount(), 2);

    // A client connects: after the greeting, the part information and the values come the lists.
    MasterRemoteControl remote(master(), nullptr);
    ASSERT_TRUE(remote.start(0));
    RemoteTestClient client(remote.getPort());
    ASSERT_TRUE(client.ok);
    ASSERT_EQ(client.read(4), (std::vector<uint8_t>{4, 4, 0x0A, 4}));
    for (int i = 0; i < 8 + 406; ++i)
        ASSERT_FALSE(client.readReply().empty()) << "reply " << i;
    std::vector<std::string> names;
    for (int i = 0; i < 100 && names.size() < 2; ++i)
    {
        const std::vector<uint8_t> reply = client.readReply();
        ASSERT_FALSE(reply.empty()) << "part 1's list never came";
        if (reply[1] != 3 || reply[3] != 0) continue; // the multi list, other parts' lists
        EXPECT_EQ(reply[4], names.empty() ? 1 : 0) << "only the first entry is flagged";
        names.emplace_back(reinterpret_cast<const char*>(&reply[5]));
    }
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::vector<std::string>{"Bright Saw", "Pure Sine"}));

    // The client loads the sine's entry: part 1 plays a sine, and the client hears of the new patch.
    const uint8_t sineRow = names[0] == "Pure Sine" ? 0 : 1;
    client.write({0x08, 0x0A, 0, sineRow});
    EXPECT_EQ(tickUntilPartPlays(*editor, *partEditor, "Pure Sine"), "Pure Sine");
    EXPECT_TRUE(awaitPartInfo(client, "Pure Sine"));
    const Vst3HostRenderResult sine = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);

    // "Next" from there is the saw (the list wraps around): brighter, at the same pitch.
    client.write({0x06, 0x0A, 0});
    EXPECT_EQ(tickUntilPartPlays(*editor, *partEditor, "Bright Saw"), "Bright Saw");
    EXPECT_TRUE(awaitPartInfo(client, "Bright Saw"));
    const Vst3HostRenderResult saw = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
    window.close();

    EXPECT_GT(rmsLevel(sine.left, framesOf(0.15), framesOf(0.2)), 1e-3);
    EXPECT_GT(rmsLevel(saw.left, framesOf(0.15), framesOf(0.2)), 1e-3);
    EXPECT_NEAR(dominantFrequency(sine.left, framesOf(0.1), framesOf(0.25)), 440.0, 5.0);
    EXPECT_NEAR(dominantFrequency(saw.left, framesOf(0.1), framesOf(0.25)), 440.0, 5.0);
    const double sineCentroid = spectralCentroid(sine.left, framesOf(0.1), framesOf(0.25));
    const double sawCentroid = spectralCentroid(saw.left, framesOf(0.1), framesOf(0.25));
    EXPECT_LT(sineCentroid, 700.0);
    EXPECT_GT(sawCentroid, 2.0 * sineCentroid) << "the saw's harmonics lift the centroid";
    fs::remove_all(folder);
}
