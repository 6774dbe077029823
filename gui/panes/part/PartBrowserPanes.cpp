/*
 * Runs one part's patch browser: it loads the chosen entry on a background job and saves the
 * part's patch with its tags. loadSelection copies the choice into a request on the editor thread
 * and LoadState::run carries it out later, so the two threads share the LoadState block and not
 * the pane. Saving and reading the patch's identity take holdLoads from the same block, which
 * keeps a load from replacing the patch meanwhile. The destructor closes the loads before it
 * removes the save pane.
 */
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/common/MasterSoundMatch.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "engine/part/SynthEngine.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjString.h"
#include "gui/browser/SaveWithAttributesPane.h"
#include "gui/panes/layer/CollapsingLoad.h"
#include "gui/panes/common/BrowserHost.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/menus/GOPopupMenu.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace
{
// Called while the base class is being constructed, before the pane's own members exist, so
// everything it needs comes in as arguments. The index is passed as a plain pointer;
// PatchIndexHold keeps it alive.
SimpleBrowserOptions partBrowserOptions(SynthEnginePane& editor, int part, SimpleProjectObjectIndex* index)
{
    SimpleBrowserOptions options;
    options.owner = findBrowserOwner(&editor);
    options.weighter = masterSoundMatchWeights();
    options.title = "Patch";
    options.index = index;
    options.recallSlot = part;
    options.locksMenu = true;
    options.lockButtonBitmap = 6014;
    options.lockMenuButtonBitmap = 6317;
    return options;
}
} // namespace

/** What the pane shares with its load jobs; it outlives the pane while a job holds it. */
struct SynthPartBrowserPane::LoadState
{
    /** One chosen entry, taken on the editor thread. */
    struct Request
    {
        // The strings are copies, since the job may read them after the selection has changed or
        // the pane is gone.
        std::string path;
        std::string library;
        std::string extension;
        /** The library or folder choice remembered for the part ("All" when none). */
        std::string directory;
        /** The load mask at the choice (the locks menu's state then). */
        int mask = kBrowserLoadMask;
    };

    // Null when the editor's engine is not a SynthEngine; loads and saves then do nothing.
    SynthEngine* engine = nullptr;
    int part = 0;
    CollapsingLoad<Request> loads;

    // The job's body. The first callback loads the request it is given; the second stores that
    // request's directory choice as the part's preference.
    void run()
    {
        loads.run(
            [this](const Request& next)
            {
                if (engine == nullptr) return;
                // A modified patch gives way to the loaded one without asking.
                if (engine->isModified() != 0) engine->setModified(0);
                // Set ahead of the load, whose own arguments carry the path, library and mask but
                // no extension.
                engine->setPatchExtension(next.extension.c_str());
                // A file the engine cannot read leaves the part as it was; the engine reports it.
                engine->loadPatchFromFile(next.path.c_str(), next.library.c_str(), next.mask);
            },
            [this](const Request& last)
            {
                if (engine == nullptr) return;
                char key[32];
                // One key a part, using the index counted from 0: part 2 stores under "BrDir2".
                std::snprintf(key, sizeof(key), "BrDir%d", part);
                setPreference("General", key, last.directory.c_str(), true);
            });
    }
};

//==============================================================================
SynthPartBrowserPane::SynthPartBrowserPane(SynthEnginePane& owner, std::shared_ptr<SimpleProjectObjectIndex> index)
    : PatchIndexHold{std::move(index)},
      SimpleBrowserPane(&owner, partBrowserOptions(owner, owner.getPartIndex(), patchIndex.get())), editor(owner),
      state(std::make_shared<LoadState>())
{
    // The base classes are built in order, index hold first, so patchIndex is already filled when
    // the browser's options are made from it. If this cast fails, no loader is registered.
    state->engine = dynamic_cast<SynthEngine*>(owner.getEngine());
    state->part = owner.getPartIndex();
    if (state->engine != nullptr) registerLoader(&state->engine->getBrowserLoaderSlot());
    savePane = new SaveWithAttributesPane(this, "prt_nbr", "Patch", getIndex(), 0, 0, this, true, "Nimbra Library");
    addPane(savePane);
    // Hands over the address and not the value, so the locks menu and loadSelection work on the
    // same word.
    setLockMask(&loadMask);
    // The registry holds a pointer to this pane, which is why the destructor has to call
    // forgetBrowser.
    if (auto* browsers = dynamic_cast<BrowserRegistry*>(getOwner())) browsers->registerBrowser(this, state->part, -1);
    // The part selector shows this browser's part; choosing another shows that part's browser.
    partSelector = new GOPopupMenu(kPartSelectorX, kPartSelectorY, this, -1, false, false, 0, kPartSelectorWidth);
    // An entry's index equals the part index, while its text counts from 1: entry 0 reads "Part
    // 1". valueChanged relies on this when it passes the chosen index on as a part.
    for (int part = 0; part < kSelectorParts; ++part)
        partSelector->appendEntry(("Part " + std::to_string(part + 1)).c_str());
    partSelector->applyStandardStyle(CColor(255, 255, 255, 255), false);
    partSelector->setCurrentIndex(state->part, 0);
    addControlAndRegister(partSelector);
}

void SynthPartBrowserPane::setCompactLayout(bool on, CDrawContext* context)
{
    SimpleBrowserPane::setCompactLayout(on, context);
    if (partSelector != nullptr) partSelector->setVisible(!on);
}

void SynthPartBrowserPane::valueChanged(CDrawContext* context, CControl* control)
{
    // The null test comes first because a null control would otherwise match a selector that is
    // not made yet.
    if (control == nullptr || control != partSelector)
    {
        SimpleBrowserPane::valueChanged(context, control);
        return;
    }
    const int chosen = partSelector->getSelectedIndex();
    // The choice is read before the selector is set back. This pane goes on belonging to its own
    // part, so it must show that part again when it next appears.
    partSelector->setCurrentIndex(state->part, 0);
    partSelector->setDirty(true);
    if (chosen == state->part) return;
    if (BrowserHost* host = findBrowserHost(&editor)) host->showPartBrowser(chosen, -1);
}

SynthPartBrowserPane::~SynthPartBrowserPane()
{
    if (auto* browsers = dynamic_cast<BrowserRegistry*>(getOwner())) browsers->forgetBrowser(this);
    // A load in progress ends before the pane goes; queued jobs then find the closing flag.
    state->loads.close();
    removePane(savePane, true);
    delete savePane;
}

bool SynthPartBrowserPane::saveTaggedObject(const SimpleEntryDescriptor& entry, const char* path)
{
    if (state->engine == nullptr || path == nullptr) return false;
    XjString text;
    entry.attributes.toText(text, false);
    // The hold lasts until the function returns and so covers the save below; the tag text is made
    // before it, to keep the hold short.
    auto wait = state->loads.holdLoads(); // not while a load replaces the patch
    // The engine's result counts as written when it is exactly 1.
    return state->engine->savePatchFile(path, entry.library.getText(), text.getText()) == 1;
}

void SynthPartBrowserPane::savePatchAs()
{
    SynthEngine* engine = state->engine;
    if (engine == nullptr || savePane == nullptr) return;
    XjString name, folder;
    AttributeValueGroup tags;
    {
        // The braces end the hold once name, folder and tags are copied, so loads are not held
        // back while the save pane is open.
        auto wait = state->loads.holdLoads();
        engine->getPatchIdentity(name, &folder);
        tags.fromText(engine->getEntryDescriptor().attributes.getText(), true);
    }
    // The patch's own folder cannot be used when it is empty, is not a folder on disk or lies in
    // an archive.
    if (folder.getLength() == 0 || !isFolder(folder.getText()) || isArchivePath(folder.getText()))
    {
        folder = "";
        SimpleProjectObjectIndex* patches = getIndex();
        XjString library, libraryFolder;
        // Takes the first library as a fallback and goes on until a writable one replaces it. With
        // A read-only and B writable, the first pass sets A's folder, the second sets B's and
        // stops. If none is writable A's stays, and without an index the folder stays empty.
        for (int i = 0; patches != nullptr && patches->getLibraryAt(i, library, libraryFolder); ++i)
        {
            SimpleEntryDescriptor probe;
            probe.library = library;
            if (folder.getLength() == 0 || !patches->isReadOnly(&probe)) folder = libraryFolder;
            if (!patches->isReadOnly(&probe)) break;
        }
    }
    if (name.getLength() == 0) name = "Untitled";
    savePane->chooseFolderAndTag(folder.getText(), tags, name.getText(), nullptr, "Patch", true);
}

void SynthPartBrowserPane::loadSelection(CDrawContext*, int)
{
    SimpleEntryDescriptor entry;
    XjString extension;
    if (!getSelectedEntry(entry, &extension)) return;
    LoadState::Request request;
    XjString path;
    entry.getFilePath(extension.getText(), path);
    request.path = path.getText() != nullptr ? path.getText() : "";
    request.library = entry.library.getText() != nullptr ? entry.library.getText() : "";
    request.extension = extension.getText() != nullptr ? extension.getText() : "";
    XjString directory;
    if (GOPopupMenu* menu = getValueWidget(0)) menu->getCurrentText(directory);
    // Text shorter than two characters counts as no choice: an empty menu text, or a missing menu,
    // is remembered as "All".
    request.directory = directory.getLength() < 2 ? "All" : directory.getText();
    // A patch's MIDI learns are never loaded from the browser, whatever the locks say.
    request.mask = static_cast<int>(loadMask & static_cast<uint32_t>(kBrowserLoadMask));

    // False means that no new job is to be started for this choice. The request has been moved
    // from and must not be used below.
    if (!state->loads.request(std::move(request))) return;
    // The job gets its own shared pointer and does not capture this, so the state stays valid even
    // if the pane is destroyed before the job runs.
    std::shared_ptr<LoadState> shared = state;
    // When the job cannot be started, the loads are told so, because no run will follow for the
    // request just made.
    if (!editor.startBackgroundJob([shared] { shared->run(); })) state->loads.refused();
}
