/*
 * Takes audio files from the chooser or from a drop and turns them into soundsources on a layer.
 * Both ways meet in startAudioImport, which sends the modal signal, counts the job and hands it to
 * the pane's background queue. The job touches only its captured values, the sample database and
 * the shared ImportState, where it leaves its outcome. idle() must be called regularly: it
 * collects the outcomes, and finishImport loads the first imported sound, shows the message and
 * ends the modal state.
 */
#include "gui/panes/common/PartEditorCommands.h"

#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/import/UserAudioImport.h"
#include "gui/panes/part/SynthEnginePane.h"

#include "content/samples/SampleDatabaseWithSpigots.h"
#include "engine/part/SoundsourceLoadController.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjPath.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/frame/FileChooser.h"
#include "gui/toolkit/core/SignalControl.h"
#include "platform/gui/CDragContainer.h"

#include <filesystem>
#include <mutex>

namespace ids = PartEditorIds;

/** What the part editor shares with its import jobs: it outlives the editor while a job holds it. */
struct PartEditorCommands::ImportState
{
    /** Held for a whole import: one import at a time per part editor. */
    std::mutex importMutex;
    // Guards finished and is held only for a push or a swap. It is separate from importMutex so
    // that idle() never competes with a whole import.
    std::mutex resultLock;
    std::vector<AudioImportOutcome> finished;
    // Counts an import from just before it is queued until idle() has handled its outcome, so it
    // can be above zero with no job running.
    std::atomic<int> pending{0};
};

namespace
{
/** The process-wide start folder of the audio file chooser; it outlives the editors. */
XjString& audioChooserFolder()
{
    static XjString folder;
    return folder;
}
} // namespace

//==============================================================================
LayerDropArea::LayerDropArea(PartEditorCommands& owner, int layerIndex, const CRect& area, const char* text)
    : GOTextDisplay(int(area.left), int(area.top), int(area.getWidth()), int(area.getHeight()), nullptr, -1, 1, 3),
      commands(owner), layer(layerIndex)
{
    setBackColor(CColor(30, 34, 40, 255));
    setFrameColor(CColor(110, 120, 140, 255));
    setFontColor(CColor(200, 205, 215, 255));
    setText(text);
}

bool LayerDropArea::onDrop(CDragContainer* drag, const CPoint&)
{
    return commands.onFilesDropped(this, drag);
}

//==============================================================================
PartEditorCommands::PartEditorCommands(SynthEnginePane& owner) : pane(owner), state(std::make_shared<ImportState>())
{
}

// Does not wait for jobs here; each one keeps ImportState alive through its own shared pointer.
PartEditorCommands::~PartEditorCommands() = default;

SampleDatabaseWithSpigots* PartEditorCommands::getSampleDatabase() const
{
    // A null engine passes through the cast as null, so no engine, another engine type, no loader
    // or another sample service all end in a null result.
    auto* synth = dynamic_cast<SynthEngine*>(pane.getEngine());
    SoundsourceLoadController* loader = synth != nullptr ? synth->getSoundsourceLoader() : nullptr;
    return loader != nullptr ? dynamic_cast<SampleDatabaseWithSpigots*>(loader->getSampleService()) : nullptr;
}

std::string PartEditorCommands::userSoundsourceFolder() const
{
    XjString folder;
    if (pane.getEngine() != nullptr) pane.getEngine()->getDataFolder(folder);
    appendPathComponent(folder, "Soundsources");
    appendPathComponent(folder, UserAudioImporter::kLibraryName);
    return folder.getText() != nullptr ? folder.getText() : "";
}

int PartEditorCommands::importsPending() const
{
    return state->pending.load();
}

LayerDropArea* PartEditorCommands::addDropArea(GOPane* page, int layer, const CRect& area, const char* text)
{
    if (page == nullptr) return nullptr;
    // The area keeps a reference to this object, which must therefore outlive any drop on it.
    auto* drop = new LayerDropArea(*this, layer, area, text);
    page->addControl(drop);
    return drop;
}

void PartEditorCommands::addDropAreas(GOPane* mainPage, const std::array<GOPane*, 4>& layerPages)
{
    // Beside each layer's row of the Main page's overview (rows 61 pixels apart from y 410), and below the
    // controls of each layer page.
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        // Layer 2, for example, gets y 532 to 552 on the Main page.
        addDropArea(mainPage, l, CRect(470, 410 + 61 * l, 590, 430 + 61 * l), "Drop audio");
        addDropArea(layerPages[size_t(l)], l, CRect(300, 560, 600, 584), "Drop WAV or AIF files here");
    }
}

void PartEditorCommands::sendUp(int tag, float value)
{
    // The control lives on the stack, so receivers must not keep its pointer after the call.
    SignalControl change(tag, value);
    pane.valueChanged(nullptr, &change);
}

//==============================================================================
void PartEditorCommands::importUserAudio(int flag, int layer)
{
    XjString start;
    // A stored, non-empty preference replaces the folder remembered in this process; otherwise
    // that one stays.
    if (getPreference("XjEngine", "AudIm", start) != 0 && start.getLength() > 0) audioChooserFolder() = start;

    XjStringList types;
    for (const char* type : {"wav", "aif", "aiff", "aifc"}) types.add(type);
    XjString first;
    XjStringList chosen;
    FileChooser chooser(DialogService::getDefaultOwner());
    if (!chooser.chooseFileOrFolder(first, "wav", false, audioChooserFolder().getText(), kChooserTitle, &types,
                                    &chosen))
        return;
    std::vector<std::string> paths;
    for (int i = 0; i < chosen.count; ++i)
        if (chosen.at(i) != nullptr && chosen.at(i)->getText() != nullptr) paths.emplace_back(chosen.at(i)->getText());
    // The single name counts only when the list of chosen files gave no usable path.
    if (paths.empty() && first.getText() != nullptr) paths.emplace_back(first.getText());
    if (paths.empty()) return;

    // Must be read before the paths are moved into the import below.
    const std::filesystem::path folder = std::filesystem::path(paths.front()).parent_path();
    audioChooserFolder() = folder.string().c_str();
    setPreference("XjEngine", "AudIm", folder.string().c_str(), true);
    startAudioImport(std::move(paths), layer, flag);
}

bool PartEditorCommands::onFilesDropped(CView* target, CDragContainer* drag)
{
    if (drag == nullptr) return true;
    std::vector<std::string> paths;
    for (int32_t i = 0; i < drag->getCount(); ++i)
    {
        const CDragContainer::Item* item = drag->getItem(i);
        // Text items are taken as paths too, not only file items.
        if (item != nullptr && (item->type == CDragContainer::kFile || item->type == CDragContainer::kText) &&
            !item->data.empty())
            paths.push_back(item->data);
    }
    // A target that is no LayerDropArea imports to layer 0.
    const auto* area = dynamic_cast<const LayerDropArea*>(target);
    const int layer = area != nullptr ? area->getLayer() : 0;
    if (!paths.empty()) startAudioImport(std::move(paths), layer, 1);
    // Unsuitable files are reported by the import itself.
    return true;
}

bool PartEditorCommands::startAudioImport(std::vector<std::string> paths, int layer, int flag)
{
    SampleDatabaseWithSpigots* database = getSampleDatabase();
    // Checked before the modal signal and the count, so this early return has nothing to undo.
    if (database == nullptr || paths.empty()) return false;
    AudioImportJob job;
    job.paths = std::move(paths);
    // An index outside the layers, such as -1, falls back to layer 0.
    job.layer = layer >= 0 && layer < ids::kLayerCount ? layer : 0;
    job.packFlag = flag;
    // Both folder names are worked out here and copied into the job, which then needs neither the
    // pane nor this object.
    const std::string userFolder = userSoundsourceFolder();
    const std::string dateFolder = UserAudioImporter::todayFolderName();

    // The editor takes no mouse input until the import's outcome is shown.
    sendUp(kSignalTagModal, 1.0f);
    state->pending.fetch_add(1);
    // The job captures this copy instead of the member, so it can still deliver its outcome after
    // the editor has gone. The database is captured as a plain pointer and must stay valid until
    // the job ends.
    std::shared_ptr<ImportState> shared = state;
    const bool queued = pane.startBackgroundJob(
        [shared, database, userFolder, dateFolder, job]
        {
            AudioImportOutcome outcome;
            {
                // The inner block releases this lock before resultLock is taken, so the job never
                // holds both.
                std::lock_guard<std::mutex> importing(shared->importMutex);
                UserAudioImporter importer(*database, userFolder, dateFolder);
                outcome = importer.run(job);
            }
            std::lock_guard<std::mutex> results(shared->resultLock);
            shared->finished.push_back(std::move(outcome));
        });
    if (!queued)
    {
        // With no job there will be no outcome for idle() to handle, so the count and the modal
        // signal are taken back here.
        state->pending.fetch_sub(1);
        sendUp(kSignalTagModal, 0.0f);
    }
    return queued;
}

//==============================================================================
void PartEditorCommands::idle()
{
    std::vector<AudioImportOutcome> done;
    {
        // If a job is just storing its outcome, this call gives up rather than wait, and a later
        // one collects it. The swap empties the shared list, so the slower finishing work below
        // runs without the lock.
        std::unique_lock<std::mutex> results(state->resultLock, std::try_to_lock);
        if (!results.owns_lock() || state->finished.empty()) return;
        done.swap(state->finished);
    }
    for (const AudioImportOutcome& outcome : done)
    {
        finishImport(outcome);
        state->pending.fetch_sub(1);
    }
}

void PartEditorCommands::finishImport(const AudioImportOutcome& outcome)
{
    XjEngine* engine = pane.getEngine();
    auto* synth = dynamic_cast<SynthEngine*>(engine);
    if (!outcome.importedNames.empty() && synth != nullptr)
    {
        const int layer = outcome.layer;
        // Signals carry the tag with the part's base included, while getParameter takes the id
        // within the part, hence the subtraction below. The change is sent only if the layer is
        // not already playing a sampled source.
        const int sourceTag = ids::layerBase(pane.getPartIndex(), layer);
        if (paramToInt(synth->getParameter(sourceTag - pane.getPartBase())) != kSampledSource)
            sendUp(sourceTag, intToParam(kSampledSource));
        if (SoundsourceLoadController* loader = synth->getSoundsourceLoader())
        {
            SoundsourceEntry entry;
            // Several files may have been imported, but the layer plays one soundsource: the first
            // name is loaded.
            entry.name = outcome.importedNames.front().c_str();
            entry.library = UserAudioImporter::kLibraryName;
            XjString releaseName;
            loader->loadLayerSoundsource(layer, entry, nullptr, false, true, releaseName);
            loader->scheduleAudition();
        }
    }
    if (!outcome.message.empty() && engine != nullptr)
        engine->displayMessage(UserAudioImporter::noticeText(outcome.message).c_str(), kNoticeSlot);
    // Reached whether the import succeeded, failed or found no engine, since startAudioImport left
    // the modal state on.
    sendUp(kSignalTagModal, 0.0f);
}
