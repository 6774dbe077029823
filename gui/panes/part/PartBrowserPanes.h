#pragma once

#include "gui/browser/SimpleBrowserPane.h"
#include "gui/panes/common/PartPatchIndex.h"

#include <memory>

class GOPopupMenu;
class SaveWithAttributesPane;
class SynthEngine;
class SynthEnginePane;

/** Keeps a browser's index alive until the browser (built after it) is gone. */
struct PatchIndexHold
{
    std::shared_ptr<SimpleProjectObjectIndex> patchIndex;
};

/**
    The part editor's patch browser: the sound browser over the patch index, on the
    part editor's Browser page. Choosing an entry loads it into the part on a pool
    thread; only one load runs at a time, and choices made while one runs collapse
    into one further load of the latest choice. The part engine reaches the browser
    (stepping, loading entry n) through its loader slot, in which the pane registers.

    Editor thread, except the load job. The job holds a shared state block and the
    part engine, never the pane; the pane's destructor waits for a load in progress.
*/
class SynthPartBrowserPane : private PatchIndexHold, public SimpleBrowserPane
{
public:
    /** What every patch load from the browser leaves out: the patch's MIDI learns (bit 29). */
    static constexpr int kBrowserLoadMask = static_cast<int>(0xffffffffu & ~(1u << 29));

    /** Built over index (shared: the pane keeps it while it lives) for the part editor's part. */
    SynthPartBrowserPane(SynthEnginePane& editor, std::shared_ptr<SimpleProjectObjectIndex> index);
    ~SynthPartBrowserPane() override;

    /** The part selector, between the share button and the search field: one entry "Part %d" a part, showing
        this browser's part. */
    static constexpr int kPartSelectorX = 745, kPartSelectorY = 59, kPartSelectorWidth = 72;
    static constexpr int kSelectorParts = 8;
    GOPopupMenu* getPartSelector() const { return partSelector; }
    /** The part selector shows in the full layout only. */
    void setCompactLayout(bool on, CDrawContext* context) override;
    /** Choosing another part in the part selector shows that part's patch browser; the rest goes to the base. */
    void valueChanged(CDrawContext* context, CControl* control) override;

    /** Starts a load of the chosen entry, or asks for one more when a load is running. */
    void loadSelection(CDrawContext* context, int flag) override;
    /** Saves the part's patch to path with the entry's tags (it becomes the part's patch); true when written. */
    bool saveTaggedObject(const SimpleEntryDescriptor& entry, const char* path) override;
    /**
        "Save Patch As": asks for a category folder (starting at the patch's own folder, else at the first
        writable library) and shows the patch's tags for the save.
    */
    void savePatchAs();
    SaveWithAttributesPane* getSavePane() const { return savePane; }

    /** Where the part editors find the patch index (PartPatchIndex). */
    using PatchIndexSource = PartPatchIndex::Source;
    static void setPatchIndexSource(PatchIndexSource source) { PartPatchIndex::setSource(source); }
    static void setPatchIndex(SimpleProjectObjectIndex* index) { PartPatchIndex::set(index); }
    static std::shared_ptr<SimpleProjectObjectIndex> findPatchIndex() { return PartPatchIndex::find(); }

    /** The part's load mask that the locks menu edits (a clear bit keeps that part of the current patch). */
    uint32_t getLoadMask() const { return loadMask; }
    /** The same word for the controls that edit it elsewhere (the custom page's velocity-curve lock). */
    uint32_t* getLockFlags() { return &loadMask; }

private:
    struct LoadState;
    uint32_t loadMask = 0xDFFFFFFFu;

    SynthEnginePane& editor;
    std::shared_ptr<LoadState> state;
    SaveWithAttributesPane* savePane = nullptr;
    GOPopupMenu* partSelector = nullptr;
};
