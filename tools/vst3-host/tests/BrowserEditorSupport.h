#pragma once

// What the browser tests in the real editor share: a factory library holding the listening sine, and
// the check that part 1 plays it after a load from a browser.

#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/ListeningSupport.h"
#include "tools/vst3-host/tests/ListeningTables.h"

#include "content/index/IndexFileRewrites.h"
#include "content/index/SimpleLibraryObjectIndex.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "platform/gui/CFrame.h"
#include "plugin/KestrinEngine.h"
#include "plugin/ProjectObjectIndex.h"
#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/vst3/Vst3Editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

/**
    Writes the factory library "Core Library" below root with two patches of part's present sound,
    "Clean Sine Tone" and "Other Keys" (in "Keys"); answers the library's folder.
*/
inline std::filesystem::path writeSineLibrary(KestrinEngine& part, const std::filesystem::path& root)
{
    const std::filesystem::path library = root / "Patches" / "Factory" / "Core Library";
    std::filesystem::create_directories(library / "Keys");
    EXPECT_EQ(part.savePatchFile((library / "Keys" / "Clean Sine Tone.prt_nbr").c_str(), "Nimbra"), 1);
    EXPECT_EQ(part.savePatchFile((library / "Keys" / "Other Keys.prt_nbr").c_str(), "Nimbra"), 1);
    return library;
}

/** Tests that follow in this process start without the patch index and the builder a test installed. */
inline void releasePatchIndexes()
{
    SynthPartBrowserPane::setPatchIndex(nullptr);
    ZuzavUvivurEngine::releaseSearchIndexes();
    ObjectIndexBuilder::setInstance(nullptr);
}

/** Waits (bounded) until the part editor's background loads ended. */
inline void waitForPartLoads(SynthEnginePane& partEditor)
{
    partEditor.idle();
    for (int i = 0; i < 1000 && partEditor.getBusyIndicator()->isVisible(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        partEditor.idle();
    }
}

/** A patch index over the one library named name at library. */
inline std::unique_ptr<SimpleProjectObjectIndex> makePatchIndex(const std::filesystem::path& library, const char* name)
{
    SimpleProjectObjectIndex::LibraryList libraries;
    LibraryIndexOptions options;
    options.libraryName = name;
    libraries.push_back(std::make_unique<SimpleLibraryObjectIndex>(library.c_str(), "prt_nbr", options));
    return std::make_unique<SimpleProjectObjectIndex>(std::move(libraries), -1);
}

/** A patch index over the one factory library "Core Library" at library. */
inline std::unique_ptr<SimpleProjectObjectIndex> makeCorePatchIndex(const std::filesystem::path& library)
{
    return makePatchIndex(library, "Core Library");
}

/**
    Writes the sine library below folder (writeSineLibrary) and hands the part browsers a patch index over it;
    the index is the caller's, kept until the instance is gone, then released with releasePatchIndexes.
*/
inline std::unique_ptr<SimpleProjectObjectIndex> givePartBrowsersASineLibrary(KestrinEngine& part,
                                                                            const std::filesystem::path& folder)
{
    auto index = makeCorePatchIndex(writeSineLibrary(part, folder));
    SynthPartBrowserPane::setPatchIndex(index.get());
    return index;
}

/** A patch index over the factory library "Core Library" at factory and the user's library "My Sounds" at user. */
inline std::unique_ptr<SimpleProjectObjectIndex> makeCoreAndUserPatchIndex(const std::filesystem::path& factory,
                                                                           const std::filesystem::path& user)
{
    SimpleProjectObjectIndex::LibraryList libraries;
    LibraryIndexOptions factoryOptions;
    factoryOptions.libraryName = "Core Library";
    libraries.push_back(std::make_unique<SimpleLibraryObjectIndex>(factory.c_str(), "prt_nbr", factoryOptions));
    LibraryIndexOptions userOptions;
    userOptions.libraryName = "My Sounds";
    libraries.push_back(std::make_unique<SimpleLibraryObjectIndex>(user.c_str(), "prt_nbr", userOptions));
    return std::make_unique<SimpleProjectObjectIndex>(std::move(libraries), -1);
}

/** The attribute text ("name=value;" pairs) stored in the object file at path; empty when none was read. */
inline std::string attributeTextOf(const std::filesystem::path& path)
{
    XjString attributes;
    int start = 0, end = 0;
    if (!readAttributeTextFromFile(path.c_str(), attributes, start, end) || attributes.getText() == nullptr) return {};
    return attributes.getText();
}

/** after plays the sine at the listening key's pitch, and differs from before. */
inline void expectTheSineAfterTheLoad(const Vst3HostRenderResult& before, const Vst3HostRenderResult& after)
{
    const double level = rmsLevel(after.left, framesOf(0.15), framesOf(0.2));
    EXPECT_GT(level, 1e-3);
    EXPECT_NEAR(dominantFrequency(after.left, framesOf(0.1), framesOf(0.25)), 440.0, 5.0);
    double difference = 0.0;
    for (size_t i = framesOf(0.15); i < framesOf(0.35) && i < before.left.size() && i < after.left.size(); ++i)
        difference = std::max(difference, double(std::abs(after.left[i] - before.left[i])));
    EXPECT_GT(difference, 1e-3) << "the part played the same before the load";
}

/** Sends the standalone program's share command to plugin's processor and lets editor take it. */
inline void sendStandaloneShareCommand(Vst3HostPlugin& plugin, KestrinVST3_Editor& editor)
{
    static const Steinberg::uint8 bytes[10] = {0xF0, 0x00, 0x96, 0x97, 0x01, 0x00, 0x00, 0x00, 0x00, 0xF7};
    Steinberg::Vst::Event event{};
    event.type = Steinberg::Vst::Event::kDataEvent;
    event.data.type = Steinberg::Vst::DataEvent::kMidiSysEx;
    event.data.size = sizeof(bytes);
    event.data.bytes = bytes;
    plugin.getEvents().add(event);
    ASSERT_EQ(plugin.process(kListenBlock), Steinberg::kResultOk);
    for (int i = 0; i < 3; ++i)
    {
        editor.editorTick();
        editor.getMasterPane()->idle();
    }
}

/**
    Shows part 1's editor with its Browser page in the open editor and runs the browser's first query;
    the browser with its rows, null when something failed (reported).
*/
inline SynthPartBrowserPane* showPartOneBrowser(KestrinVST3_Editor& editor)
{
    KestrinMasterPane* top = editor.getMasterPane();
    if (top == nullptr)
    {
        ADD_FAILURE() << "the editor has no master pane";
        return nullptr;
    }
    top->selectTab(0);
    auto* partEditor = dynamic_cast<SynthEnginePane*>(top->getPartPane(0));
    if (partEditor == nullptr)
    {
        ADD_FAILURE() << "part 1 has no editor";
        return nullptr;
    }
    partEditor->selectTab(SynthEnginePane::kBrowserPage, false);
    auto* browser = dynamic_cast<SynthPartBrowserPane*>(partEditor->getBuiltPage(SynthEnginePane::kBrowserPage));
    if (browser == nullptr)
    {
        ADD_FAILURE() << "part 1's Browser page holds no browser";
        return nullptr;
    }
    CFrame* frame = editor.getFrame();
    frame->idle();
    browser->runQuery(0, true);
    if (!browser->waitForQuery(10000))
    {
        ADD_FAILURE() << "the browser's query did not end";
        return nullptr;
    }
    frame->idle();
    return browser;
}
