#include "plugin/ZuzavUvivurEngine.h"

#include "engine/part/CLocaleFormat.h"
#include "foundation/ChoiceValues.h"
#include "plugin/MasterParamTable.h"
#include "plugin/MasterPartLink.h"

namespace
{
constexpr int kProgressSlot = 3;
constexpr int kErrorSlot = 1;
constexpr int kVariationId = 289;
// Part-local ids the editor watches for a layer's load: its progress and its first parameter.
constexpr int kLayerProgressLocal = 2727 - 662;
constexpr int kLayerProgressStride = 34;
constexpr int kLayerFirstLocal = 669 - 662;
constexpr int kLayerStride = 422;
} // namespace

void ZuzavUvivurEngine::attachSampleDatabase()
{
    sampleDatabase = SampleDatabaseService::getInstance();
    if (sampleDatabase == nullptr) return;
    sampleDatabase->addClient(this);
    XjString tags;
    getUserTagsFolder(tags);
    sampleDatabase->openMultisampleIndex(tags.getText());
    sampleDatabase->setOverrideFlag(0);
}

void ZuzavUvivurEngine::detachSampleDatabase()
{
    if (sampleDatabase != nullptr) sampleDatabase->removeClient(this);
    sampleDatabase = nullptr;
}

void ZuzavUvivurEngine::pushStreamSettings()
{
    if (sampleDatabase == nullptr) return;
    sampleDatabase->setStreamSettings(largeIntegerOfParam(masterValue(277)),
                                      static_cast<int>(masterValue(278) * 480000.0f), masterValue(281) > 0.5f,
                                      masterValue(282), masterValue(283) > 0.5f, masterValue(279) > 0.5f,
                                      masterValue(288));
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
            notifyParameterListeners(first + kLayerFirstLocal + kLayerStride * layer, intToParam(10000), 1);
            if (variation >= 0 && sample != nullptr) sample->setVariationAlgorithm(variation);
            replacing = link->isReplacingContent();
            any = true;
        }
    }
    if (variation >= 0 || !any) return;
    XjString text;
    appendFormatC(text, "%d", static_cast<int>(x * 100.0f));
    if (replacing) text.append("R");
    displayMessage(text.getText(), kProgressSlot);
}

bool ZuzavUvivurEngine::onLoadingProgress(float x, DatabaseRecord* sample)
{
    if (x < 0.0f)
    {
        bool going = sampleDatabase != nullptr && sampleDatabase->isBusy();
        going = going || (sample != nullptr && sample->hasPendingUsers());
        for (int i = 0; i < partCount && !going; ++i)
            if (MasterPartLink* link = getPartLink(i)) going = link->hasPendingWorkFor(sample);
        return going;
    }
    if (x > 1.9f) return false;
    if (x > 0.999f)
    {
        XjEngine::setParameter(kLoadingId, 0.0f);
        displayMessage("100", kProgressSlot);
        notifyLayerProgress(sample, 1.0f, std::max(paramToInt(masterValue(kVariationId)), 0));
        return false;
    }
    XjEngine::setParameter(kLoadingId, 1.0f);
    if (sampleDatabase != nullptr && sampleDatabase->loadsEverythingAtOnce())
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

void ZuzavUvivurEngine::onMemoryUseChanged(bool now)
{
    if (now)
        memoryFraction.store(sampleDatabase != nullptr ? sampleDatabase->getMemoryFraction() : 0.0f);
    else
        queueDeferred(28);
}
