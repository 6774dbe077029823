/*
 * These tests drive an undo history over parameter edits and whole-object snapshots, then check
 * that undo and redo restore the exact values. The helper manager plays the editor's part: it
 * records a step before a change is made, fills in the value after it later, and applies steps to
 * the engine when walking back and forth. A small engine that turns its parameters into text makes
 * snapshot results comparable by value. The later tests cover the history's size limit, merging,
 * suppression, and the files that snapshots leave on disk.
 */
#include "engine/part/UndoManager.h"
#include "engine/part/tests/PartTestSupport.h"
#include "foundation/CLocaleNumbers.h"
#include "foundation/WellKnownFolders.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <memory>
#include <set>
#include <string>

namespace
{
constexpr int kParams = 16;

/** An engine whose document is its parameter values, so that a snapshot restores them exactly. */
class SnapshotEngine : public RecordingEngine
{
public:
    SnapshotEngine() : RecordingEngine(kParams) {}

    // Nine significant digits are enough for a float to survive the trip through text unchanged,
    // which the exact comparisons in expectAll need. The blank after each number is the separator
    // setChunk splits at.
    int getChunk(XjString& text) override
    {
        text = "";
        for (int id = 0; id < kParams; ++id)
            text.appendFormat("%.9g ", getParameter(id));
        return static_cast<int>(text.getLength());
    }
    // Reads one number per round and cuts it off the front of the text. The blank after the last
    // value leaves an empty rest, which ends the loop; a text with fewer than 16 numbers leaves
    // the later parameters as they were. The length argument is ignored, so the text must be
    // null-terminated.
    int setChunk(const char* text, int) override
    {
        std::string rest(text);
        for (int id = 0; id < kParams && !rest.empty(); ++id)
        {
            const size_t blank = rest.find(' ');
            setParameter(id, static_cast<float>(parseDoubleC(rest.substr(0, blank).c_str())));
            rest = blank == std::string::npos ? "" : rest.substr(blank + 1);
        }
        return 1;
    }
};

/** Completes parameter steps from one engine's values, as the master engine does. */
class TestUndoManager : public UndoManager
{
public:
    explicit TestUndoManager(XjEngine* e = nullptr) : engine(e) {}

    // A new value of -1 marks a parameter step whose result is not yet known. The engine still
    // holds that result as long as this runs before the next change, so it is read here and the
    // base class then finishes the step. The lock is taken again when undo() calls this while
    // holding it, which works because the mutex is recursive.
    void completeLastRecord(const char* afterFile) override
    {
        std::lock_guard<std::recursive_mutex> lock(getMutex());
        UndoRecord* last = lastRecordLocked();
        if (last != nullptr && last->kind == UndoRecord::kParameterChange && last->newValue == -1.0f &&
            engine != nullptr)
            last->newValue = engine->getParameter(last->id);
        UndoManager::completeLastRecord(afterFile);
    }

    /** A parameter edit as the host path records it: the old value first, then the change. */
    void editParameter(int id, float value, bool merge = false)
    {
        auto* record = new UndoRecord;
        record->id = id;
        record->oldValue = engine->getParameter(id);
        // Pushing must come before setParameter, because it also closes the previous step with the
        // engine's current value. With edits of parameter 0 to 0.6 and then 0.9, setting first
        // would close the first step with 0.9 instead of 0.6.
        pushParameterRecord(record, merge);
        engine->setParameter(id, value);
    }

    // A parameter step carries both values itself, while an object step names two snapshot files
    // and has its own object read one of them. The object comes from the record, so one history
    // can serve several objects.
    void apply(UndoRecord* record, bool redo)
    {
        if (record->kind == UndoRecord::kParameterChange)
            engine->setParameter(record->id, redo ? record->newValue : record->oldValue);
        else
            record->object->readArchiveFile(redo ? record->afterFile.getText() : record->beforeFile.getText(),
                                            -1);
    }

    /** The editor's undo: the newest step (completed first), else the step before the position. */
    bool undo()
    {
        std::lock_guard<std::recursive_mutex> lock(getMutex());
        UndoRecord* record;
        // No position means that nothing has been undone since the newest step. That step may
        // still lack its after state, so it is completed before the old state is applied;
        // otherwise redo would have nothing to return to.
        if (getPosition() == nullptr)
        {
            record = getUndoRecord();
            if (record != nullptr) completeLastRecord(nullptr);
        }
        else
            record = isPositionApplied() ? getPosition() : previousRecord();
        if (record == nullptr) return false;
        apply(record, false);
        // The 0 marks the step as undone, so the next undo moves on to the step before it and redo
        // starts with this one. redo() passes 1, and an undo straight after it takes the same step
        // again.
        setPosition(record, 0);
        return true;
    }

    bool redo()
    {
        std::lock_guard<std::recursive_mutex> lock(getMutex());
        UndoRecord* record = getRedoRecord();
        if (record == nullptr) return false;
        apply(record, true);
        setPosition(record, 1);
        return true;
    }

    XjEngine* engine;
};

// Returns bare file names without the folder, and an empty set if the folder cannot be opened. The
// folder may hold files of other histories, so tests compare against an earlier count or look for
// particular names.
std::set<std::string> undoFiles()
{
    XjString folder;
    getLocalAppDataPath(folder, nullptr);
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.getText()))
    {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name).rfind("undo_", 0) == 0) names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

// Gives each parameter its own value, so a restore that mixes up ids is noticed: base 0.1 yields
// 0.10, 0.11 and so on up to 0.25. expectAll repeats the same float expression and can therefore
// compare for equality.
void setAll(XjEngine& engine, float base)
{
    for (int id = 0; id < kParams; ++id)
        engine.setParameter(id, base + 0.01f * static_cast<float>(id));
}

void expectAll(XjEngine& engine, float base)
{
    for (int id = 0; id < kParams; ++id)
        EXPECT_EQ(engine.getParameter(id), base + 0.01f * static_cast<float>(id)) << id;
}
} // namespace

// Of the ids 0 to 69 the nine oldest fall out, so index 0 holds id 9 and index 60 holds id 69.
TEST(UndoManager, SeventyChangesKeepTheLastSixtyOne)
{
    RecordingEngine engine;
    TestUndoManager undo(&engine);
    for (int id = 0; id < 70; ++id)
        undo.editParameter(id, 0.5f);
    ASSERT_EQ(undo.getRecordCount(), 61);
    EXPECT_EQ(undo.recordAt(0)->id, 9);
    EXPECT_EQ(undo.recordAt(60)->id, 69);
    EXPECT_EQ(undo.recordAt(61), nullptr);
    // Every step but the newest was closed with the value after it.
    EXPECT_EQ(undo.recordAt(59)->newValue, 0.5f);
    EXPECT_EQ(undo.recordAt(60)->newValue, -1.0f);
}

TEST(UndoManager, MergedRepeatsOfOneParameterAreOneStepClosedByTheNext)
{
    RecordingEngine engine;
    TestUndoManager undo(&engine);
    engine.setParameter(3, 0.1f);
    undo.editParameter(3, 0.2f, true);
    undo.editParameter(3, 0.3f, true);
    undo.editParameter(3, 0.4f, true);
    ASSERT_EQ(undo.getRecordCount(), 1);
    // The merged step keeps the value from before the first edit, 0.1, and stays open. Only the
    // edit of parameter 4 closes it, with the 0.4 the engine holds by then.
    EXPECT_EQ(undo.recordAt(0)->oldValue, 0.1f);
    EXPECT_EQ(undo.recordAt(0)->newValue, -1.0f);
    undo.editParameter(4, 0.9f, true);
    ASSERT_EQ(undo.getRecordCount(), 2);
    EXPECT_EQ(undo.recordAt(0)->newValue, 0.4f);
    // Without merge a repeat is a step of its own.
    undo.editParameter(4, 0.8f, false);
    EXPECT_EQ(undo.getRecordCount(), 3);
}

TEST(UndoManager, UndoAndRedoOfParameterEditsRestoreExactly)
{
    RecordingEngine engine;
    TestUndoManager undo(&engine);
    const float initial[3] = {0.125f, 0.3f, 0.77f};
    for (int id = 0; id < 3; ++id)
        engine.setParameter(id, initial[id]);
    undo.editParameter(0, 0.6f);
    undo.editParameter(1, 0.1f);
    // Parameter 0 is edited twice with another edit between, so undo has to pass through 0.6 on
    // its way from 0.9 to 0.125. Applying the steps in any other order could end on the wrong
    // value.
    undo.editParameter(0, 0.9f);
    undo.editParameter(2, 0.0f);

    while (undo.undo())
    {
    }
    for (int id = 0; id < 3; ++id)
        EXPECT_EQ(engine.getParameter(id), initial[id]);
    EXPECT_EQ(undo.getUndoRecord(), nullptr);

    while (undo.redo())
    {
    }
    EXPECT_EQ(engine.getParameter(0), 0.9f);
    EXPECT_EQ(engine.getParameter(1), 0.1f);
    EXPECT_EQ(engine.getParameter(2), 0.0f);
    EXPECT_EQ(undo.getRedoRecord(), nullptr);
}

TEST(UndoManager, ANewStepAfterTwoUndosRemovesTheUndoneSteps)
{
    RecordingEngine engine;
    TestUndoManager undo(&engine);
    for (int id = 0; id < 4; ++id)
        undo.editParameter(id, 0.5f);
    ASSERT_TRUE(undo.undo());
    ASSERT_TRUE(undo.undo());
    // The first undo leaves the position at index 3 and the second at index 2, both marked undone.
    // The new edit drops these two steps and takes index 2 itself, and the position is cleared.
    EXPECT_EQ(undo.indexOfPosition(), 2);
    undo.editParameter(9, 0.25f);
    ASSERT_EQ(undo.getRecordCount(), 3);
    EXPECT_EQ(undo.recordAt(2)->id, 9);
    EXPECT_EQ(undo.getPosition(), nullptr);
    EXPECT_EQ(undo.getRedoRecord(), nullptr);
    EXPECT_EQ(undo.getUndoRecord(), undo.recordAt(2));
}

TEST(UndoManager, ObjectSnapshotsRestoreExactly)
{
    SnapshotEngine part;
    TestUndoManager undo(&part);
    setAll(part, 0.1f);
    // The step is recorded before the values change, since its snapshot must hold the state to
    // return to. The states are 0.1, 0.4 and 0.7; the last is in no before snapshot, so the first
    // undo has to store it for the final redo.
    undo.recordUndoStep("Load patch", &part, 0, 7, false, 0);
    EXPECT_EQ(part.isModified(), 1);
    setAll(part, 0.4f);
    undo.recordUndoStep("Init layer", &part, 0, 8, false, 0);
    setAll(part, 0.7f);

    ASSERT_TRUE(undo.undo());
    expectAll(part, 0.4f);
    ASSERT_TRUE(undo.undo());
    expectAll(part, 0.1f);
    EXPECT_FALSE(undo.undo());
    ASSERT_TRUE(undo.redo());
    expectAll(part, 0.4f);
    ASSERT_TRUE(undo.redo());
    expectAll(part, 0.7f);
    EXPECT_EQ(undo.isBusy(), 0);
}

// The step after "Edit A" belongs to another object. If redo took that step's before snapshot as
// A's result, A would receive B's 0.5 values instead of its own 0.2.
TEST(UndoManager, RedoingAnEditOfOneObjectNeverLoadsAnotherObjectsSnapshot)
{
    SnapshotEngine partA, partB;
    TestUndoManager undo(&partA);
    setAll(partA, 0.1f);
    setAll(partB, 0.5f);
    undo.recordUndoStep("Edit A", &partA, 0, 1, false, 0);
    setAll(partA, 0.2f);
    undo.recordUndoStep("Edit B", &partB, 1, 1, false, 0);
    setAll(partB, 0.6f);

    ASSERT_TRUE(undo.undo());
    expectAll(partB, 0.5f);
    ASSERT_TRUE(undo.undo());
    expectAll(partA, 0.1f);
    ASSERT_TRUE(undo.redo());
    expectAll(partA, 0.2f);
    expectAll(partB, 0.5f);
}

TEST(UndoManager, TwoInstancesNeverTouchEachOthersHistory)
{
    SnapshotEngine partA, partB;
    auto undoA = std::make_unique<TestUndoManager>(&partA);
    auto undoB = std::make_unique<TestUndoManager>(&partB);
    setAll(partA, 0.0f);
    setAll(partB, 0.5f);
    // More steps than a shared forty-file cycle could hold, interleaved.
    for (int step = 1; step <= 45; ++step)
    {
        undoA->recordUndoStep("A", &partA, 0, step, false, 0);
        setAll(partA, 0.01f * static_cast<float>(step));
        undoB->recordUndoStep("B", &partB, 0, step, false, 0);
        setAll(partB, 0.5f + 0.01f * static_cast<float>(step));
    }
    std::set<std::string> filesA, filesB;
    for (int i = 0; i < undoA->getRecordCount(); ++i)
        filesA.insert(undoA->recordAt(i)->beforeFile.getText());
    for (int i = 0; i < undoB->getRecordCount(); ++i)
        filesB.insert(undoB->recordAt(i)->beforeFile.getText());
    for (const std::string& f : filesA)
        EXPECT_EQ(filesB.count(f), 0u) << f;

    int undone = 0;
    while (undoA->undo())
        ++undone;
    // All 45 steps can be undone because the count stays below the 61 a history keeps.
    EXPECT_EQ(undone, 45);
    expectAll(partA, 0.0f);
    expectAll(partB, 0.5f + 0.01f * 45.0f);
    while (undoB->undo())
    {
    }
    expectAll(partB, 0.5f);
    expectAll(partA, 0.0f);

    // Clearing a history deletes its snapshots and leaves the other's alone.
    const size_t before = undoFiles().size();
    undoA.reset();
    const std::set<std::string> after = undoFiles();
    EXPECT_LT(after.size(), before);
    // The records hold full paths while undoFiles() returns bare names, so the folder is cut off
    // before the lookup.
    for (const std::string& f : filesB)
        EXPECT_EQ(after.count(f.substr(f.rfind('/') + 1)), 1u) << f;
}

TEST(UndoManager, SnapshotFilesStayBoundedByTheHistory)
{
    const size_t before = undoFiles().size();
    {
        SnapshotEngine part;
        TestUndoManager undo(&part);
        for (int step = 0; step < 100; ++step)
        {
            undo.recordUndoStep("Step", &part, 0, step, false, 0);
            part.setParameter(0, 0.001f * static_cast<float>(step));
        }
        EXPECT_EQ(undo.getRecordCount(), 61);
        EXPECT_LE(undoFiles().size() - before, 62u);
    }
    EXPECT_EQ(undoFiles().size(), before);
}

TEST(UndoManager, SuppressionAndItsTag)
{
    RecordingEngine engine;
    TestUndoManager undo(&engine);
    undo.beginSuppress(2001);
    undo.editParameter(1, 0.5f);
    undo.recordUndoStep("Ignored", &engine, 0, 1, false, 0);
    // Ending with a tag other than the one that began the suppression has no effect, so the edit
    // of parameter 2 is still dropped. Only 2001 lifts it.
    undo.endSuppress(877);
    EXPECT_TRUE(undo.isSuppressed());
    undo.editParameter(2, 0.5f);
    EXPECT_EQ(undo.getRecordCount(), 0);
    undo.endSuppress(2001);
    EXPECT_FALSE(undo.isSuppressed());
    undo.editParameter(3, 0.5f);
    EXPECT_EQ(undo.getRecordCount(), 1);
}

TEST(UndoManager, MultiEditsAreNotRecordedInTheInstrument)
{
    SnapshotEngine multi;
    TestUndoManager undo(&multi);
    // The -1 in place of a layer index keeps the step out of this history, and the object is not
    // marked as modified, unlike in the snapshot test above.
    undo.recordUndoStep("Multi", &multi, -1, 0, false, 0);
    EXPECT_EQ(undo.getRecordCount(), 0);
    EXPECT_EQ(multi.isModified(), 0);
}

TEST(UndoManager, RepeatedObjectStepIsRecordedOnceUnlessNoMerge)
{
    SnapshotEngine part;
    TestUndoManager undo(&part);
    undo.recordUndoStep("Edit", &part, 2, 5, false, 0);
    undo.recordUndoStep("Edit", &part, 2, 5, false, 0);
    EXPECT_EQ(undo.getRecordCount(), 1);
    undo.recordUndoStep("Edit", &part, 2, 5, true, 0);
    EXPECT_EQ(undo.getRecordCount(), 2);
    undo.clearHistory(UndoRecord::kObjectEdit);
    EXPECT_EQ(undo.getRecordCount(), 0);
}
