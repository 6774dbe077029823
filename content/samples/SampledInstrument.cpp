/*
 * Loads, edits, searches and saves a tree of sounds, layers, velocity stacks and waveforms. The
 * tree has two stored forms: a folder form, where a group, its sounds and their layers have
 * separate documents, and a nested form, where one element holds everything. Loading from folders
 * reads the sounds, then their layers, and last gives the waveforms their owners, which relative
 * sample paths depend on. Saving writes all documents first and removes leftovers afterwards. The
 * soundsLoaded flag links the two: it stops a second load and keeps an unloaded group from
 * clearing its folder.
 */
#include "content/samples/SampledInstrument.h"

#include "content/samples/SampleLibrary.h"
#include "content/samples/StreamableSampleFile.h"
#include "foundation/ObjectArchive.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <strings.h>

namespace
{
/** Removes the file or folder tree at path. */
void removeEntry(const char* path)
{
    if (isFolder(path))
        deleteFolderTree(path, false);
    else
        std::remove(toSystemPath(path).c_str());
}

/** Removes every entry of folder whose name keep() rejects; "AudioFiles" always stays. */
template <class Keep>
void removeStaleEntries(const char* folder, Keep&& keep)
{
    XjStringList names;
    // The names are collected before anything is removed, so deleting entries does not disturb the
    // listing that the loop runs over.
    listFolderEntries(folder, names, false);
    for (int i = 0; i < names.count; ++i)
    {
        const XjString& entry = *names.at(i);
        if (entry.compare("AudioFiles") == 0 || keep(entry)) continue;
        XjString path(folder);
        appendPathComponent(path, entry);
        removeEntry(path.getText());
    }
}

/** Whether the list holds a record named entry + suffix ("" for none). */
bool listsNameWithSuffix(const DatabaseRecordArray& records, const XjString& entry, const char* suffix)
{
    for (int i = 0; i < records.size(); ++i)
    {
        // Builds the file name a record would have: a layer "Mic" with the suffix ".xml" matches
        // the entry "Mic.xml". Sounds are folders and are compared with an empty suffix.
        XjString expected(records.recordAt(i)->name);
        expected.append(suffix);
        if (expected.compare(entry) == 0) return true;
    }
    return false;
}
} // namespace

//==============================================================================
VelocityWithStackOfSampleWaveforms::VelocityWithStackOfSampleWaveforms()
{
    buildShuffleTable();
}

int VelocityWithStackOfSampleWaveforms::write(ArchiveElement& element)
{
    element.writeStart("HitVelocity");
    element.writeFloat("Level", level);
    element.writeInt("Minimum", minimum);
    element.writeInt("Maximum", maximum);
    element.endStartTag();
    for (int i = 0; i < waveforms.size(); ++i)
        waveforms.recordAt(i)->write(element);
    element.writeEnd("HitVelocity");
    return 1;
}

int VelocityWithStackOfSampleWaveforms::read(const ArchiveElement& element)
{
    // The values go into locals first, so a missing attribute leaves the stack's level and range
    // as they were. The children are not read in that case.
    float levelValue = 0.0f;
    int low = 0, high = 0;
    if (!element.getFloat("Level", levelValue) || !element.getInt("Maximum", high) ||
        !element.getInt("Minimum", low))
    {
        RecordLoadReport::refuse("<HitVelocity> without Level, Minimum or Maximum: its samples are dropped");
        return 0;
    }
    level = levelValue;
    minimum = low;
    maximum = high;
    ArchiveElement child;
    while (element.nextChild(child))
    {
        if (child.name.compare("SampleWaveform") != 0) continue;
        auto* w = new SampleWaveform();
        w->read(child);
        addWaveform(w);
    }
    return 1;
}

void VelocityWithStackOfSampleWaveforms::removeWaveform(SampleWaveform* w)
{
    if (w == nullptr) return;
    bool deleted = false;
    // Runs from the end so that removeAt does not shift entries still to be visited. The same
    // pointer may be listed more than once: for [w, a, w] the record is deleted at index 2, and
    // index 0 just loses its slot. A waveform that is not in the list is not deleted.
    for (int i = waveforms.size() - 1; i >= 0; --i)
    {
        if (waveforms.recordAt(i) != w) continue;
        if (!deleted) delete w;
        deleted = true;
        waveforms.removeAt(i);
    }
}

void VelocityWithStackOfSampleWaveforms::copyFrom(const VelocityWithStackOfSampleWaveforms& other)
{
    level = other.level;
    minimum = other.minimum;
    maximum = other.maximum;
    // Copies are appended to the waveforms already here; nothing is cleared first.
    for (int i = 0; i < other.waveformCount(); ++i)
    {
        auto* copy = new SampleWaveform();
        copy->copyFrom(*other.waveformAt(i));
        addWaveform(copy);
    }
}

//==============================================================================
int LayerWithStackOfVelocities::write(ArchiveElement& element)
{
    element.writeStart("LayerHitStack");
    element.writeFloat("Level", level);
    element.endStartTag();
    for (int i = 0; i < stacks.size(); ++i)
        stacks.recordAt(i)->write(element);
    element.writeEnd("LayerHitStack");
    return 1;
}

int LayerWithStackOfVelocities::read(const ArchiveElement& element)
{
    readFiniteFloat(element, "Level", level);
    ArchiveElement child;
    while (element.nextChild(child))
    {
        if (child.name.compare("HitVelocity") != 0) continue;
        auto* stack = new VelocityWithStackOfSampleWaveforms();
        // The result of read is not consulted; the range test below decides whether the stack is
        // kept. A refused stack is deleted before the layer has taken it in.
        stack->read(child);
        // A range outside the velocities or upside down could never be chosen soundly.
        if (stack->minimum < 0 || stack->maximum > 127 || stack->minimum > stack->maximum)
        {
            RecordLoadReport::refuse("<HitVelocity> with the range %d..%d refused", stack->minimum, stack->maximum);
            delete stack;
            continue;
        }
        addStack(stack);
    }
    return 1;
}

VelocityWithStackOfSampleWaveforms* LayerWithStackOfVelocities::stackForVelocity(int v) const
{
    // Where ranges overlap, the first stack in list order wins. A velocity in a gap between stacks
    // gives null.
    for (int i = 0; i < stackCount(); ++i)
        if (stackAt(i)->containsVelocity(v)) return stackAt(i);
    return nullptr;
}

VelocityWithStackOfSampleWaveforms* LayerWithStackOfVelocities::stackForVelocityOrNew(int v)
{
    if (auto* existing = stackForVelocity(v)) return existing;
    // low and high are exclusive bounds that close in on v from both sides. With stacks at 1..40
    // and 80..127 and v = 60, low becomes 40 and high 80, so the new stack covers 41..79. In a
    // layer without stacks it covers 1..127.
    int low = 0, high = 128;
    for (int i = 0; i < stackCount(); ++i)
    {
        const auto* s = stackAt(i);
        if (s->maximum < v && s->maximum > low) low = s->maximum;
        if (s->minimum > v && s->minimum < high) high = s->minimum;
    }
    // No velocity is left between the neighbours. With one stack at 1..127 and v = 0, low stays 0
    // and high becomes 1, so no stack is made and callers must expect null.
    if (low >= high - 1) return nullptr;
    auto* stack = new VelocityWithStackOfSampleWaveforms();
    stack->minimum = low + 1;
    stack->maximum = high - 1;
    addStack(stack);
    return stack;
}

int LayerWithStackOfVelocities::countStacks(int* waveformTotal, int v) const
{
    int found = 0, total = 0;
    for (int i = 0; i < stackCount(); ++i)
    {
        const auto* s = stackAt(i);
        // A negative v switches the filter off, so all stacks of the layer are counted.
        if (v >= 0 && !s->containsVelocity(v)) continue;
        ++found;
        total += s->waveformCount();
    }
    if (waveformTotal != nullptr) *waveformTotal = total;
    return found;
}

void LayerWithStackOfVelocities::copyFrom(const LayerWithStackOfVelocities& other)
{
    level = other.level;
    for (int i = 0; i < other.stackCount(); ++i)
    {
        auto* copy = new VelocityWithStackOfSampleWaveforms();
        copy->copyFrom(*other.stackAt(i));
        addStack(copy);
    }
}

bool LayerWithStackOfVelocities::findAndSaveAuditionWaveforms(const LayerWithStackOfVelocities& layer,
                                                              SampleWaveform& out)
{
    // Picks the middle stack as the typical one: index 1 of three, index 2 of four.
    const auto* stack = layer.stackAt(layer.stackCount() / 2);
    if (stack == nullptr) stack = layer.stackAt(0);
    if (stack == nullptr)
    {
        std::printf("ERROR: cannot find velocityWithStackOfSampleWaveforms in findAndSaveAuditionWaveforms()\n");
        return false;
    }
    const SampleWaveform* w = stack->waveformAt(0);
    if (w == nullptr)
    {
        std::printf("ERROR: cannot find wave in findAndSaveAuditionWaveforms()\n");
        return false;
    }
    // copyFrom clears the stream and the owners and leaves the name alone, so these four fields
    // must be set after it. The stream is shared with the layer's waveform, not owned by out, and
    // is valid just as long as it stays attached there.
    out.copyFrom(*w);
    out.name = w->name;
    out.spigot = w->spigot;
    out.ownerGroup = w->ownerGroup;
    out.ownerLibrary = w->ownerLibrary;
    return true;
}

//==============================================================================
int SingleSound::write(ArchiveElement& element)
{
    // The folder form holds the sound's own values and no layers, because saveToFolder writes
    // those as separate documents in the sound's folder. writeNested is the counterpart that puts
    // the name and the layers inside the element.
    element.writeStart("HitBundle");
    element.writeInt("BundleKind", id);
    element.writeFloat("Level", level);
    element.endStartTag();
    element.writeEnd("HitBundle");
    return 1;
}

int SingleSound::read(const ArchiveElement& element)
{
    readFiniteFloat(element, "Level", level);
    readIntInRange(element, "BundleKind", id, 0, 0x7fffffff);
    return 1;
}

void SingleSound::writeNested(ArchiveElement& element)
{
    element.writeStart("HitBundle");
    element.writeAttribute("Name", name.getText());
    element.writeInt("BundleKind", id);
    element.writeFloat("Level", level);
    element.endStartTag();
    // A layer's element carries its level and stacks but not its name, so layer names do not
    // survive the nested form.
    for (int i = 0; i < layerCount(); ++i)
        layerAt(i)->write(element);
    element.writeEnd("HitBundle");
}

int SingleSound::readNested(const ArchiveElement& element)
{
    read(element);
    readText(element, "Name", name);
    ArchiveElement child;
    while (element.nextChild(child))
    {
        if (child.name.compare("LayerHitStack") != 0) continue;
        auto* layer = new LayerWithStackOfVelocities("");
        layer->read(child);
        // Nested layers carry no names; every one is kept.
        layers.addRecord(layer, false);
    }
    return 1;
}

void SingleSound::swapDiMicLayers()
{
    // Puts the Mic layer first when a sound has exactly the pair DI, Mic in that order, whatever
    // the case of the letters. Sounds with other layers or another order are left alone.
    if (layerCount() != 2) return;
    if (layerAt(0)->name.compareNoCase("DI") == 0 && layerAt(1)->name.compareNoCase("Mic") == 0) layers.swap(0, 1);
}

void SingleSound::copyFrom(const SingleSound& other)
{
    level = other.level;
    id = other.id;
    folder = other.folder;
    // The sound's name is not copied here; copySoundsFrom passes it to the constructor. A layer
    // that addLayer turns down still belongs to this loop and has to be deleted.
    for (int i = 0; i < other.layerCount(); ++i)
    {
        auto* copy = new LayerWithStackOfVelocities(other.layerAt(i)->name.getText());
        copy->copyFrom(*other.layerAt(i));
        if (addLayer(copy) == 0) delete copy;
    }
}

//==============================================================================
SingleSound* SoundGroup::findSound(int number, int variant) const
{
    // The id packs two numbers: number 38 in variant 2 is stored as 2038. Number has to stay
    // within 0..999, since other code takes the id apart again with % 1000 and / 1000.
    const int wanted = number + 1000 * variant;
    for (int i = 0; i < soundCount(); ++i)
        if (soundAt(i)->id == wanted) return soundAt(i);
    return nullptr;
}

int SoundGroup::countSamples(int number, int variant, int* waveformTotal, int v) const
{
    // Set to zero before the lookup so that the caller gets a defined total even when the sound
    // does not exist. As in countStacks, a negative v counts all velocities.
    if (waveformTotal != nullptr) *waveformTotal = 0;
    const SingleSound* sound = findSound(number, variant);
    if (sound == nullptr) return 0;
    int stacks = 0, total = 0;
    for (int i = 0; i < sound->layerCount(); ++i)
    {
        int layerTotal = 0;
        stacks += sound->layerAt(i)->countStacks(&layerTotal, v);
        total += layerTotal;
    }
    if (waveformTotal != nullptr) *waveformTotal = total;
    return stacks;
}

void SoundGroup::removeAllSounds()
{
    sounds.deleteAll();
    // Without this reset the next loadSounds would return at once and leave the group empty.
    soundsLoaded = 0;
}

void SoundGroup::loadSounds(const char* groupFolder, SampleLibrary* library, bool swapDiMic)
{
    // Loading again would add to the list that is already filled, so a reload has to go through
    // removeAllSounds first.
    if (soundsLoaded != 0) return;
    const SingleSound soundPrototype;
    sounds.findInFolder(groupFolder, "HitBundle", soundPrototype, false, nullptr);
    const LayerWithStackOfVelocities layerPrototype;
    for (int i = 0; i < soundCount(); ++i)
    {
        SingleSound* sound = soundAt(i);
        XjString soundFolder(groupFolder);
        appendPathComponent(soundFolder, sound->name);
        // The sound's name doubles as its folder name, so the layer documents are read from
        // {groupFolder}/{sound name}.
        sound->layers.loadAllFromFolder(soundFolder.getText(), "LayerHitStack", layerPrototype, false, false, "xml");
        if (swapDiMic) sound->swapDiMicLayers();
    }
    // Has to follow the layer loading, because it reaches just the waveforms that exist by now.
    // Their relative paths cannot be tried against the group or the library before this.
    setWaveformOwners(library);
    soundsLoaded = 1;
}

void SoundGroup::setWaveformOwners(SampleLibrary* library)
{
    // The visitor answers false so that the search goes on through all waveforms instead of
    // stopping at the first. The pointers set here are plain ones: sounds handed to another group
    // need this call again.
    findWaveform([this, library](SingleSound*, LayerWithStackOfVelocities*, VelocityWithStackOfSampleWaveforms*,
                                 SampleWaveform* waveform) {
        waveform->ownerGroup = this;
        waveform->ownerLibrary = library;
        return false;
    });
}

bool SoundGroup::saveToFolder(const char* parentFolder, const char* documentName)
{
    // The name becomes a folder name below, so it is checked before anything on disk is touched.
    if (!checkNameForSaving(name.getText())) return false;
    XjString groupFolder(parentFolder);
    appendPathComponent(groupFolder, name);
    ensureFolderExists(groupFolder.getText());
    if (!isFolder(groupFolder.getText())) return false;

    // Every document goes through a temporary file and a rename; nothing is removed
    // before all of them are in place, so a failed save leaves a readable tree.
    bool complete = saveRecordToFile(groupFolder.getText(), documentName, *this, nullptr);
    // The save call stands to the left of && so that it runs even when an earlier document failed;
    // one failure does not keep the others from being written. The same holds for the layers
    // below.
    complete = sounds.saveAllInSubfolders(groupFolder.getText(), nullptr, false) == 0 && complete;
    for (int i = 0; i < soundCount(); ++i)
    {
        XjString soundFolder(groupFolder);
        appendPathComponent(soundFolder, soundAt(i)->name);
        if (!isFolder(soundFolder.getText())) continue;
        complete = soundAt(i)->layers.saveAll(soundFolder.getText(), nullptr, -1, false, false, "xml") == 0 &&
                   complete;
    }
    // A group whose sounds were not loaded has an empty list, and the clean-up below would take
    // all its sound folders for leftovers and delete them. After a failed save the old entries
    // stay as well.
    if (!complete || soundsLoaded == 0) return complete;

    XjString ownDocument(documentName);
    ownDocument.append(".xml");
    // Leftovers are the folders of sounds since renamed or removed. The group's own document and
    // the folders named after current sounds stay.
    removeStaleEntries(groupFolder.getText(), [&](const XjString& entry) {
        return entry.compare(ownDocument) == 0 || listsNameWithSuffix(sounds, entry, "");
    });
    for (int i = 0; i < soundCount(); ++i)
    {
        XjString soundFolder(groupFolder);
        appendPathComponent(soundFolder, soundAt(i)->name);
        const DatabaseRecordArray& layers = soundAt(i)->layers;
        // In a sound's folder the files that stay are its own document and one {layer name}.xml
        // for each current layer, so a renamed layer's old document goes.
        removeStaleEntries(soundFolder.getText(), [&](const XjString& entry) {
            return entry.compare("HitBundle.xml") == 0 || listsNameWithSuffix(layers, entry, ".xml");
        });
    }
    return true;
}

bool SoundGroup::layerNameAt(int n, XjString& out) const
{
    if (n < 0) return false;
    // Names are numbered by first appearance across the sounds: with layers DI, Mic in one sound
    // and Mic, Room in the next, n = 2 gives "Room". The list is rebuilt on each call, so numbers
    // can shift when sounds or layers change.
    XjStringList names;
    for (int s = 0; s < soundCount(); ++s)
        for (int l = 0; l < soundAt(s)->layerCount(); ++l)
            names.addUniqueText(soundAt(s)->layerAt(l)->name.getText(), false);
    if (n >= names.count) return false;
    out = *names.at(n);
    return true;
}

int SoundGroup::distinctLayerNameCount() const
{
    // Must gather names exactly as layerNameAt does, because its valid numbers run from 0 to this
    // count minus one.
    XjStringList names;
    for (int s = 0; s < soundCount(); ++s)
        for (int l = 0; l < soundAt(s)->layerCount(); ++l)
            names.addUniqueText(soundAt(s)->layerAt(l)->name.getText(), false);
    return names.count;
}

SingleSound* SoundGroup::findSoundWithLayer(int n, const char* layerName,
                                            LayerWithStackOfVelocities** layerOut) const
{
    for (int s = 0; s < soundCount(); ++s)
    {
        LayerWithStackOfVelocities* layer = findLayer(layerName, *soundAt(s));
        // n is lowered just for sounds that have the layer, because || skips its right side
        // otherwise. With n = 1 the first match is passed over, n drops to 0 and the second match
        // is returned. layerOut is not written when nothing is found.
        if (layer == nullptr || n-- > 0) continue;
        if (layerOut != nullptr) *layerOut = layer;
        return soundAt(s);
    }
    return nullptr;
}

bool SoundGroup::hasLayerNamed(const char* layerName) const
{
    return findSoundWithLayer(0, layerName, nullptr) != nullptr;
}

LayerWithStackOfVelocities* SoundGroup::findLayer(const char* layerName, const SingleSound& sound)
{
    // A null name is looked up as the empty one and so finds a layer without a name, such as those
    // read from the nested form.
    for (int l = 0; l < sound.layerCount(); ++l)
        if (sound.layerAt(l)->name.compare(layerName != nullptr ? layerName : "") == 0) return sound.layerAt(l);
    return nullptr;
}

int SoundGroup::layersAreUniform() const
{
    // Comparing the others with the first sound is enough to cover all pairs. The order of the
    // layers counts too: DI, Mic and Mic, DI are not uniform. A group with one sound or none is
    // uniform.
    if (soundCount() <= 1) return 1;
    const SingleSound* first = soundAt(0);
    for (int s = 1; s < soundCount(); ++s)
    {
        const SingleSound* sound = soundAt(s);
        if (sound->layerCount() != first->layerCount()) return 0;
        for (int l = 0; l < first->layerCount(); ++l)
            if (sound->layerAt(l)->name.compare(first->layerAt(l)->name) != 0) return 0;
    }
    return 1;
}

void SoundGroup::copySoundsFrom(const SoundGroup& other)
{
    level = other.level;
    // Adds to the sounds already present and drops a copy that the list turns down. The copied
    // waveforms have no owners, so setWaveformOwners is needed before their relative paths can be
    // tried against this group.
    for (int i = 0; i < other.soundCount(); ++i)
    {
        auto* copy = new SingleSound(other.soundAt(i)->name.getText());
        copy->copyFrom(*other.soundAt(i));
        if (sounds.addRecord(copy, true) == 0) delete copy;
    }
}

//==============================================================================
int SampledInstrument::write(ArchiveElement& element)
{
    // Holds the instrument's own values and no sounds; in the folder form those have documents of
    // their own. writeNested puts them inside the element.
    element.writeStart("SampledInstrument");
    element.writeAttribute("ATTRIB_VALUE_DATA", attributeText.getText());
    element.writeInt("PitchedInstr", pitchedInstr);
    element.writeFloat("Level", level);
    element.endStartTag();
    element.writeEnd("SampledInstrument");
    return 1;
}

int SampledInstrument::read(const ArchiveElement& element)
{
    readText(element, "ATTRIB_VALUE_DATA", attributeText);
    readIntInRange(element, "PitchedInstr", pitchedInstr, 0, 1);
    readFiniteFloat(element, "Level", level);
    return 1;
}

void SampledInstrument::writeNested(ArchiveElement& element)
{
    element.writeStart("SampledInstrument");
    element.writeAttribute("ATTRIB_VALUE_DATA", attributeText.getText());
    element.writeInt("PitchedInstr", pitchedInstr);
    element.writeFloat("Level", level);
    element.endStartTag();
    for (int i = 0; i < soundCount(); ++i)
        soundAt(i)->writeNested(element);
    element.writeEnd("SampledInstrument");
}

int SampledInstrument::readNested(const ArchiveElement& element)
{
    read(element);
    ArchiveElement child;
    while (element.nextChild(child))
    {
        if (child.name.compare("HitBundle") != 0) continue;
        auto* sound = new SingleSound("");
        sound->readNested(child);
        // Runs after the sound is read because it needs the id: "Snare" with id 2038 becomes
        // "Snare_38_2_" plus a random number. That number helps to keep apart sounds that share
        // both name and id within one document.
        sound->name.appendFormat("_%d_%d_%d", sound->id % 1000, sound->id / 1000, std::rand());
        // The name becomes a folder when the instrument is saved: it must stay one component.
        if (!isSafeRecordName(sound->name.getText()))
        {
            RecordLoadReport::refuse("<HitBundle> named \"%s\" refused", sound->name.getText());
            delete sound;
            continue;
        }
        if (sounds.addRecord(sound, true) == 0) delete sound;
    }
    return 1;
}

SampleWaveform* SampledInstrument::findWaveformByFileName(const char* path, SingleSound** soundOut,
                                                          LayerWithStackOfVelocities** layerOut,
                                                          VelocityWithStackOfSampleWaveforms** stackOut) const
{
    if (path == nullptr) return nullptr;
    // Just the file name is compared, so a sample is found even if its stored path is relative and
    // the given one absolute. If files in different folders share a name, the first one met is
    // returned.
    const char* wanted = findFileNamePart(path, true);
    if (wanted == nullptr || *wanted == '\0') return nullptr;
    return findWaveform([&](SingleSound* sound, LayerWithStackOfVelocities* layer,
                            VelocityWithStackOfSampleWaveforms* stack, SampleWaveform* waveform) {
        const char* own = findFileNamePart(waveform->audioFilePath.getText(), true);
        if (own == nullptr || XjString(own).compare(wanted) != 0) return false;
        // The out parameters are written on a match alone; after a null result they hold whatever
        // the caller put there.
        if (soundOut != nullptr) *soundOut = sound;
        if (layerOut != nullptr) *layerOut = layer;
        if (stackOut != nullptr) *stackOut = stack;
        return true;
    });
}

SampleWaveform* SampledInstrument::insertSample(SampleLibrary* library, int pitch, int velocity, const char* path,
                                                int flag)
{
    XjString message;
    // Both file tests come before the first change to the tree, so a file that is refused leaves
    // the instrument as it was.
    const uint32_t kind = sniffSampleFileKind(path);
    if (kind != kSampleFileAIFF && kind != kSampleFileWAV && kind != kSampleFileFLAC)
    {
        message.appendFormat("File %s is not a WAV or AIF file, skipping it. ", path);
        showRecordNotice(message.getText());
        return nullptr;
    }
    int error = 0;
    std::unique_ptr<StreamableSampleFile> file(openSampleFile(path, &error));
    if (!file)
    {
        message.appendFormat("Cannot open sound %s: format may not be supported - convert file to a basic WAV-PCM "
                             "format then try again.  ",
                             path);
        showRecordNotice(message.getText());
        return nullptr;
    }

    SingleSound* sound = nullptr;
    // Matches on the number part of the id, so pitch 60 finds a sound with id 60 as well as one
    // with id 1060, whichever comes first in the list.
    for (int i = 0; i < soundCount() && sound == nullptr; ++i)
        if (soundAt(i)->id % 1000 == pitch) sound = soundAt(i);
    if (sound == nullptr)
    {
        XjString soundName;
        soundName.appendFormat("Pitch %d", pitch);
        sound = new SingleSound(soundName.getText());
        if (sounds.addRecord(sound, true) == 0)
        {
            // The list did not take the sound, so it is still owned here.
            delete sound;
            return nullptr;
        }
        sound->id = pitch % 1000;
    }
    // Samples go into the sound's first layer, whatever its name; "Layer" is created for a sound
    // that has none.
    LayerWithStackOfVelocities* layer = sound->layerAt(0);
    if (layer == nullptr)
    {
        layer = new LayerWithStackOfVelocities("Layer");
        sound->addLayer(layer);
    }
    VelocityWithStackOfSampleWaveforms* stack = layer->stackForVelocityOrNew(velocity);
    if (stack == nullptr) return nullptr;
    (void) flag; // the callers' flag ends in removing nothing

    auto* waveform = new SampleWaveform();
    waveform->ownerLibrary = library;
    waveform->ownerGroup = this;
    // The opened file serves just to supply the base note. The unique_ptr closes it when the
    // method returns, on the early returns too.
    waveform->baseNote = static_cast<int32_t>(file->baseNote);
    // Taken before addWaveform, so the first sample of a stack gets 0, the second 1 and so on.
    waveform->roundRobinSequenceNum = stack->waveformCount();
    XjString hoard;
    getHoardFolder(hoard);
    // A file below the HOARD folder is stored by the rest of its path, which the lookup can find
    // again through the search folders. Files elsewhere keep the path as given.
    const char* below = pathRemainderBelow(path, hoard.getText());
    waveform->audioFilePath = below != nullptr ? below : path;
    stack->addWaveform(waveform);
    return waveform;
}

void SampledInstrument::copyFrom(const SampledInstrument& other)
{
    // The folder is taken over just when the source has its own document; otherwise this
    // instrument keeps the one it had. The name is not copied, and the level comes across in
    // copySoundsFrom.
    if (other.hasOwnDocument()) folder = other.folder;
    attributeText = other.attributeText;
    pitchedInstr = other.pitchedInstr;
    copySoundsFrom(other);
}
