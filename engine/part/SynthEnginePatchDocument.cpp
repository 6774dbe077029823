#include "engine/part/SynthEngine.h"

#include "engine/part/LfoParams.h"
#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/ObjectArchive.h"
#include "foundation/XjPath.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

/*
    The part's patch element "SYNTHENG": the part block's attributes, then the
    entry descriptor, routes, layers, sound sources, racks, LFOs, modulation
    envelopes and custom controls. What reading applies is decided by the load
    mask; documents of older versions are converted as they are read.
*/

namespace
{
constexpr int kVersion = 29;
constexpr int kUnreadableVersion = 300;
constexpr int kMaskArpeggiator = 0x2;
constexpr int kMaskTuning = 0x4;
constexpr int kMaskPolyphony = 0x8;
constexpr int kMaskVelocityCurve = 0x10;
constexpr int kMaskClockSpeed = 0x20;
constexpr int kMaskBendRange = 0x40;
constexpr int kMaskSolo = 0x100;
constexpr int kMaskModMatrix = 0x200;
constexpr int kMaskEffects = 0x400;
constexpr int kMaskEnvelopes = 0x1000;
constexpr int kMaskLfos = 0x2000;
constexpr int kSampledOscType = 10000;
constexpr int kLayerOctaveOffset = 12;
constexpr int kOrbSceneParam = 72;
/** The wave shaper's gain (its drive) within a layer's parameters. */
constexpr int kShaperGainIndex = 409 + 4;
/** Filter-module indexes of the filter's name text and of its gain; 0.75 is the gain's unity. */
constexpr int kFilterNameOffset = 10;
constexpr int kFilterGainIndex = 31;
constexpr float kUnityFilterGain = 0.75f;

/** The id of part block parameter i. */
constexpr int part(int i)
{
    return kSynthEngineBase + i;
}

std::string numbered(const char* format, int n)
{
    char text[64];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

bool isPatchElement(const ArchiveElement& element)
{
    return element.name.compare("SYNTHENG") == 0 || element.name.compare("SYNTHENG2") == 0;
}

/** Depth-first search below element for the first "SYNTHENG" or "SYNTHENG2" element. */
bool findPatchElement(const ArchiveElement& element, ArchiveElement& out, int depth)
{
    if (depth > ObjectArchive::kMaxDepth) return false;
    ArchiveElement child;
    while (element.nextChild(child))
    {
        if (isPatchElement(child))
        {
            out = child;
            return true;
        }
        if (findPatchElement(child, out, depth + 1)) return true;
    }
    return false;
}
} // namespace

//==============================================================================
void SynthEngine::archiveVelocityCurve(ArchiveElement& element, bool writing, bool withName)
{
    static const char* const keys[] = {"vcx", "vcy", "vcg", "vcb"};
    for (int i = 0; i < 4; ++i)
        archiveParameter(element, keys[i], part(41 + i), 0.5f, writing, nullptr, 1);
    if (!withName) return;
    if (writing)
    {
        const char* name = getStringParameter(kVelocityCurveNameId);
        if (name[0] != '\0') element.writeAttribute("VCname", name);
        return;
    }
    setStringParameter(kVelocityCurveNameId, "");
    XjString name;
    if (testLoadMaskBase() && element.getAttribute("VCname", name) && name.getLength() > 0)
        setStringParameter(kVelocityCurveNameId, name.getText());
    if (archiveListener != nullptr) archiveListener->parameterArchived("VCname", kVelocityCurveNameId, false);
}

//==============================================================================
void SynthEngine::archiveContents(ArchiveElement& element, int, bool writing, void* entryPathCallback)
{
    // Reading a patch first takes back the variation the orb's dice gave the previous one.
    if (!writing) diceOrb(0, false);
    // A save reads the envelope shapes that the render's parameter pass rewrites (host automation): while
    // the save holds the pass's lock, the render only tries it and leaves the changes for a later block.
    std::unique_lock<std::mutex> shapesGuard;
    if (writing && !isOnAudioThread()) shapesGuard = std::unique_lock<std::mutex>(deferredLock);
    const int previousLoading = loading.load(std::memory_order_relaxed);
    if (!writing) loading.store(1, std::memory_order_relaxed);
    readVersion = kVersion;

    // 1. The version.
    if (writing)
        element.writeInt("Vers", kVersion);
    else
    {
        readVersion = element.getIntOr("Vers", -1);
        if (readVersion >= kUnreadableVersion)
        {
            setArchivedNameText(
                "Cannot read data.  Upgrade your Halcyra software to newest version to use this data.");
            loading.store(previousLoading, std::memory_order_relaxed);
            return;
        }
        if (readVersion > kVersion)
            setArchivedNameText(
                "This Halcyra data was created by a newer version of the plugin.  It may not load "
                "properly.  Upgrading to newest Halcyra plugin version is recommended.");
        // 2. Custom controls first, so that the values below find their targets.
        ArchiveElement child;
        while (element.nextChild(child))
            if (child.name.compare("CustomData") == 0 || child.name.compare("CustomData2") == 0)
            {
                archiveCustomControlData(child, false);
                break;
            }
    }
    const int version = readVersion;
    const bool base0 = testLoadMaskBase();

    // 3. The part block's attributes.
    for (int n = 0; n < 8; ++n)
    {
        archiveParameter(element, numbered("br%d", n).c_str(), part(5 + n), 0.75f, writing, nullptr, 1);
        archiveSteppedParameter(element, numbered("b4%d", n).c_str(), part(13 + n), 0, writing, nullptr);
    }
    archiveParameter(element, "qon", part(1), 0.0f, writing, nullptr, 1);
    archiveSteppedParameter(element, "qmode", part(2), 0, writing, nullptr);
    archiveParameter(element, "qfade", part(3), 0.0f, writing, nullptr, 1);
    archiveParameter(element, "susmd", part(37), 0.0f, writing, nullptr, 1);
    archiveParameter(element, "repkill", part(38), 0.0f, writing, nullptr, 1);
    archiveParameter(element, "dmplt", part(39), 0.0f, writing, nullptr, 1);
    if (writing || testLoadMask(kMaskClockSpeed))
        archiveParameter(element, "tscl", part(53), intToParam(3), writing, nullptr, 1);

    // "lLFOP" and "lMEnvP" were switches before version 29; they now name the LFO and envelope.
    const struct
    {
        const char* key;
        int id, def, converted;
    } polyKeys[] = {{"lLFOP", part(30), 999, 7}, {"lMEnvP", part(31), 777, 3}};
    for (const auto& k : polyKeys)
    {
        if (writing || version >= kVersion)
        {
            archiveSteppedParameter(element, k.key, k.id, k.def, writing, nullptr);
            continue;
        }
        float value = 0.0f;
        element.getFloat(k.key, value, 0.0f);
        setParameter(k.id, intToParam(value == 1.0f ? k.converted : k.def));
        if (archiveListener != nullptr) archiveListener->parameterArchived(k.key, k.id, false);
    }
    archiveSteppedParameter(element, "share", part(4), 0, writing, nullptr);
    archiveParameter(element, "ppvs", part(22), 0.5f, writing, nullptr, 1);
    archiveParameter(element, "ppcp", part(21), 0.5f, writing, nullptr, 1);
    if (writing || testLoadMask(kMaskPolyphony))
        archiveParameter(element, "poly", part(23), 0.0f, writing, nullptr, 1);
    if (writing || testLoadMask(kMaskBendRange))
    {
        archiveParameter(element, "pbup", part(35), intToParam(12), writing, nullptr, 1);
        archiveParameter(element, "pbdn", part(36), intToParam(12), writing, nullptr, 1);
    }
    if (writing || testLoadMask(kMaskVelocityCurve)) archiveVelocityCurve(element, writing, true);
    if (writing || testLoadMask(kMaskSolo))
        archiveParameter(element, "legm", part(47), 0.0f, writing, nullptr, 1);

    struct Key
    {
        const char* key;
        int index;
        float def;
    };
    const Key middle[] = {{"useLeg", 45, 0.0f}, {"legInt", 46, intToParam(1)},
                          {"snrtrg", 48, 1.0f}, {"pleg", 49, 0.0f},
                          {"gain", 26, 0.75f},  {"mffrq", 50, 1.0f},
                          {"mfmd", 52, 0.0f},   {"mfq", 51, 0.0f},
                          {"dsia", 54, 0.0f},   {"dsib", 55, 0.0f},
                          {"dsabxf", 56, 0.0f}, {"vis1", 57, 0.5f},
                          {"vis2", 58, 0.5f},   {"vis3", 59, 0.5f},
                          {"vis4", 60, 0.5f},   {"vis5", 61, 0.5f},
                          {"vis6", 62, 0.5f},   {"scnDpth", 65, 1.0f},
                          {"scnMix", 64, 0.0f}, {"scnSel", 63, 0.0f}};
    for (const Key& k : middle)
        archiveParameter(element, k.key, part(k.index), k.def, writing, nullptr, 1);
    archiveParameter(element, "portV2", part(78), 0.0f, writing, nullptr, 1);
    if (!writing && base0)
    {
        // Older patches kept the part's glide under "port", at twice the scale.
        float older = 0.0f;
        if (element.getFloat("port", older, 0.0f)) setParameter(part(78), older * 0.5f);
    }
    const Key orb[] = {{"scnMA", 71, 0.0f},
                       {"scnMC", 72, 0.0f},
                       {"orbSt", 73, 0.0f},
                       {"orbInAmnt", 74, 1.0f},
                       {"orbInSt", 75, 1.0f}};
    for (const Key& k : orb)
        archiveParameter(element, k.key, part(k.index), k.def, writing, nullptr, 1);
    for (int n = 0; n < 4; ++n)
        archiveParameter(element, numbered("SceneComponent%d", n).c_str(), part(66 + n), 1.0f, writing,
                         nullptr, 1);
    if (writing || testLoadMask(kMaskEffects))
    {
        archiveParameter(element, "irsendaux", part(33), 0.0f, writing, nullptr, 1);
        archiveParameter(element, "pauxrl", part(32), 1.0f, writing, nullptr, 1);
        archiveParameter(element, "bypass", part(34), 0.0f, writing, nullptr, 1);
    }

    XjString tuningPath(getTuningFileName());
    if (writing || testLoadMask(kMaskTuning))
        archiveStringParameter(element, "tunpath", tuningPath, writing, "", -1);
    archiveStringParameter(element, "origLibName", originalLibraryName, writing, "", -1);
    archiveStringParameter(element, "origPatchName", originalPatchName, writing, "", -1);
    // A whole patch read completes these names once its entry is known (after the children).

    // Control values are recomputed from their targets after reading (step 7), so they are only reported.
    for (int n = 0; n < 128; ++n)
        archiveParameter(element, numbered("Custom_%d", n).c_str(), part(79 + n), 0.5f, writing, nullptr, 0);
    if (writing)
        archiveSteppedParameter(element, "csch", part(217), 0, true, nullptr);
    else
    {
        if (base0)
            values[part(217)].store(intToParam(element.getIntOr("csch", 0)), std::memory_order_relaxed);
        if (archiveListener != nullptr) archiveListener->parameterArchived("csch", part(217), false);
    }
    for (int n = 0; n < 8; ++n)
    {
        const std::string key = numbered("CPSc_%d", n);
        if (writing)
            archiveParameter(element, key.c_str(), part(208 + n), 0.0f, true, nullptr, 1);
        else if (archiveListener != nullptr)
            archiveListener->parameterArchived(key.c_str(), part(208 + n), false);
    }

    if (writing)
    {
        writeChildren(element, entryPathCallback);
        finishArchive();
        setModified(0);
        return;
    }

    // 4. The tuning file the patch names.
    if (base0 && testLoadMask(kMaskTuning)) setTuningFile(tuningPath.getText(), true);

    // 5. and 6. The children and what their absence means.
    readChildren(element, entryPathCallback, version);

    if (base0)
    {
        // The patch being loaded: the file and library a file load names (its origin, where the document
        // records none), else the entry the document holds. The part's source names are the origin, or that
        // patch's names, and the program takes the patch's name: every reader of the part's names sees this
        // patch. A read without a file keeps the document as it was, so that it writes back the same.
        std::unique_ptr<XjString> fileName;
        const bool fromFile = knownSourcePath.getLength() > 0;
        if (fromFile) fileName.reset(newFileNameWithoutExtension(knownSourcePath.getText()));
        const XjString library = fromFile ? knownSourceLibrary : entryDescriptor.library;
        const XjString name = fileName != nullptr ? *fileName : entryDescriptor.name;
        if (fromFile && originalLibraryName.getLength() == 0) originalLibraryName = library;
        if (fromFile && originalPatchName.getLength() == 0) originalPatchName = name;
        const XjString& sourceLibrary = originalLibraryName.getLength() > 0 ? originalLibraryName : library;
        const XjString& sourcePatch = originalPatchName.getLength() > 0 ? originalPatchName : name;
        setSourceNames(sourceLibrary.getText(), sourcePatch.getText());
        setLoadedLibraryName(library.getText() != nullptr ? library.getText() : "");
        setProgramName(getCurrentProgram(), name.getText() != nullptr ? name.getText() : "");
    }

    // 7. The controls show their targets' values as read; the patch as read is the unmodified state.
    if (testLoadMask(XjSynthEngine::kPatchControlsBit)) recomputeCustomControlValues();
    if (base0) setModified(0);
    finishArchive();
    loading.store(previousLoading, std::memory_order_relaxed);
    if (previousLoading == 0)
    {
        growDeferredVoiceResources();
        commitOwedSoundsourceChange();
    }
    loadingState.store(2);
}

bool SynthEngine::usesAddOnContent()
{
    // Add-on content lives in the add-on library's folder.
    auto isAddOn = [](const XjString& path) { return std::strstr(path.getText(), "/Ostrand/") != nullptr; };
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        for (int slot = 0; slot < kSlotsPerLayer; ++slot)
        {
            SoundsourceEntry entry;
            getSoundsourceSlotEntry(layer, slot, entry);
            XjString path;
            path.append(entry.folder);
            path.append(entry.name);
            if (isAddOn(path)) return true;
        }
        LayerWaveformTables* tables = getWaveformTables(layer);
        for (int i = 0; tables != nullptr && i < tables->getListCount(); ++i)
        {
            MorphableTableOfWaveforms* list = tables->getListEntry(i);
            for (int k = 0; list != nullptr && k < list->getCount(); ++k)
            {
                XjString name;
                UserWaveformTable* table = list->getEntry(k);
                if (table != nullptr && table->getName(name) != 0 && isAddOn(name)) return true;
            }
        }
    }
    return false;
}

void SynthEngine::archiveLayeredPatchElement(ArchiveElement& element, bool writing, void* entryPathCallback)
{
    if (writing)
    {
        element.endStartTag();
        element.writeStart("ARP");
        arpeggiator.archive(element, true);
        element.writeEnd("ARP");
        if (layerGroove != nullptr) layerGroove->write(element);
        const char* name = usesAddOnContent() ? "SYNTHENG2" : "SYNTHENG";
        element.writeStart(name);
        SynthEngine::archiveContents(element, 0, true, entryPathCallback);
        element.writeEnd(name);
        return;
    }
    // A whole patch starts with the arpeggiator off and without the previous patch's pattern.
    const bool readArpeggiator = testLoadMask(kMaskArpeggiator);
    if (testLoadMaskBase() && readArpeggiator)
    {
        setParameter(Arpeggiator::kOnOffId, 0.0f);
        arpeggiator.resetPattern();
    }
    ArchiveElement child, patch, arp, groove;
    bool patchFound = false, arpFound = false, grooveFound = false;
    while (element.nextChild(child))
    {
        if (!patchFound && isPatchElement(child))
        {
            patch = child;
            patchFound = true;
        }
        else if (!arpFound && child.name.compare("ARP") == 0)
        {
            arp = child;
            arpFound = true;
        }
        else if (!grooveFound && child.name.compare("GROOVE") == 0)
        {
            groove = child;
            grooveFound = true;
        }
    }
    // An element without its own patch child is the patch itself (the older layout).
    SynthEngine::archiveContents(patchFound ? patch : element, 0, false, entryPathCallback);
    if (arpFound && readArpeggiator) arpeggiator.archive(arp, false);
    // A whole patch brings its layer groove, or none.
    if (testLoadMaskBase()) readLayerGroove(grooveFound ? &groove : nullptr);
}

void SynthEngine::writeChildren(ArchiveElement& element, void* entryPathCallback)
{
    element.endStartTag();
    element.writeStart("ENTRYDESCR");
    archiveEntryDescriptor(element, entryDescriptor, true);
    element.endStartTag();
    element.writeEnd("ENTRYDESCR");

    element.writeStart("MOD_MATRIX");
    archiveModMatrix(element, kRoutingBase, 7, true, -1, -1);
    element.writeEnd("MOD_MATRIX");

    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        element.writeStart("VOICE");
        archiveLayer(element, kLayerBaseId(layer), layer, true, entryPathCallback, kVersion);
        element.writeEnd("VOICE");
    }
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        element.writeStart("MULTISAMPLE");
        archiveMultisample(element, kMultisampleBase + 34 * layer, layer, true, entryPathCallback,
                           stepped(kLayerBaseId(layer)) == kSampledOscType);
        element.writeEnd("MULTISAMPLE");
    }
    element.writeStart("EFFRACK");
    archiveEffectRack(element, kPartRackBase, true, 0);
    element.writeEnd("EFFRACK");
    element.writeStart("AUXEFFRACK");
    archiveEffectRack(element, kAuxRackBase, true, 0);
    element.writeEnd("AUXEFFRACK");

    element.writeStart("LFO_SET");
    archiveLfoSet(element, kLfoBase, true, -1);
    element.writeEnd("LFO_SET");

    // Any envelope with a shape of its own needs the shapes written, not only the first one's.
    bool anyShapeSet = false;
    for (bool set : modEnvelopeShapeSet)
        anyShapeSet = anyShapeSet || set;
    if (anyShapeSet)
        for (int k = 0; k < 6; ++k)
        {
            element.writeStart("MODENV");
            modEnvelopeShapes[k].serialize(element, true);
            element.writeEnd("MODENV");
        }
    element.writeStart("MODENVPARAMS");
    archiveModEnvelopeParams(element, kModEnvelope1Base, true);
    element.writeEnd("MODENVPARAMS");
    for (int k = 1; k <= 5; ++k)
    {
        element.writeStart("MOD_ENV2_2");
        archiveModEnvelopeParams(element, modEnvelopeBase(k), true);
        element.writeEnd("MOD_ENV2_2");
    }
    archiveCustomControlData(element, true);
}

void SynthEngine::readChildren(ArchiveElement& element, void* entryPathCallback, int version)
{
    const bool base0 = testLoadMaskBase();
    int voices = 0;
    int multisamples = 0;
    int envelopeCount = 0;
    bool auxRackSeen = false;
    bool descriptorSeen = false;
    ArchiveElement child;
    while (element.nextChild(child))
    {
        const XjString& tag = child.name;
        if (tag.compare("VOICE") == 0)
        {
            if (voices < kLayerCount)
                archiveLayer(child, kLayerBaseId(voices), voices, false, entryPathCallback, version);
            ++voices;
        }
        else if (tag.compare("MULTISAMPLE") == 0)
        {
            if (multisamples < kLayerCount)
                archiveMultisample(child, kMultisampleBase + 34 * multisamples, multisamples, false,
                                   entryPathCallback, true);
            ++multisamples;
        }
        else if (tag.compare("MOD_MATRIX") == 0)
        {
            if (testLoadMask(kMaskModMatrix)) archiveModMatrix(child, kRoutingBase, 7, false, -1, version);
        }
        else if (tag.compare("LFO_SET") == 0)
        {
            if (testLoadMask(kMaskLfos)) archiveLfoSet(child, kLfoBase, false, version);
        }
        else if (tag.compare("MODENV") == 0)
        {
            const int k = envelopeCount < 5 ? envelopeCount : 5;
            if (base0 && testLoadMask(kMaskEnvelopes))
            {
                // Stored through setEnvelopeShape, so that the shape is written again with the patch.
                MultiModeEnvelopeInitializer list;
                list.copyFrom(modEnvelopeShapes[k]);
                list.serialize(child, false);
                if (k < 4)
                    setEnvelopeShape(modEnvelopeBase(k), list);
                else
                    modEnvelopeShapes[k].copyFrom(list);
                refreshEnvelopeSummary(modEnvelopeBase(k));
            }
            ++envelopeCount;
        }
        else if (tag.compare("MODENVPARAMS") == 0)
        {
            if (testLoadMask(kMaskEnvelopes)) archiveModEnvelopeParams(child, kModEnvelope1Base, false);
            envelopeCount = 1;
        }
        else if (tag.compare("MOD_ENV2_2") == 0)
        {
            if (testLoadMask(kMaskEnvelopes))
                archiveModEnvelopeParams(child, modEnvelopeBase(envelopeCount), false);
            if (envelopeCount < 5) ++envelopeCount;
        }
        else if (tag.compare("EFFRACK") == 0)
        {
            if (testLoadMask(kMaskEffects)) archiveEffectRack(child, kPartRackBase, false, 0);
        }
        else if (tag.compare("AUXEFFRACK") == 0)
        {
            auxRackSeen = true;
            if (testLoadMask(kMaskEffects)) archiveEffectRack(child, kAuxRackBase, false, 0);
        }
        else if (tag.compare("ENTRYDESCR") == 0)
        {
            descriptorSeen = true;
            if (base0)
            {
                archiveEntryDescriptor(child, entryDescriptor, false);
                logMessage("Patch Name: %s", entryDescriptor.name.getText());
            }
        }
    }

    fillMissingLayers(voices);
    if (!descriptorSeen && base0)
    {
        archiveEntryDescriptor(element, entryDescriptor, false);
        logMessage("Patch Name: %s", entryDescriptor.name.getText());
    }
    if (!auxRackSeen && base0 && testLoadMask(kMaskEffects))
        for (int u = 0; u < 4; ++u)
            setParameter(kAuxRackBase + 17 * u, intToParam(0));
    if (base0)
        for (int layer = 0; layer < kLayerCount; ++layer)
            for (int i = 0; i < 5; ++i)
            {
                const int amp = kLayerBaseId(layer) + 185 + i;
                const int filter = kLayerBaseId(layer) + 289 + i;
                notifyParameterObservers(amp, getParameter(amp));
                notifyParameterObservers(filter, getParameter(filter));
            }
}

void SynthEngine::finishArchive()
{
    // The orb's scene control runs its side effects once with the final patch.
    const int previousLoading = loading.exchange(0, std::memory_order_relaxed);
    setParameter(part(kOrbSceneParam), getParameter(part(kOrbSceneParam)));
    loading.store(previousLoading, std::memory_order_relaxed);
}

//==============================================================================
void SynthEngine::fillMissingLayers(int count)
{
    if (count >= kLayerCount) return;
    XjString path;
    getInitialMultiPath(path);
    ObjectFileArchive archive(path.getText());
    ArchiveElement document;
    if (!archive.openForRead(document)) return;
    for (int layer = count < 0 ? 0 : count; layer < kLayerCount; ++layer)
    {
        int counter = 0;
        ArchiveElement voice;
        if (document.findElement("VOICE", counter, layer, 4, 0, voice))
            archiveLayer(voice, kLayerBaseId(layer), layer, false, nullptr, -1);
        setParameter(kLayerBaseId(layer) + kLayerOctaveOffset,
                     getParameter(kLayerBaseId(0) + kLayerOctaveOffset));
    }
    archive.close();
}

//==============================================================================
bool SynthEngine::findPatchAttributes(const ArchiveElement& element, XjString& attributeText)
{
    ArchiveElement patch;
    if (!findPatchElement(element, patch, 0)) return false;
    if (patch.getAttribute("ATTRIB_VALUE_DATA", attributeText)) return true;
    ArchiveElement child;
    while (patch.nextChild(child))
        if (child.name.compare("ENTRYDESCR") == 0)
        {
            child.getAttribute("ATTRIB_VALUE_DATA", attributeText, "");
            return true;
        }
    return false;
}

bool SynthEngine::findPatchSourceKind(const ArchiveElement& element, int& result)
{
    ArchiveElement patch;
    if (!findPatchElement(element, patch, 0)) return false;
    int kind = -1;
    ArchiveElement voice;
    while (patch.nextChild(voice))
    {
        if (voice.name.compare("VOICE") != 0) continue;
        ArchiveElement osc;
        while (voice.nextChild(osc))
        {
            if (osc.name.compare("OSC") != 0) continue;
            ArchiveElement envelope;
            while (voice.nextChild(envelope))
            {
                if (envelope.name.compare("AENVPARAMS") != 0 || envelope.getFloatOr("onOff", 0.0f) <= 0.5f)
                    continue;
                const int layerKind = paramToInt(osc.getFloatOr("type", 0.0f)) == kSampledOscType ? 1 : 0;
                kind = kind < 0 || kind == layerKind ? layerKind : 2;
            }
        }
    }
    if (kind < 0) return false;
    result = kind;
    return true;
}

void SynthEngine::initialiseStoredValues()
{
    storeAllEnvelopeSummaries();
    for (int layer = 0; layer < kLayerCount; ++layer)
        setNeutralOrgan(kLayerBaseId(layer));
    // The part filter starts bypassed, which is what the fully open cutoff gives.
    setParameter(part(50), 1.0f);
    takeDocumentDefaults();
    // A document's LFO centre default (0) puts the LFO's whole swing below the sources' range, where the
    // matrix holds it at 0: a fresh LFO is centred where its own settings start, so depth and rate move it.
    for (int n = 0; n < PartModSources::kLfoCount; ++n)
        setParameter(kLfoBase + 16 * n + kLfoCentreIndex, kFreshLfoCentre);
    // A document's shaper gain default (0) is no drive at all: a fresh layer's shaper switched on would silence it.
    // It starts at unity drive, where switching it on passes the sound through its clip until Depth and Mix shape it.
    for (int layer = 0; layer < kLayerCount; ++layer)
        setParameter(kLayerBaseId(layer) + kShaperGainIndex, 1.0f);
    // The filter gain is not stored in documents: it starts at unity, where the live filter starts.
    for (int layer = 0; layer < kLayerCount; ++layer)
        setParameter(kLayerBaseId(layer) + 300 + kFilterGainIndex, kUnityFilterGain);
    // The live objects take every value stored here before the part plays.
    applyAllDeferredParameters();
}

void SynthEngine::takeStoredTargetValues()
{
    for (int i = 0; i < matrix.getTargetCount(); ++i)
    {
        const int id = matrix.getTargetParamId(i);
        if (id > 0 && id < getParameterCount()) matrix.setTargetBase(id, getParameter(id));
    }
}

void SynthEngine::takeDocumentDefaults()
{
    // The filter modules, harmonias, envelopes, sound-source settings, LFOs and the velocity curve read an
    // element without attributes, which gives each of their parameters the default a document that omits
    // it gives.
    XjString text("<D/>");
    ObjectArchive archive(&text);
    ArchiveElement document, empty;
    if (!archive.openForRead(document) || !document.nextChild(empty)) return;
    const int mask = getLoadMask();
    setLoadMask(1 | kMaskVelocityCurve);
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int b = kLayerBaseId(layer);
        const XjString name(getStringParameter(b + 300 + kFilterNameOffset));
        archiveFilterModule(empty, b + 300, false, *this, false);
        setStringParameter(b + 300 + kFilterNameOffset, name.getText());
        archiveHarmony(empty, b + 102, false, *this);
        for (int envelope : {166, 270, 379})
            archiveEnvelopeParams(empty, b + envelope, false);
        // The sound-source settings only: read as not sampled, no slot is touched.
        archiveMultisample(empty, kMultisampleBase + 34 * layer, layer, false, nullptr, false);
        // A document's timbre default (0 with the key-shifting mode) would play a fresh layer's zones
        // some 28 semitones above its keys; a fresh layer starts at the neutral middle instead.
        setParameter(kMultisampleBase + 34 * layer + 29, 0.5f);
    }
    for (int k = 0; k < PartModSources::kModEnvelopeCount; ++k)
        archiveModEnvelopeParams(empty, modEnvelopeBase(k), false);
    for (int n = 0; n < PartModSources::kLfoCount; ++n)
        archiveLfoBlock(empty, kLfoBase + 16 * n, false, *this, nullptr);
    archiveVelocityCurve(empty, false, false);
    setLoadMask(mask);
}
