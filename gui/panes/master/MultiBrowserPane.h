#pragma once

#include "gui/browser/SimpleBrowserPane.h"

#include <memory>
#include <string>

class MultiBrowserServices;
class SaveWithAttributesPane;

/** Keeps the multi browser's index alive until the browser (built after it) is gone. */
struct MultiIndexHold
{
    std::shared_ptr<SimpleProjectObjectIndex> multiIndex;
};

/**
    The browser of multis on the main pane's multi browser page. Choosing an entry
    loads it into the whole instance on a pool thread, after one confirmation per
    showing of the pane in the compact layout; only one load runs at a time, and
    choices made while one runs collapse into one further load of the latest choice.
    It also packages the current multi as a quick-share archive when the standalone
    program asks for one.

    Editor thread, except the load job. The job holds a shared state block and the
    services, never the pane or a view; the pane's destructor waits for a load in progress.
*/
class KestrinMultiBrowserPane : private MultiIndexHold, public SimpleBrowserPane
{
public:
    /** The caution asked before the first load after each showing of the pane in the compact layout. */
    static constexpr const char* kLoadQuestion =
        "You are about to load a multi, which will overwrite any patches you currently have in Nimbra. "
        "Do you want to proceed?";
    /** The temporary folder below the product's data folder, and the multi file extension. */
    static constexpr const char* kTempFolder = "Settings Library/Multis/User/TempMultisFromStandaloneHost";
    static constexpr const char* kMultiExtension = "mlt_nbr";

    /** Built over the services' multi index (null: an empty browser); defaultPicture shows for entries without one. */
    KestrinMultiBrowserPane(GOControlListener* parent, MultiBrowserServices& services, const char* defaultPicture);
    ~KestrinMultiBrowserPane() override;

    /** Clears the asked flag, so that the next load in the compact layout asks again. */
    void paneShown(bool shown) override;
    /** With reapplyThinning nothing is loaded; otherwise starts a load of the chosen entry, or asks for one more. */
    void loadSelection(CDrawContext* context, int reapplyThinning) override;

    /**
        Saves the current multi with descriptor's attributes to path (null: the multi's own file, refused with
        a notice while curating when that file lies inside a packed archive). A file name beginning with
        "default" (any case) asks whether to save as the default multi instead. True when a file was written.
    */
    bool saveTaggedObject(const SimpleEntryDescriptor& descriptor, const char* path) override;
    /** While curating, tags of a multi inside a packed archive are refused with a notice; else the base's. */
    bool saveEntryAttributes(const SimpleEntryDescriptor& entry) override;
    /** The notice shown when curated tags would go into a packed archive. */
    static constexpr const char* kPackedNotice = "Cannot change these tags because this Multi is in a packed DB archive.";

    /**
        Packages the current multi as a quick-share archive at basePath + ".nimbra" through a temporary
        user multi and a temporary project, removing every temporary trace afterwards. basePath must lie
        inside the maker's local folder (symbolic links and ".." resolved); any other path is refused and
        nothing is touched. The archive is packed in a fresh temporary staging folder: no folder at basePath
        is cleared or deleted. True when the archive was stored.
    */
    bool saveTempMultiFromStandaloneHost(const char* basePath, bool quickShare);

    /** Whether a load job is queued or running. */
    bool isLoadPending() const;

    /**
        "Save Multi": asks for a category folder of a multi library (starting at the multi's own folder,
        else at the user's multi folder) and shows the multi's tags for the save; Save writes the multi there
        and lists it.
    */
    void saveMultiAs();
    SaveWithAttributesPane* getSavePane() const { return savePane; }
    /**
        Moves the save pane, which spans the window, into host (which must outlive this pane), so that it
        shows whole while this pane keeps to a narrow column; null puts it back into this pane.
    */
    void hostSavePane(GOPane* host);

private:
    struct LoadState;
    /** While curating, a folder inside a packed archive gets the notice; true then (nothing may be saved). */
    bool refusesPackedTags(const char* folder);

    MultiBrowserServices& services;
    SaveWithAttributesPane* savePane = nullptr;
    /** The pane that holds the save pane. */
    GOPane* savePaneHost = this;
    bool confirmAsked = false;
    std::shared_ptr<LoadState> state;
};

/**
    The canonical form of path when it lies strictly inside folder once symbolic links and "." and ".."
    are resolved (the parts that do not exist yet taken as written); empty otherwise.
*/
std::string resolveInsideFolder(const std::string& path, const std::string& folder);
