#pragma once

#include "gui/toolkit/text/GOTextDisplay.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

struct AudioImportOutcome;
class CDragContainer;
class GOPane;
class PartEditorCommands;
class SampleDatabaseWithSpigots;
class SynthEnginePane;

/**
    A layer's drop target for audio files: a labelled area on the Main page and on the
    layer's page. Files dropped on it are imported into its layer.
*/
class LayerDropArea : public GOTextDisplay
{
public:
    LayerDropArea(PartEditorCommands& commands, int layer, const CRect& area, const char* text);
    int getLayer() const { return layer; }
    /** Hands the drop to the part editor's commands; handled. */
    bool onDrop(CDragContainer* drag, const CPoint& where) override;

private:
    PartEditorCommands& commands;
    int layer;
};

/**
    The part editor's commands for its part: importing the user's audio files (from the
    file chooser or dropped on a layer) as soundsources of the library "User".

    The import runs as a pool job that holds only a shared state block: it reads the
    files and writes the library, never a view, and leaves its outcome in the block.
    The editor's idle then switches the layer to its sampled soundsource, loads the first
    imported sound into it, shows the notice and ends the modal state. One import runs at
    a time per part editor; a second waits for the first.

    User-interface thread only, except the jobs.
*/
class PartEditorCommands
{
public:
    /** The title of the audio file chooser. */
    static constexpr const char* kChooserTitle = "Select WAV or AIF files";
    /** The source value of a layer that plays its sampled soundsource. */
    static constexpr int kSampledSource = 10000;
    /** The message slot of the part engine that shows the import's notice. */
    static constexpr int kNoticeSlot = 1;

    explicit PartEditorCommands(SynthEnginePane& pane);
    ~PartEditorCommands();

    /** Asks for WAV and AIFF files (or folders) and imports them into layer. */
    void importUserAudio(int flag, int layer);
    /** Imports the files of a drop (file and text items) into the layer that owns target (else layer A); true. */
    bool onFilesDropped(CView* target, CDragContainer* drag);
    /** Queues the import of paths into layer; false when the part has no sample database or it could not be
        queued. */
    bool startAudioImport(std::vector<std::string> paths, int layer, int flag);
    /** Takes the finished imports: loads the first sound into its layer and shows the notice. */
    void idle();

    /** Adds a drop area of layer to page (which owns it) and answers it. */
    LayerDropArea* addDropArea(GOPane* page, int layer, const CRect& area, const char* text);
    /** The drop areas of the four layers: a row each in the Main page's layer overview, one on each layer page. */
    void addDropAreas(GOPane* mainPage, const std::array<GOPane*, 4>& layerPages);
    /** Imports queued or running. */
    int importsPending() const;
    /** The sample database the part plays from (null: none). */
    SampleDatabaseWithSpigots* getSampleDatabase() const;
    /** The folder the user's sounds are imported into. */
    std::string userSoundsourceFolder() const;

private:
    struct ImportState;

    /** Hands tag with value up the part editor's chain as a control change. */
    void sendUp(int tag, float value);
    void finishImport(const AudioImportOutcome& outcome);

    SynthEnginePane& pane;
    std::shared_ptr<ImportState> state;
};
