// The recording save dialog: the proposed names (date, number, tempo), the folder it remembers in the
// settings file, and the interactive save answered through the dialog hooks.

#include "standalone/ui/RecordingSaveDialog.h"

#include "standalone/core/tests/StandaloneTestSupport.h"

#include "standalone/core/DocumentsFolder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <vector>

namespace
{

/** Today's date written independently of the dialog, as year-month-day. */
std::string todayText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // A date such as 2024-03-05 takes ten characters plus the terminator, so 16 bytes are enough.
    char text[16] = {};
    std::strftime(text, sizeof(text), "%Y-%m-%d", &local);
    return text;
}

/** A fresh HOME (without a documents folder) for each test. */
class SaveDialog : public StandaloneEnvironmentTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to run first, because the settings and recordings paths below are
        // built from its folder.
        StandaloneEnvironmentTest::SetUp();
        juce::PropertiesFile::Options options;
        options.applicationName = "Nimbra";
        options.filenameSuffix = "settings";
        options.folderName = juce::String(folder) + "/settings";
        options.millisecondsBeforeSaving = -1; // the tests read the values, never the file
        settings = std::make_unique<juce::PropertiesFile>(juce::File(folder + "/settings/Nimbra.settings"), options);
        recordings = juce::File(folder).getChildFile("recordings");
        ASSERT_TRUE(recordings.createDirectory());
    }
    void TearDown() override
    {
        // The hooks are static and outlive each dialog. The tests install lambdas that capture
        // their own locals by reference, so the hooks must be emptied before another test runs.
        AudioFileSaveDialog::setDialogHooks({}, {});
        StandaloneEnvironmentTest::TearDown();
    }
    // A failed assertion here ends only this helper and marks the test as failed; the calling test
    // carries on. The content "x" lets a test check later that the file was left alone.
    void touch(const juce::String& name) { ASSERT_TRUE(recordings.getChildFile(name).replaceWithText("x")); }

    // Declared before the settings so that it is destroyed after them: a PropertiesFile is also a
    // JUCE timer and broadcaster and needs the runtime while it lives.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    std::unique_ptr<juce::PropertiesFile> settings;
    juce::File recordings;
};

} // namespace

TEST_F(SaveDialog, ProposesTheFirstFreeDatedNumberedNameWithTheTempo)
{
    const juce::String d = todayText();
    struct Case
    {
        bool useTempo;
        double tempo;
        // Files put into the folder before the dialog is asked for a name.
        std::vector<juce::String> existing;
        juce::String expected;
    };
    // Tempos keep at most three decimals, so 123.456789 becomes 123.457. A .txt file or a file
    // without extension does not take a number. The two "(bpm=97.wav" and "(bpm=97.mid" files are
    // what results if ".5)" is mistaken for an extension and replaced; they must not block 01. The
    // last row fills 01 to 09 to show the number moving on to 10.
    const std::vector<Case> cases = {
        {false, 120.0, {}, d + " Nimbra 01"},
        {true, 120.0, {}, d + " Nimbra 01 (bpm=120)"},
        {true, 97.5, {}, d + " Nimbra 01 (bpm=97.5)"},
        {true, 123.456789, {}, d + " Nimbra 01 (bpm=123.457)"},
        // Any one of the three files takes the number.
        {false, 0.0, {d + " Nimbra 01.wav"}, d + " Nimbra 02"},
        {false, 0.0, {d + " Nimbra 01.mid"}, d + " Nimbra 02"},
        {false, 0.0, {d + " Nimbra 01.nimbra"}, d + " Nimbra 02"},
        {false, 0.0, {d + " Nimbra 01.txt", d + " Nimbra 01"}, d + " Nimbra 01"},
        {true, 120.0, {d + " Nimbra 01 (bpm=120).wav", d + " Nimbra 02 (bpm=120).mid"}, d + " Nimbra 03 (bpm=120)"},
        // A fractional tempo is part of the name: the checks look at the whole name's files.
        {true, 97.5, {d + " Nimbra 01 (bpm=97.5).wav"}, d + " Nimbra 02 (bpm=97.5)"},
        {true, 97.5, {d + " Nimbra 01 (bpm=97.wav", d + " Nimbra 01 (bpm=97.mid"}, d + " Nimbra 01 (bpm=97.5)"},
        {false, 0.0,
         {d + " Nimbra 01.wav", d + " Nimbra 02.wav", d + " Nimbra 03.wav", d + " Nimbra 04.wav", d + " Nimbra 05.wav",
          d + " Nimbra 06.wav", d + " Nimbra 07.wav", d + " Nimbra 08.wav", d + " Nimbra 09.wav"},
         d + " Nimbra 10"},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        // Each row starts from an empty folder, otherwise files of the row before would take
        // numbers.
        ASSERT_TRUE(recordings.deleteRecursively());
        ASSERT_TRUE(recordings.createDirectory());
        for (const auto& name : c.existing)
            touch(name);
        AudioFileSaveDialog dialog(settings.get());
        dialog.setTempo(c.useTempo, c.tempo);
        const juce::File proposed = dialog.getSuggestedSaveAsFile(recordings.getChildFile("Nimbra"));
        EXPECT_EQ(proposed.getParentDirectory(), recordings) << i;
        // The full file name is compared, so the proposal must not carry an extension yet.
        EXPECT_EQ(proposed.getFileName(), c.expected) << i;
    }
}

TEST_F(SaveDialog, FormatsDatesAndTempos)
{
    // juce::Time counts months from zero: 2 is March and 11 is December.
    EXPECT_EQ(AudioFileSaveDialog::formatDate(juce::Time(2024, 2, 5, 12, 0)), "2024-03-05");
    EXPECT_EQ(AudioFileSaveDialog::formatDate(juce::Time(1999, 11, 31, 23, 59)), "1999-12-31");
    // 99.99999 rounds to 100.000 at three decimals and then loses its trailing zeros, giving
    // "100".
    const std::pair<double, const char*> tempos[] = {{120.0, "120"}, {97.5, "97.5"}, {20.0, "20"}, {300.0, "300"},
                                                     {133.3, "133.3"}, {99.99999, "100"}, {60.25, "60.25"}};
    for (const auto& [bpm, text] : tempos)
        EXPECT_EQ(AudioFileSaveDialog::formatTempo(bpm), text) << bpm;
}

TEST_F(SaveDialog, SavesTheChosenFileWithItsExtensionAndRemembersTheFolder)
{
    juce::File proposedSeen;
    // The first hook plays the file chooser and accepts whatever is proposed, noting it for the
    // checks; the second answers yes to overwriting.
    AudioFileSaveDialog::setDialogHooks([&](const juce::File& proposed) { proposedSeen = proposed; return proposed; },
                                        [](const juce::File&) { return true; });
    AudioFileSaveDialog dialog(settings.get());

    // Nothing remembered: the desktop's documents folder (its user-dirs entry first), made when missing.
    const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const juce::File userDirs = home.getChildFile(".config/user-dirs.dirs");
    ASSERT_TRUE(userDirs.getParentDirectory().createDirectory());
    const juce::File blocker = juce::File(folder).getChildFile("blocker");
    // A plain file in the place of a parent folder makes creating "blocker/papers" fail.
    ASSERT_TRUE(blocker.replaceWithText("not a folder"));
    const struct
    {
        juce::String userDirsText; // empty: no user-dirs.dirs
        juce::File expected;
    } cases[] = {
        {{}, home.getChildFile("Documents")},
        {"# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
         home.getChildFile("Dokumente")},
        {"XDG_DOCUMENTS_DIR=\"" + blocker.getFullPathName() + "/papers\"\n", home}, // cannot be made: home
    };
    EXPECT_EQ(dialog.getLastDocumentOpened(), juce::File());
    // The "gone" folder is never created, so this remembered path is unusable and the dialog has
    // to fall back to the documents folder.
    settings->setValue("lastSavedRecordingPath", recordings.getChildFile("gone/take.wav").getFullPathName());
    dialog.setTempo(true, 97.5);
    for (const auto& c : cases)
    {
        // The row without text must stay first, since the file written by a later row remains on
        // disk.
        if (c.userDirsText.isNotEmpty()) ASSERT_TRUE(userDirs.replaceWithText(c.userDirsText));
        // The folder must be missing beforehand, so that finding it after the save proves the
        // dialog made it. Home is the exception, as it already exists.
        if (c.expected != home) ASSERT_FALSE(c.expected.exists());
        ASSERT_TRUE(dialog.saveInteractive());
        EXPECT_EQ(proposedSeen.getParentDirectory(), c.expected) << c.userDirsText;
        EXPECT_TRUE(proposedSeen.getParentDirectory().isDirectory()) << proposedSeen.getFullPathName();
        // The save left the dialog with a file of its own and a new remembered path. Both are
        // reset, or the next row would be proposed in this row's folder.
        dialog.setFile({});
        settings->setValue("lastSavedRecordingPath", recordings.getChildFile("gone/take.wav").getFullPathName());
    }

    // A chosen "... (bpm=97.5)" keeps its tempo whole and gains ".wav"; the folder is remembered.
    settings->setValue("lastSavedRecordingPath", recordings.getChildFile("take.wav").getFullPathName());
    // No take.wav was ever written: it is enough that the folder of the remembered path exists.
    ASSERT_TRUE(dialog.saveInteractive());
    EXPECT_EQ(proposedSeen.getParentDirectory(), recordings);
    const juce::String expected = todayText() + " Nimbra 01 (bpm=97.5).wav";
    EXPECT_EQ(dialog.getFile(), recordings.getChildFile(expected));
    EXPECT_EQ(settings->getValue("lastSavedRecordingPath"), recordings.getChildFile(expected).getFullPathName());
    EXPECT_EQ(dialog.getLastDocumentOpened(), recordings.getChildFile(expected));

    // The next proposal stays in that folder (the dialog's own file no longer needs the settings).
    AudioFileSaveDialog::setDialogHooks([&](const juce::File&) { return recordings.getChildFile("mine"); }, {});
    // The chosen "mine" has no extension and becomes "mine.wav", which does not exist yet, so
    // there is nothing to overwrite.
    ASSERT_TRUE(dialog.saveInteractive());
    EXPECT_EQ(dialog.getFile(), recordings.getChildFile("mine.wav"));

    // Cancelling stores nothing.
    AudioFileSaveDialog::setDialogHooks([](const juce::File&) { return juce::File(); }, {});
    // An empty file from the chooser stands for cancelling; the setting must still hold the path
    // from the save before.
    EXPECT_FALSE(dialog.saveInteractive());
    EXPECT_EQ(settings->getValue("lastSavedRecordingPath"), recordings.getChildFile("mine.wav").getFullPathName());
}

TEST_F(SaveDialog, RefusingToOverwriteAsksAgainInsteadOfCancelling)
{
    touch("old.wav");
    std::vector<juce::File> offered;
    std::vector<juce::File> asked;
    // One answer for each time the chooser opens. "old" gains its extension and meets the existing
    // old.wav, "old.wav" meets it directly, and "new.wav" is free and ends the loop.
    const juce::File answers[] = {recordings.getChildFile("old"), recordings.getChildFile("old.wav"),
                                  recordings.getChildFile("new.wav")};
    AudioFileSaveDialog::setDialogHooks(
        [&](const juce::File& proposed) {
            // Storing the proposal first makes the size minus one the index of the current round,
            // starting at 0.
            offered.push_back(proposed);
            return answers[offered.size() - 1];
        },
        [&](const juce::File& existing) {
            asked.push_back(existing);
            return false;
        });
    AudioFileSaveDialog dialog(settings.get());
    ASSERT_TRUE(dialog.saveInteractive());
    EXPECT_EQ(dialog.getFile(), recordings.getChildFile("new.wav"));
    ASSERT_EQ(offered.size(), 3u);
    // Three rounds but two questions: the free name is taken without asking.
    ASSERT_EQ(asked.size(), 2u);
    // The answer was "old", so the extension is added before the check for an existing file.
    EXPECT_EQ(asked[0], recordings.getChildFile("old.wav"));
    // The chooser reopens at the refused file.
    EXPECT_EQ(offered[1], recordings.getChildFile("old.wav"));
    EXPECT_EQ(recordings.getChildFile("old.wav").loadFileAsString(), "x");

    // Agreeing to overwrite takes the file.
    offered.clear();
    // The same name that was refused twice is now accepted in a single round.
    AudioFileSaveDialog::setDialogHooks([&](const juce::File&) { return recordings.getChildFile("old.wav"); },
                                        [](const juce::File&) { return true; });
    ASSERT_TRUE(dialog.saveInteractive());
    EXPECT_EQ(dialog.getFile(), recordings.getChildFile("old.wav"));
}
