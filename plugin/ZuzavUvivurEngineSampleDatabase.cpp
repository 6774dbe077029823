/*
 * Connects the engine and its parts to the process's shared sample database and passes the
 * database's reports on to the display. Attaching registers the engine and gives each SynthEngine
 * part its load service, load handler and SoundFont library; detaching must come before the engine
 * goes away, as both the database and the parts hold a pointer to it. Progress reports arrive as
 * one number whose range gives its meaning, and are spread to the layers that use the sample.
 * Methods that use the database pointer check it for null, so they can be called while detached.
 */
#include "plugin/ZuzavUvivurEngine.h"

#include "content/samples/InstrumentMultisample.h"
#include "content/samples/SoundFontLibrary.h"
#include "content/samples/StreamableSampleFile.h"
#include "engine/part/CLocaleFormat.h"
#include "engine/part/SynthEngine.h"
#include "plugin/KestrinEngine.h"
#include "foundation/ChoiceValues.h"
#include "plugin/MasterParamTable.h"
#include "plugin/MasterPartLink.h"
#include "foundation/SystemHelpers.h"
#include "foundation/XjPath.h"

namespace
{
constexpr int kProgressSlot = 3;
constexpr int kErrorSlot = 1;
constexpr int kVariationId = 289;
// Part-local ids the editor watches for a layer's load: its progress and its first parameter.
constexpr int kLayerProgressLocal = 2727 - 662;
// Distance between layers for the two watched ids. For layer 2 they are 2065 + 2 * 34 = 2133 and 7
// + 2 * 422 = 851, both counted from the part's first id.
constexpr int kLayerProgressStride = 34;
constexpr int kLayerFirstLocal = 669 - 662;
constexpr int kLayerParamStride = 422;
} // namespace

void ZuzavUvivurEngine::attachSampleDatabase()
{
    sampleDatabase = SampleDatabaseWithSpigots::getInstance();
    sampleDatabase->registerClient(KestrinEngine::getSoundsourceFolders(), this);
    // Every part loads its soundsources through the one database of the process, and plays the
    // instruments of the SoundFonts in the data folder's "SoundFonts" folder.
    XjString soundFonts(dataFolderText);
    appendPathComponent(soundFonts, "SoundFonts");
    SoundFontLibrary* fontLibrary = sharedSoundFontLibrary(soundFonts.getText());
    for (int i = 0; i < partCount; ++i)
        if (auto* synth = dynamic_cast<SynthEngine*>(parts[i].engine.get()))
        {
            synth->setSampleLoadService(sampleDatabase);
            synth->setLoadHandler(this);
            synth->setSoundFontLibrary(fontLibrary);
        }
    XjString tags(dataFolderText);
    appendPathComponent(tags, "Settings Library");
    appendPathComponent(tags, "User Tags");
    sampleDatabase->getMultisampleIndex(tags.getText());
    // Comes after sampleDatabase is set, as it returns at once without one.
    pushStreamSettings();
}

void ZuzavUvivurEngine::detachSampleDatabase()
{
    // The parts let go of this engine before the database does, so a part's load can no longer
    // report to it. With the pointer null at the end, a repeated call does no further work on the
    // database.
    for (int i = 0; i < partCount; ++i)
        if (auto* synth = dynamic_cast<SynthEngine*>(parts[i].engine.get())) synth->setLoadHandler(nullptr);
    if (sampleDatabase != nullptr) sampleDatabase->unregisterClient(this);
    sampleDatabase = nullptr;
}

void ZuzavUvivurEngine::pushStreamSettings()
{
    if (sampleDatabase == nullptr) return;
    // Parameter 278 is a fraction of 480000, so 0.5 is passed as 240000; parameter 279 acts as a
    // switch that is on above one half.
    sampleDatabase->applySettings(largeIntegerOfParam(masterValue(277)), static_cast<int>(masterValue(278) * 480000.0f),
                                  masterValue(279) > 0.5f, masterValue(288));
}

void ZuzavUvivurEngine::saveSampleLibraries()
{
    if (sampleDatabase != nullptr) sampleDatabase->saveAllLibraries(false);
}

void ZuzavUvivurEngine::onEntryChanged(const char* library, const char* name)
{
    for (int i = 0; i < partCount; ++i)
        if (MasterPartLink* link = getPartLink(i)) link->onSoundsourceEntryChanged(library, name);
}

void ZuzavUvivurEngine::onSampleChanged(DatabaseRecord* sample)
{
    for (int i = 0; i < partCount; ++i)
        if (MasterPartLink* link = getPartLink(i)) link->onSampleChanged(sample);
}

// Tells the listeners of each layer that uses the sample about its progress. A variation of 0 or
// more marks a finished load and also sets the sample's round-robin mode; -1 marks a running one,
// which shows a percentage.
void ZuzavUvivurEngine::notifyLayerProgress(DatabaseRecord* sample, float x, int variation)
{
    bool replacing = false;
    bool any = false;
    for (int i = 0; i < partCount; ++i)
    {
        MasterPartLink* link = getPartLink(i);
        if (link == nullptr) continue;
        for (int layer = 0; layer < 4; ++layer)
        {
            if (!link->layerUsesSample(layer, sample)) continue;
            const int first = partFlatId(i);
            notifyParameterListeners(first + kLayerProgressLocal + kLayerProgressStride * layer, x, 1);
            notifyParameterListeners(first + kLayerFirstLocal + kLayerParamStride * layer, intToParam(10000), 1);
            if (auto* loadable = dynamic_cast<LoadableDBobject*>(sample); variation >= 0 && loadable != nullptr)
                loadable->setRoundRobinMode(variation, loadable->roundRobinValue);
            replacing = link->isReplacingContent();
            any = true;
        }
    }
    // A finished load has had its "100" shown by onLoadingProgress already, and a sample that no
    // layer uses shows nothing.
    if (variation >= 0 || !any) return;
    XjString text;
    // The fraction is cut, not rounded: 0.427 shows as "42", or as "42R" when content is being
    // replaced.
    appendFormatC(text, "%d", static_cast<int>(x * 100.0f));
    if (replacing) text.append("R");
    displayMessage(text.getText(), kProgressSlot);
}

bool ZuzavUvivurEngine::onLoadingProgress(float x, DatabaseRecord* sample)
{
    if (x < 0.0f)
    {
        // The database is asked first; the parts are searched only if it is idle, and the search
        // ends at the first one with pending work.
        bool going = sampleDatabase != nullptr && sampleDatabase->isLoading();
        for (int i = 0; i < partCount && !going; ++i)
            if (MasterPartLink* link = getPartLink(i)) going = link->hasPendingWorkFor(sample);
        return going;
    }
    if (x > 1.9f) return false;
    if (x > 0.999f)
    {
        XjEngine::setParameter(kLoadingId, 0.0f);
        displayMessage("100", kProgressSlot);
        // The variation is raised to at least 0, because a negative one would make
        // notifyLayerProgress treat this finished load as still running.
        notifyLayerProgress(sample, 1.0f, std::max(paramToInt(masterValue(kVariationId)), 0));
        return false;
    }
    XjEngine::setParameter(kLoadingId, 1.0f);
    // With everything in memory, the parts are told that the sample changed, and no percentage is
    // shown.
    if (sampleDatabase != nullptr && sampleDatabase->isWholeInMemory())
    {
        onSampleChanged(sample);
        return false;
    }
    notifyLayerProgress(sample, x, -1);
    return false;
}

void ZuzavUvivurEngine::onLoadingFinished()
{
    displayMessage("100", kProgressSlot);
}

void ZuzavUvivurEngine::onDatabaseError(const char* text)
{
    displayMessage(text != nullptr ? text : "", kErrorSlot);
}

// With now set, the fraction is worked out in the calling thread. Otherwise only a request is
// queued, and memoryFraction keeps its old value for the moment.
void ZuzavUvivurEngine::onMemoryUseChanged(bool now)
{
    if (now)
        memoryFraction.store(sampleMemoryFraction());
    else
        queueDeferred(28);
}

float ZuzavUvivurEngine::sampleMemoryFraction() const
{
    if (sampleDatabase == nullptr) return 0.0f;
    return computeMemoryUsage(sampleDatabase->getSpigotBytes(), sampleDatabase->getMemoryLimit(), nullptr, nullptr);
}

//==============================================================================
void ZuzavUvivurEngine::collectMultisamplesInUse(ListOfInstrumentMultisamplePointers& list)
{
    for (int i = 0; i < partCount; ++i)
        if (auto* synth = dynamic_cast<SynthEngine*>(parts[i].engine.get()))
            synth->forEachMultisample([](InstrumentMultisample* m, int, int, void* data)
                                      { static_cast<ListOfInstrumentMultisamplePointers*>(data)->appendUnique(&m); },
                                      &list);
}

int ZuzavUvivurEngine::reportProgress(float fraction, InstrumentMultisample* multisample,
                                      SoundsourceLoadRequest* request)
{
    // The database only asks whether to cancel with a negative fraction; loads are never cancelled from here.
    if (fraction < 0.0f) return 0;
    // The request's own report goes out before the display is updated. The result of
    // onLoadingProgress is dropped, as 0 here lets the load go on.
    SoundsourceLoadController::deliverLoadReport(fraction, multisample, request);
    onLoadingProgress(fraction, multisample);
    return 0;
}

void ZuzavUvivurEngine::showDatabaseMessage(const char* text, int)
{
    onDatabaseError(text);
}

// Any flag other than 0 asks for the new value at once; 0 leaves it to the queue.
void ZuzavUvivurEngine::refreshMemoryUsage(int flag)
{
    onMemoryUseChanged(flag != 0);
}
