#include "engine/part/XjEngineListeners.h"
#include "foundation/ChoiceValues.h"
#include "plugin/SampleDatabaseService.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
class FakeRecord : public DatabaseRecord
{
public:
    void setVariationAlgorithm(int a) override { algorithm = a; }
    bool hasPendingUsers() const override { return pending; }
    int algorithm = -1;
    bool pending = false;
};

class FakeDatabase : public SampleDatabaseService
{
public:
    void addClient(SampleDatabaseClientCallbacks* c) override { clients.push_back(c); }
    void removeClient(SampleDatabaseClientCallbacks* c) override
    {
        clients.erase(std::remove(clients.begin(), clients.end(), c), clients.end());
    }
    void setStreamSettings(int buffer, int bytes, bool lock, float brake, bool retain, bool cache,
                           float maximum) override
    {
        settings = {buffer, bytes, lock, brake, retain, cache, maximum};
        ++settingsCalls;
    }
    DatabaseRecord* getSampleRecord(int n) override
    {
        return n >= 0 && n < static_cast<int>(records.size()) ? &records[static_cast<size_t>(n)] : nullptr;
    }
    void saveAllLibraries(bool onlyModified) override { saves.push_back(onlyModified); }
    void openMultisampleIndex(const char* folder) override { tagsFolder = folder; }
    bool isBusy() override { return busy; }
    bool loadsEverythingAtOnce() override { return atOnce; }
    float getMemoryFraction() override { return fraction; }
    void setOverrideFlag(int v) override { overrideFlag = v; }

    struct Settings
    {
        int buffer, bytes;
        bool lock;
        float brake;
        bool retain, cache;
        float maximum;
    } settings{};
    int settingsCalls = 0;
    std::vector<SampleDatabaseClientCallbacks*> clients;
    std::vector<FakeRecord> records = std::vector<FakeRecord>(5);
    std::vector<bool> saves;
    std::string tagsFolder;
    bool busy = false, atOnce = false;
    float fraction = 0.25f;
    int overrideFlag = -1;
};

/** Records what the master tells its parameter listeners. */
class Listener : public XjEngineParamListener
{
public:
    void parameterChanged(int id, float value, XjEngine*, int) override { changes.emplace_back(id, value); }
    bool has(int id, float value) const
    {
        return std::find(changes.begin(), changes.end(), std::make_pair(id, value)) != changes.end();
    }
    std::vector<std::pair<int, float>> changes;
};

class MasterSampleDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useFreshXdgFolders();
        SampleDatabaseService::setInstance(&database);
        master = std::make_unique<ToneMaster>();
        master->initialize(nullptr);
        master->addParameterListener(&listener);
    }
    void TearDown() override
    {
        master.reset();
        SampleDatabaseService::setInstance(nullptr);
    }
    std::string message(int slot)
    {
        XjString text;
        return master->takeMessage(slot, text) ? text.getText() : "(none)";
    }
    FakeDatabase database;
    Listener listener;
    std::unique_ptr<ToneMaster> master;
};
} // namespace

TEST_F(MasterSampleDatabase, AttachAndDetach)
{
    ASSERT_EQ(database.clients.size(), 1u);
    EXPECT_EQ(database.clients[0], static_cast<SampleDatabaseClientCallbacks*>(master.get()));
    EXPECT_NE(database.tagsFolder.find("Settings Library/User Tags"), std::string::npos);
    EXPECT_EQ(database.overrideFlag, 0);
    EXPECT_GT(database.settingsCalls, 0) << "reading the settings passes them on";
    master->saveSampleLibraries();
    EXPECT_EQ(database.saves, std::vector<bool>{false});
    master.reset();
    EXPECT_TRUE(database.clients.empty());
}

TEST_F(MasterSampleDatabase, StreamSettingsReachTheDatabase)
{
    master->setParameter(277, 0.5f, 0, 1);
    master->setParameter(278, 0.25f, 0, 1);
    master->setParameter(281, 0.0f, 0, 1);
    master->setParameter(282, 1.7f, 0, 1);
    master->setParameter(283, 1.0f, 0, 1);
    master->setParameter(288, 0.4f, 0, 1);
    master->setParameter(279, 1.0f, 0, 1);
    master->setParameter(276, 0.0f, 0, 1);
    EXPECT_EQ(database.settings.buffer, 50000);
    EXPECT_EQ(database.settings.bytes, 120000);
    EXPECT_FALSE(database.settings.lock);
    EXPECT_FLOAT_EQ(database.settings.brake, 1.7f);
    EXPECT_TRUE(database.settings.retain);
    EXPECT_TRUE(database.settings.cache);
    EXPECT_FLOAT_EQ(database.settings.maximum, 0.4f);
    EXPECT_FLOAT_EQ(SampleDatabaseService::getReadSizeFactor(), 0.25f);
    EXPECT_FLOAT_EQ(SampleDatabaseService::getBrakeFactor(), 1.0f) << "clamped to 0..1";

    // Without the persist flag the host changes nothing.
    const int calls = database.settingsCalls;
    master->setParameter(288, 0.9f);
    EXPECT_EQ(database.settingsCalls, calls);
}

TEST_F(MasterSampleDatabase, VariationAlgorithmReachesEverySampleRecord)
{
    master->setParameter(289, intToParam(2), 0, 1);
    master->waitForBackgroundJobs();
    for (const FakeRecord& r : database.records)
        EXPECT_EQ(r.algorithm, 2);
}

TEST_F(MasterSampleDatabase, LoadingProgressTellsTheEditorAboutTheLayers)
{
    FakeRecord sample;
    master->part(2).usedSample = &sample;
    master->part(2).usedLayer = 1;
    const int progressId = 2 * 2936 + 2727 + 34;
    const int layerId = 2 * 2936 + 669 + 422;

    EXPECT_FALSE(master->onLoadingProgress(0.42f, &sample));
    EXPECT_FLOAT_EQ(master->getParameter(295), 1.0f);
    EXPECT_TRUE(listener.has(progressId, 0.42f));
    EXPECT_TRUE(listener.has(layerId, intToParam(10000)));
    EXPECT_EQ(message(3), "42");
    master->part(2).replacing = true;
    master->onLoadingProgress(0.5f, &sample);
    EXPECT_EQ(message(3), "50R");

    master->setParameter(289, intToParam(4), 0, 1);
    master->waitForBackgroundJobs();
    master->onLoadingProgress(1.0f, &sample);
    EXPECT_FLOAT_EQ(master->getParameter(295), 0.0f);
    EXPECT_TRUE(listener.has(progressId, 1.0f));
    EXPECT_EQ(message(3), "100");
    EXPECT_EQ(sample.algorithm, 4);

    // Above 1.9 nothing happens; a database that loads at once only tells the parts.
    listener.changes.clear();
    master->onLoadingProgress(2.0f, &sample);
    EXPECT_TRUE(listener.changes.empty());
    database.atOnce = true;
    master->onLoadingProgress(0.3f, &sample);
    EXPECT_EQ(master->part(5).changedSamples, std::vector<DatabaseRecord*>{&sample});
    EXPECT_FALSE(listener.has(progressId, 0.3f));
}

TEST_F(MasterSampleDatabase, AskingWhetherLoadingGoesOn)
{
    FakeRecord sample;
    EXPECT_FALSE(master->onLoadingProgress(-1.0f, &sample));
    sample.pending = true;
    EXPECT_TRUE(master->onLoadingProgress(-1.0f, &sample));
    sample.pending = false;
    database.busy = true;
    EXPECT_TRUE(master->onLoadingProgress(-1.0f, &sample));
}

TEST_F(MasterSampleDatabase, MessagesAndMemory)
{
    master->onDatabaseError("Disk full");
    EXPECT_EQ(message(1), "Disk full");
    master->onLoadingFinished();
    EXPECT_EQ(message(3), "100");
    master->onMemoryUseChanged(true);
    EXPECT_FLOAT_EQ(master->getMemoryFraction(), 0.25f);
    database.fraction = 0.75f;
    master->onMemoryUseChanged(false);
    master->waitForBackgroundJobs();
    EXPECT_FLOAT_EQ(master->getMemoryFraction(), 0.75f);
}

TEST(MasterUserFolders, MadeWhenTheDataFolderExists)
{
    useFreshXdgFolders();
    ToneMaster master;
    XjString data;
    master.getDataFolder(data);
    std::filesystem::remove_all(data.getText());
    master.initialize(nullptr);
    EXPECT_FALSE(master.areUserFoldersWritable());
    EXPECT_FALSE(std::filesystem::exists(std::string(data.getText()) + "/Soundsources/User"));

    std::filesystem::create_directories(data.getText());
    EXPECT_TRUE(master.ensureUserFolders());
    for (const char* sub :
         {"Settings Library/Patches/User", "Settings Library/Multis/User", "Soundsources/User"})
        EXPECT_TRUE(std::filesystem::is_directory(std::string(data.getText()) + "/" + sub)) << sub;
}
