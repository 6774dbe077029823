// A part's soundsource load runs with the part's undo history suppressed: nothing the load
// changes becomes an undo step, and the load cannot clear the part's modified flag.

#include "engine/part/UndoManager.h"
#include "engine/part/tests/NoteTestPart.h"
#include "engine/part/tests/SoundsourceLoadTestSupport.h"

#include <atomic>

namespace
{
/** A sample database that notes whether the undo history was suppressed when the load released idle streams. */
class SuppressionProbe : public FakeSampleService
{
public:
    explicit SuppressionProbe(UndoManager& history) : history(history) {}
    void releaseUnused() override
    {
        FakeSampleService::releaseUnused();
        ++(history.isSuppressed() ? suppressed : recording);
        if (history.isSuppressed()) part->setModified(0);
    }

    UndoManager& history;
    SynthEngine* part = nullptr;
    std::atomic<int> suppressed{0};
    std::atomic<int> recording{0};
};
} // namespace

using SoundsourceLoadUndo = NoteFixture;

TEST_F(SoundsourceLoadUndo, LoadRunsWithThePartsHistorySuppressed)
{
    UndoManager history;
    part->setUndoManager(&history);
    SuppressionProbe service(history);
    service.part = part.get();
    part->setSampleLoadService(&service);
    part->setModified(1);

    XjString releaseName;
    part->getSoundsourceLoader()->loadLayerSoundsource(1, makeEntry("Piano"), nullptr, false, true, releaseName);
    ASSERT_TRUE(waitFor([&] { return part->getSoundsourceLoader()->getSlotMultisample(1, 0) != nullptr; }));
    // The load goes on after it fills the slot (the layer's wheels): the service lives until it ends.
    ASSERT_TRUE(waitFor([&] { return part->getSoundsourceLoader()->getLoadManager()->isBusy() == 0; }));

    EXPECT_GT(service.suppressed.load(), 0) << "the load's slot clearing ran while recording was suppressed";
    EXPECT_EQ(service.recording.load(), 0);
    EXPECT_FALSE(history.isSuppressed()) << "recording resumes after the load";
    EXPECT_EQ(part->isModified(), 1) << "the load could not clear the modified flag";
    part->setUndoManager(nullptr);
}
