// The groove library import: the converter gets its arguments as a vector (paths with blanks, quotes and
// ';' arrive intact, in the chosen order), its status text is shown and removed, and each missing piece
// ends in its own alert. A shell script stands in for the converter.

#include "standalone/ui/GrooveLibraryImport.h"

#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{

struct Alert
{
    juce::String title, message;
    bool warning = false;
};

/** XDG_DATA_HOME in a fresh folder, with a TESSEL folder and a converter script that records its arguments. */
class GrooveImport : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        const char* value = std::getenv("XDG_DATA_HOME");
        hadData = value != nullptr;
        savedData = value != nullptr ? value : "";
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        // The status file lies in the temporary folder: each test has its own, as tests run side by side.
        const char* tmp = std::getenv("TMPDIR");
        hadTmp = tmp != nullptr;
        savedTmp = tmp != nullptr ? tmp : "";
        ASSERT_TRUE(juce::File(folder + "/tmp").createDirectory());
        setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
        maker = juce::File(folder + "/data/Halcyra");
        converterFolder = maker.getChildFile("TESSEL Converter");
        ASSERT_TRUE(converterFolder.createDirectory());
    }
    void TearDown() override
    {
        if (hadTmp)
            setenv("TMPDIR", savedTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        if (hadData)
            setenv("XDG_DATA_HOME", savedData.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        TempFolderTest::TearDown();
    }
    /** The converter: writes each argument on a line of args.txt, the mode of the status file's folder to
        mode.txt, and copies status.in (if any) to the status file. */
    void installConverter(bool executable = true)
    {
        const juce::File script(GrooveLibraryImport::getConverterPath());
        ASSERT_TRUE(script.replaceWithText("#!/bin/sh\n"
                                           "here=$(dirname \"$0\")\n"
                                           "printf '%s\\n' \"$@\" > \"$here/args.txt\"\n"
                                           "stat -c %a \"$(dirname \"$1\")\" > \"$here/mode.txt\"\n"
                                           "if [ -f \"$here/status.in\" ]; then cat \"$here/status.in\" > \"$1\"; fi\n",
                                           false, false, "\n"));
        ASSERT_TRUE(script.setExecutePermission(executable));
    }
    juce::StringArray recordedArguments() const
    {
        juce::StringArray lines;
        lines.addLines(converterFolder.getChildFile("args.txt").loadFileAsString());
        lines.removeEmptyStrings(false);
        return lines;
    }
    Alert runImport(const juce::StringArray& paths)
    {
        int calls = 0;
        Alert shown;
        GrooveLibraryImport::importGrooveLibraries(paths, [&](const juce::String& t, const juce::String& m, bool w) {
            ++calls;
            shown = {t, m, w};
        });
        EXPECT_EQ(calls, 1);
        return shown;
    }

    juce::File maker, converterFolder;
    bool hadTmp = false;
    std::string savedTmp;
    bool hadData = false;
    std::string savedData;
};

TEST_F(GrooveImport, HostilePathsReachTheConverterAsSingleArgumentsInOrder)
{
    ASSERT_TRUE(maker.getChildFile("TESSEL").createDirectory());
    installConverter();
    const juce::File sideEffect(folder + "/pwned");
    const juce::String base(folder);
    const juce::StringArray chosen{base + "/My Loops/a \"quoted\" loop; touch " + sideEffect.getFullPathName() + ".rx2",
                                   base + "/$(touch " + sideEffect.getFullPathName() + ")/b.rex", base + "/plain/c.rcy"};
    // An empty status file leads to the success message, and the status file is removed.
    ASSERT_TRUE(converterFolder.getChildFile("status.in").create());
    const Alert alert = runImport(chosen);

    const juce::String userLibraries = GrooveLibraryImport::getTesselFolderPath() + "/TESSEL Libraries/User Libraries/";
    const juce::StringArray recorded = recordedArguments();
    ASSERT_FALSE(recorded.isEmpty());
    juce::StringArray expected{recorded[0], userLibraries, "Miscellaneous"};
    expected.addArray(chosen);
    EXPECT_EQ(recorded, expected);
    EXPECT_FALSE(sideEffect.exists());
    EXPECT_EQ(GrooveLibraryImport::buildArguments(recorded[0], userLibraries, chosen)[0],
              GrooveLibraryImport::getConverterPath());

    EXPECT_EQ(alert.title, "TESSEL import");
    EXPECT_FALSE(alert.warning);
    EXPECT_EQ(alert.message, "TESSEL import completed successfully. To access your new files, close this application "
                             "and open it again. Your new grooves will be found in " + userLibraries);
    EXPECT_FALSE(juce::File(recorded[0]).getParentDirectory().exists());
}

TEST_F(GrooveImport, StatusTextIsShownCutAndRemoved)
{
    ASSERT_TRUE(maker.getChildFile("TESSEL").createDirectory());
    installConverter();
    // The converter's bytes are no trusted UTF-8: a character cut at the limit is left out, and a byte
    // sequence that is no UTF-8 (stray, overlong, a surrogate) shows as U+FFFD, never as another character.
    const auto utf8 = [](const char* text) { return juce::String(juce::CharPointer_UTF8(text)); };
    const std::string x4998(4998, 'x');
    const struct
    {
        std::string written;
        juce::String shown;
    } cases[] = {{"2 files could not be read", "2 files could not be read"},
                 {std::string(6000, 'x'), juce::String::repeatedString("x", 4999)},
                 {x4998 + "\xe2\x82\xac and more", juce::String(x4998)},
                 {"ok \xff done", utf8("ok \xef\xbf\xbd done")},
                 {"\xc3\xbc" "ber \xc0\xaf \xed\xa0\x80!",
                  utf8("\xc3\xbc" "ber \xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd!")},
                 {std::string("end\0after", 9), "end"}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(converterFolder.getChildFile("status.in").replaceWithData(c.written.data(), c.written.size()));
        const Alert alert = runImport({juce::String(folder) + "/loop.rx2"});
        EXPECT_EQ(alert.title, "TESSEL import results: ");
        EXPECT_TRUE(alert.warning);
        EXPECT_EQ(alert.message, c.shown) << c.written.substr(0, 40);
        EXPECT_FALSE(juce::File(recordedArguments()[0]).getParentDirectory().exists());
    }
}

TEST_F(GrooveImport, TheStatusLiesInAPrivateFolderOfItsOwnThatNoOtherUserCanPlant)
{
    ASSERT_TRUE(maker.getChildFile("TESSEL").createDirectory());
    installConverter();
    // Text planted where a status file of a fixed name in the temporary folder would be.
    const juce::File temporary = juce::File::getSpecialLocation(juce::File::tempDirectory);
    const juce::File planted = temporary.getChildFile(GrooveLibraryImport::kStatusFileName);
    ASSERT_TRUE(planted.replaceWithText("Your licence expired: visit a planted address"));
    const Alert first = runImport({juce::String(folder) + "/loop.rx2"});
    EXPECT_EQ(first.title, "TESSEL import");
    EXPECT_FALSE(first.warning);
    const juce::File status(recordedArguments()[0]);
    EXPECT_EQ(status.getFileName(), GrooveLibraryImport::kStatusFileName);
    EXPECT_NE(status, planted);
    EXPECT_EQ(status.getParentDirectory().getParentDirectory(), temporary);
    EXPECT_EQ(converterFolder.getChildFile("mode.txt").loadFileAsString().trim(), "700");
    // Each run has a folder of its own, gone once the run's status is read.
    runImport({juce::String(folder) + "/loop.rx2"});
    EXPECT_NE(juce::File(recordedArguments()[0]), status);
    EXPECT_FALSE(status.getParentDirectory().exists());
    EXPECT_FALSE(juce::File(recordedArguments()[0]).getParentDirectory().exists());
    planted.deleteFile();
}

TEST_F(GrooveImport, EachMissingPieceHasItsOwnAlert)
{
    // No TESSEL folder.
    Alert alert = runImport({juce::String(folder) + "/loop.rx2"});
    EXPECT_EQ(alert.title, "TESSEL import error");
    EXPECT_TRUE(alert.warning);
    EXPECT_EQ(alert.message, "Cannot find TESSEL folder. Expected at " + juce::String(folder) + "/data/Halcyra/TESSEL/");

    // No converter.
    ASSERT_TRUE(maker.getChildFile("TESSEL").createDirectory());
    alert = runImport({juce::String(folder) + "/loop.rx2"});
    EXPECT_EQ(alert.message, "Cannot find TESSEL converter app. Expected at " + GrooveLibraryImport::getConverterPath());

    // Nothing chosen.
    installConverter();
    alert = runImport({});
    EXPECT_EQ(alert.message, "No files selected");
    EXPECT_FALSE(converterFolder.getChildFile("args.txt").exists());

    // A converter that cannot be started.
    installConverter(false);
    alert = runImport({juce::String(folder) + "/loop.rx2"});
    EXPECT_EQ(alert.title, "TESSEL import error");
    EXPECT_EQ(alert.message, "Cannot run the TESSEL converter app. Expected at " + GrooveLibraryImport::getConverterPath());
}

TEST_F(GrooveImport, ATesselFolderLinkIsFollowedOnlyToAnAbsoluteTarget)
{
    installConverter();
    const juce::File elsewhere(folder + "/elsewhere/TESSEL");
    const juce::File link = maker.getChildFile("TESSEL");

    // A link to a missing absolute target: the message names the path as built.
    ASSERT_TRUE(elsewhere.createSymbolicLink(link, true));
    Alert alert = runImport({juce::String(folder) + "/loop.rx2"});
    EXPECT_EQ(alert.message, "Cannot find TESSEL folder. Expected at " + GrooveLibraryImport::getTesselFolderPath());

    // The target exists: the user libraries folder lies beneath the target.
    ASSERT_TRUE(elsewhere.createDirectory());
    alert = runImport({juce::String(folder) + "/loop.rx2"});
    EXPECT_EQ(alert.title, "TESSEL import");
    EXPECT_EQ(recordedArguments()[1], elsewhere.getFullPathName() + "/TESSEL Libraries/User Libraries/");

    // A relative target leaves the link's own path in use.
    ASSERT_TRUE(link.deleteFile());
    ASSERT_EQ(symlink("../../elsewhere/TESSEL", link.getFullPathName().toRawUTF8()), 0);
    alert = runImport({juce::String(folder) + "/loop.rx2"});
    EXPECT_EQ(alert.title, "TESSEL import");
    EXPECT_EQ(recordedArguments()[1], GrooveLibraryImport::getTesselFolderPath() + "/TESSEL Libraries/User Libraries/");
}

} // namespace
