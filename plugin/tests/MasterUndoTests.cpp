// The master's undo history: the instance's one history, which its parts record into, and the
// parameter steps of changes made inside the engine.

#include "content/index/SampleLoadService.h"
#include "control/MidiLearnManager.h"
#include "engine/part/SoundsourceLoadController.h"
#include "engine/part/SynthEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MasterTestSupport.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace
{
/** A sample database without samples that notes whether the master's history was suppressed when a load
 * released idle streams. */
class SuppressionProbe : public SampleLoadService
{
public:
    explicit SuppressionProbe(UndoManager& history) : history(history) {}
    InstrumentMultisample* loadInstrumentMultisample(const char*, const char*, const char*, SampleLoadThrottler*,
                                                     SoundsourceLoadRequest*, int, int, const ThinningRule&) override
    {
        return nullptr;
    }
    void releaseUnused() override { ++(history.isSuppressed() ? suppressed : recording); }

    UndoManager& history;
    std::atomic<int> suppressed{0};
    std::atomic<int> recording{0};
};

class MasterUndo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useFreshXdgFolders();
        master = std::make_unique<KestrinMasterEngine>(nullptr);
        master->initialize(nullptr);
    }
    void TearDown() override { master->cleanup(); }

    std::unique_ptr<KestrinMasterEngine> master;
    /** A part keeps its sample database until the master's cleanup. */
    std::unique_ptr<SuppressionProbe> service;
};
} // namespace

TEST_F(MasterUndo, PartsLoadSoundsourcesWithTheMastersHistorySuppressed)
{
    auto* part = dynamic_cast<SynthEngine*>(master->getPart(3));
    ASSERT_NE(part, nullptr);
    service = std::make_unique<SuppressionProbe>(*master);
    part->setSampleLoadService(service.get());
    SoundsourceEntry entry;
    entry.name = "Piano";
    entry.library = "Lib";
    XjString releaseName;
    part->getSoundsourceLoader()->loadLayerSoundsource(0, entry, nullptr, false, true, releaseName);
    EXPECT_GT(service->suppressed.load(), 0);
    EXPECT_EQ(service->recording.load(), 0);
    EXPECT_FALSE(master->isSuppressed()) << "recording resumes after the load";
}

TEST_F(MasterUndo, MergedChangesOfOneParameterAreOneStepClosedByTheNext)
{
    const int gain = ZuzavUvivurEngine::kMasterGainId;
    const float before = master->getParameter(gain);
    for (float value : {0.3f, 0.4f, 0.5f})
        master->applyEngineParamChange(gain, value, true);
    ASSERT_EQ(master->getRecordCount(), 1);
    UndoRecord* step = master->recordAt(0);
    EXPECT_EQ(step->id, gain);
    EXPECT_FLOAT_EQ(step->oldValue, before);
    EXPECT_EQ(step->newValue, -1.0f) << "open until the next step";

    master->applyEngineParamChange(ZuzavUvivurEngine::kLevelId, 0.2f, true);
    ASSERT_EQ(master->getRecordCount(), 2);
    EXPECT_FLOAT_EQ(step->newValue, 0.5f);

    // Without the merge flag every change is a step of its own.
    master->applyEngineParamChange(ZuzavUvivurEngine::kLevelId, 0.3f, false);
    EXPECT_EQ(master->getRecordCount(), 3);
}

TEST_F(MasterUndo, ReadingAMultiClearsTheHistoryAndTheLearnsItReplaces)
{
    // A saved multi without learns; then a learn and an undo step made against the current multi.
    XjString saved("");
    ASSERT_GT(master->getChunk(saved), 0);
    MidiLearnManager* learns = master->getMidiLearnManager();
    ASSERT_GE(learns->addLearn(700, kLearnHostAutomation, 5, 0, false, false, false, nullptr, 0), 0);
    master->applyEngineParamChange(ZuzavUvivurEngine::kLevelId, 0.2f, false);
    ASSERT_EQ(master->getRecordCount(), 1);
    ASSERT_EQ(learns->getParamForHostAutomationId(5), 700);

    ASSERT_EQ(master->setChunk(saved.getText(), static_cast<int>(saved.getLength()) + 1), 1);
    EXPECT_EQ(master->getRecordCount(), 0) << "steps of the previous multi cannot be undone into this one";
    EXPECT_EQ(learns->getParamForHostAutomationId(5), -1) << "the multi's own learns (none) replace the previous ones";
}

TEST_F(MasterUndo, ChangesOnTheAudioThreadBecomeStepsFiledOffItWithoutAllocating)
{
    // After an object edit (whose closing writes a snapshot file), 200 changes made on the audio thread,
    // as a remote client's and the live switches' are: nothing is allocated, locked or written there;
    // the history files them as steps, in order, with the values before and after each, when it is next read.
    SynthEngine* part = dynamic_cast<SynthEngine*>(master->getPart(1));
    ASSERT_NE(part, nullptr);
    master->recordUndoStep("Edit", part, 1, 0, true, 0);
    const int gain = ZuzavUvivurEngine::kMasterGainId;
    const int partGain = ZuzavUvivurEngine::partFlatId(1) + 2499;
    const float gainBefore = master->getParameter(gain);
    std::vector<float> values;
    for (int i = 0; i < 200; ++i)
        values.push_back(0.2f + 0.003f * float(i));
    long allocations = -1;
    {
        const AudioThreadLogScope audio;
        AllocationCounter::markThisThread(true);
        AllocationCounter counter(true);
        for (float v : values)
            master->applyEngineParamChange(gain, v);
        master->applyEngineParamChange(partGain, 0.25f);
        allocations = counter.allocations();
        AllocationCounter::markThisThread(false);
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_FLOAT_EQ(master->getParameter(gain), values.back());

    ASSERT_EQ(master->getRecordCount(), UndoManager::kMaxKeptRecords + 1);
    const int count = master->getRecordCount();
    UndoRecord* last = master->recordAt(count - 1);
    EXPECT_EQ(last->id, partGain);
    EXPECT_EQ(last->part, 1);
    EXPECT_FLOAT_EQ(last->newValue, 0.25f);
    // The gain steps before it, newest last, each from the value before it to its own.
    for (int k = 1; k < count; ++k)
    {
        const UndoRecord* step = master->recordAt(count - 1 - k);
        const size_t i = values.size() - size_t(k);
        ASSERT_EQ(step->id, gain) << k;
        EXPECT_FLOAT_EQ(step->newValue, values[i]) << k;
        EXPECT_FLOAT_EQ(step->oldValue, i > 0 ? values[i - 1] : gainBefore) << k;
    }
    EXPECT_EQ(master->getUndoRecord(), last);
}
