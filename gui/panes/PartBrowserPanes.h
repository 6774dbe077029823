#pragma once

#include "gui/browser/SimpleBrowserPane.h"

#include <memory>

class SynthEngine;
class SynthEnginePane;

/**
    The part editor's patch browser: the sound browser over the patch index, on the
    part editor's Browser page. Choosing an entry loads it into the part on a pool
    thread; only one load runs at a time, and choices made while one runs collapse
    into one further load of the latest choice. The part engine reaches the browser
    (stepping, loading entry n) through its loader slot, in which the pane registers.

    Editor thread, except the load job. The job holds a shared state block and the
    part engine, never the pane; the pane's destructor waits for a load in progress.
*/
class SynthPartBrowserPane : public SimpleBrowserPane
{
public:
    /** What every patch load from the browser leaves out: the patch's MIDI learns (bit 29). */
    static constexpr int kBrowserLoadMask = static_cast<int>(0xffffffffu & ~(1u << 29));

    /** Built over index (not owned; it must outlive the pane) for the part editor's part. */
    SynthPartBrowserPane(SynthEnginePane& editor, SimpleProjectObjectIndex* index);
    ~SynthPartBrowserPane() override;

    /** Starts a load of the chosen entry, or asks for one more when a load is running. */
    void loadSelection(CDrawContext* context, int flag) override;

    /** The patch index the part editors build their browsers over (null: they build none). Editor thread. */
    static void setPatchIndex(SimpleProjectObjectIndex* index);
    static SimpleProjectObjectIndex* getPatchIndex();

private:
    struct LoadState;

    SynthEnginePane& editor;
    std::shared_ptr<LoadState> state;
};
