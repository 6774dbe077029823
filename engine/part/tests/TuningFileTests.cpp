#include "engine/part/tests/PresetTestSupport.h"

#include "foundation/PreferencesStore.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace
{
const char* const kRelative = "Settings Library/Presets/Tuning File/Test/";
/** How long a test waits for a call that must not wait on the render (never a timing check). */
constexpr auto kDeadline = std::chrono::seconds(30);

/** A part with two tuning files below its data folder: one raises key 69 by 50 cents, one lowers key 60. */
struct TuningFixture
{
    std::unique_ptr<SynthEngine> part = makePresetPart();
    std::string folder = dataFolderOf(*part) + kRelative;

    TuningFixture()
    {
        writeFile(folder + "Raise69.tun", "; comment\r\n[Tuning]\r\nnote 69=6950\r\nnote 128=100\r\n");
        writeFile(folder + "Lower60.tun", "[Exact Tuning]\nnote 60=5950.0\n");
        writeFile(folder + "Binary.tun", std::string("[Tuning]\nnote 1=\0\x01\x02", 17));
        writeFile(folder + "Prose.tun", "This is not a scale.\nnote 69=7000\n");
        setPreference("General", "ScaleScope", "2", false);
    }
    ~TuningFixture() { setPreference("General", "ScaleScope", "2", false); }

    float key(int k) const { return part->getTuningTable().frequencies[k]; }
};

float equalTempered(int k)
{
    TuningTable table;
    return table.frequencies[k];
}
} // namespace

TEST(TuningFile, AppliesTheFileTheNamePointsToOverEqualTemperament)
{
    TuningFixture f;
    // The place is taken case-insensitively from the marker on, whatever precedes it.
    ASSERT_EQ(f.part->setTuningFile("D:\\Old Machine\\settings library/presets/tuning file/Test/Lower60.tun",
                                    false),
              1);
    EXPECT_FLOAT_EQ(f.key(60), static_cast<float>(equalTempered(60) * (1.0 - 0.5 * 0.056123)));

    ASSERT_EQ(f.part->setTuningFile("Settings Library/Presets/Tuning File/Test/Raise69.tun", false), 1);
    EXPECT_NEAR(f.key(69), 880.0 * (1.0 + 0.5 * 0.05946), 0.01);
    EXPECT_FLOAT_EQ(f.key(60), equalTempered(60)) << "a new scale starts from equal temperament";
    EXPECT_FLOAT_EQ(f.key(127), equalTempered(127));
    EXPECT_STREQ(f.part->getTuningFileName().getText(), "") << "only a patch names the table";
}

TEST(TuningFile, FailuresFallBackToEqualTemperament)
{
    TuningFixture f;
    const char* const names[] = {"Western/Equal Temperament.tun",
                                 "Settings Library/Presets/Tuning File/Test/Missing.tun",
                                 "Settings Library/Presets/Tuning File/../../../Raise69.tun", nullptr};
    // A scale outside the tuning folder is never reached through "..".
    writeFile(dataFolderOf(*f.part) + "Raise69.tun", "[Tuning]\nnote 69=6950\n");
    for (const char* name : names)
    {
        f.part->setTuningFile("Settings Library/Presets/Tuning File/Test/Raise69.tun", false);
        ASSERT_NE(f.key(69), equalTempered(69));
        EXPECT_EQ(f.part->setTuningFile(name, false), 0) << (name != nullptr ? name : "null");
        EXPECT_FLOAT_EQ(f.key(69), equalTempered(69)) << (name != nullptr ? name : "null");
    }
}

TEST(TuningFile, MalformedFileIsRefusedWithAMessageAndKeepsTheTuning)
{
    TuningFixture f;
    f.part->setTuningFile("Settings Library/Presets/Tuning File/Test/Raise69.tun", false);
    const float raised = f.key(69);
    for (const char* file : {"Binary.tun", "Prose.tun"})
    {
        const std::string name = std::string(kRelative) + file;
        EXPECT_EQ(f.part->setTuningFile(name.c_str(), false), 0) << file;
        EXPECT_EQ(f.key(69), raised) << file;
        XjString message;
        ASSERT_TRUE(f.part->takeMessage(1, message)) << file;
        EXPECT_STREQ(message.getText(), "Error loading tuning file.");
    }
}

TEST(TuningFile, PatchTuningFollowsTheScaleScope)
{
    TuningFixture f;
    const char* name = "Settings Library/Presets/Tuning File/Test/Raise69.tun";

    // Scope 1 (the multi's scale): the table keeps its contents but takes the patch's name.
    f.part->setTuningFile("Settings Library/Presets/Tuning File/Test/Lower60.tun", false);
    const float lowered = f.key(60);
    setPreference("General", "ScaleScope", "1", false);
    EXPECT_EQ(f.part->setTuningFile(name, true), 0);
    EXPECT_EQ(f.key(60), lowered);
    EXPECT_FLOAT_EQ(f.key(69), equalTempered(69));
    EXPECT_STREQ(f.part->getTuningFileName().getText(), name);

    // Scope 2 (the patches' own scales): the patch's file applies and names the table.
    setPreference("General", "ScaleScope", "2", false);
    EXPECT_EQ(f.part->setTuningFile(name, true), 1);
    EXPECT_NEAR(f.key(69), 880.0 * (1.0 + 0.5 * 0.05946), 0.01);
    EXPECT_STREQ(f.part->getTuningFileName().getText(), name);

    // A name that loads nothing is still kept.
    EXPECT_EQ(f.part->setTuningFile("Equal", true), 0);
    EXPECT_STREQ(f.part->getTuningFileName().getText(), "Equal");
    EXPECT_FLOAT_EQ(f.key(69), equalTempered(69));
}

// A scale or master tune that leaves the part's pitch as it is never waits for the render: a block in
// flight (here a thread that holds the render lock) goes on, and the part stays in the render.
TEST(TuningFile, AnUnchangedTuningLeavesThePartInTheRender)
{
    TuningFixture f;
    ASSERT_EQ(f.part->setTuningFile((f.folder + "Raise69.tun").c_str(), false), 1);
    std::promise<void> release;
    std::promise<void> holding;
    std::thread audio(
        [&]
        {
            f.part->enterRenderLock();
            holding.set_value();
            release.get_future().wait();
            f.part->leaveRenderLock();
        });
    holding.get_future().wait();
    auto applied = std::async(std::launch::async,
                              [&]
                              {
                                  f.part->setTuningFile((f.folder + "Raise69.tun").c_str(), false);
                                  f.part->setTuningReference(440.0f);
                                  return f.part->getLoadingState();
                              });
    const bool returned = applied.wait_for(kDeadline) == std::future_status::ready;
    release.set_value();
    audio.join();
    EXPECT_TRUE(returned) << "the unchanged tuning waited for the render";
    EXPECT_EQ(applied.get(), 0);
    EXPECT_GT(f.key(69), equalTempered(69));

    // A change is written while the part is out of the render, and the part returns to it.
    f.part->setTuningReference(442.0f);
    EXPECT_NEAR(f.part->getTuningTable().referenceFrequency(), 442.0f, 1e-3f);
    EXPECT_EQ(f.part->getLoadingState(), 0);
}
