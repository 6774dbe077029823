/*
 * Builds wavetable files from a part that plays a sine and checks where they land and what they
 * contain. The fixture points HOME at a fresh folder for each test, so the results can be found by
 * listing that folder. One test reads the tables back and measures their harmonics, the other
 * checks that unusable patch names produce a message and no file.
 */
#include "engine/part/tests/NoteTestPart.h"
#include "foundation/testing/TempFolder.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
/** A sine part whose HOME is a fresh folder (restored afterwards). */
class UserWaveformBuild : public TempFolderTest
{
protected:
    // The base class runs first because it supplies the folder that home lies in. HOME is changed
    // before the part is created, so the part never sees the old value.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        home = folder + "/home";
        std::filesystem::create_directory(home);
        if (const char* old = std::getenv("HOME")) oldHome = old;
        setenv("HOME", home.c_str(), 1);
        part = std::make_unique<NoteTestPart>();
        setUpSineLayers(*part);
    }
    void TearDown() override
    {
        setenv("HOME", oldHome.c_str(), 1);
        part.reset();
        TempFolderTest::TearDown();
    }
    /** The files the build left anywhere below the temporary folder. */
    std::vector<std::string> filesWritten() const
    {
        // The search starts one level above home, so a file placed beside it is listed as well.
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) files.push_back(entry.path().string());
        return files;
    }

    std::unique_ptr<NoteTestPart> part;
    std::string home, oldHome;
};
} // namespace

TEST_F(UserWaveformBuild, WritesTheBandLimitedTablesUnderTheHomeFolder)
{
    struct Case { const char* patch; const char* file; };
    // Blanks, slashes, plus and minus signs each become an underscore while dots stay, so a patch
    // name cannot lead into another folder.
    for (const Case c : {Case{"Soft Sine-2+", "Soft_Sine_2_.stmwf"}, Case{"../../escape", ".._.._escape.stmwf"},
                         Case{"/tmp/absolute", "_tmp_absolute.stmwf"}})
    {
        part->getEntryDescriptor().name = c.patch;
        ASSERT_EQ(part->buildUserWaveform(false), 1) << c.patch;
        const std::string path = home + "/" + c.file;
        ASSERT_EQ(filesWritten(), std::vector<std::string>{path}) << c.patch;
        ASSERT_EQ(std::filesystem::file_size(path), 64u * 4096u * 4u);

        // The layer's sine fills every table; table 63 keeps only the fundamental (harmonics by direct sums).
        std::ifstream in(path, std::ios::binary);
        std::vector<float> tables(64 * 4096);
        in.read(reinterpret_cast<char*>(tables.data()), std::streamsize(tables.size() * 4));
        const float* top = tables.data() + 63 * 4096;
        // Correlates one table with a cosine and a sine of j cycles. A sine of amplitude A sums to
        // A x 2048 over 4096 samples, so the division gives A back, and hypot makes the phase
        // irrelevant.
        const auto harmonic = [&](int j)
        {
            double re = 0.0, im = 0.0;
            for (int s = 0; s < 4096; ++s)
            {
                re += top[s] * std::cos(2.0 * M_PI * j * s / 4096.0);
                im += top[s] * std::sin(2.0 * M_PI * j * s / 4096.0);
            }
            return std::hypot(re, im) / 2048.0;
        };
        EXPECT_GT(harmonic(1), 0.3);
        for (int j = 2; j <= 9; ++j)
            EXPECT_LT(harmonic(j), 1e-5) << j;
        for (int t = 1; t < 63; t += 6) // the others hold the sine too
            EXPECT_NEAR(tables[size_t(t) * 4096 + 1024], top[1024], 0.01f) << t;
        // The next round expects exactly one file, so this one has to go first.
        std::filesystem::remove(path);
    }
}

TEST_F(UserWaveformBuild, RefusesANameThatNamesNoFile)
{
    for (const char* patch : {"", ".."})
    {
        part->getEntryDescriptor().name = patch;
        EXPECT_EQ(part->buildUserWaveform(false), 0) << patch;
        XjString message;
        EXPECT_TRUE(part->takeMessage(1, message)) << patch;
        EXPECT_TRUE(filesWritten().empty()) << patch;
    }
}
