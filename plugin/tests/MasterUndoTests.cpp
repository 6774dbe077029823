// The master's undo history: the instance's one history, which its parts record into, and the
// parameter steps of changes made inside the engine.

#include "content/index/SampleLoadService.h"
#include "control/MidiLearnManager.h"
#include "engine/part/SoundsourceLoadController.h"
#include "engine/part/SynthEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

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
