/*
 * Checks the traffic between the engine and the sample database that the whole process shares.
 * Settings go from master parameters to the database, while reports and loading progress come back
 * as message texts and parameter changes sent to listeners. The fixture gives each test a new
 * master with a recording listener, but the database outlives them, so its settings are put back
 * afterwards. The last test stands alone and checks when the user folders are created.
 */
#include "engine/part/XjEngineListeners.h"
#include "foundation/ChoiceValues.h"
#include "content/samples/InstrumentMultisample.h"
#include "content/samples/StreamableSampleFile.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
/** Records what the master tells its parameter listeners. */
class Listener : public XjEngineParamListener
{
public:
    void parameterChanged(int id, float value, XjEngine*, int) override { changes.emplace_back(id, value); }
    bool has(int id, float value) const
    {
        // The float is compared exactly, so a test must pass the same value that was sent, not a
        // rounded one.
        return std::find(changes.begin(), changes.end(), std::make_pair(id, value)) != changes.end();
    }
    std::vector<std::pair<int, float>> changes;
};

class MasterSampleDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folders are set before the master exists, because initialize already looks at the
        // data folder.
        useFreshXdgFolders();
        master = std::make_unique<ToneMaster>();
        master->initialize(nullptr);
        master->addParameterListener(&listener);
    }
    void TearDown() override
    {
        // The master goes first, so that the database's settings are restored with no master
        // attached to it.
        master.reset();
        database.applySettings(50000, 240000, false, -1.0f);
    }
    std::string message(int slot)
    {
        XjString text;
        return master->takeMessage(slot, text) ? text.getText() : "(none)";
    }
    SampleDatabaseWithSpigots& database = *SampleDatabaseWithSpigots::getInstance();
    // Declared before the master, which keeps a pointer to it: members are destroyed in reverse
    // order, so the listener outlives its user.
    Listener listener;
    std::unique_ptr<ToneMaster> master;
};
} // namespace

TEST_F(MasterSampleDatabase, TheProcessDatabaseReportsToTheMaster)
{
    EXPECT_EQ(master->getSampleDatabase(), &database);
    database.report("Disk %s", "full");
    EXPECT_EQ(message(1), "Disk full");
    // Destroying the master has to detach it from the database; otherwise the next report would
    // call into a dead object.
    master.reset();
    database.report("after the master left: reaches no one");
}

TEST_F(MasterSampleDatabase, StreamSettingsReachTheDatabase)
{
    // The last argument is the persist flag. Id 282 carries the stream brake and id 288 the memory
    // limit, which arrives unscaled.
    master->setParameter(277, 0.5f, 0, 1);
    master->setParameter(278, 0.25f, 0, 1);
    master->setParameter(282, 0.7f, 0, 1);
    master->setParameter(279, 1.0f, 0, 1);
    master->setParameter(288, 2.0e9f, 0, 1);
    EXPECT_EQ(database.getPreloadFrames(), 50000);
    EXPECT_FLOAT_EQ(database.getMemoryLimit(), 2.0e9f);
    EXPECT_FLOAT_EQ(getStreamBrake(), 0.7f);
    master->setParameter(282, 1.7f, 0, 1);
    EXPECT_FLOAT_EQ(getStreamBrake(), 1.0f) << "clamped to 0..1";

    // Without the persist flag the host changes nothing.
    master->setParameter(288, 3.0e9f);
    EXPECT_FLOAT_EQ(database.getMemoryLimit(), 2.0e9f);
}

TEST_F(MasterSampleDatabase, LoadingProgressTellsTheEditorAboutTheLayers)
{
    InstrumentMultisample sample("progress");
    master->part(2).usedSample = &sample;
    master->part(2).usedLayer = 1;
    // A part's ids start at its index times 2936. For part 2 that is 5872, which gives 8633 for
    // the progress and 6963 for the layer.
    const int progressId = 2 * 2936 + 2727 + 34;
    const int layerId = 2 * 2936 + 669 + 422;

    // Only part 2 uses this sample, so the changes go out under its ids. Parameter 295 reads 1
    // while loading runs and drops to 0 once the progress reaches 1.0.
    EXPECT_EQ(master->reportProgress(0.42f, &sample, nullptr), 0);
    EXPECT_FLOAT_EQ(master->getParameter(295), 1.0f);
    EXPECT_TRUE(listener.has(progressId, 0.42f));
    EXPECT_TRUE(listener.has(layerId, intToParam(10000)));
    EXPECT_EQ(message(3), "42");
    master->part(2).replacing = true;
    master->onLoadingProgress(0.5f, &sample);
    // Slot 3 holds the percentage as text, with an R added while the part is replacing its sound.
    // At 100 the R is gone, even though the flag is still set.
    EXPECT_EQ(message(3), "50R");

    master->setParameter(289, intToParam(4), 0, 1);
    // The parameter change is left to settle before the load completes, since completion is where
    // the sample is given the algorithm.
    master->waitForBackgroundJobs();
    master->onLoadingProgress(1.0f, &sample);
    EXPECT_FLOAT_EQ(master->getParameter(295), 0.0f);
    EXPECT_TRUE(listener.has(progressId, 1.0f));
    EXPECT_EQ(message(3), "100");
    EXPECT_EQ(sample.roundRobinMode, 4) << "the sample takes the variation algorithm";

    // Above 1.9 nothing happens; asking whether to cancel never cancels.
    listener.changes.clear();
    master->onLoadingProgress(2.0f, &sample);
    EXPECT_TRUE(listener.changes.empty());
    EXPECT_EQ(master->reportProgress(-1.0f, &sample, nullptr), 0);
    EXPECT_FALSE(master->onLoadingProgress(-1.0f, &sample)) << "nothing loads";
}

TEST_F(MasterSampleDatabase, MessagesAndMemory)
{
    master->showDatabaseMessage("Disk full", 0);
    EXPECT_EQ(message(1), "Disk full");
    master->onLoadingFinished();
    EXPECT_EQ(message(3), "100");
    master->refreshMemoryUsage(1);
    EXPECT_FLOAT_EQ(master->getMemoryFraction(), 0.0f) << "no stream is open";
}

TEST(MasterUserFolders, MadeWhenTheDataFolderExists)
{
    useFreshXdgFolders();
    ToneMaster master;
    XjString data;
    master.getDataFolder(data);
    // The path is read first and the folder removed before initialize, which must then neither
    // create it nor report the user folders as writable.
    std::filesystem::remove_all(data.getText());
    master.initialize(nullptr);
    EXPECT_FALSE(master.areUserFoldersWritable());
    EXPECT_FALSE(std::filesystem::exists(std::string(data.getText()) + "/Soundsources/User"));

    std::filesystem::create_directories(data.getText());
    // Once the data folder is there, the missing levels below it are made in one call, parents
    // included.
    EXPECT_TRUE(master.ensureUserFolders());
    for (const char* sub :
         {"Settings Library/Patches/User", "Settings Library/Multis/User", "Soundsources/User"})
        EXPECT_TRUE(std::filesystem::is_directory(std::string(data.getText()) + "/" + sub)) << sub;
}
