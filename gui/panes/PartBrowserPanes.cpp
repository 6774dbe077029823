#include "gui/panes/PartBrowserPanes.h"

#include "engine/part/SynthEngine.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjString.h"
#include "gui/panes/MasterBrowserOwner.h"
#include "gui/panes/SynthEnginePane.h"
#include "gui/toolkit/GOPopupMenu.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace
{
SimpleProjectObjectIndex* givenPatchIndex = nullptr;
std::atomic<SynthPartBrowserPane::PatchIndexSource> patchIndexSource{nullptr};

SimpleBrowserOptions partBrowserOptions(SynthEnginePane& editor, int part, SimpleProjectObjectIndex* index)
{
    SimpleBrowserOptions options;
    options.owner = findBrowserOwner(&editor);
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
        std::string path;
        std::string library;
        std::string extension;
        /** The library or folder choice remembered for the part ("All" when none). */
        std::string directory;
        /** The load mask at the choice (the locks menu's state then). */
        int mask = kBrowserLoadMask;
    };

    SynthEngine* engine = nullptr;
    int part = 0;

    /** Held for a whole load; the pane's destructor takes it to wait for a load in progress. */
    std::mutex loadLock;
    /** Guards the flags and the request. */
    std::mutex requestLock;
    bool running = false;
    bool again = false;
    bool closing = false;
    Request request;

    /** Takes the latest request, or ends the run (clearing the running flag) when none is left. */
    bool takeNext(Request& out, bool first)
    {
        std::lock_guard<std::mutex> guard(requestLock);
        if (closing || (!first && !again))
        {
            running = false;
            return false;
        }
        again = false;
        out = request;
        return true;
    }

    void run()
    {
        std::lock_guard<std::mutex> guard(loadLock);
        Request next;
        for (bool first = true; takeNext(next, first); first = false)
        {
            if (engine == nullptr) continue;
            // A modified patch gives way to the loaded one without asking.
            if (engine->isModified() != 0) engine->setModified(0);
            engine->setPatchExtension(next.extension.c_str());
            // A file the engine cannot read leaves the part as it was; the engine reports it.
            engine->loadPatchFromFile(next.path.c_str(), next.library.c_str(), next.mask);
            bool last = false;
            {
                std::lock_guard<std::mutex> flags(requestLock);
                last = !again;
            }
            if (last)
            {
                char key[32];
                std::snprintf(key, sizeof(key), "BrDir%d", part);
                setPreference("General", key, next.directory.c_str(), true);
            }
        }
    }
};

//==============================================================================
SynthPartBrowserPane::SynthPartBrowserPane(SynthEnginePane& owner, std::shared_ptr<SimpleProjectObjectIndex> index)
    : PatchIndexHold{std::move(index)},
      SimpleBrowserPane(&owner, partBrowserOptions(owner, owner.getPartIndex(), patchIndex.get())), editor(owner),
      state(std::make_shared<LoadState>())
{
    state->engine = dynamic_cast<SynthEngine*>(owner.getEngine());
    state->part = owner.getPartIndex();
    if (state->engine != nullptr) registerLoader(&state->engine->getBrowserLoaderSlot());
    setLockMask(&loadMask);
    if (auto* browsers = dynamic_cast<MasterBrowserOwner*>(getOwner())) browsers->registerBrowser(this, state->part, -1);
}

SynthPartBrowserPane::~SynthPartBrowserPane()
{
    if (auto* browsers = dynamic_cast<MasterBrowserOwner*>(getOwner())) browsers->forgetBrowser(this);
    {
        std::lock_guard<std::mutex> guard(state->requestLock);
        state->closing = true;
    }
    // A load in progress ends before the pane goes; queued jobs then find the closing flag.
    std::lock_guard<std::mutex> wait(state->loadLock);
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
    request.directory = directory.getLength() < 2 ? "All" : directory.getText();
    // A patch's MIDI learns are never loaded from the browser, whatever the locks say.
    request.mask = static_cast<int>(loadMask & static_cast<uint32_t>(kBrowserLoadMask));

    bool start = false;
    {
        std::lock_guard<std::mutex> guard(state->requestLock);
        state->request = std::move(request);
        if (state->running)
            state->again = true;
        else
            start = state->running = true;
    }
    if (!start) return;
    std::shared_ptr<LoadState> shared = state;
    if (!editor.startBackgroundJob([shared] { shared->run(); }))
    {
        std::lock_guard<std::mutex> guard(state->requestLock);
        state->running = false;
    }
}

void SynthPartBrowserPane::setPatchIndexSource(PatchIndexSource source)
{
    patchIndexSource.store(source);
}

void SynthPartBrowserPane::setPatchIndex(SimpleProjectObjectIndex* index)
{
    givenPatchIndex = index;
}

std::shared_ptr<SimpleProjectObjectIndex> SynthPartBrowserPane::findPatchIndex()
{
    // A given index is not owned: the holder shares nothing and deletes nothing.
    if (givenPatchIndex != nullptr) return std::shared_ptr<SimpleProjectObjectIndex>(givenPatchIndex, [](auto*) {});
    const PatchIndexSource source = patchIndexSource.load();
    return source != nullptr ? source() : nullptr;
}
