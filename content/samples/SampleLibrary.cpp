/*
 * Keeps a library's records in memory as lists and moves them between those lists and a folder
 * tree. load fills the lists and save writes them back, both working on path, which setPath
 * changes together with name. The add methods hand a record to its list, and for multisamples and
 * kits can also enter it in an index owned elsewhere. The build methods derive multisamples and
 * kits from instruments or recordings and pass them through the same add methods, so what they
 * return already belongs to the library. Changes set the modified flag; a completed load, or a
 * save that wrote without failures, clears it.
 */
#include "content/samples/SampleLibrary.h"

#include "content/index/SimpleEntryDescriptor.h"
#include "foundation/ObjectArchive.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"

#include <cstdio>
#include <memory>

namespace
{
/** A record matches a search text when one of its texts matches any of the text's words. */
bool matchesSearch(const char* search, std::initializer_list<const XjString*> texts)
{
    // No search text means no filter, so callers can pass their search argument straight through.
    if (search == nullptr) return true;
    // matchesKeywords answers 0 for a match, hence the comparison with 0. One matching text is
    // enough, so the order of the texts does not change the answer.
    for (const XjString* text : texts)
        if (text->matchesKeywords(search, false) == 0) return true;
    return false;
}

/** Gives a record without a folder of its own the folder {libraryPath}/{sub}. */
void defaultFolder(DatabaseRecord& record, const XjString& libraryPath, const char* sub)
{
    // A folder text of one character or none counts as having no folder; anything longer is kept
    // as it is.
    if (record.folder.getLength() > 1) return;
    record.folder = libraryPath;
    appendPathComponent(record.folder, sub);
}
} // namespace

// With a null libraryPath, setPath does nothing and the library has no folder until load or save
// is given one.
SampleLibrary::SampleLibrary(const char* libraryPath, bool isReadOnly) : readOnly(isReadOnly ? 1 : 0)
{
    setPath(libraryPath);
}

// Stores just the format version. The records are not nested in this element, because save writes
// them to documents of their own.
int SampleLibrary::write(ArchiveElement& element)
{
    element.writeStart("SampleLibrary");
    element.writeInt("Version", 4);
    element.endStartTag();
    element.writeEnd("SampleLibrary");
    return 1;
}

// A missing Version attribute gives -1, which differs both from the 4 that write stores and from
// the 9999 of a new object.
int SampleLibrary::read(const ArchiveElement& element)
{
    version = element.getIntOr("Version", -1);
    return 1;
}

void SampleLibrary::setPath(const char* libraryPath)
{
    if (libraryPath == nullptr) return;
    path = libraryPath;
    getFileName(libraryPath, name);
}

// Stops at the first changed record. Session pieces are held by their sessions and not by a list
// of the library, so they need the nested walk.
int SampleLibrary::isModified() const
{
    if (modified != 0) return 1;
    for (const DatabaseRecordArray* list : {&drumKits, &drumKitModules, &keymaps, &multisamples})
        for (int i = 0; i < list->size(); ++i)
            if (list->recordAt(i)->isModified()) return 1;
    for (int s = 0; s < drumKitSessionCount(); ++s)
        for (int p = 0; p < drumKitSessionAt(s)->pieceCount(); ++p)
            if (drumKitSessionAt(s)->pieceAt(p)->isModified()) return 1;
    return 0;
}

void SampleLibrary::clearModifiedFlags()
{
    modified = 0;
    for (DatabaseRecordArray* list : {&drumKits, &drumKitModules, &keymaps})
        for (int i = 0; i < list->size(); ++i)
            list->recordAt(i)->modified = 0;
    for (int i = 0; i < multisampleCount(); ++i)
        multisampleAt(i)->clearModified();
    for (int s = 0; s < drumKitSessionCount(); ++s)
        for (int p = 0; p < drumKitSessionAt(s)->pieceCount(); ++p)
            drumKitSessionAt(s)->pieceAt(p)->modified = 0;
}

//==============================================================================
int SampleLibrary::load(bool full, const char* libraryPath)
{
    // A null libraryPath keeps the path set before, for instance by the constructor.
    setPath(libraryPath);
    if (!fileExists(path.getText())) return kNoSuchPath;
    if (!isFolder(path.getText())) return kNotAFolder;
    version = 4;
    const char* folderPath = path.getText();

    if (full)
    {
        multisamples.loadAllFromFolder(folderPath, "InstrumentMultisample", InstrumentMultisample(), true, true,
                                       "zmap");
        sampledInstruments.findInFolder(folderPath, "SampledInstrument", SampledInstrument(), false, nullptr);
        // Nothing here calls loadSounds for the instruments, even in a full load, so their flag
        // starts at 0.
        for (int i = 0; i < sampledInstrumentCount(); ++i)
            sampledInstrumentAt(i)->soundsLoaded = 0;
    }
    keymaps.loadAllFromFolder(folderPath, "DrumKitKeymap", DrumKitKeymap(), true, true, "xml");
    if (full) drumKits.loadAllFromFolder(folderPath, "DrumKit", DrumKit(), true, true, "xml");
    drumKitModules.loadAllFromFolder(folderPath, "DrumKitModule", DrumKitModule(), true, true, "xml");

    // Each recording has a folder of its own under DrumKitSessions, with a DrumKitSession.xml
    // beside the pieces, so the recordings are walked here instead of through loadAllFromFolder.
    XjString sessionsFolder(path);
    appendPathComponent(sessionsFolder, "DrumKitSessions");
    XjStringList sessionNames;
    listFolderEntries(sessionsFolder.getText(), sessionNames, true);
    for (int i = 0; i < sessionNames.count; ++i)
    {
        XjString sessionFolder(sessionsFolder);
        appendPathComponent(sessionFolder, *sessionNames.at(i));
        XjString document(sessionFolder);
        appendPathComponent(document, "DrumKitSession.xml");
        std::unique_ptr<DatabaseRecord> loaded(
            DatabaseRecordArray::loadRecordFromFile(document.getText(), "DrumKitSession", DrumKitSession()));
        // An entry whose DrumKitSession.xml yields no record is passed over, and the load goes on
        // with the next one.
        if (!loaded) continue;
        auto* session = static_cast<DrumKitSession*>(loaded.get());
        // The folder name replaces whatever name the document held. This has to come before the
        // add, which checks names for uniqueness, and it makes save write back to the same folder.
        session->name = *sessionNames.at(i);
        // If the list refuses the session, the unique_ptr still owns it and deletes it. Once the
        // list has taken it, the pointer must let go, or the session would be deleted twice.
        if (addDrumKitSession(session) == 0) continue;
        loaded.release();
        session->pieces.findInFolder(sessionFolder.getText(), "DrumKitSessionPiece", DrumKitSessionPiece(), false,
                                     nullptr);
        for (int p = 0; p < session->pieceCount(); ++p)
        {
            DrumKitSessionPiece* piece = session->pieceAt(p);
            // Cleared first for both kinds of load; in a partial load the piece stays in the list
            // with its sounds unread.
            piece->soundsLoaded = 0;
            if (!full) continue;
            XjString pieceFolder(sessionFolder);
            appendPathComponent(pieceFolder, piece->name);
            piece->loadSounds(pieceFolder.getText(), this, false);
        }
    }
    // addDrumKitSession marks the library as modified, so without this a library that was just
    // read would report unsaved changes.
    clearModifiedFlags();
    return kLoaded;
}

int SampleLibrary::save(const char* libraryPath, bool onlyModified)
{
    // Tested before setPath, so a read-only library also keeps its path and name when another path
    // is passed.
    if (readOnly != 0) return kSaved;
    setPath(libraryPath);
    ensureFolderExists(path.getText());
    if (!isFolder(path.getText())) return kNoFolder;
    const char* target = path.getText();

    int failures = 0;
    // The filter for modified records is applied in this loop, so saveAll is called for one index
    // at a time with its own filter off. The loop is needed because a multisample can have its own
    // folder, which must exist before its document is written.
    for (int i = 0; i < multisampleCount(); ++i)
    {
        InstrumentMultisample* multisample = multisampleAt(i);
        if (onlyModified && multisample->isModified() == 0) continue;
        if (multisample->folder.getLength() > 1) ensureFolderExists(multisample->folder.getText());
        failures += multisamples.saveAll(target, nullptr, i, true, false, "zmap");
    }
    for (int i = 0; i < sampledInstrumentCount(); ++i)
    {
        SampledInstrument* instrument = sampledInstrumentAt(i);
        if (onlyModified && instrument->isModified() == 0) continue;
        ensureFolderExists(instrument->folder.getText());
        if (!instrument->saveToFolder(instrument->folder.getText(), "SampledInstrument")) ++failures;
    }
    // These three kinds need no folder prepared per record, so one call with index -1 handles the
    // whole list and applies the onlyModified filter itself. The result is added to the failure
    // count.
    failures += drumKits.saveAll(target, "DrumKit", -1, true, onlyModified, "xml");
    failures += drumKitModules.saveAll(target, "DrumKitModule", -1, true, onlyModified, "xml");
    failures += keymaps.saveAll(target, "DrumKitKeymap", -1, true, onlyModified, "xml");

    if (drumKitSessionCount() > 0)
    {
        XjString sessionsFolder(path);
        appendPathComponent(sessionsFolder, "DrumKitSessions");
        ensureFolderExists(sessionsFolder.getText());
        for (int s = 0; s < drumKitSessionCount(); ++s)
        {
            DrumKitSession* session = drumKitSessionAt(s);
            if (onlyModified && session->isModified() == 0) continue;
            // The session name becomes a folder name below, so it is checked before a path is
            // built from it. A refused name counts as one failure and the other sessions are still
            // saved.
            if (!checkNameForSaving(session->name.getText()))
            {
                ++failures;
                continue;
            }
            XjString sessionFolder(sessionsFolder);
            appendPathComponent(sessionFolder, session->name);
            ensureFolderExists(sessionFolder.getText());
            if (!isFolder(sessionFolder.getText())) continue;
            // The session document and its pieces are counted separately: a session whose document
            // fails and whose two pieces also fail adds 3 to failures. A failure does not stop the
            // remaining writes.
            if (!saveRecordToFile(sessionFolder.getText(), "DrumKitSession", *session, nullptr)) ++failures;
            for (int p = 0; p < session->pieceCount(); ++p)
                if (!session->pieceAt(p)->saveToFolder(sessionFolder.getText(), "DrumKitSessionPiece")) ++failures;
        }
    }
    // Leaving before the flags are cleared keeps the records marked, so a later save with
    // onlyModified tries them again.
    if (failures > 0) return kSomeNotWritten;
    clearModifiedFlags();
    return kSaved;
}

//==============================================================================
void SampleLibrary::fillIndexEntry(const LoadableDBobject& record, SimpleEntryDescriptor& entry) const
{
    entry.folderPath = record.folder;
    entry.name = record.name;
    entry.attributes.fromText(record.attributeText.getText(), true);
    entry.library = name;
}

// The entry is built after the list has accepted the record, so a refused record never reaches the
// index and the entry carries the name the record has in the list. On 0 the caller still owns the
// record; on 1 the list does.
int SampleLibrary::addIndexed(DatabaseRecordArray& list, LoadableDBobject* record, bool updateIndex,
                              LibraryEntryIndex* index)
{
    if (list.addRecord(record, true) == 0) return 0;
    if (updateIndex && index != nullptr)
    {
        SimpleEntryDescriptor entry;
        fillIndexEntry(*record, entry);
        index->addOrReplaceEntry(entry);
    }
    return 1;
}

int SampleLibrary::addMultisample(InstrumentMultisample* multisample, bool updateIndex)
{
    if (multisample == nullptr) return 0;
    markModified();
    // The folder must be filled in before addIndexed, because the index entry copies it.
    defaultFolder(*multisample, path, "InstrumentMultisamples");
    return addIndexed(multisamples, multisample, updateIndex, multisampleIndex);
}

int SampleLibrary::addDrumKit(DrumKit* kit, bool updateIndex)
{
    markModified();
    return addIndexed(drumKits, kit, updateIndex, kitIndex);
}

// Instruments have no index here, so the record goes straight to the list. As with the other add
// methods, a caller that gets 0 keeps ownership.
int SampleLibrary::addSampledInstrument(SampledInstrument* instrument)
{
    if (instrument == nullptr) return 0;
    defaultFolder(*instrument, path, "SampledInstruments");
    markModified();
    return sampledInstruments.addRecord(instrument, true);
}

int SampleLibrary::addDrumKitSession(DrumKitSession* session)
{
    markModified();
    return drumKitSessions.addRecord(session, true);
}

int SampleLibrary::addKeymap(DrumKitKeymap* keymap)
{
    markModified();
    return keymaps.addRecord(keymap, true);
}

int SampleLibrary::addDrumKitModule(DrumKitModule* module)
{
    markModified();
    return drumKitModules.addRecord(module, true);
}

void SampleLibrary::removeSampledInstrument(SampledInstrument* instrument)
{
    markModified();
    sampledInstruments.removeRecord(instrument, true);
}

void SampleLibrary::removeDrumKitSession(DrumKitSession* session)
{
    drumKitSessions.removeRecord(session, true);
    markModified();
}

// Reads the name from the record, so it must run before the record is deleted. A name that
// isSafeRecordName refuses is not turned into a path, and no document is moved.
void SampleLibrary::backUpDocument(const char* folderName, const DatabaseRecord& record, const char* extension)
{
    if (!isSafeRecordName(record.name.getText())) return;
    XjString folderPath(path);
    appendPathComponent(folderPath, folderName);
    XjString document;
    buildRecordFilePath(folderPath.getText(), record.name.getText(), document, extension);
    moveToBackup(document.getText());
}

void SampleLibrary::removeIndexEntry(LibraryEntryIndex* index, const LoadableDBobject& record) const
{
    if (index == nullptr) return;
    SimpleEntryDescriptor entry;
    fillIndexEntry(record, entry);
    index->removeEntry(entry, true);
}

// The index entry and the backup are both derived from the kit's fields, so they come before
// removeRecord, which deletes the kit. A kit that is not in this library's list is left untouched,
// since it may belong to another library.
void SampleLibrary::removeDrumKit(DrumKit* kit)
{
    if (drumKits.indexOfRecord(kit) < 0) return;
    markModified();
    removeIndexEntry(kitIndex, *kit);
    backUpDocument("DrumKits", *kit, "xml");
    drumKits.removeRecord(kit, true);
}

// Same order as removeDrumKit, with the multisamples' own index and the zmap extension. The
// pointer must not be used after the call.
void SampleLibrary::removeMultisample(InstrumentMultisample* multisample)
{
    if (multisamples.indexOfRecord(multisample) < 0) return;
    markModified();
    removeIndexEntry(multisampleIndex, *multisample);
    backUpDocument("InstrumentMultisamples", *multisample, "zmap");
    multisamples.removeRecord(multisample, true);
}

void SampleLibrary::removeKeymap(DrumKitKeymap* keymap)
{
    if (keymaps.indexOfRecord(keymap) < 0) return;
    backUpDocument("DrumKitKeymaps", *keymap, "xml");
    keymaps.removeRecord(keymap, true);
    markModified();
}

void SampleLibrary::removeDrumKitModule(DrumKitModule* module)
{
    if (drumKitModules.indexOfRecord(module) < 0) return;
    backUpDocument("DrumKitModules", *module, "xml");
    drumKitModules.removeRecord(module, true);
    markModified();
}

//==============================================================================
DrumKit* SampleLibrary::drumKitAt(int index, const char* search) const
{
    // Without a search text the index is a plain list position, so no scan is needed.
    if (search == nullptr) return drumKits.at<DrumKit>(index);
    for (int i = 0; i < drumKitCount(); ++i)
    {
        DrumKit* kit = drumKits.at<DrumKit>(i);
        // The match is tested first, so index counts down on matching kits only. With index 1 the
        // first match lowers it to 0 and the second match is returned; when the matches run out
        // the result is null.
        if (matchesSearch(search, {&kit->attributeText, &kit->name}) && index-- == 0) return kit;
    }
    return nullptr;
}

DrumKitModule* SampleLibrary::drumKitModuleAt(int index, int kind, const char* search) const
{
    // The scan runs even without a search text, because index counts only the modules that pass
    // both filters.
    for (int i = 0; i < drumKitModuleCount(); ++i)
    {
        DrumKitModule* module = drumKitModules.at<DrumKitModule>(i);
        if (kind != -1 && module->moduleKind() != kind) continue;
        if (!matchesSearch(search, {&module->moduleAttributeText, &module->folder, &module->name})) continue;
        if (index-- == 0) return module;
    }
    return nullptr;
}

DrumKitSessionPiece* SampleLibrary::sessionPieceAt(int index, int kind, const char* search) const
{
    // The pieces of all sessions are numbered as one sequence. With sessions of 3 and 5 pieces and
    // no filters, index 4 is the second piece of the second session.
    for (int s = 0; s < drumKitSessionCount(); ++s)
        for (int p = 0; p < drumKitSessionAt(s)->pieceCount(); ++p)
        {
            DrumKitSessionPiece* piece = drumKitSessionAt(s)->pieceAt(p);
            if (kind != -1 && piece->moduleKind != kind) continue;
            if (!matchesSearch(search, {&piece->name})) continue;
            if (index-- == 0) return piece;
        }
    return nullptr;
}

// Like the three lookups below, this casts without a check. That relies on the list holding a
// single record type; a null result stays null through the cast.
InstrumentMultisample* SampleLibrary::findMultisampleByName(const char* wanted) const
{
    return static_cast<InstrumentMultisample*>(multisamples.findByName(wanted));
}

SampledInstrument* SampleLibrary::findSampledInstrumentByName(const char* wanted) const
{
    return static_cast<SampledInstrument*>(sampledInstruments.findByName(wanted));
}

DrumKit* SampleLibrary::findDrumKitByName(const char* wanted) const
{
    return static_cast<DrumKit*>(drumKits.findByName(wanted));
}

DrumKitSession* SampleLibrary::findDrumKitSessionByName(const char* wanted) const
{
    return static_cast<DrumKitSession*>(drumKitSessions.findByName(wanted));
}

namespace
{
/** The owner of record inside a group's tree (the group, a sound, a layer or a stack), or null. */
DatabaseRecord* ownerInGroup(SoundGroup& group, const DatabaseRecord* record)
{
    // Walks group, sound, layer, stack and waveform, comparing addresses, not names. Each level is
    // tested before its children are searched, so the result is the direct parent and not an outer
    // one.
    for (int s = 0; s < group.soundCount(); ++s)
    {
        SingleSound* sound = group.soundAt(s);
        if (sound == record) return &group;
        for (int l = 0; l < sound->layerCount(); ++l)
        {
            LayerWithStackOfVelocities* layer = sound->layerAt(l);
            if (layer == record) return sound;
            for (int k = 0; k < layer->stackCount(); ++k)
            {
                VelocityWithStackOfSampleWaveforms* stack = layer->stackAt(k);
                if (stack == record) return layer;
                if (stack->waveforms.indexOfRecord(record) >= 0) return stack;
            }
        }
    }
    return nullptr;
}
} // namespace

DatabaseRecord* SampleLibrary::findOwner(const DatabaseRecord* record)
{
    if (record == nullptr) return nullptr;
    // Records held directly by the library are looked for first, and their owner is the library
    // itself. Zones, session pieces and the parts of sound groups are then searched through their
    // parents.
    for (const DatabaseRecordArray* list : {&drumKits, &drumKitModules, &keymaps, &multisamples, &drumKitSessions})
        if (list->indexOfRecord(record) >= 0) return this;
    for (int i = 0; i < multisampleCount(); ++i)
        if (multisampleAt(i)->zones.indexOfRecord(record) >= 0) return multisampleAt(i);
    for (int s = 0; s < drumKitSessionCount(); ++s)
    {
        DrumKitSession* session = drumKitSessionAt(s);
        if (session->pieces.indexOfRecord(record) >= 0) return session;
        // A piece is passed as a SoundGroup, so one helper serves both session pieces and the
        // sampled instruments below.
        for (int p = 0; p < session->pieceCount(); ++p)
            if (DatabaseRecord* owner = ownerInGroup(*session->pieceAt(p), record)) return owner;
    }
    if (sampledInstruments.indexOfRecord(record) >= 0) return this;
    for (int i = 0; i < sampledInstrumentCount(); ++i)
        if (DatabaseRecord* owner = ownerInGroup(*sampledInstrumentAt(i), record)) return owner;
    return nullptr;
}

SampleWaveform* SampleLibrary::insertSampleIntoInstrument(InstrumentMultisample* multisample, int key, int velocity,
                                                          const char* file, int flag)
{
    if (multisample == nullptr)
    {
        std::printf("SampleLibrary::insertSampleIntoInstrument: desired IM not found, building "
                    "InstrumentFromPatchNotFromSampleDB IM....\n");
        XjString placeholder;
        // The two zeros make the name the same on each call, so later calls without a multisample
        // find the first placeholder again and collect their samples in it.
        placeholder.appendFormat("UnnamedInstrumentNotFromIM_DB_%d_%d", 0, 0);
        multisample = findMultisampleByName(placeholder.getText());
        if (multisample == nullptr)
        {
            multisample = new InstrumentMultisample(placeholder.getText());
            // A refused placeholder is still owned here and is deleted; the insertion is then
            // given up with null.
            if (addMultisample(multisample, false) == 0)
            {
                delete multisample;
                return nullptr;
            }
        }
    }
    return multisample->insertSampleIntoInstrument(this, key, velocity, file, flag);
}

InstrumentMultisample* SampleLibrary::buildMultisampleFromInstrument(SampledInstrument* instrument)
{
    if (instrument == nullptr) return nullptr;
    auto* multisample = new InstrumentMultisample(instrument->name.getText());
    // Copied before the add, because addMultisample enters the attributes in the index at that
    // moment.
    multisample->attributeText = instrument->attributeText;
    if (addMultisample(multisample, true) == 0)
    {
        delete multisample;
        return nullptr;
    }
    // Sound numbers in ascending order.
    XjIntArray numbers;
    // Sounds that share a number give one zone: numbers 36, 36 and 40 lead to two zones, with ids
    // 36 and 40.
    for (int s = 0; s < instrument->soundCount(); ++s)
        numbers.addUnique(instrument->soundAt(s)->soundNumber());
    numbers.sort(true);
    for (int i = 0; i < numbers.count; ++i)
    {
        const int number = numbers.get(i);
        auto* zone = new MultisampleZone();
        zone->id = number;
        zone->minVelocity = 0;
        zone->maxVelocity = 127;
        zone->names.group = instrument;
        zone->names.libraryName = name;
        zone->names.sampledInstrumentName = instrument->name;
        if (instrument->pitchedInstr != 0)
        {
            // Neighbouring zones meet halfway between their sound numbers, without gap or overlap.
            // For 36, 40 and 45 the ranges are 0 to 38, 39 to 42 and 43 to 127. The ascending
            // order of numbers is needed for this.
            zone->minPitch = i == 0 ? 0 : (numbers.get(i - 1) + number) / 2 + 1;
            zone->maxPitch = i + 1 < numbers.count ? (number + numbers.get(i + 1)) / 2 : 127;
            // The last sound's number can push its start past 127: after 120, a sound numbered 140
            // starts at 131, and its zone is then the single pitch 131.
            if (zone->maxPitch < zone->minPitch) zone->maxPitch = zone->minPitch;
        }
        else
            zone->minPitch = zone->maxPitch = number;
        multisample->addZone(zone);
    }
    return multisample;
}

InstrumentMultisample* SampleLibrary::buildMultisampleFromSession(DrumKitSession* session)
{
    // The zones refer to the recording by this library's name, so a session from another library
    // is refused, as is one without pieces.
    if (session == nullptr || drumKitSessions.indexOfRecord(session) < 0 || session->pieceCount() == 0)
        return nullptr;
    auto* multisample = new InstrumentMultisample(session->name.getText());
    if (addMultisample(multisample, true) == 0)
    {
        delete multisample;
        return nullptr;
    }
    // The key runs on across pieces: with 2 sounds in the first piece and 3 in the second, they
    // get keys 36 and 37, then 38 to 40. The zone id keeps the sound's own number, which can
    // differ from its key.
    int key = 36;
    for (int p = 0; p < session->pieceCount(); ++p)
    {
        DrumKitSessionPiece* piece = session->pieceAt(p);
        for (int s = 0; s < piece->soundCount(); ++s, ++key)
        {
            auto* zone = new MultisampleZone();
            zone->minPitch = zone->maxPitch = key;
            zone->maxVelocity = 127;
            zone->id = piece->soundAt(s)->soundNumber();
            zone->names.group = piece;
            zone->names.underKitSession = 1;
            zone->names.libraryName = name;
            zone->names.kitSessionName = session->name;
            zone->names.sessionPieceName = piece->name;
            multisample->addZone(zone);
        }
    }
    return multisample;
}

DrumKit* SampleLibrary::buildDrumKitFromSession(DrumKitSession* session)
{
    if (session == nullptr || drumKitSessions.indexOfRecord(session) < 0 || session->pieceCount() == 0)
        return nullptr;
    auto* kit = new DrumKit(session->name.getText());
    if (addDrumKit(kit, true) == 0)
    {
        delete kit;
        return nullptr;
    }
    // makeModuleReference answers null for a module that is not in this library's list, so the
    // module must have been added before this is called. A reference the kit refuses is still
    // owned here and is deleted.
    auto placeInKit = [this, kit](DrumKitModule* module) {
        DrumKitModuleWithNames* reference = makeModuleReference(module);
        if (reference != nullptr && kit->addModule(reference, -1, false) == 0) delete reference;
    };
    auto addReference = [this, session](DrumKitModule& module, DrumKitSessionPiece* piece) {
        DrumKitSessionPieceWithNames* reference = makePieceReference(piece, *session);
        if (module.addPiece(reference) == 0) delete reference;
    };

    XjString tomsName("Toms-"), cymbalsName("Cymbals-");
    tomsName.append(session->name);
    cymbalsName.append(session->name);
    // Both shared modules are made up front and held by unique_ptr, so one that ends up without
    // pieces, or that the library refuses, is deleted on return.
    auto toms = std::make_unique<DrumKitModule>(tomsName.getText());
    auto cymbals = std::make_unique<DrumKitModule>(cymbalsName.getText());
    // One flag per kind from 0 to kDrumHiHat, set when a module of that kind has been offered to
    // the kit.
    bool kindPlaced[kDrumHiHat + 1] = {};
    for (int p = 0; p < session->pieceCount(); ++p)
    {
        DrumKitSessionPiece* piece = session->pieceAt(p);
        if (piece->moduleKind == kDrumToms || piece->moduleKind == kDrumCymbals)
        {
            DrumKitModule& shared = piece->moduleKind == kDrumToms ? *toms : *cymbals;
            // From the fifth tom or cymbal on, a piece gets no reference and no module of its own,
            // though it stays in the recording.
            if (shared.pieceReferenceCount() < 4) addReference(shared, piece);
            continue;
        }
        auto own = std::make_unique<DrumKitModule>(piece->name.getText());
        addReference(*own, piece);
        // A refused module is deleted with its unique_ptr, and its kind is not marked, so a later
        // piece of the same kind can still take the place in the kit.
        if (addDrumKitModule(own.get()) == 0) continue;
        DrumKitModule* module = own.release();
        // The range test comes first because the kind is used as an array index. A module of an
        // unknown or already placed kind stays in the library without being put in the kit.
        if (piece->moduleKind < 0 || piece->moduleKind > kDrumHiHat || kindPlaced[piece->moduleKind]) continue;
        kindPlaced[piece->moduleKind] = true;
        placeInKit(module);
    }
    // Runs after the loop, when both shared modules have collected their pieces. The library takes
    // ownership with the add, so release comes only after that has succeeded.
    for (auto* shared : {&toms, &cymbals})
    {
        if ((*shared)->pieceReferenceCount() == 0 || addDrumKitModule(shared->get()) == 0) continue;
        placeInKit(shared->release());
    }
    return kit;
}

// The caller owns the result. A null piece is allowed and gives a reference with the session and
// library names but no piece name.
DrumKitSessionPieceWithNames* SampleLibrary::makePieceReference(DrumKitSessionPiece* piece,
                                                                const DrumKitSession& session) const
{
    auto* reference = new DrumKitSessionPieceWithNames();
    reference->piece = piece;
    if (piece != nullptr) reference->pieceName = piece->name;
    reference->sessionName = session.name;
    reference->libraryName = name;
    return reference;
}

DrumKitModuleWithNames* SampleLibrary::makeModuleReference(DrumKitModule* module) const
{
    if (drumKitModules.indexOfRecord(module) < 0) return nullptr;
    auto* reference = new DrumKitModuleWithNames();
    reference->module = module;
    reference->moduleName = module->name;
    reference->libraryName = name;
    return reference;
}

// Writes the kit even when it is not marked modified, as the filter argument is false. saveAll
// answers the number of failures, so 0 means written; a kit of another library gives false.
bool SampleLibrary::saveDrumKit(DrumKit* kit)
{
    const int index = drumKits.indexOfRecord(kit);
    ensureFolderExists(path.getText());
    return index >= 0 && drumKits.saveAll(path.getText(), "DrumKit", index, true, false, "xml") == 0;
}

bool SampleLibrary::saveKeymap(DrumKitKeymap* keymap)
{
    const int index = keymaps.indexOfRecord(keymap);
    ensureFolderExists(path.getText());
    return index >= 0 && keymaps.saveAll(path.getText(), "DrumKitKeymap", index, true, false, "xml") == 0;
}

bool SampleLibrary::saveDrumKitModule(DrumKitModule* module)
{
    const int index = drumKitModules.indexOfRecord(module);
    ensureFolderExists(path.getText());
    return index >= 0 && drumKitModules.saveAll(path.getText(), "DrumKitModule", index, true, false, "xml") == 0;
}

bool SampleLibrary::saveLoadable(LoadableDBobject* record)
{
    if (record == nullptr) return false;
    if (record->isDrumKit()) return saveDrumKit(static_cast<DrumKit*>(record));
    const int index = multisamples.indexOfRecord(record);
    if (index < 0) return false;
    ensureFolderExists(path.getText());
    // A multisample with a folder of its own needs that folder to exist before writing, as in
    // save.
    if (record->folder.getLength() > 1) ensureFolderExists(record->folder.getText());
    return multisamples.saveAll(path.getText(), nullptr, index, true, false, "zmap") == 0;
}

int SampleLibrary::moveDrumKitFrom(DrumKit* kit, SampleLibrary& other)
{
    // The add comes first: if it is refused, the kit stays in the other library with its document
    // untouched. On success both lists hold the kit until letGoOf takes it out of the other one.
    if (other.drumKits.indexOfRecord(kit) < 0 || addDrumKit(kit, false) == 0) return 0;
    // Its folder lies in the other library: saved here, it goes to this library's kits.
    kit->folder = nullptr;
    other.letGoOf(other.drumKits, "DrumKits", *kit);
    return 1;
}

int SampleLibrary::moveDrumKitModuleFrom(DrumKitModule* module, SampleLibrary& other)
{
    if (other.drumKitModules.indexOfRecord(module) < 0 || addDrumKitModule(module) == 0) return 0;
    other.letGoOf(other.drumKitModules, "DrumKitModules", *module);
    return 1;
}

// The record must survive this call, since the library that took it over now owns it; the false
// passed to removeRecord leaves it alive. Unlike the remove methods, this does not touch an index.
void SampleLibrary::letGoOf(DatabaseRecordArray& list, const char* folderName, DatabaseRecord& record)
{
    backUpDocument(folderName, record, "xml");
    list.removeRecord(&record, false);
    markModified();
}

// The new name is checked because it becomes part of a path, and an existing target is refused so
// that no other folder is replaced. path and name change only after the folder on disk has been
// renamed, so a failed rename leaves the object as it was.
int SampleLibrary::renameFolder(const char* newName)
{
    if (!isSafeRecordName(newName)) return 0;
    std::unique_ptr<XjString> parent(newParentFolder(path.getText()));
    if (!parent) return 0;
    XjString renamed(*parent);
    appendPathComponent(renamed, newName);
    if (fileExists(renamed.getText()) || !renameFile(path.getText(), renamed.getText())) return 0;
    setPath(renamed.getText());
    return 1;
}
