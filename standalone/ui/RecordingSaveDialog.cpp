/*
 * Finds a name and place for a recording and asks the user to confirm them; it writes no audio
 * itself. saveInteractive() takes a start folder from getDefaultFile(), has
 * getSuggestedSaveAsFile() build an unused numbered name there, and repeats the chooser until a
 * file is accepted or the user cancels. Only an accepted file is remembered in the settings, and
 * its folder becomes the start of a later save. With null settings nothing is remembered.
 */
#include "standalone/ui/RecordingSaveDialog.h"

#include "standalone/core/DocumentsFolder.h"

#include <charconv>

namespace
{
const char* const kLastPathKey = "lastSavedRecordingPath";

// An empty hook means that the real dialog is shown.
struct SaveDialogHooks
{
    AudioFileSaveDialog::ChooseFileHook chooser;
    AudioFileSaveDialog::ConfirmOverwriteHook confirm;
};

// One set of hooks serves every dialog in the program, so hooks stay in force until
// setDialogHooks() is called again.
SaveDialogHooks& saveDialogHooks()
{
    static SaveDialogHooks hooks;
    return hooks;
}

juce::File chooseWithFileChooser(const juce::File& proposed)
{
    juce::FileChooser chooser("Save an audio file", proposed, "*.wav");
    // The overwrite question is asked by the dialog itself, so that a refusal can reopen the chooser.
    return chooser.browseForFileToSave(false) ? chooser.getResult() : juce::File();
}

bool confirmOverwriteWithAlert(const juce::File& existing)
{
    return juce::AlertWindow::showOkCancelBox(
        juce::MessageBoxIconType::WarningIcon, juce::translate("File already exists"),
        juce::translate("There's already a file called: FLNM").replace("FLNM", existing.getFullPathName()) + "\n\n"
            + juce::translate("Are you sure you want to overwrite it?"),
        juce::translate("Overwrite"), juce::translate("Cancel"));
}

juce::String twoDigits(int value)
{
    return juce::String(value).paddedLeft('0', 2);
}
} // namespace

AudioFileSaveDialog::AudioFileSaveDialog(juce::PropertiesFile* settingsFile)
    : juce::FileBasedDocument(".wav", "*.wav", "Load an audio file", "Save an audio file"), settings(settingsFile)
{
}

AudioFileSaveDialog::~AudioFileSaveDialog() = default;

// The tempo only goes into the suggested file name, and only when use is true.
void AudioFileSaveDialog::setTempo(bool use, double bpm)
{
    useTempo = use;
    tempo = bpm;
}

void AudioFileSaveDialog::setDialogHooks(ChooseFileHook chooser, ConfirmOverwriteHook confirm)
{
    saveDialogHooks() = {std::move(chooser), std::move(confirm)};
}

juce::String AudioFileSaveDialog::formatDate(juce::Time date)
{
    // juce::Time counts months from 0, so March (2) needs the + 1 to become "03".
    return juce::String(date.getYear()) + "-" + twoDigits(date.getMonth() + 1) + "-" + twoDigits(date.getDayOfMonth());
}

juce::String AudioFileSaveDialog::formatTempo(double bpm)
{
    char text[32] = {};
    // Six significant digits without trailing zeros, with a point in every locale: 120.0 gives
    // "120", 97.5 gives "97.5" and 128.33333 gives "128.333". to_chars() writes no terminator, so
    // the length comes from result.ptr.
    const auto result = std::to_chars(text, text + sizeof(text) - 1, bpm, std::chars_format::general, 6);
    return juce::String(text, static_cast<size_t>(result.ptr - text));
}

juce::File AudioFileSaveDialog::getLastDocumentOpened()
{
    if (settings == nullptr) return {};
    juce::RecentlyOpenedFilesList list;
    list.setMaxNumberOfItems(10);
    list.restoreFromString(settings->getValue(kLastPathKey));
    return list.getNumFiles() > 0 ? list.getFile(0) : juce::File();
}

void AudioFileSaveDialog::setLastDocumentOpened(const juce::File& file)
{
    if (settings == nullptr) return;
    juce::RecentlyOpenedFilesList list;
    // With room for one entry, addFile() puts the new file in front and drops the old one.
    list.setMaxNumberOfItems(1);
    list.restoreFromString(settings->getValue(kLastPathKey));
    list.addFile(file);
    settings->setValue(kLastPathKey, list.toString());
}

juce::File AudioFileSaveDialog::getSuggestedSaveAsFile(const juce::File& defaultFile)
{
    const juce::String date = formatDate(juce::Time::getCurrentTime());
    const juce::String tempoText = useTempo ? " (bpm=" + formatTempo(tempo) + ")" : juce::String();
    const juce::File folder = defaultFile.getParentDirectory();
    const juce::String base = defaultFile.getFileNameWithoutExtension();
    const juce::String titleExtension = "." + getDocumentTitle().toLowerCase();
    // A number counts as taken if any of the three extensions exists under that name, so a take
    // does not share its name with another's MIDI file. For the base "Take" and 97.5 bpm the name
    // ends in "Take 01 (bpm=97.5)", then "Take 02 (bpm=97.5)"; after 99 it simply grows to three
    // digits. The result has no extension yet.
    for (int n = 1;; ++n)
    {
        // The extensions are appended to the whole name: a tempo such as 97.5 is part of the name, not its extension.
        const juce::String name = date + " " + base + " " + twoDigits(n) + tempoText;
        if (!folder.getChildFile(name + ".wav").existsAsFile() && !folder.getChildFile(name + ".mid").existsAsFile()
            && !folder.getChildFile(name + titleExtension).existsAsFile())
            return folder.getChildFile(name);
    }
}

juce::File AudioFileSaveDialog::getDefaultFile()
{
    juce::File start = getFile().existsAsFile() ? getFile() : getLastDocumentOpened();
    // A remembered file that was deleted still counts while its folder exists. If the folder is
    // gone too, for example on a removed drive, the documents folder is used.
    if (start != juce::File() && (start.existsAsFile() || start.getParentDirectory().isDirectory()))
        return start.getSiblingFile(getDocumentTitle());
    return DocumentsFolder::getOrCreate().getChildFile(getDocumentTitle());
}

bool AudioFileSaveDialog::saveInteractive()
{
    const auto& hooks = saveDialogHooks();
    // The name is suggested once; after a refused overwrite the chooser reopens with the user's
    // own choice.
    juce::File proposed = getSuggestedSaveAsFile(getDefaultFile());
    for (;;)
    {
        juce::File chosen = hooks.chooser ? hooks.chooser(proposed) : chooseWithFileChooser(proposed);
        // An empty file means the chooser was cancelled. Nothing has been stored by then, so
        // settings and document stay as they were.
        if (chosen == juce::File()) return false;
        // Only ".wav" counts as the extension: a name such as "... (bpm=97.5)" keeps its tempo whole.
        if (!chosen.hasFileExtension(".wav")) chosen = juce::File(chosen.getFullPathName() + ".wav");
        if (chosen.exists())
        {
            const bool replace = hooks.confirm ? hooks.confirm(chosen) : confirmOverwriteWithAlert(chosen);
            if (!replace)
            {
                // A refusal asks again instead of ending the save: cancelling it would discard the take.
                proposed = chosen;
                continue;
            }
        }
        setLastDocumentOpened(chosen);
        setFile(chosen);
        // This must follow setFile(), which marks the document as changed when the file differs.
        setChangedFlag(false);
        return true;
    }
}
