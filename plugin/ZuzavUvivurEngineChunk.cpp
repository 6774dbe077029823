// The multi document: the host chunk, reading a multi from text, and the
// elements of the master (descriptor, parameter blocks, racks, parts).

#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/MasterMidiLearn.h"

#include "control/MidiLearnTable.h"
#include "foundation/ChoiceValues.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/ObjectArchive.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjPath.h"
#include "plugin/MasterParamBlocks.h"
#include "plugin/MasterParamTable.h"
#include "plugin/MasterPartLink.h"

#include <tinyxml.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace
{
constexpr const char* kRootTag = "ZuzavUvivur";
constexpr int kLearnBit = 0x20000000;
// The master block's archived locals 0..159 (ids 112..271); the settings beyond live in the preferences.
constexpr int kArchivedFirst = MasterEngineBaseParamBlock::kFirstId;
constexpr int kArchivedLast = MasterEngineBaseParamBlock::kFirstId + 159;
constexpr int kRackSlots = 4;
constexpr int kRackSlotSize = 17;

/** The load mask of a load mode. */
int maskForMode(int mode)
{
    switch (mode)
    {
    case 1:
        return static_cast<int>(0xdfffffffu);
    case 3:
        return static_cast<int>(0xeffffffeu);
    case 4:
        return static_cast<int>(0xdffffffeu);
    default:
        return -1;
    }
}

/** A name that could lead a file path out of its folder. */
bool isUnsafeFileName(const XjString& name)
{
    return name.findChar('/', 0) >= 0 || name.findChar('\\', 0) >= 0 || name.find("..") >= 0;
}
} // namespace

//==============================================================================
void MultiEntryDescriptor::setAttribute(const char* key, const char* value)
{
    // Rebuild the pair list with key replaced (or appended).
    std::string pairs(attributes.getText());
    std::string out;
    bool replaced = false;
    size_t at = 0;
    while (at < pairs.size())
    {
        size_t end = pairs.find(';', at);
        if (end == std::string::npos) end = pairs.size();
        const std::string pair = pairs.substr(at, end - at);
        at = end + 1;
        if (pair.empty()) continue;
        const size_t equals = pair.find('=');
        if (pair.substr(0, equals) == key)
        {
            if (replaced) continue;
            out += std::string(key) + "=" + value + ";";
            replaced = true;
        }
        else
            out += pair + ";";
    }
    if (!replaced) out += std::string(key) + "=" + value + ";";
    attributes = out.c_str();
}

//==============================================================================
int ZuzavUvivurEngine::getChunk(XjString& text)
{
    text = "";
    if (multiState == 0)
    {
        // A fresh instance hands out the default multi; without one it describes itself,
        // since an empty chunk would not restore.
        XjString defaultText("");
        if (readDefaultMultiText(defaultText) != 0 && defaultText.getLength() > 0)
        {
            text = defaultText;
            return static_cast<int>(text.getLength()) + 1;
        }
    }
    ObjectArchive archive(&text);
    ArchiveElement root;
    archive.openForWrite(root);
    archiveContents(root, 0, true, nullptr);
    archive.close();
    return static_cast<int>(text.getLength()) + 1;
}

int ZuzavUvivurEngine::setChunk(const char* text, int length)
{
    logMessage("-------- Loading Multi Chunk from Host --------");
    const int result = readMulti(text, length, 0, true);
    finishSetChunk();
    return result;
}

int ZuzavUvivurEngine::readMulti(const char* text, int length, int mode, bool readDescriptor)
{
    return readMultiText(text, length, mode, readDescriptor, false);
}

int ZuzavUvivurEngine::readMultiText(const char* text, int length, int mode, bool readDescriptor,
                                     bool resetFirst, int mask, bool shared)
{
    const size_t size = text != nullptr && length > 0 ? strnlen(text, static_cast<size_t>(length)) : 0;
    XjString source(shared ? "" : std::string(text != nullptr ? text : "", size).c_str());
    ObjectArchive archive(&source);
    ArchiveElement document;
    bool opened = false;
    std::shared_ptr<TiXmlDocument> parsed;
    if (shared)
    {
        XjString error("");
        // The starting multi's own text is kept with its document rather than copied.
        const bool ownText = startingMultiText != nullptr && startingMultiText->c_str() == text &&
                             startingMultiText->size() == size;
        parsed = ownText ? ObjectArchive::parseShared(startingMultiText, error)
                         : ObjectArchive::parseShared(text, size, error);
        if (parsed != nullptr)
        {
            document.setNode(parsed.get());
            opened = true;
        }
    }
    else
        opened = archive.openForRead(document);
    bool found = false;
    if (opened)
    {
        ArchiveElement child;
        while (!found && document.nextChild(child))
            found = child.name.compare(kRootTag) == 0;
    }
    if (!found)
    {
        // Nothing is touched for a text that holds no multi: the instance keeps what it had.
        XjString message("");
        message.appendFormat("Cannot load Multi data because it is corrupted (either from song or from multi "
                             "file '%s'). Try loading another Multi from the Multi browser.",
                             multiDescriptor.name.getText());
        displayMessage(message.getText(), 1);
        return 0;
    }

    if (shared) startingMultiDocument = parsed;
    if (resetFirst) resetMulti();
    if (mode == 5)
    {
        XjString preference("");
        getPreference("General", "LoadNoMIDILearn", preference, "1");
        mode = preference.compare("0") == 0 ? 0 : 1;
    }
    setLoadMask(mask != 0 ? mask : maskForMode(mode));
    // A multi brings its own learns: mode 6 replaces only the host-automation ones.
    if (learnTable != nullptr && testLoadMask(kLearnBit)) learnTable->clearForMultiRead(mode == 6);

    // Read as a document: the master racks' units keep their corrections to themselves meanwhile.
    const int wasLoading = loading.exchange(1, std::memory_order_relaxed);
    ArchiveElement child;
    while (document.nextChild(child))
        if (child.name.compare(kRootTag) == 0) archiveContents(child, readDescriptor ? 1 : 0, false, nullptr);
    loading.store(wasLoading, std::memory_order_relaxed);
    // Steps recorded against the previous multi no longer apply.
    clearHistory(-1);
    return 1;
}

void ZuzavUvivurEngine::finishSetChunk()
{
    applyRestoredChanges();
    const auto thread = static_cast<long long>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    if (hasRenderStarted())
        logMessage(
            "SME::setChunk from Host: audio callbacks started, dirty param updates cancelled. this=%p  "
            "thread%lld",
            static_cast<void*>(this), thread);
    else
        logMessage("SME::setChunk from Host: audio callbacks did not start, completed dirty param updates. "
                   "this=%p  thread%lld",
                   static_cast<void*>(this), thread);
}

void ZuzavUvivurEngine::applyRestoredChanges()
{
    // Before the first block the calling thread applies what the restore deferred; once
    // audio runs, the render does the master's. A part's are applied whole under its render lock,
    // so that a note in the next block plays the restored patch, not part of it.
    // With no audio running, the worker builds no rack unit while the drain runs: a unit built
    // halfway would get the slot's settings a second time from the rest of the drain.
    std::unique_lock<std::mutex> rackGuard(rackTypeLock, std::defer_lock);
    if (!hasRenderStarted()) rackGuard.lock();
    const int batches = getParameterCount() / kMaxAppliedPerDrain + 3;
    for (int n = 0; n < batches && !hasRenderStarted(); ++n)
        applyDeferredParameters();
    // A part's drain changes what its render reads: the render lock keeps a block that starts meanwhile
    // silent.
    for (int i = 0; i < partCount; ++i)
        if (XjEngine* part = getPart(i))
        {
            part->enterRenderLock();
            part->applyAllDeferredParameters();
            part->leaveRenderLock();
        }
    // Units allocate when built: with no audio running they are built here, so the first block
    // already plays the restored racks; otherwise the worker builds them.
    if (rackGuard.owns_lock()) buildPendingRackUnits();
}

void ZuzavUvivurEngine::onAudioStopped()
{
    renderStarted.store(false, std::memory_order_relaxed);
    applyRestoredChanges();
}

//==============================================================================
void ZuzavUvivurEngine::archiveContents(ArchiveElement& archive, int flags, bool writing, void*)
{
    if (writing)
    {
        XjString version("");
        getProductInfo(nullptr, &version, nullptr, nullptr, nullptr, nullptr, nullptr);
        archive.writeStart(kRootTag);
        archive.writeAttribute("vers", version.getText());
        archive.endStartTag();

        archive.writeStart("ENTRYDESCR");
        archive.writeAttribute("name", multiDescriptor.name.getText());
        archive.writeAttribute("library", multiDescriptor.library.getText());
        archive.writeAttribute("ATTRIB_VALUE_DATA", multiDescriptor.attributes.getText());
        archive.endStartTag();
        archive.writeEnd("ENTRYDESCR");

        attachLearnPersistence(*this, 0, true);
        archiveMasterBlocks(archive, true);
        attachLearnPersistence(*this, 0, false);
        if (inputMapper != nullptr) inputMapper->writeState(archive);

        for (int i = 0; i < kPartCountMax && i < partCount; ++i)
            archivePart(i, archive, true);
        // After the parts: the element holds the browser learns and those no parameter carried beside it.
        if (learnTable != nullptr)
            learnTable->writeLearns(archive);
        else
        {
            archive.writeStart("MIDIlearn");
            archive.endStartTag();
            archive.writeEnd("MIDIlearn");
        }
        archive.writeEnd(kRootTag);
        return;
    }

    const bool readDescriptor = (flags & 1) != 0;
    if (multiState == 0) resetMulti();
    multiState = 2;
    if (testLoadMaskBase())
        for (Part& part : parts)
            if (part.link != nullptr) part.link->cancelLoading();
    if (testLoadMaskBase()) archive.getAttribute("vers", multiVersionText, "");

    bool descriptorSeen = false;
    int c = 0;
    ArchiveElement child;
    while (archive.nextChild(child))
    {
        if (child.name.compare("SynthSubEngine") == 0)
        {
            if (getPart(c) != nullptr) archivePart(c++, child, false);
        }
        else if (child.name.compare("ZuzavUvivurEngineParamBlock") == 0)
        {
            const bool learns = testLoadMask(kLearnBit);
            if (learns) attachLearnPersistence(*this, 0, true);
            archiveMasterBlocks(child, false);
            if (learns) attachLearnPersistence(*this, 0, false);
        }
        else if (child.name.compare("InputMapper") == 0)
        {
            if (inputMapper != nullptr) inputMapper->readState(child);
        }
        else if (child.name.compare("ENTRYDESCR") == 0 && readDescriptor)
        {
            readDescriptorAttributes(child);
            descriptorSeen = true;
        }
        else if (child.name.compare("MIDIlearn") == 0)
        {
            if (learnTable != nullptr && testLoadMask(kLearnBit)) learnTable->readLearns(child);
        }
    }
    if (!descriptorSeen && readDescriptor) readDescriptorAttributes(archive);
    // The racks' units are in place when the read returns, so the first block after it plays them.
    applyPendingRackTypes();
}

void ZuzavUvivurEngine::readDescriptorAttributes(const ArchiveElement& element)
{
    XjString name("");
    if (!element.getAttribute("name", name)) element.getAttribute("partName", name, "");
    element.getAttribute("library", multiDescriptor.library, "");
    element.getAttribute("ATTRIB_VALUE_DATA", multiDescriptor.attributes, "");
    if (isUnsafeFileName(name))
    {
        // The name becomes a file name when the multi is saved: it must not leave its folder.
        logMessage("Multi name refused: %s", name.getText());
        name = "";
    }
    multiDescriptor.name = name;
    if (!getEntryPath(multiDescriptor.library.getText(), multiDescriptor.name.getText(),
                      multiDescriptor.folder))
        multiDescriptor.folder = "";
}

bool ZuzavUvivurEngine::getEntryPath(const char*, const char*, XjString& path)
{
    // While a multi file is loaded, the descriptor names that file; the multi index answers otherwise.
    if (knownSourcePath.getLength() == 0) return false;
    std::unique_ptr<XjString> name(newFileNameWithoutExtension(knownSourcePath.getText()));
    std::unique_ptr<XjString> folder(newParentFolder(knownSourcePath.getText()));
    if (name == nullptr || folder == nullptr) return false;
    multiDescriptor.name = *name;
    multiDescriptor.library = knownSourceLibrary;
    path = *folder;
    if (!path.endsWith("/")) path.append("/");
    return true;
}

//==============================================================================
void ZuzavUvivurEngine::archivePart(int i, ArchiveElement& archive, bool writing)
{
    XjEngine* part = getPart(i);
    if (writing)
    {
        archive.writeStart("SynthSubEngine");
        const uint32_t before = archive.outputText != nullptr ? archive.outputText->getLength() : 0;
        if (part != nullptr)
        {
            attachLearnPersistence(*part, partFlatId(i), true);
            part->archiveContents(archive, 0, true, nullptr);
            attachLearnPersistence(*part, partFlatId(i), false);
        }
        // A part that archives nothing still leaves a well-formed element.
        if (archive.outputText == nullptr || archive.outputText->getLength() == before) archive.endStartTag();
        archive.writeEnd("SynthSubEngine");
        return;
    }
    if (part == nullptr) return;
    part->copyLoadMaskFrom(*this);
    logMessage("Loading Patch into Part Engine %d from Multi: %s", i, multiDescriptor.name.getText());
    const bool learns = testLoadMask(kLearnBit);
    if (learns) attachLearnPersistence(*part, partFlatId(i), true);
    part->readArchiveLocked(archive, 0, nullptr);
    if (learns) attachLearnPersistence(*part, partFlatId(i), false);
    // A message the part left for the user (missing content, say) is the master's to show.
    XjString message("");
    if (part->takeMessage(1, message)) displayMessage(message.getText(), 1);
}

void ZuzavUvivurEngine::attachLearnPersistence(XjEngine& engine, int base, bool on)
{
    if (learnPersistence == nullptr) return;
    learnPersistence->setArchivedIdBase(base);
    engine.setParameterAttributeHook(on ? learnPersistence : nullptr);
}

void ZuzavUvivurEngine::archiveMasterBlocks(ArchiveElement& archive, bool writing)
{
    if (writing)
    {
        // The block's own archived id (local 0) has no key; ids 1..110 belong to the input mapper.
        archive.writeStart("ZuzavUvivurEngineParamBlock");
        archive.endStartTag();
        archiveBaseBlock(archive, true);
        archive.writeEnd("ZuzavUvivurEngineParamBlock");
        return;
    }
    ArchiveElement child;
    while (archive.nextChild(child))
        if (child.name.compare("MasterEngineBaseParamBlock") == 0)
        {
            archiveBaseBlock(child, false);
            // The multi's learns come with the hardware profile they were made for.
            if (testLoadMask(kLearnBit)) openHardwareSynthPort();
        }
}

void ZuzavUvivurEngine::archiveBaseBlock(ArchiveElement& archive, bool writing)
{
    if (writing) archive.writeStart("MasterEngineBaseParamBlock");
    archiveStringParameter(archive, "scaleName", scaleName, writing,
                           "Settings Library/Presets/Tuning File/Western/Equal Temperament.tun", -1);
    archiveStringParameter(archive, "HWprofile", hardwareProfileName, writing, "", -1);
    for (int id = kArchivedFirst; id <= kArchivedLast; ++id)
    {
        const MasterParamEntry& entry = masterParamEntry(id);
        if (entry.key.getLength() == 0) continue;
        if (entry.kind == kMasterParamInteger)
            archiveSteppedParameter(archive, entry.key.getText(), id, paramToInt(entry.defaultValue), writing,
                                    nullptr);
        else
            archiveParameter(archive, entry.key.getText(), id, entry.defaultValue, writing, nullptr, 1);
    }
    if (writing)
    {
        archive.endStartTag();
        for (int rack = 0; rack <= kAuxRackCount; ++rack)
        {
            XjString tag(rack == 0 ? "MEffRack" : "");
            if (rack > 0) tag.appendFormat("AEffRack%d", rack - 1);
            archive.writeStart(tag.getText());
            archiveMasterRack(archive, rack, true);
            archive.writeEnd(tag.getText());
        }
        archive.writeEnd("MasterEngineBaseParamBlock");
        return;
    }
    ArchiveElement child;
    while (archive.nextChild(child))
    {
        if (child.name.compare("MEffRack") == 0)
            archiveMasterRack(child, 0, false);
        else
            for (int k = 0; k < kAuxRackCount; ++k)
            {
                XjString tag("");
                tag.appendFormat("AEffRack%d", k);
                if (child.name.compare(tag) == 0) archiveMasterRack(child, k + 1, false);
            }
    }
}

void ZuzavUvivurEngine::archiveMasterRack(ArchiveElement& archive, int rack, bool writing)
{
    const int firstId = rack == 0 ? kMasterRackId : kAuxRackId + (rack - 1) * kRackStride;
    XjString& preset = rackPresetNames[rack];
    if (writing)
    {
        if (preset.getLength() > 0) archive.writeAttribute("Preset", preset.getText());
        archive.endStartTag();
        for (int s = 0; s < kRackSlots; ++s)
        {
            archive.writeStart("EFFMODULE");
            archiveEffectUnit(archive, firstId + s * kRackSlotSize, true, false, 0);
            archive.endStartTag();
            archive.writeEnd("EFFMODULE");
        }
        return;
    }
    archive.getAttribute("Preset", preset, "Rack Presets");
    int s = 0;
    ArchiveElement child;
    while (s < kRackSlots && archive.nextChild(child))
        if (child.name.compare("EFFMODULE") == 0)
            archiveEffectUnit(child, firstId + kRackSlotSize * s++, false, false, 0);
    // Slots the element does not name become empty.
    for (; s < kRackSlots; ++s)
    {
        setParameter(firstId + s * kRackSlotSize, intToParam(0));
        setParameter(firstId + s * kRackSlotSize + 1, 0.0f);
    }
}
