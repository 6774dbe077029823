#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

/**
    Asks where a finished take goes. A document used only for its "save as":
    it proposes a dated, numbered name that carries the tempo ("2024-03-05
    Nimbra 01 (bpm=120)") in the folder of the last saved recording, which it
    remembers in the settings file under "lastSavedRecordingPath". Writing the
    take is the recorder's job; the dialog only chooses the path.
*/
class AudioFileSaveDialog : public juce::FileBasedDocument
{
public:
    /** Shows the file chooser at the proposed file; answers the chosen file, or no file when cancelled. */
    using ChooseFileHook = std::function<juce::File(const juce::File& proposed)>;
    /** Asks whether an existing file may be replaced. */
    using ConfirmOverwriteHook = std::function<bool(const juce::File& existing)>;

    /** settings: where the last folder is kept (null: nothing is remembered). */
    explicit AudioFileSaveDialog(juce::PropertiesFile* settings);
    ~AudioFileSaveDialog() override;

    /** Whether the proposed name carries a tempo, and which. */
    void setTempo(bool use, double bpm);
    bool isUsingTempo() const { return useTempo; }
    double getTempo() const { return tempo; }

    /**
        Runs the interactive save: true when the user chose a file (getFile() is then
        that file, ending in ".wav"). Refusing to replace an existing file opens the
        chooser again, so that only an explicit cancel gives false.
    */
    bool saveInteractive();

    /** Replaces the file chooser and the overwrite question (tests answer them); empty hooks restore the dialogs. */
    static void setDialogHooks(ChooseFileHook chooser, ConfirmOverwriteHook confirm);

    /** The date as the names carry it: year-month-day, e.g. 2024-03-05. */
    static juce::String formatDate(juce::Time date);
    /** A tempo with at most six significant digits and no trailing zeros (120, 97.5). */
    static juce::String formatTempo(double bpm);

    //==============================================================================
    juce::String getDocumentTitle() override { return "Nimbra"; }
    juce::Result loadDocument(const juce::File&) override { return juce::Result::ok(); }
    juce::Result saveDocument(const juce::File&) override { return juce::Result::ok(); }
    juce::File getLastDocumentOpened() override;
    void setLastDocumentOpened(const juce::File& file) override;
    /** The first free dated, numbered name beside defaultFile (without extension). */
    juce::File getSuggestedSaveAsFile(const juce::File& defaultFile) override;

private:
    /** The file that step 1 of the save starts from: beside the last recording, else in the documents folder. */
    juce::File getDefaultFile();

    juce::PropertiesFile* settings;
    bool useTempo = false;
    double tempo = 120.0;
};
