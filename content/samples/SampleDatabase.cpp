/*
 * Keeps the loaded sample libraries and connects their records, which refer to each other by name.
 * Adding a library puts it in the list that the find functions search; the plural resolve
 * functions and resolveAll turn names into pointers, while the singular ones also load the sounds.
 * loadMultisample and loadKit look in memory first, then read the document, add the record to its
 * library, resolve it and load its samples. releaseUnused later drops what no client plays, no
 * loader has pinned and no unsaved change holds. Clients are called with clientMutex held, so they
 * must not call back into functions that lock it.
 */
#include "content/samples/SampleDatabase.h"

#include "content/index/SampleLoadService.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/ObjectArchive.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"
#include "foundation/XjStringList.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace
{
/** Sets the record's round-robin mode; an unchanged mode is not written again (voices read it). */
void applyRoundRobinMode(LoadableDBobject& record, int mode)
{
    if (record.roundRobinMode != mode || record.roundRobinValue != 1.0f) record.setRoundRobinMode(mode, 1.0f);
}

// Exact, case-sensitive comparison; a null b counts as empty text and so matches an empty name.
bool sameText(const XjString& a, const char* b) { return std::strcmp(a.getText(), b != nullptr ? b : "") == 0; }

/** {folder}/{instrument}/SampledInstrument.xml read into the library's instruments. */
SampledInstrument* readInstrumentDocument(const char* folder, const char* instrumentName, SampleLibrary& into)
{
    // The name becomes part of a path, so it is checked before the path is built. A null folder is
    // normal: resolveZones passes it for a multisample without its own document.
    if (folder == nullptr || !isSafeRecordName(instrumentName)) return nullptr;
    XjString document(folder);
    appendPathComponent(document, instrumentName);
    appendPathComponent(document, "SampledInstrument.xml");
    if (!fileExists(document.getText())) return nullptr;
    return static_cast<SampledInstrument*>(
        into.sampledInstruments.loadRecordNamedByFolder(document.getText(), "SampledInstrument", SampledInstrument()));
}

/** Sets a resolved pointer that voices may be reading: an unchanged one is not written again. */
template <class Field, class Value>
void setIfChanged(Field*& field, Value* value)
{
    if (field != value) field = value;
}

/** The index of one library's objects of one kind in folder, named after the library. */
std::unique_ptr<SimpleLibraryObjectIndex> newLibraryIndex(const SampleLibrary& library, const char* folder,
                                                          const char* extension)
{
    LibraryIndexOptions options;
    options.libraryName = library.name.getText();
    return std::make_unique<SimpleLibraryObjectIndex>(folder, extension, options);
}

/** Appends "{names} Referenced from {referrer} - {owner}" to the list when one is given. */
void listUnresolved(XjStringList* unresolved, const XjString& names, const char* referrer, const XjString& owner)
{
    // For example, names "Grand - Keys" from referrer "Keys" and owner "Soft Piano" give "Grand -
    // Keys Referenced from Keys - Soft Piano".
    if (unresolved == nullptr) return;
    XjString line(names);
    line.appendFormat(" Referenced from %s - %s", referrer != nullptr ? referrer : "", owner.getText());
    unresolved->addString(&line, true);
}
} // namespace

// With whole set, records are expected to arrive complete with their library: loadMultisample and
// loadKit do not go to disk for a missing record, the singular resolve functions answer 1 at once
// and releaseUnused does nothing.
SampleDatabase::SampleDatabase(bool whole) : wholeInMemory(whole) {}

SampleDatabase::~SampleDatabase()
{
    // The indexes go before the libraries, which hold plain pointers into them. A library's
    // destructor must therefore not follow its kitIndex or multisampleIndex.
    kitIndex.reset();
    multisampleIndex.reset();
    libraries.deleteAll();
}

//==============================================================================
void SampleDatabase::addClient(SampleDatabaseClient* client)
{
    // A client registered twice is kept once. The order of registration matters, since
    // withFirstClient speaks only to the earliest one still registered.
    std::lock_guard<std::mutex> lock(clientMutex);
    for (int i = 0; i < clients.count; ++i)
        if (clients.get(i) == client) return;
    clients[clients.count] = client;
}

void SampleDatabase::unregisterClient(SampleDatabaseClient* client)
{
    // Waits for a running withFirstClient or collectMultisamplesInUse, so neither is still inside
    // the client when this returns.
    std::lock_guard<std::mutex> lock(clientMutex);
    for (int i = 0; i < clients.count; ++i)
        if (clients.get(i) == client)
        {
            clients.removeAt(i);
            return;
        }
}

// Runs the call with clientMutex held, which keeps the client registered meanwhile. The mutex is
// not recursive: a callback that adds or removes a client, or causes a report, would block itself.
// Without clients the call is dropped.
template <class Call>
void SampleDatabase::withFirstClient(Call&& call)
{
    std::lock_guard<std::mutex> lock(clientMutex);
    if (clients.count > 0) call(*static_cast<SampleDatabaseClient*>(clients.get(0)));
}

SampleDatabaseClient* SampleDatabase::handlerOf(const SoundsourceLoadRequest* request)
{
    return request != nullptr ? request->handler : nullptr;
}

void SampleDatabase::report(const char* format, ...)
{
    // Longer messages are cut to 511 characters. The text lives on the stack, so a client that
    // wants it later has to copy it.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    withFirstClient([&](SampleDatabaseClient& client) { client.showDatabaseMessage(text, 0); });
}

//==============================================================================
SampleLibrary* SampleDatabase::addLibrary(const char* path, bool resolveNow, XjStringList* unresolved,
                                          bool readOnly)
{
    if (path == nullptr || path[0] == 0)
    {
        report("ERROR:  libraries must have a path 47433\n");
        return nullptr;
    }
    auto* library = new SampleLibrary(path, readOnly);
    // A read-only library is registered without loading or creating anything on disk, and its
    // references are not resolved here.
    if (readOnly)
    {
        libraries.addRecord(library, false);
        return library;
    }
    if (fileExists(path))
    {
        // The library joins the list only after a successful load, so the find functions never see
        // a failed one. Until then it belongs to this function, which deletes it on failure.
        const int result = library->load(wholeInMemory, path);
        if (result == SampleLibrary::kLoaded)
        {
            libraries.addRecord(library, false);
            // Goes over all libraries, not just the new one, because records loaded earlier may
            // name something that only this library holds.
            if (resolveNow) resolveAll(unresolved);
            return library;
        }
        if (result == SampleLibrary::kNoSuchPath) report("Sample library does not exist: %s", path);
        delete library;
        return nullptr;
    }
    // Nothing exists at the path, so a new library starts here. The error code only keeps
    // create_directories from throwing; the folder test decides whether creation worked.
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    if (!isFolder(path))
    {
        report("ERROR: cannot create new empty library %s: permission problem?\n", path);
        delete library;
        return nullptr;
    }
    // Writes everything, not just modified records, so the empty library exists on disk before it
    // is listed.
    library->save(nullptr, false);
    libraries.addRecord(library, false);
    return library;
}

// Adds each subfolder as a library without resolving references, since a library may name one that
// comes later in the listing. The caller has to run resolveAll afterwards. A library that fails to
// load is left out and the rest still follow.
void SampleDatabase::addLibrariesIn(const char* folder, const char* excludedName)
{
    if (folder == nullptr || !isFolder(folder)) return;
    XjStringList names;
    listFolderEntries(folder, names, true);
    for (int i = 0; i < names.count; ++i)
    {
        if (excludedName != nullptr && sameText(*names.at(i), excludedName)) continue;
        XjString path(folder);
        appendPathComponent(path, *names.at(i));
        addLibrary(path.getText(), false, nullptr, false);
    }
}

// Null means either failure or that a library of this name is already listed; the folder may have
// been created in both cases.
SampleLibrary* SampleDatabase::addLibraryFolder(const char* path)
{
    if (path == nullptr || path[0] == 0) return nullptr;
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    if (!isFolder(path))
    {
        std::printf("failed y6356\n");
        return nullptr;
    }
    XjString name;
    getFileName(path, name);
    // Names must be unique here because findLibrary answers the first match, which would hide a
    // second library from searches by name.
    if (findLibrary(name.getText()) != nullptr) return nullptr;
    SampleLibrary* library = addLibrary(path, true, nullptr, false);
    // Without a soundsource index the library joins it when it is built.
    if (library == nullptr || !multisampleIndex) return library;
    // The project index takes over the new library index, while the library keeps a plain pointer
    // to it. Only then can the rebuild find it by the library's name.
    library->multisampleIndex =
        multisampleIndex->addLibraryIndex(newLibraryIndex(*library, library->path.getText(), "zmap"));
    multisampleIndex->rebuildLibraryIndex(library->name.getText());
    return library;
}

// Answers the first match in list order.
SampleLibrary* SampleDatabase::findLibrary(const char* name) const
{
    for (int i = 0; i < libraryCount(); ++i)
        if (sameText(libraryAt(i)->name, name)) return libraryAt(i);
    return nullptr;
}

// Answers the record that directly owns the given one, such as the recording of a piece, which
// loadPieceSounds needs for its folder name. When nothing is found, libraryOut keeps its old
// value.
DatabaseRecord* SampleDatabase::findLibraryHolding(const DatabaseRecord* record, SampleLibrary** libraryOut) const
{
    for (int i = 0; i < libraryCount(); ++i)
        if (DatabaseRecord* owner = libraryAt(i)->findOwner(record))
        {
            if (libraryOut != nullptr) *libraryOut = libraryAt(i);
            return owner;
        }
    return nullptr;
}

InstrumentMultisample* SampleDatabase::multisampleAt(int i) const
{
    // Treats all libraries as one long list. With 3 and 5 multisamples, i = 4 passes the first
    // library, becomes 1 and answers the second library's record 1. A negative or too large i
    // gives null.
    for (int l = 0; l < libraryCount() && i >= 0; ++l)
    {
        if (i < libraryAt(l)->multisampleCount()) return libraryAt(l)->multisampleAt(i);
        i -= libraryAt(l)->multisampleCount();
    }
    return nullptr;
}

DrumKitSession* SampleDatabase::drumKitSessionAt(int i) const
{
    // Counts through the libraries as multisampleAt does, so an index stays valid only while no
    // earlier library gains or loses a recording.
    for (int l = 0; l < libraryCount() && i >= 0; ++l)
    {
        if (i < libraryAt(l)->drumKitSessionCount()) return libraryAt(l)->drumKitSessionAt(i);
        i -= libraryAt(l)->drumKitSessionCount();
    }
    return nullptr;
}

SimpleProjectObjectIndex* SampleDatabase::getMultisampleIndex(const char*)
{
    // Built at the first request and kept; libraries added afterwards join through
    // addLibraryFolder.
    if (multisampleIndex) return multisampleIndex.get();
    logMessage("Before open/load IM index");
    SimpleProjectObjectIndex::LibraryList list;
    for (int i = 0; i < libraryCount(); ++i)
    {
        SampleLibrary* library = libraryAt(i);
        list.push_back(newLibraryIndex(*library, library->path.getText(), "zmap"));
        // Taken before the client may prune the list, so the pointer can refer to an index that is
        // gone by the time the loop below runs.
        library->multisampleIndex = list.back().get();
    }
    withFirstClient([&](SampleDatabaseClient& client) { client.pruneLibraryIndexes(list); });
    // Libraries whose index a client removed keep no pointer to it.
    for (int i = 0; i < libraryCount(); ++i)
    {
        LibraryEntryIndex* index = libraryAt(i)->multisampleIndex;
        // Compares addresses only. The index may already be destroyed, so it must not be read
        // before it is found in the list.
        const bool kept = std::any_of(list.begin(), list.end(), [&](const auto& m) { return m.get() == index; });
        if (!kept) libraryAt(i)->multisampleIndex = nullptr;
    }
    // Moving the list hands over the index objects without relocating them, so the libraries'
    // pointers stay valid.
    multisampleIndex = std::make_unique<SimpleProjectObjectIndex>(std::move(list), -1);
    logMessage("After open/load IM index");
    return multisampleIndex.get();
}

SimpleProjectObjectIndex* SampleDatabase::getKitIndex()
{
    // Works as getMultisampleIndex does, but covers the xml files in each library's DrumKits
    // folder and lets no client prune the list.
    if (kitIndex) return kitIndex.get();
    SimpleProjectObjectIndex::LibraryList list;
    for (int i = 0; i < libraryCount(); ++i)
    {
        SampleLibrary* library = libraryAt(i);
        XjString folder(library->path);
        appendPathComponent(folder, "DrumKits");
        list.push_back(newLibraryIndex(*library, folder.getText(), "xml"));
        library->kitIndex = list.back().get();
    }
    kitIndex = std::make_unique<SimpleProjectObjectIndex>(std::move(list), -1);
    return kitIndex.get();
}

//==============================================================================
DrumKitModule* SampleDatabase::findDrumKitModule(const char* name, const char* libraryName,
                                                 int* partial) const
{
    // A module in the named library wins at once. Otherwise the first one of that name in library
    // order is used, but only when partialMatch allows it, and partial then becomes 1. If A and B
    // both hold "Room" and C was asked for, A's is answered.
    if (partial != nullptr) *partial = 0;
    DrumKitModule* byName = nullptr;
    for (int l = 0; l < libraryCount(); ++l)
    {
        const SampleLibrary* library = libraryAt(l);
        for (int m = 0; m < library->drumKitModuleCount(); ++m)
        {
            auto* module = library->drumKitModules.at<DrumKitModule>(m);
            if (!sameText(module->name, name)) continue;
            if (sameText(library->name, libraryName)) return module;
            if (byName == nullptr) byName = module;
        }
    }
    if (partialMatch == 0 || byName == nullptr) return nullptr;
    if (partial != nullptr) *partial = 1;
    return byName;
}

DrumKitSessionPiece* SampleDatabase::findSessionPiece(const char* pieceName, const char* recordingName,
                                                      const char* libraryName, int* partial) const
{
    // Scores: 1 the piece's name, 2 also its recording's, 3 also its library's (exact).
    if (partial != nullptr) *partial = 0;
    DrumKitSessionPiece* best = nullptr;
    int bestScore = 0;
    for (int l = 0; l < libraryCount(); ++l)
    {
        const SampleLibrary* library = libraryAt(l);
        for (int s = 0; s < library->drumKitSessionCount(); ++s)
        {
            const DrumKitSession* recording = library->drumKitSessionAt(s);
            for (int p = 0; p < recording->pieceCount(); ++p)
            {
                DrumKitSessionPiece* piece = recording->pieceAt(p);
                if (!sameText(piece->name, pieceName)) continue;
                // The recording is tested before the library: a piece in the right library but in
                // another recording scores just 1, below a piece whose recording matches in a
                // different library.
                const int score = !sameText(recording->name, recordingName) ? 1
                                  : sameText(library->name, libraryName)    ? 3
                                                                            : 2;
                if (score == 3) return piece;
                // Strictly greater, so the earliest of equally good pieces wins and the answer
                // follows library order.
                if (score > bestScore)
                {
                    best = piece;
                    bestScore = score;
                }
            }
        }
    }
    if (partialMatch == 0 || best == nullptr) return nullptr;
    if (partial != nullptr) *partial = 1;
    return best;
}

DrumKitSession* SampleDatabase::findDrumKitSession(const char* name, const char* libraryName,
                                                   int* partial) const
{
    if (partial != nullptr) *partial = 0;
    DrumKitSession* byName = nullptr;
    // Each library offers at most one recording by that name. The choice among them follows the
    // rule of findDrumKitModule, with a null name searched as empty text.
    for (int l = 0; l < libraryCount(); ++l)
        if (DrumKitSession* recording = libraryAt(l)->findDrumKitSessionByName(name != nullptr ? name : ""))
        {
            if (sameText(libraryAt(l)->name, libraryName)) return recording;
            if (byName == nullptr) byName = recording;
        }
    if (partialMatch == 0 || byName == nullptr) return nullptr;
    if (partial != nullptr) *partial = 1;
    return byName;
}

DrumKitKeymap* SampleDatabase::findKeymap(const char* libraryName, const char* name) const
{
    if (name == nullptr) return nullptr;
    // The named library goes first and the others follow in order. Unlike the drum finders, this
    // falls back whatever partialMatch says and does not tell the caller that it did.
    if (const SampleLibrary* library = findLibrary(libraryName))
        if (DatabaseRecord* found = library->keymaps.findByName(name))
            return static_cast<DrumKitKeymap*>(found);
    for (int l = 0; l < libraryCount(); ++l)
        if (DatabaseRecord* found = libraryAt(l)->keymaps.findByName(name))
            return static_cast<DrumKitKeymap*>(found);
    return nullptr;
}


//==============================================================================
SampledInstrument* SampleDatabase::findSampledInstrument(const char* instrumentName, const char* libraryName,
                                                         const char* multisampleFolder, SampleLibrary* owner)
{
    if (instrumentName == nullptr) return nullptr;
    // Null, empty and "." all mean the library of the referring multisample;
    // buildEmbeddedInstrument writes "." into its zones.
    const bool ownLibrary = libraryName == nullptr || libraryName[0] == 0 || std::strcmp(libraryName, ".") == 0;
    const char* wanted = ownLibrary && owner != nullptr ? owner->name.getText() : libraryName;
    SampleLibrary* named = findLibrary(wanted);
    if (named != nullptr)
        if (SampledInstrument* found = named->findSampledInstrumentByName(instrumentName)) return found;
    // Records in memory come before files. The owner's library is tried even when the reference
    // names another one, but the multisample's folder is read at this point only when the owner is
    // the library wanted.
    if (owner != nullptr)
    {
        if (SampleLibrary* like = findLibrary(owner->name.getText()))
            if (SampledInstrument* found = like->findSampledInstrumentByName(instrumentName)) return found;
        if (sameText(owner->name, wanted))
            if (SampledInstrument* read = readInstrumentDocument(multisampleFolder, instrumentName, *owner))
                return read;
    }
    // Nothing in memory fits, so the named library's own folder on disk is searched next.
    if (named != nullptr)
        if (DatabaseRecord* found = named->sampledInstruments.findInFolder(named->path.getText(), "SampledInstrument",
                                                                           SampledInstrument(), false,
                                                                           instrumentName))
            return static_cast<SampledInstrument*>(found);
    // Last resort: the document beside the multisample, although the reference names another
    // library. The instrument then joins the owner's library.
    if (owner != nullptr) return readInstrumentDocument(multisampleFolder, instrumentName, *owner);
    return nullptr;
}

void SampleDatabase::loadInstrumentSounds(SampledInstrument* instrument)
{
    // Sounds are loaded once; later calls return here, which lets several zones share one
    // instrument cheaply.
    if (instrument == nullptr || instrument->soundsLoaded != 0) return;
    SampleLibrary* library = nullptr;
    // The instrument has to sit in a listed library, because loadSounds needs that library as well
    // as the folder.
    if (findLibraryHolding(instrument, &library) == nullptr) return;
    XjString folder(instrument->folder);
    appendPathComponent(folder, instrument->name);
    // Chosen by the library's exact name, so renaming such a library changes the flag given to
    // loadSounds.
    const bool swap = sameText(library->name, "Veskar Library") || sameText(library->name, "Brennor Library");
    instrument->loadSounds(folder.getText(), library, swap);
}

// Only sets the zones' group pointers; it loads no sounds, which is the work of resolveZone.
void SampleDatabase::resolveZones(InstrumentMultisample* multisample, SampleLibrary* library,
                                  XjStringList* unresolved, const char* referrer)
{
    // Null for a multisample without its own document, which switches off the search beside it in
    // findSampledInstrument.
    const char* folder = multisample->hasOwnDocument() ? multisample->folder.getText() : nullptr;
    for (int z = 0; z < multisample->zoneCount(); ++z)
    {
        SoundGroupWithNames& names = multisample->zoneAt(z)->names;
        if (names.underKitSession != 0)
        {
            setIfChanged(names.group, findSessionPiece(names.sessionPieceName.getText(),
                                                       names.kitSessionName.getText(), names.libraryName.getText(),
                                                       nullptr));
            if (names.group == nullptr)
                report("Couldnt find piece %s in lib %s\n", names.sessionPieceName.getText(),
                       names.libraryName.getText());
            // A missing piece is reported to the client but not added to the unresolved list, and
            // the remaining zones are still resolved.
            continue;
        }
        setIfChanged(names.group, findSampledInstrument(names.sampledInstrumentName.getText(),
                                                        names.libraryName.getText(), folder, library));
        if (names.group != nullptr) continue;
        report("Cannot find samples for %s - %s\n", multisample->name.getText(),
               names.sampledInstrumentName.getText());
        XjString line;
        line.appendFormat("%s - %s", names.sampledInstrumentName.getText(), names.libraryName.getText());
        listUnresolved(unresolved, line, referrer, multisample->name);
        // The first missing instrument ends the work: later zones keep the pointers they had, and
        // one multisample adds at most one line to the list.
        return;
    }
}

void SampleDatabase::resolveKitModules(DrumKit* kit, XjStringList* unresolved, const char* referrer)
{
    // Every reference is tried and each missing module gets its own line, so one gap does not hide
    // the next. A reference that no longer resolves is set to null.
    for (int i = 0; i < kit->moduleReferenceCount(); ++i)
    {
        DrumKitModuleWithNames* reference = kit->moduleReferenceAt(i);
        setIfChanged(reference->module,
                     findDrumKitModule(reference->moduleName.getText(), reference->libraryName.getText(), nullptr));
        if (reference->module != nullptr) continue;
        report("Cannot find samples for %s\n", kit->name.getText());
        XjString line;
        line.appendFormat("%s - %s", reference->moduleName.getText(), reference->libraryName.getText());
        listUnresolved(unresolved, line, referrer, kit->name);
    }
}

void SampleDatabase::resolveModulePieces(DrumKitModule* module, XjStringList* unresolved,
                                         const char* referrer)
{
    // Proceeds like resolveKitModules, one level down. resolveKitModule relies on these pointers
    // and passes over the ones left null.
    for (int i = 0; i < module->pieceReferenceCount(); ++i)
    {
        DrumKitSessionPieceWithNames* reference = module->pieceReferenceAt(i);
        setIfChanged(reference->piece, findSessionPiece(reference->pieceName.getText(),
                                                        reference->sessionName.getText(),
                                                        reference->libraryName.getText(), nullptr));
        if (reference->piece != nullptr) continue;
        report("UNRESOLVED: Not able to find Piece mem obj 793. . .\n");
        XjString line;
        line.appendFormat("%s - %s - %s", reference->pieceName.getText(), reference->sessionName.getText(),
                          reference->libraryName.getText());
        listUnresolved(unresolved, line, referrer, module->name);
    }
}


void SampleDatabase::resolveAll(XjStringList* unresolved)
{
    // The finders search across all libraries, so every library should be loaded before this runs.
    // Only pointers are set; a repeated run rewrites just those that changed.
    for (int l = 0; l < libraryCount(); ++l)
        for (int m = 0; m < libraryAt(l)->multisampleCount(); ++m)
            resolveZones(libraryAt(l)->multisampleAt(m), libraryAt(l), unresolved, libraryAt(l)->name.getText());
    for (int l = 0; l < libraryCount(); ++l)
        for (int k = 0; k < libraryAt(l)->drumKitCount(); ++k)
            resolveKitModules(libraryAt(l)->drumKitAt(k, nullptr), unresolved, libraryAt(l)->name.getText());
    for (int l = 0; l < libraryCount(); ++l)
        for (int m = 0; m < libraryAt(l)->drumKitModuleCount(); ++m)
            resolveModulePieces(libraryAt(l)->drumKitModules.at<DrumKitModule>(m), unresolved,
                                libraryAt(l)->name.getText());
}

bool SampleDatabase::loadPieceSounds(DrumKitSessionPiece* piece)
{
    // Already loaded sounds count as success, so kits and zones that share a piece can each ask
    // for it.
    if (piece->soundsLoaded != 0) return true;
    SampleLibrary* library = nullptr;
    const DatabaseRecord* recording = findLibraryHolding(piece, &library);
    if (recording == nullptr || library == nullptr) return false;
    // The sounds lie in {library}/DrumKitSessions/{recording}/{piece}, which is why the owning
    // recording has to be found first.
    XjString folder(library->path);
    appendPathComponent(folder, "DrumKitSessions");
    appendPathComponent(folder, recording->name);
    appendPathComponent(folder, piece->name);
    piece->loadSounds(folder.getText(), library, false);
    // releaseUnused keeps the sounds of modified pieces, so loading must not leave the piece
    // marked as changed.
    piece->modified = 0;
    return true;
}

//==============================================================================
void SampleDatabase::embeddedName(const SoundsourceLoadRequest& request, XjString& out)
{
    // The requesting part is part of the name: two parts' instruments never share one.
    out = "";
    // Layer 1, slot 0 give "..._1_0_" followed by the engine's address in hex. The same engine,
    // layer and slot always produce the same name, which buildEmbeddedInstrument uses to replace
    // its previous result.
    out.appendFormat("UnnamedInstrumentNotFromIM_DB_%d_%d_%llx", request.layer, request.slot,
                     static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(request.engine)));
}

bool SampleDatabase::buildEmbeddedInstrument(const char* libraryName, XjString& name, const ArchiveElement& element,
                                             const SoundsourceLoadRequest& request)
{
    // Overwrites the caller's name even if the build fails afterwards; loadMultisample goes on
    // searching with the generated one.
    embeddedName(request, name);
    SampleLibrary* library = findLibrary(libraryName);
    if (library == nullptr) return false;
    // The same place has loaded before. Its old instrument and multisample leave first, so that
    // searches by name reach the new pair.
    if (SampledInstrument* old = library->findSampledInstrumentByName(name.getText()))
    {
        old->removeAllSounds();
        library->sampledInstruments.removeRecord(old, true);
    }
    if (InstrumentMultisample* old = library->findMultisampleByName(name.getText()))
        library->multisamples.removeRecord(old, true);

    auto* instrument = new SampledInstrument(name.getText());
    instrument->pitchedInstr = 1;
    instrument->readNested(element);
    // Set again after reading, because the zones below and every later search depend on the
    // generated name, whatever the element contained.
    instrument->name = name;
    if (instrument->hasOwnDocument()) instrument->folder = "";
    // A result of 0 means the library did not take the instrument, so it still belongs to this
    // function.
    if (library->addSampledInstrument(instrument) == 0)
    {
        delete instrument;
        return false;
    }
    XjIntArray numbers;
    for (int s = 0; s < instrument->soundCount(); ++s)
        numbers[numbers.count] = instrument->soundAt(s)->id % 1000;
    // Two extra numbers are added and the loop below stops one short of the end of the sorted
    // list. Two sounds therefore give four numbers and three zones.
    numbers[numbers.count] = 128;
    numbers[numbers.count] = 129;
    numbers.sort(true);
    auto* multisample = new InstrumentMultisample(name.getText());
    for (int i = 0; i + 1 < numbers.count; ++i)
    {
        auto* zone = new MultisampleZone();
        // One key wide and open to all velocities. The group pointer is set directly, and the
        // names beside it lead findSampledInstrument back to the same instrument when the zones
        // are resolved again.
        zone->minPitch = zone->maxPitch = numbers[i];
        zone->minVelocity = 0;
        zone->maxVelocity = 127;
        zone->id = numbers[i];
        zone->names.sampledInstrumentName = name;
        zone->names.libraryName = ".";
        zone->names.group = instrument;
        multisample->addZone(zone);
    }
    // If the multisample is refused, the instrument stays in the library; the next build under
    // this name removes it.
    if (library->addMultisample(multisample, true) == 0)
    {
        delete multisample;
        return false;
    }
    return true;
}

InstrumentMultisample* SampleDatabase::loadMultisample(const char* libraryName, XjString& name, int roundRobinMode,
                                                       float span, int* found, SoundsourceLoadRequest* request,
                                                       const ArchiveElement* embedded)
{
    // A successful build has put the generated name into name, so the search in memory below finds
    // the new multisample and no file is read.
    if (embedded != nullptr && request != nullptr)
        if (buildEmbeddedInstrument(libraryName, name, *embedded, *request))
            if (SampleLibrary* library = findLibrary(libraryName))
                resolveZones(library->findMultisampleByName(name.getText()), library, nullptr, libraryName);

    if (found != nullptr) *found = 0;
    // Checks every library of that name, not just the first. A hit sets found to 1 and returns
    // without loading sounds or reporting progress.
    for (int l = 0; l < libraryCount(); ++l)
    {
        if (!sameText(libraryAt(l)->name, libraryName)) continue;
        if (InstrumentMultisample* loaded = libraryAt(l)->findMultisampleByName(name.getText()))
        {
            if (found != nullptr) *found = 1;
            applyRoundRobinMode(*loaded, roundRobinMode);
            return loaded;
        }
    }
    if (wholeInMemory) return nullptr;

    // Load errors go to the handler of this request instead of the first client. Without a request
    // or handler the caller only gets null.
    SampleDatabaseClient* handler = handlerOf(request);
    char text[1024];
    SampleLibrary* library = findLibrary(libraryName);
    if (library == nullptr)
    {
        std::snprintf(text, sizeof(text), "Cannot load SoundSource \"%s\" because Directory \"%s\" not found",
                      name.getText(), libraryName);
        if (handler != nullptr) handler->showDatabaseMessage(text, 0);
        return nullptr;
    }
    XjString folder;
    // The first load from disk builds the index, which can take longer than later ones. The entry
    // supplies the folder, since a multisample may lie below the library's top level.
    if (!getMultisampleIndex(nullptr)->findEntryPathInLibrary(libraryName, name.getText(), folder))
    {
        std::snprintf(text, sizeof(text),
                      "Cannot load SoundSource \"%s\" in Directory \"%s\". Try refreshing index in Browser.",
                      name.getText(), libraryName);
        if (handler != nullptr) handler->showDatabaseMessage(text, 0);
        return nullptr;
    }
    XjString document;
    // A name that fails the check is never turned into a path, and document stays as it was
    // created.
    if (isSafeRecordName(name.getText())) buildRecordFilePath(folder.getText(), name.getText(), document, "zmap");
    auto* multisample = static_cast<InstrumentMultisample*>(DatabaseRecordArray::loadRecordFromFile(
        document.getText(), "InstrumentMultisample", InstrumentMultisample()));
    if (multisample == nullptr)
    {
        std::snprintf(text, sizeof(text),
                      "Cannot load SoundSource \"%s\" from Directory \"%s\".  File %s.zmap may be missing or "
                      "corrupted.  Try refreshing the SoundSource Browser.",
                      name.getText(), libraryName, name.getText());
        if (handler != nullptr) handler->showDatabaseMessage(text, 0);
        return nullptr;
    }
    // The requested name replaces the one in the file, so the next search in memory finds this
    // record. The modified mark is cleared after these assignments, as releaseUnused would
    // otherwise keep the record for good.
    multisample->name = name;
    multisample->folder = folder;
    multisample->clearModified();
    if (library->addMultisample(multisample, false) == 0)
    {
        delete multisample;
        return nullptr;
    }
    // Pointers first, then sounds: resolveZones reports what cannot be found, and resolveRecord
    // loads the samples zone by zone.
    resolveZones(multisample, library, nullptr, libraryName);
    // The handler stopped the load. The record already belongs to the library, so it is not
    // deleted here.
    if (resolveRecord(multisample, library, span, request) == 0) return nullptr;
    applyRoundRobinMode(*multisample, roundRobinMode);
    return multisample;
}

DrumKit* SampleDatabase::loadKit(const char* libraryName, const char* name, int roundRobinMode, float span,
                                 int* found)
{
    if (found != nullptr) *found = 0;
    if (name == nullptr) return nullptr;
    // Takes the same way as loadMultisample, but without index, handler or messages: the path is
    // always {library}/DrumKits/{name}.xml, and each failure is a plain null.
    for (int l = 0; l < libraryCount(); ++l)
    {
        if (!sameText(libraryAt(l)->name, libraryName)) continue;
        if (DrumKit* loaded = libraryAt(l)->findDrumKitByName(name))
        {
            if (found != nullptr) *found = 1;
            applyRoundRobinMode(*loaded, roundRobinMode);
            return loaded;
        }
    }
    if (wholeInMemory) return nullptr;
    SampleLibrary* library = findLibrary(libraryName);
    if (library == nullptr || !isSafeRecordName(name)) return nullptr;
    XjString folder(library->path);
    appendPathComponent(folder, "DrumKits");
    XjString document;
    buildRecordFilePath(folder.getText(), name, document, "xml");
    auto* kit = static_cast<DrumKit*>(
        DatabaseRecordArray::loadRecordFromFile(document.getText(), "DrumKit", DrumKit()));
    if (kit == nullptr) return nullptr;
    kit->name = name;
    kit->folder = folder;
    kit->modified = 0;
    // Once added, the kit belongs to the library; only a refused one is deleted here.
    if (library->addDrumKit(kit, false) == 0)
    {
        delete kit;
        return nullptr;
    }
    // Must come before resolveRecord, which follows the module pointers set here and does not
    // search by name.
    resolveKitModules(kit, nullptr, libraryName);
    if (resolveRecord(kit, library, span, nullptr) == 0) return nullptr;
    applyRoundRobinMode(*kit, roundRobinMode);
    return kit;
}

//==============================================================================
int SampleDatabase::resolveRecord(LoadableDBobject* record, SampleLibrary* library, float span,
                                  SoundsourceLoadRequest* request)
{
    if (wholeInMemory) return 1;
    InstrumentMultisample* multisample =
        record->isMultisample() != 0 ? static_cast<InstrumentMultisample*>(record) : nullptr;
    DrumKit* kit = record->isDrumKit() != 0 ? static_cast<DrumKit*>(record) : nullptr;
    SampleDatabaseClient* handler = handlerOf(request);
    // A positive answer from the handler means stop, here and at each later report; the record
    // then counts as not loaded.
    if (handler != nullptr && handler->reportProgress(0.0f, multisample, request) > 0) return 0;
    const int n = kit != nullptr           ? kit->moduleReferenceCount()
                  : multisample != nullptr ? multisample->zoneCount()
                                           : 0;
    for (int i = 0; i < n; ++i)
    {
        if (handler != nullptr &&
            handler->reportProgress(float(i + 1) * span / float(n + 1), multisample, request) > 0)
            return 0;
        // A kit goes on past modules that fail. A zone that fails ends the loop, yet the result is
        // still 1 unless the handler stops it, so the multisample stays with the zones loaded so
        // far.
        if (kit != nullptr)
            resolveKitModule(kit->moduleReferenceAt(i)->module);
        else if (resolveZone(multisample->zoneAt(i), multisample, library) == 0)
            break;
    }
    return handler == nullptr || handler->reportProgress(span, multisample, request) <= 0 ? 1 : 0;
}

int SampleDatabase::resolveKitModule(DrumKitModule* module)
{
    if (wholeInMemory) return 1;
    // An unresolved module counts as done, so a gap in the kit does not hold up the other modules.
    if (module == nullptr) return 1;
    for (int i = 0; i < module->pieceReferenceCount(); ++i)
        if (DrumKitSessionPiece* piece = module->pieceReferenceAt(i)->piece) resolveSessionPiece(piece);
    module->modified = 0;
    return 1;
}

int SampleDatabase::resolveSessionPiece(DrumKitSessionPiece* piece)
{
    if (wholeInMemory) return 1;
    // Here a null piece is a failure, unlike a null module above; resolveKitModule tests for null
    // before calling.
    return piece != nullptr && loadPieceSounds(piece) ? 1 : 0;
}

int SampleDatabase::resolveZone(MultisampleZone* zone, InstrumentMultisample* multisample, SampleLibrary* library)
{
    if (wholeInMemory) return 1;
    SoundGroupWithNames& names = zone->names;
    if (names.underKitSession != 0)
    {
        // Searches by name again and does not rely on the pointer from resolveZones, which may
        // have stopped before this zone.
        DrumKitSessionPiece* piece = findSessionPiece(names.sessionPieceName.getText(), names.kitSessionName.getText(),
                                                      names.libraryName.getText(), nullptr);
        if (piece == nullptr || !loadPieceSounds(piece)) return 0;
        names.group = piece;
        zone->modified = 0;
        return 1;
    }
    SampledInstrument* instrument =
        findSampledInstrument(names.sampledInstrumentName.getText(), names.libraryName.getText(),
                              multisample->hasOwnDocument() ? multisample->folder.getText() : nullptr, library);
    if (instrument == nullptr) return 0;
    // The sounds are loaded before the pointer is set. An instrument without a listed library
    // still becomes the zone's group, just without newly loaded sounds.
    loadInstrumentSounds(instrument);
    names.group = instrument;
    zone->modified = 0;
    return 1;
}

void SampleDatabase::collectMultisamplesInUse(ListOfInstrumentMultisamplePointers& list)
{
    // Held while all clients answer, so none can unregister halfway through.
    std::lock_guard<std::mutex> lock(clientMutex);
    for (int c = 0; c < clients.count; ++c)
    {
        // Each client fills a list of its own, and only multisamples not yet present move on to
        // the result. A client thus cannot disturb what others reported, and duplicates vanish.
        ListOfInstrumentMultisamplePointers own;
        static_cast<SampleDatabaseClient*>(clients.get(c))->collectMultisamplesInUse(own);
        for (int i = 0; i < own.count; ++i)
        {
            bool present = false;
            for (int j = 0; j < list.count && !present; ++j)
                present = list.get(j) == own.get(i);
            if (!present) list[list.count] = own.get(i);
        }
    }
    // A pinned record counts as played: its loader still reads it.
    for (const InstrumentMultisample* multisample : pinned)
    {
        bool present = false;
        for (int j = 0; j < list.count && !present; ++j)
            present = list.get(j) == multisample;
        if (!present) list[list.count] = const_cast<InstrumentMultisample*>(multisample);
    }
}

void SampleDatabase::releaseUnused()
{
    if (wholeInMemory) return;
    // The list is a snapshot: a client that takes up another multisample before this function ends
    // is not counted, so loading and releasing must not overlap.
    ListOfInstrumentMultisamplePointers inUse;
    collectMultisamplesInUse(inUse);
    auto isKept = [&](InstrumentMultisample* multisample)
    {
        // Records with unsaved changes stay, and so do the instruments they play.
        if (multisample->isModified() != 0) return true;
        for (int m = 0; m < inUse.count; ++m)
            if (inUse.get(m) == multisample) return true;
        return false;
    };
    auto forEachPiece = [this](auto&& visit)
    {
        for (int l = 0; l < libraryCount(); ++l)
            for (int s = 0; s < libraryAt(l)->drumKitSessionCount(); ++s)
                for (int p = 0; p < libraryAt(l)->drumKitSessionAt(s)->pieceCount(); ++p)
                    visit(libraryAt(l)->drumKitSessionAt(s)->pieceAt(p));
    };
    // Clears all marks first. Marks from an earlier run would otherwise keep sounds that nothing
    // plays any more.
    forEachPiece([](DrumKitSessionPiece* piece) { piece->inUse = 0; });
    for (int l = 0; l < libraryCount(); ++l)
        for (int i = 0; i < libraryAt(l)->sampledInstrumentCount(); ++i)
            libraryAt(l)->sampledInstrumentAt(i)->inUse = 0;
    for (int l = 0; l < libraryCount(); ++l)
        for (int i = 0; i < libraryAt(l)->multisampleCount(); ++i)
        {
            InstrumentMultisample* multisample = libraryAt(l)->multisampleAt(i);
            if (!isKept(multisample)) continue;
            // Marks whatever the kept multisamples point to, be it an instrument or a piece. One
            // kept multisample is enough to hold a group shared by many.
            for (int z = 0; z < multisample->zoneCount(); ++z)
                if (SoundGroup* group = multisample->zoneAt(z)->names.group) group->inUse = 1;
        }
    forEachPiece(
        [](DrumKitSessionPiece* piece)
        {
            // Only the sounds go. The piece itself stays in its recording, since kit modules hold
            // pointers to it.
            if (piece->inUse == 0 && piece->isModified() == 0) piece->removeAllSounds();
        });
    for (int l = 0; l < libraryCount(); ++l)
    {
        SampleLibrary* library = libraryAt(l);
        // Runs backwards, because removing a record moves the ones behind it down and a forward
        // loop would skip the next.
        for (int i = library->sampledInstrumentCount() - 1; i >= 0; --i)
        {
            SampledInstrument* instrument = library->sampledInstrumentAt(i);
            if (instrument->inUse != 0 || instrument->isModified() != 0) continue;
            instrument->removeAllSounds();
            library->sampledInstruments.removeRecord(instrument, true);
        }
        // Comes after the instruments, so a multisample about to go may point to one already
        // removed. isKept reads only the multisample's own state and address, and never follows
        // its zones.
        for (int i = library->multisampleCount() - 1; i >= 0; --i)
            if (!isKept(library->multisampleAt(i))) library->multisamples.removeRecord(library->multisampleAt(i), true);
    }
}

void SampleDatabase::pin(const InstrumentMultisample* multisample)
{
    // Pins add up: a multisample pinned by two loaders is listed twice and stays until both unpin
    // it. The list has no lock of its own here, so pin, unpin and releaseUnused must not run at
    // the same time.
    if (multisample != nullptr) pinned.push_back(multisample);
}

void SampleDatabase::unpin(const InstrumentMultisample* multisample)
{
    // Removes one pin only, leaving those of other loaders in place; a multisample that is not
    // pinned is ignored.
    const auto found = std::find(pinned.begin(), pinned.end(), multisample);
    if (found != pinned.end()) pinned.erase(found);
}

void SampleDatabase::saveAllLibraries(bool onlyModified)
{
    // With onlyModified false each library is written in full, as addLibrary does for a new one.
    for (int i = 0; i < libraryCount(); ++i)
        libraryAt(i)->save(nullptr, onlyModified);
}
