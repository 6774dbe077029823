#pragma once

#include "content/index/LibraryEntryIndex.h"
#include "content/samples/DatabaseRecord.h"
#include "content/samples/DrumKit.h"
#include "content/samples/DrumKitKeymap.h"
#include "content/samples/InstrumentMultisample.h"
#include "content/samples/SampledInstrument.h"

/**
    One sample library folder with all its records: sampled instruments,
    multisamples, drum kits, kit modules, kit recordings and keymaps. Loads them
    from the folder, saves them back and answers lookups. Owns every record in its
    lists.
*/
class SampleLibrary : public DatabaseRecord
{
public:
    /** Results of load. */
    static constexpr int kLoaded = 0, kNoSuchPath = 1, kNotAFolder = 2;
    /** Results of save. */
    static constexpr int kSaved = 0, kNoFolder = 1, kSomeNotWritten = 3;

    /** The library folder. */
    XjString path{nullptr};
    int32_t readOnly = 0;
    /** The format version: 4 after a load. */
    int32_t version = 9999;
    DatabaseRecordArray sampledInstruments;
    DatabaseRecordArray drumKitSessions;
    DatabaseRecordArray drumKits;
    DatabaseRecordArray multisamples;
    DatabaseRecordArray keymaps;
    DatabaseRecordArray drumKitModules;
    /** The index of the library's multisamples, set by the sample database; not owned. */
    LibraryEntryIndex* multisampleIndex = nullptr;
    /** The index of the library's drum kits; not owned, null unless one is set. */
    LibraryEntryIndex* kitIndex = nullptr;

    explicit SampleLibrary(const char* libraryPath = nullptr, bool isReadOnly = false);

    int write(ArchiveElement& element) override;
    int read(const ArchiveElement& element) override;
    const char* elementName() const override { return "SampleLibrary"; }
    DatabaseRecord* create() const override { return new SampleLibrary(); }
    /** 1 when the library or any kit, module, piece, keymap, multisample or zone is modified. */
    int isModified() const override;

    /** path = libraryPath and name = its last component (null changes nothing). */
    void setPath(const char* libraryPath);
    /**
        Reads the records from the folder: keymaps, kit modules and kit recordings
        always; multisamples, instruments, kits and the pieces' sounds only when full.
        kLoaded, kNoSuchPath or kNotAFolder.
    */
    int load(bool full, const char* libraryPath);
    /**
        Writes the records (only the modified ones when asked) back into the folder.
        kSaved (also for a read-only library, which writes nothing), kNoFolder, or
        kSomeNotWritten when a document could not be written (its old document stays,
        and the records stay marked modified).
    */
    int save(const char* libraryPath, bool onlyModified);
    void clearModifiedFlags();

    /**
        Adds with the unique-name rule (0 when refused); a multisample without a folder
        gets {path}/InstrumentMultisamples. With updateIndex the multisample index, when
        set, receives the new entry.
    */
    int addMultisample(InstrumentMultisample* multisample, bool updateIndex);
    /** As addMultisample for drum kits and the kit index, without the folder rule. */
    int addDrumKit(DrumKit* kit, bool updateIndex);
    int addSampledInstrument(SampledInstrument* instrument);
    int addDrumKitSession(DrumKitSession* session);
    int addKeymap(DrumKitKeymap* keymap);
    int addDrumKitModule(DrumKitModule* module);
    void removeSampledInstrument(SampledInstrument* instrument);
    void removeDrumKitSession(DrumKitSession* session);
    /**
        Takes the record's entry out of its index (when set, saving the index), moves
        its document to the backup copy, removes and deletes the record.
    */
    void removeDrumKit(DrumKit* kit);
    void removeMultisample(InstrumentMultisample* multisample);
    void removeKeymap(DrumKitKeymap* keymap);
    void removeDrumKitModule(DrumKitModule* module);

    SampledInstrument* sampledInstrumentAt(int i) const { return sampledInstruments.at<SampledInstrument>(i); }
    DrumKitSession* drumKitSessionAt(int i) const { return drumKitSessions.at<DrumKitSession>(i); }
    InstrumentMultisample* multisampleAt(int i) const { return multisamples.at<InstrumentMultisample>(i); }
    DrumKitKeymap* keymapAt(int i) const { return keymaps.at<DrumKitKeymap>(i); }
    /** The kit at index; with a search text the index-th kit whose name or attribute text matches it. */
    DrumKit* drumKitAt(int index, const char* search) const;
    /** The index-th module of kind (-1 any) whose attribute text, folder or name matches search (when given). */
    DrumKitModule* drumKitModuleAt(int index, int kind, const char* search) const;
    /** The index-th piece over all recordings of kind (-1 any) whose name matches search (when given). */
    DrumKitSessionPiece* sessionPieceAt(int index, int kind, const char* search) const;
    int sampledInstrumentCount() const { return sampledInstruments.size(); }
    int drumKitSessionCount() const { return drumKitSessions.size(); }
    int drumKitCount() const { return drumKits.size(); }
    int multisampleCount() const { return multisamples.size(); }
    int keymapCount() const { return keymaps.size(); }
    int drumKitModuleCount() const { return drumKitModules.size(); }

    InstrumentMultisample* findMultisampleByName(const char* wanted) const;
    SampledInstrument* findSampledInstrumentByName(const char* wanted) const;
    DrumKit* findDrumKitByName(const char* wanted) const;
    DrumKitSession* findDrumKitSessionByName(const char* wanted) const;
    /** The record's direct owner in the library's tree, or null. */
    DatabaseRecord* findOwner(const DatabaseRecord* record);
    /** Adds an audio file to the multisample (a placeholder multisample when null). */
    SampleWaveform* insertSampleIntoInstrument(InstrumentMultisample* multisample, int key, int velocity,
                                               const char* file, int flag);

    /**
        A new multisample named like the instrument, added to the library: one zone per
        sound by ascending number; a pitched instrument's zones cover the keyboard.
    */
    InstrumentMultisample* buildMultisampleFromInstrument(SampledInstrument* instrument);
    /** A new multisample named like the recording: one zone per sound of every piece on keys from 36. */
    InstrumentMultisample* buildMultisampleFromSession(DrumKitSession* session);
    /**
        A new kit named like the recording, with a module per piece; toms and cymbals
        share one module each ("Toms-" and "Cymbals-" and the recording's name, four
        pieces at most). The first module of each kind is placed in the kit.
    */
    DrumKit* buildDrumKitFromSession(DrumKitSession* session);
    /** A new reference to a piece of one of this library's recordings. */
    DrumKitSessionPieceWithNames* makePieceReference(DrumKitSessionPiece* piece, const DrumKitSession& session) const;
    /** A new reference to one of this library's modules; null for another library's. */
    DrumKitModuleWithNames* makeModuleReference(DrumKitModule* module) const;

    /** Writes one record as save does; false when it could not be written. */
    bool saveDrumKit(DrumKit* kit);
    bool saveKeymap(DrumKitKeymap* keymap);
    bool saveDrumKitModule(DrumKitModule* module);
    /** saveDrumKit for a kit, else the multisample's own document. */
    bool saveLoadable(LoadableDBobject* record);
    /**
        Takes the kit (or module) over from other: added here, its document in other
        moved to the backup copy and other's list let go of it. The add's answer.
    */
    int moveDrumKitFrom(DrumKit* kit, SampleLibrary& other);
    int moveDrumKitModuleFrom(DrumKitModule* module, SampleLibrary& other);
    /** Renames the library folder to the sibling newName (one folder name); 0 when that exists or fails. */
    int renameFolder(const char* newName);
    void copyVersion(const SampleLibrary& other) { version = other.version; }

private:
    /** The index entry of one of the library's records: its folder, name, attributes and this library. */
    void fillIndexEntry(const LoadableDBobject& record, SimpleEntryDescriptor& entry) const;
    /** Adds record to list (unique names); when added and asked, index (if set) receives its entry. */
    int addIndexed(DatabaseRecordArray& list, LoadableDBobject* record, bool updateIndex, LibraryEntryIndex* index);
    /** Takes record's entry out of index (if set) and saves the index. */
    void removeIndexEntry(LibraryEntryIndex* index, const LoadableDBobject& record) const;
    /** Backs up the record's document in {path}/{folderName} and takes it out of list without deleting it. */
    void letGoOf(DatabaseRecordArray& list, const char* folderName, DatabaseRecord& record);
    /** Moves {path}/{folderName}/{name}.{extension} to its backup copy. */
    void backUpDocument(const char* folderName, const DatabaseRecord& record, const char* extension);
};
