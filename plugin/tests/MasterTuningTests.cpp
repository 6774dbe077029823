/*
 * Tests which reference frequency the eight parts' tuning tables take from the MasterTune
 * preference, the master's tune parameter and the tuning scope. In the scenarios below, scope 0
 * follows the preference, scope 1 follows the parameter, and in scope 2 a parameter change leads
 * to 440 Hz. Tests of a running master write the preferences first, then call start, and change
 * the tune through setTune, which waits for the worker before the tables are read. The preference
 * functions and the scale scope are tested here too.
 */
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/PreferencesStore.h"
#include "plugin/MasterTuningSettings.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
/** A master whose parts are plain part engines with their own tuning tables. */
class TuningMaster : public ZuzavUvivurEngine
{
public:
    TuningMaster() : ZuzavUvivurEngine(nullptr, 8) {}
    // Cleanup runs while the object is still a TuningMaster; once the base destructor runs,
    // virtual calls no longer reach this class.
    ~TuningMaster() override { cleanup(); }
    // The static cast relies on newPart below creating nothing but SynthEngine parts.
    TuningTable& table(int i) { return static_cast<SynthEngine*>(getPart(i))->getTuningTable(); }

protected:
    XjEngine* newPart(int) override
    {
        return new SynthEngine(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, false, 4);
    }
};

class MasterTuning : public ::testing::Test
{
protected:
    void SetUp() override { useFreshXdgFolders(); }
    /** The preferences are process-wide: leave the defaults for the tests that run next. */
    void TearDown() override
    {
        // The master is destroyed before the defaults are written back, so no engine of this test
        // is left to see them change.
        master.reset();
        writeMasterTuneSetting(440.0f);
        writeTuningScopeSetting(0);
    }
    // Not part of SetUp, because start-up reads the preferences and each test must write its own
    // beforehand.
    void start()
    {
        master = std::make_unique<TuningMaster>();
        master->initialize(nullptr);
    }
    /** Sets "tunV" and waits for the worker that applies it. */
    void setTune(float hz)
    {
        master->setParameter(ZuzavUvivurEngine::kTuneId, hz);
        master->waitForBackgroundJobs();
    }
    void expectEveryTable(float hz)
    {
        EXPECT_FLOAT_EQ(master->getMasterTuneFrequency(), hz);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(master->table(i).referenceFrequency(), hz, 1e-3) << i;
    }
    std::unique_ptr<TuningMaster> master;
};
} // namespace

TEST_F(MasterTuning, MasterTunePreferenceReadsInsideItsRange)
{
    struct Case
    {
        const char* text;
        float hz;
    } cases[] = {{"880", 440.0f}, {"879.5", 879.5f}, {"220", 440.0f}, {"220.5", 220.5f}, {"abc", 440.0f}};
    // Both limits are exclusive, and a value outside them is replaced by 440, not clamped: "880"
    // and "220" give 440, while 879.5 and 220.5 pass unchanged. Text that is no number gives 440
    // as well.
    for (const Case& c : cases)
    {
        setPreference("General", "MasterTune", c.text, false);
        EXPECT_FLOAT_EQ(readMasterTuneSetting(), c.hz) << c.text;
    }
    writeMasterTuneSetting(431.25f);
    XjString text;
    getPreference("General", "MasterTune", text);
    EXPECT_STREQ(text.getText(), "431.25000");
    writeTuningScopeSetting(1);
    writeScaleScopeSetting(0);
    writeScaleNameSetting("Pythagorean");
    EXPECT_EQ(readTuningScopeSetting(), 1);
    EXPECT_EQ(readScaleScopeSetting(), 0);
    readScaleNameSetting(text);
    EXPECT_STREQ(text.getText(), "Pythagorean");
}

TEST_F(MasterTuning, StartUpUsesMasterTuneWhateverTheScope)
{
    writeMasterTuneSetting(450.0f);
    // The same scope turns a later parameter change into 440 Hz, but start-up still takes the 450
    // of the preference.
    writeTuningScopeSetting(2);
    start();
    expectEveryTable(450.0f);
}

TEST_F(MasterTuning, TuneParameterFollowsTheScope)
{
    writeMasterTuneSetting(450.0f);
    writeTuningScopeSetting(1);
    start();
    setTune(432.0f);
    expectEveryTable(432.0f);

    writeTuningScopeSetting(0);
    // The new scope shows in the tables once a tune change is processed: they go from 432 back to
    // the preference's 450, not to 436.
    setTune(436.0f);
    expectEveryTable(450.0f);
    EXPECT_FLOAT_EQ(master->getParameter(ZuzavUvivurEngine::kTuneId), 436.0f) << "tunV is only stored";

    writeTuningScopeSetting(2);
    // The value is the same 436 as before, yet setting it again is enough to have the tables
    // retuned under the new scope.
    setTune(436.0f);
    expectEveryTable(440.0f);

    // 200 Hz lies below the 220 Hz limit seen in the preference test, and the tables stay at 440.
    master->setMasterTune(200.0f);
    expectEveryTable(440.0f);
}

TEST_F(MasterTuning, ScaleScopeDecidesWhetherScalesReload)
{
    writeTuningScopeSetting(1);
    start();
    // A marked entry shows whether a scale was applied again (an unknown scale refills equal temperament).
    const float marked = 1234.5f;
    master->table(3).frequencies[60] = marked;
    writeScaleScopeSetting(2);
    // The tune is 440 in both calls, so only the scale scope can explain why the mark survives the
    // first and is overwritten by the second.
    setTune(440.0f);
    EXPECT_EQ(master->table(3).frequencies[60], marked);
    writeScaleScopeSetting(7);
    setTune(440.0f);
    EXPECT_NE(master->table(3).frequencies[60], marked);
}

TEST_F(MasterTuning, EachInstanceAndMultiKeepsItsOwnTuneInTheMultiScope)
{
    writeMasterTuneSetting(450.0f);
    writeTuningScopeSetting(1);
    start();
    // A local object, so its destructor cleans it up before TearDown restores the preferences.
    TuningMaster second;
    second.initialize(nullptr);
    setTune(432.0f);
    second.setParameter(ZuzavUvivurEngine::kTuneId, 445.0f);
    second.waitForBackgroundJobs();
    expectEveryTable(432.0f);
    EXPECT_NEAR(second.table(5).referenceFrequency(), 445.0f, 1e-3);

    // The multi carries its tune: the second instance restored from the first one's chunk plays at 432.
    XjString chunk;
    ASSERT_NE(master->getChunk(chunk), 0);
    ASSERT_NE(second.setChunk(chunk.getText(), static_cast<int>(chunk.getLength())), 0);
    // The restored tune reaches the tables through background work, so reading them without this
    // wait could still find 445.
    second.waitForBackgroundJobs();
    EXPECT_NEAR(second.table(5).referenceFrequency(), 432.0f, 1e-3);

    // In the preference scope both instances play the preference, whatever their multis say.
    writeTuningScopeSetting(0);
    // Both tunes are set again to make each instance apply the new scope; 432 and 445 then both
    // give way to 450.
    setTune(432.0f);
    second.setParameter(ZuzavUvivurEngine::kTuneId, 445.0f);
    second.waitForBackgroundJobs();
    expectEveryTable(450.0f);
    EXPECT_NEAR(second.table(5).referenceFrequency(), 450.0f, 1e-3);
}
