#pragma once

// The fixture of the real-editor tests that publish a user library and install it elsewhere: an instance's
// parts, and what a part plays beside what a reference played.

#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/IndexedEditorTest.h"

#include "engine/part/SynthEngine.h"
#include "plugin/vst3/Vst3Processor.h"

#include <filesystem>
#include <string>
#include <vector>

class PublishedLibraryEditorTest : public IndexedEditorTest
{
protected:
    /** The part engine of part (0..7) of instance; null when there is none. */
    static SynthEngine* partOf(Vst3HostPlugin& instance, int part)
    {
        auto* processor = dynamic_cast<VST3_Processor*>(instance.getComponent());
        auto* engine =
            processor != nullptr ? dynamic_cast<ZuzavUvivurEngine*>(processor->getEngine()) : nullptr;
        return engine != nullptr ? dynamic_cast<SynthEngine*>(engine->getPart(part)) : nullptr;
    }
    /**
        Saves part 1 of the instance as "<name> Sine" in the folder "Leads" of the user patch library
        "<name> Sounds" and indexes it; the library's folder, empty when the save failed (reported).
    */
    std::filesystem::path savePartOneInUserLibrary(const std::string& name)
    {
        XjString data;
        KestrinEngine::getProductDataFolder(data);
        const std::string title = name + " Sounds";
        const std::filesystem::path library =
            std::filesystem::path(data.getText()) / "Settings Library" / "Patches" / title;
        std::filesystem::create_directories(library / "Leads");
        SynthEngine* part = partOf(*plugin, 0);
        const std::filesystem::path patch = library / "Leads" / (name + " Sine.prt_nbr");
        if (part == nullptr || part->savePatchFile(patch.c_str(), title.c_str()) != 1)
        {
            ADD_FAILURE() << "part 1 was not saved into " << title;
            return {};
        }
        buildIndexes();
        return library;
    }
    /** The listening note (A4, 0.4 s) on the channel of part. */
    static std::vector<Vst3HostNote> noteOfPart(int part)
    {
        return {{0, int(framesAt(0.4)), 69, 0.8f, part}};
    }
    /** The listening note played by part of instance. */
    static Vst3HostRenderResult listen(Vst3HostPlugin& instance, int part = 0)
    {
        return renderNotes(instance, noteOfPart(part), framesAt(0.5), kListenBlock);
    }
    /** Level (within 0.5 dB) and pitch (within 2 Hz) of what part of instance plays, beside reference. */
    static void expectPlaysAs(const Vst3HostRenderResult& reference, Vst3HostPlugin& instance, int part,
                              const char* where)
    {
        const Vst3HostRenderResult heard = listen(instance, part);
        const double level = rmsLevel(heard.left, framesOf(0.15), framesOf(0.3));
        const double expected = rmsLevel(reference.left, framesOf(0.15), framesOf(0.3));
        ASSERT_GT(expected, 1e-3);
        EXPECT_NEAR(toDecibels(level / expected), 0.0, 0.5) << where;
        EXPECT_NEAR(dominantFrequency(heard.left, framesOf(0.1), framesOf(0.25)),
                    dominantFrequency(reference.left, framesOf(0.1), framesOf(0.25)), 2.0)
            << where;
    }
};
