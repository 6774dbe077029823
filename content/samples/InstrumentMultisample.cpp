/*
 * Keeps a list of key and velocity zones, each naming a sound in a group, and turns a note into
 * the zone that plays it. Reading restores names only; until the group pointer is filled in,
 * sounds, counts and play info come out empty. Playback passes findZone an output list, while
 * inserting, listing and removing samples call it without one to find the zone being edited.
 * Removing a velocity layer changes either a group's stacks, which several zones may share, or the
 * zones themselves.
 */
#include "content/samples/InstrumentMultisample.h"

#include "content/index/AttributeValueGroup.h"
#include "content/samples/SampleLibrary.h"
#include "foundation/ObjectArchive.h"
#include "foundation/XjFileOps.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
// Both midpoints are rounded down by integer division. For keys 60..63 and velocities 1..127 the
// centre is key 61, velocity 64, so key 60 at velocity 100 is 36 + 1 = 37 away.
int centreDistance(const MultisampleZone& z, int key, int velocity)
{
    return std::abs((z.minVelocity + z.maxVelocity) / 2 - velocity) + std::abs((z.minPitch + z.maxPitch) / 2 - key);
}

bool sameKeys(const MultisampleZone& a, const MultisampleZone& b)
{
    return a.minPitch == b.minPitch && a.maxPitch == b.maxPitch;
}

bool sameVelocities(const MultisampleZone& a, const MultisampleZone& b)
{
    return a.minVelocity == b.minVelocity && a.maxVelocity == b.maxVelocity;
}

/** Whether the ranges low..high and otherLow..otherHigh touch without overlapping. */
bool adjoins(int low, int high, int otherLow, int otherHigh)
{
    // 1..63 and 64..127 adjoin because 63 + 1 == 64; ranges that overlap, coincide or leave a gap
    // do not.
    return otherHigh + 1 == low || high + 1 == otherLow;
}
} // namespace

//==============================================================================
int SoundGroupWithNames::write(ArchiveElement& element)
{
    element.writeStart("SoundGroupWithNames");
    element.writeInt("UnderKitSession", underKitSession);
    element.writeAttribute("LibraryName", libraryName.getText());
    if (underKitSession == 1)
    {
        element.writeAttribute("SessionPieceName", sessionPieceName.getText());
        element.writeAttribute("KitSessionName", kitSessionName.getText());
    }
    else
        element.writeAttribute("SampledInstrumentName", sampledInstrumentName.getText());
    element.endStartTag();
    element.writeEnd("SoundGroupWithNames");
    return 1;
}

int SoundGroupWithNames::read(const ArchiveElement& element)
{
    // The kind is read before the names because it selects which of them to look up. group stays
    // as it was, since no pointer is stored.
    readIntInRange(element, "UnderKitSession", underKitSession, 0, 1);
    readNameAttribute(element, "LibraryName", libraryName);
    if (underKitSession == 1)
    {
        readNameAttribute(element, "SessionPieceName", sessionPieceName);
        readNameAttribute(element, "KitSessionName", kitSessionName);
    }
    else
        readNameAttribute(element, "SampledInstrumentName", sampledInstrumentName);
    return 1;
}

void SoundGroupWithNames::copyFrom(const SoundGroupWithNames& other)
{
    group = other.group;
    underKitSession = other.underKitSession;
    libraryName = other.libraryName;
    sampledInstrumentName = other.sampledInstrumentName;
    sessionPieceName = other.sessionPieceName;
    kitSessionName = other.kitSessionName;
}

//==============================================================================
int MultisampleZone::write(ArchiveElement& element)
{
    element.writeStart("MultisampleZone");
    element.writeInt("MinPitch", minPitch);
    element.writeInt("MaxPitch", maxPitch);
    element.writeInt("MinVelocity", minVelocity);
    element.writeInt("MaxVelocity", maxVelocity);
    element.writeInt("HitKind", id);
    element.writeFloat("Volume", volume);
    element.writeFloat("Pitch", pitch);
    element.writeInt("fixVel", fixVel);
    element.endStartTag();
    names.write(element);
    element.writeEnd("MultisampleZone");
    return 1;
}

int MultisampleZone::read(const ArchiveElement& element)
{
    readIntInRange(element, "MinPitch", minPitch, 0, kHighestKey);
    readIntInRange(element, "MaxPitch", maxPitch, 0, kHighestKey);
    readIntInRange(element, "MinVelocity", minVelocity, 0, 127);
    readIntInRange(element, "MaxVelocity", maxVelocity, 0, 127);
    readIntInRange(element, "HitKind", id, 0, 0x7fffffff);
    readFiniteFloat(element, "Volume", volume);
    readFiniteFloat(element, "Pitch", pitch);
    readIntInRange(element, "fixVel", fixVel, -1, 127);
    ArchiveElement child;
    while (element.nextChild(child))
        if (child.name.compare("SoundGroupWithNames") == 0) names.read(child);
    // Each bound can be in range while the pair is upside down: keys 64..60 contain no key. Equal
    // bounds are kept, as they describe a single key.
    if (minPitch > maxPitch || minVelocity > maxVelocity)
    {
        RecordLoadReport::refuse("<MultisampleZone> keys %d..%d, velocities %d..%d refused", minPitch, maxPitch,
                                 minVelocity, maxVelocity);
        return 0;
    }
    return 1;
}

SingleSound* MultisampleZone::soundOf() const
{
    return names.group != nullptr ? names.group->findSound(soundNumber(), variant()) : nullptr;
}

int MultisampleZone::countSamples() const
{
    return names.group != nullptr ? names.group->countSamples(soundNumber(), variant(), nullptr, fixVel) : 0;
}

void MultisampleZone::collectPlayInfo(int velocity, PlayInfoCrossfadePairsPerLayer& out, int roundRobinMode,
                                      bool needReversed, const void* requester)
{
    // Cleared before the group test, so an unresolved zone leaves out empty, and findZone takes an
    // empty list to mean the zone cannot play.
    out.clear();
    if (names.group != nullptr)
        names.group->collectPlayInfo(roundRobinMode, velocity, soundNumber(), variant(), out, fixVel, needReversed,
                                     requester);
}

void MultisampleZone::copyFrom(const MultisampleZone& other)
{
    id = other.id;
    minPitch = other.minPitch;
    maxPitch = other.maxPitch;
    minVelocity = other.minVelocity;
    maxVelocity = other.maxVelocity;
    fixVel = other.fixVel;
    volume = other.volume;
    pitch = other.pitch;
    names.copyFrom(other.names);
}

//==============================================================================
InstrumentMultisample::InstrumentMultisample(const char* multisampleName) : LoadableDBobject(multisampleName)
{
    modified = 1;
}

int InstrumentMultisample::write(ArchiveElement& element)
{
    element.writeStart("InstrumentMultisample");
    element.writeAttribute("ATTRIB_VALUE_DATA", attributeText.getText());
    element.endStartTag();
    for (int i = 0; i < zoneCount(); ++i)
        zoneAt(i)->write(element);
    element.writeEnd("InstrumentMultisample");
    return 1;
}

// Zones are added to those already present. One refused zone does not fail the document: it is
// deleted, the rest load and the result is still 1.
int InstrumentMultisample::read(const ArchiveElement& element)
{
    readText(element, "ATTRIB_VALUE_DATA", attributeText);
    ArchiveElement child;
    while (element.nextChild(child))
    {
        if (child.name.compare("MultisampleZone") != 0) continue;
        auto* zone = new MultisampleZone();
        if (zone->read(child) == 0)
            delete zone;
        else
            zones.addRecord(zone, false);
    }
    return 1;
}

int InstrumentMultisample::isModified() const
{
    if (modified != 0) return 1;
    for (int i = 0; i < zoneCount(); ++i)
        if (zoneAt(i)->isModified()) return 1;
    return 0;
}

void InstrumentMultisample::addZone(MultisampleZone* zone)
{
    markModified();
    zones.addRecord(zone, false);
}

void InstrumentMultisample::removeAllZones()
{
    markModified();
    zones.deleteAll();
}

void InstrumentMultisample::removeZone(MultisampleZone* zone)
{
    zones.removeRecord(zone, true);
    markModified();
}

void InstrumentMultisample::clearModified()
{
    modified = 0;
    for (int i = 0; i < zoneCount(); ++i)
        zoneAt(i)->modified = 0;
}

//==============================================================================
MultisampleZone* InstrumentMultisample::findZone(int key, int velocity, bool nearestFallback, bool preferCentre,
                                                 PlayInfoCrossfadePairsPerLayer* out, bool needReversed,
                                                 const void* requester)
{
    // A negative key asks for a representative zone, the middle one: of five zones, index 5 / 2 =
    // 2. out is not written.
    if (key < 0) return zoneAt(zoneCount() / 2);
    // A negative velocity matches by key alone and returns the first zone spanning it, without
    // testing whether it can play and without writing out.
    if (velocity < 0)
    {
        for (int i = 0; i < zoneCount(); ++i)
            if (zoneAt(i)->minPitch <= key && key <= zoneAt(i)->maxPitch) return zoneAt(i);
        return nullptr;
    }

    // Shared scratch space: playable fills it with the pairs of the zone just tried, and take
    // copies it to out. take must therefore follow playable for the same zone, with no other zone
    // tried in between.
    PlayInfoCrossfadePairsPerLayer tested;
    auto playable = [&](MultisampleZone& zone) {
        if (out == nullptr) return true;
        zone.collectPlayInfo(velocity, tested, getRoundRobinMode(), needReversed, requester);
        return !tested.isEmpty();
    };
    auto take = [&](MultisampleZone* zone) {
        if (out != nullptr) *out = tested;
        return zone;
    };

    // First pass: the first containing zone, or with preferCentre the only one.
    int counted = 0;
    MultisampleZone* only = nullptr;
    PlayInfoCrossfadePairsPerLayer onlyPairs;
    for (int i = 0; i < zoneCount(); ++i)
    {
        MultisampleZone* zone = zoneAt(i);
        if (!zone->contains(key, velocity)) continue;
        // A containing zone that yields nothing ends this pass instead of being skipped; the
        // second pass then weighs the zones by distance and passes over those that cannot play.
        if (!playable(*zone)) break;
        if (!preferCentre) return take(zone);
        if (++counted == 1)
        {
            only = zone;
            onlyPairs = tested;
        }
    }
    if (preferCentre && counted == 1)
    {
        if (out != nullptr) *out = onlyPairs;
        return only;
    }

    // Second pass: the nearest containing zone, or the nearest playable fallback.
    int best = 99999;
    bool found = false;
    MultisampleZone* result = nullptr;
    for (int i = 0; i < zoneCount(); ++i)
    {
        MultisampleZone* zone = zoneAt(i);
        const int distance = centreDistance(*zone, key, velocity);
        if (zone->contains(key, velocity))
        {
            if (!playable(*zone)) continue;
            // Distance counts only against another containing zone, so the first one displaces any
            // fallback. For key 60 at velocity 100, a zone of key 61 and velocities 98..102 is 1
            // away, yet a zone of keys 0..127 and velocities 1..127, 36 + 3 = 39 away, replaces
            // it.
            if (found && distance >= best) continue;
        }
        else
        {
            if (found || !nearestFallback) continue;
            // Zones are classed by their lowest key, so key 60 never falls back to one starting at
            // 128 or above. On equal distance the earlier zone stays. playable comes last because
            // it collects samples.
            if ((zone->minPitch < 128) != (key < 128) || distance >= best || !playable(*zone)) continue;
        }
        found = found || zone->contains(key, velocity);
        result = take(zone);
        best = distance;
    }
    return found || nearestFallback ? result : nullptr;
}

int InstrumentMultisample::totalSampleCount() const
{
    int total = 0;
    // Shared sounds are not singled out here: two zones playing the same sound count its waveforms
    // twice, whereas updateSizeAttribute takes each sound once.
    for (int i = 0; i < zoneCount(); ++i)
    {
        const MultisampleZone* zone = zoneAt(i);
        if (zone->names.group == nullptr) continue;
        int waveforms = 0;
        zone->names.group->countSamples(zone->soundNumber(), zone->variant(), &waveforms, zone->fixVel);
        total += waveforms;
    }
    return total;
}

SampleWaveform* InstrumentMultisample::firstWaveform() const
{
    for (int i = 0; i < zoneCount(); ++i)
    {
        const SingleSound* sound = zoneAt(i)->soundOf();
        if (sound == nullptr) continue;
        for (int l = 0; l < sound->layerCount(); ++l)
            if (const auto* stack = sound->layerAt(l)->stackAt(0)) return stack->waveformAt(0);
        // The first zone with a sound settles the answer: if its layers have no stacks, later
        // zones are not tried.
        return nullptr;
    }
    return nullptr;
}

SampleWaveform* InstrumentMultisample::insertSampleIntoInstrument(SampleLibrary* library, int key, int velocity,
                                                                  const char* path, int flag)
{
    if (library == nullptr) return nullptr;
    SampledInstrument* instrument = nullptr;
    // The cast passes over zones without a group and those whose group is another kind, so the
    // first sampled instrument found gets the sample.
    for (int i = 0; i < zoneCount() && instrument == nullptr; ++i)
        instrument = dynamic_cast<SampledInstrument*>(zoneAt(i)->names.group);
    if (instrument == nullptr) instrument = library->findSampledInstrumentByName(name.getText());
    if (instrument == nullptr)
    {
        std::printf("InstrumentMultisample::insertSampleIntoInstrument:  SI not found, building "
                    "InstrumentFromPatchNotFromSampleDB SI ....\n");
        // The name comes out the same each time, so later calls find the instrument an earlier
        // call added to the library instead of building another.
        XjString instrumentName;
        instrumentName.appendFormat("UnnamedInstrumentNotFromIM_DB_%d_%d", 0, 0);
        instrument = library->findSampledInstrumentByName(instrumentName.getText());
        if (instrument == nullptr)
        {
            instrument = new SampledInstrument(instrumentName.getText());
            if (library->addSampledInstrument(instrument) == 0)
            {
                delete instrument;
                return nullptr;
            }
        }
    }

    // No fallback is allowed: a sample for a note outside the zones gets a zone of its own instead
    // of joining its nearest neighbour's sound.
    MultisampleZone* zone = findZone(key, velocity, false, false, nullptr, false, nullptr);
    if (zone == nullptr)
    {
        zone = new MultisampleZone();
        zone->names.group = instrument;
        zone->names.libraryName = library->name;
        zone->names.sampledInstrumentName = instrument->name;
        // The zone covers this one key at velocities 1..127 and takes the key as its id, so
        // separate keys get separate ids.
        zone->minPitch = zone->maxPitch = key;
        zone->minVelocity = 1;
        zone->maxVelocity = 127;
        zone->id = key;
        addZone(zone);
    }
    // An existing zone contributes its own sound number, so files inserted at different keys of
    // one zone go to the same sound.
    return instrument->insertSample(library, zone->soundNumber(), velocity, path, flag);
}

//==============================================================================
void InstrumentMultisample::copyFrom(const InstrumentMultisample& other)
{
    // other must be a different object, since its zones are read after these are removed. The
    // removal also marks the multisample modified, so the loop can add to zones directly.
    removeAllZones();
    folder = other.folder;
    attributeText = other.attributeText;
    for (int i = 0; i < other.zoneCount(); ++i)
    {
        auto* zone = new MultisampleZone();
        zone->copyFrom(*other.zoneAt(i));
        zones.addRecord(zone, false);
    }
}

// visit may change a stack's waveforms but must not take the stack out of its layer: the loop goes
// by index and would skip the next one.
template <class Visit>
void InstrumentMultisample::forStacksAt(int key, int velocity, Visit&& visit)
{
    const MultisampleZone* zone = findZone(key, velocity, false, false, nullptr, false, nullptr);
    const SingleSound* sound = zone != nullptr ? zone->soundOf() : nullptr;
    if (sound == nullptr) return;
    for (int l = 0; l < sound->layerCount(); ++l)
        for (int k = 0; k < sound->layerAt(l)->stackCount(); ++k)
            if (auto* stack = sound->layerAt(l)->stackAt(k); stack->containsVelocity(velocity)) visit(*stack);
}

void InstrumentMultisample::removeWaveformAt(int key, int velocity, SampleWaveform* w)
{
    forStacksAt(key, velocity, [w](VelocityWithStackOfSampleWaveforms& stack) {
        if (stack.waveforms.indexOfRecord(w) >= 0) stack.removeWaveform(w);
    });
}

void InstrumentMultisample::listWaveformsAt(int key, int velocity, XjPointerArray& list)
{
    list.removeAll();
    forStacksAt(key, velocity, [&list](VelocityWithStackOfSampleWaveforms& stack) {
        for (int i = 0; i < stack.waveformCount(); ++i)
        {
            void* w = stack.waveformAt(i);
            list.append(&w);
        }
    });
}

int InstrumentMultisample::removeStacksWithNeighbour(const MultisampleZone& zone, int velocity)
{
    const SingleSound* sound = zone.soundOf();
    if (sound == nullptr) return 0;
    int removed = 0;
    for (int l = 0; l < sound->layerCount(); ++l)
    {
        LayerWithStackOfVelocities* layer = sound->layerAt(l);
        VelocityWithStackOfSampleWaveforms* stack = layer->stackForVelocity(velocity);
        // A layer needs a second stack to take over the velocities, so its last stack is never
        // removed here.
        if (stack == nullptr || layer->stackCount() < 2) continue;
        const int k = layer->stacks.indexOfRecord(stack);
        // With stacks 1..63 and 64..127, velocity 100 finds k = 1 and stack 0 widens to 1..127;
        // velocity 20 finds k = 0 and stack 1 widens to the same. The bounds are taken over before
        // the stack is removed.
        VelocityWithStackOfSampleWaveforms* neighbour = layer->stackAt(k > 0 ? k - 1 : k + 1);
        neighbour->minimum = std::min(neighbour->minimum, stack->minimum);
        neighbour->maximum = std::max(neighbour->maximum, stack->maximum);
        layer->stacks.removeRecord(stack, true);
        ++removed;
    }
    if (removed > 0) zone.names.group->markModified();
    return removed;
}

bool InstrumentMultisample::mergeIntoAdjoiningZone(MultisampleZone* zone, bool byKeys)
{
    for (int i = 0; i < zoneCount(); ++i)
    {
        MultisampleZone* other = zoneAt(i);
        // One dimension must match exactly so that the union stays a rectangle. Key 60 at
        // velocities 1..63 can absorb key 60 at 64..127, but not keys 60..61 at 64..127, which
        // would add notes neither zone covered.
        const bool adjoining =
            byKeys ? sameVelocities(*other, *zone) &&
                         adjoins(zone->minPitch, zone->maxPitch, other->minPitch, other->maxPitch)
                   : sameKeys(*other, *zone) &&
                         adjoins(zone->minVelocity, zone->maxVelocity, other->minVelocity, other->maxVelocity);
        if (other == zone || !adjoining) continue;
        if (byKeys)
        {
            other->minPitch = std::min(other->minPitch, zone->minPitch);
            other->maxPitch = std::max(other->maxPitch, zone->maxPitch);
        }
        else
        {
            other->minVelocity = std::min(other->minVelocity, zone->minVelocity);
            other->maxVelocity = std::max(other->maxVelocity, zone->maxVelocity);
        }
        other->markModified();
        // Removal comes last because the bounds of zone are read above, and the method returns at
        // once because the list being walked has changed.
        removeZone(zone);
        return true;
    }
    return false;
}

void InstrumentMultisample::removeVelocityLayerAt(int key, int velocity, bool mergeKeys)
{
    MultisampleZone* zone = findZone(key, velocity, false, false, nullptr, false, nullptr);
    if (zone == nullptr) return;
    // Only the first zone of the key range is tried, which need not be the zone found above. If
    // one of its stacks went, the zones stay as they are.
    for (int i = 0; i < zoneCount(); ++i)
        if (sameKeys(*zoneAt(i), *zone))
        {
            if (removeStacksWithNeighbour(*zoneAt(i), velocity) > 0) return;
            break;
        }
    if (mergeIntoAdjoiningZone(zone, false)) return;
    // With mergeKeys the method ends here even when no zone adjoins by keys, and then nothing has
    // changed.
    if (mergeKeys)
    {
        mergeIntoAdjoiningZone(zone, true);
        return;
    }

    // The key range's zones whose sounds are down to single stacks go with them
    // (all chosen first: zones may share a sound).
    auto hasSingleStackLayer = [](const SingleSound& sound) {
        for (int l = 0; l < sound.layerCount(); ++l)
            if (sound.layerAt(l)->stackCount() == 1) return true;
        return false;
    };
    // Emptying a layer takes its stack count from 1 to 0, so a zone sharing the sound would fail
    // the test if it were checked during the removal.
    XjPointerArray doomed;
    for (int i = 0; i < zoneCount(); ++i)
    {
        const SingleSound* sound = zoneAt(i)->soundOf();
        if (sameKeys(*zoneAt(i), *zone) && sound != nullptr && hasSingleStackLayer(*sound))
        {
            void* z = zoneAt(i);
            doomed.append(&z);
        }
    }
    for (int i = 0; i < doomed.count; ++i)
    {
        auto* other = static_cast<MultisampleZone*>(doomed.get(i));
        // For a shared sound, the second zone finds nothing left to empty but is removed all the
        // same. Layers with two or more stacks keep them.
        SingleSound* sound = other->soundOf();
        for (int l = 0; l < sound->layerCount(); ++l)
            if (sound->layerAt(l)->stackCount() == 1) sound->layerAt(l)->stacks.deleteAll();
        other->names.group->markModified();
        removeZone(other);
    }
}

void InstrumentMultisample::updateSizeAttribute()
{
    double bytes = 0.0;
    for (int i = 0; i < zoneCount(); ++i)
    {
        const SingleSound* sound = zoneAt(i)->soundOf();
        bool counted = sound == nullptr;
        // Only earlier zones are compared, so a shared sound is counted at the first zone that
        // plays it.
        for (int j = 0; j < i && !counted; ++j)
            counted = zoneAt(j)->soundOf() == sound;
        if (counted) continue;
        for (int l = 0; l < sound->layerCount(); ++l)
            for (int k = 0; k < sound->layerAt(l)->stackCount(); ++k)
            {
                const VelocityWithStackOfSampleWaveforms* stack = sound->layerAt(l)->stackAt(k);
                for (int w = 0; w < stack->waveformCount(); ++w)
                {
                    XjString file;
                    if (stack->waveformAt(w)->findSampleFilePath(file))
                        bytes += static_cast<double>(getFileSizeAny(file.getText()));
                }
            }
    }
    XjString size;
    size.appendFormat("%.0f", bytes);
    AttributeValueGroup attributes;
    attributes.fromText(attributeText.getText(), true);
    attributes.add("size", size.getText(), false);
    XjString text;
    attributes.toText(text, true);
    // When the text comes out the same, the return precedes markModified, so a refresh that finds
    // no new size does not flag the multisample.
    if (text.compare(attributeText) == 0) return;
    attributeText = text;
    markModified();
}

bool InstrumentMultisample::collapseToLowKeys()
{
    bool changed = false;
    for (int i = 0; i < zoneCount(); ++i)
    {
        MultisampleZone* zone = zoneAt(i);
        if (zone->maxPitch <= zone->minPitch) continue;
        // Keys 60..63 become 60..60. The modified flags are left alone; the result is the only
        // report of a change.
        zone->maxPitch = zone->minPitch;
        changed = true;
    }
    return changed;
}

int InstrumentMultisample::namesDiffer(const MultisampleZone& zone, const MultisampleZone* other)
{
    if (other == nullptr) return 1;
    const SoundGroupWithNames& a = zone.names;
    const SoundGroupWithNames& b = other->names;
    // Ids and names are compared, never the group pointers, so the answer does not depend on
    // whether the zones are resolved. Key and velocity ranges play no part.
    if (zone.id != other->id || a.libraryName.compare(b.libraryName) != 0 || a.underKitSession != b.underKitSession)
        return 1;
    if (a.underKitSession == 1)
        return a.sessionPieceName.compare(b.sessionPieceName) != 0 || a.kitSessionName.compare(b.kitSessionName) != 0
                   ? 1
                   : 0;
    return a.sampledInstrumentName.compare(b.sampledInstrumentName) != 0 ? 1 : 0;
}

bool InstrumentMultisample::zoneLabel(const MultisampleZone& zone, XjString& out)
{
    const SingleSound* sound = zone.soundOf();
    // out is left untouched on failure. Past this point group is known to be set, which the last
    // branch needs for its name.
    if (sound == nullptr) return false;
    out = sound->name;
    out.append("-");
    if (zone.names.underKitSession == 1)
    {
        out.append(zone.names.sessionPieceName);
        out.append("-");
        out.append(zone.names.kitSessionName);
    }
    else
        out.append(zone.names.group->name);
    return true;
}
