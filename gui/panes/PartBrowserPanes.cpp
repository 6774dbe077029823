#include "gui/panes/PartBrowserPanes.h"

#include "engine/part/SynthEngine.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjString.h"
#include "gui/panes/CollapsingLoad.h"
#include "gui/panes/SynthEnginePane.h"
#include "gui/toolkit/GOPopupMenu.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace
{
SimpleProjectObjectIndex* givenPatchIndex = nullptr;
std::atomic<SynthPartBrowserPane::PatchIndexSource> patchIndexSource{nullptr};

SimpleBrowserOptions partBrowserOptions(int part, SimpleProjectObjectIndex* index)
{
    SimpleBrowserOptions options;
    options.title = "Patch";
    options.index = index;
    options.recallSlot = part;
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
    };

    SynthEngine* engine = nullptr;
    int part = 0;
    CollapsingLoad<Request> loads;

    void run()
    {
        loads.run(
            [this](const Request& next)
            {
                if (engine == nullptr) return;
                // A modified patch gives way to the loaded one without asking.
                if (engine->isModified() != 0) engine->setModified(0);
                engine->setPatchExtension(next.extension.c_str());
                // A file the engine cannot read leaves the part as it was; the engine reports it.
                engine->loadPatchFromFile(next.path.c_str(), next.library.c_str(), kBrowserLoadMask);
            },
            [this](const Request& last)
            {
                if (engine == nullptr) return;
                char key[32];
                std::snprintf(key, sizeof(key), "BrDir%d", part);
                setPreference("General", key, last.directory.c_str(), true);
            });
    }
};

//==============================================================================
SynthPartBrowserPane::SynthPartBrowserPane(SynthEnginePane& owner, std::shared_ptr<SimpleProjectObjectIndex> index)
    : PatchIndexHold{std::move(index)},
      SimpleBrowserPane(&owner, partBrowserOptions(owner.getPartIndex(), patchIndex.get())), editor(owner),
      state(std::make_shared<LoadState>())
{
    state->engine = dynamic_cast<SynthEngine*>(owner.getEngine());
    state->part = owner.getPartIndex();
    if (state->engine != nullptr) registerLoader(&state->engine->getBrowserLoaderSlot());
}

SynthPartBrowserPane::~SynthPartBrowserPane()
{
    // A load in progress ends before the pane goes; queued jobs then find the closing flag.
    state->loads.close();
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

    if (!state->loads.request(std::move(request))) return;
    std::shared_ptr<LoadState> shared = state;
    if (!editor.startBackgroundJob([shared] { shared->run(); })) state->loads.refused();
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
