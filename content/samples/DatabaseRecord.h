#pragma once

#include "content/index/ThinningRule.h"
#include "foundation/XjArray.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"

#include <atomic>
#include <cstdint>

class ArchiveElement;

//==============================================================================
/**
    What the loading of sample-database documents refused: one line per element,
    attribute or name that was not sound, naming the document. Loads keep going
    past such parts. A report collects while a Scope of it is open on the thread;
    without one the lines only go to the diagnostics log.
*/
class RecordLoadReport
{
public:
    /** The refused parts, one text each. */
    XjStringList refusals;

    int count() const { return refusals.count; }
    /** True when some refusal mentions text. */
    bool mentions(const char* text) const;

    /** Makes report the thread's current report for the scope's life (nested scopes stack). */
    class Scope
    {
    public:
        explicit Scope(RecordLoadReport& report);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        RecordLoadReport* previous;
    };

    /** Records a refusal in the thread's current report (when one is open) and in the log. */
    static void refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));

    /** Sets the document that later refusals name; returns the one it replaces. */
    static const char* setDocument(const char* path);
};

/**
    Shows a message to the user ("Notice") through the handler the editor sets;
    without a handler the text goes to the diagnostics log.
*/
void showRecordNotice(const char* text);
/** Sets (or clears with null) the handler of showRecordNotice: title and text. */
void setRecordNoticeHandler(void (*handler)(const char* title, const char* text));

/**
    True when name can stand as one file or folder name inside a library folder:
    not empty, not "." or "..", no "/" or "\", no control characters, at most 255 bytes.
*/
bool isSafeRecordName(const char* name);
/** isSafeRecordName; an unsafe name is reported as refused for saving. */
bool checkNameForSaving(const char* name);

//==============================================================================
/**
    The base of every object of the sample database: it writes itself as one
    element of the archive, reads itself back, makes an empty instance of its own
    class, and knows whether it changed since it was last saved.
*/
class DatabaseRecord
{
public:
    /** The record's name; records loaded from files take it from the file or folder name. */
    XjString name{nullptr};
    /** The folder holding the record's own document (records with hasOwnDocument only). */
    XjString folder{nullptr};
    /** 1 after a change that has not been saved. */
    int32_t modified = 0;

    DatabaseRecord() = default;
    explicit DatabaseRecord(const char* recordName) : name(recordName) {}
    virtual ~DatabaseRecord() = default;
    DatabaseRecord(const DatabaseRecord&) = delete;
    DatabaseRecord& operator=(const DatabaseRecord&) = delete;

    /** Writes the record as one element at the cursor; 1. */
    virtual int write(ArchiveElement& element) = 0;
    /** Reads the element at the cursor into the record; 1, or 0 when the record is unusable. */
    virtual int read(const ArchiveElement& element) = 0;
    /** The element name of the class. */
    virtual const char* elementName() const = 0;
    /** A new empty record of the same class (named "dummyName" where records take names). */
    virtual DatabaseRecord* create() const = 0;
    virtual int isModified() const { return modified; }
    /** 1 for records living in a document file of their own (they keep a folder). */
    virtual int hasOwnDocument() const { return 0; }

    void markModified() { modified = 1; }
};

//==============================================================================
/** A record that the sample database loads on demand and plays. */
class LoadableDBobject : public DatabaseRecord
{
public:
    /** Browser attributes as attribute text ("ATTRIB_VALUE_DATA" where stored). */
    XjString attributeText{nullptr};
    /** How the sample choice picks among round-robin samples of this record (voices: getRoundRobinMode). */
    int32_t roundRobinMode = 0;
    /** Stored with the mode; callers pass 1.0. */
    float roundRobinValue = 1.0f;
    /** The database's last stream-attachment result for this record. */
    int32_t spigotsAttached = 0;
    /** The thinning the record was loaded with; all thinning off by default. */
    ThinningRule thinningRule;

    using DatabaseRecord::DatabaseRecord;

    virtual int isDrumKit() const { return 0; }
    virtual int isMultisample() const { return 0; }
    /** Stores the mode where a voice may be reading it (the value only for the writers). */
    virtual void setRoundRobinMode(int mode, float value)
    {
        std::atomic_ref<int32_t>(roundRobinMode).store(mode, std::memory_order_relaxed);
        roundRobinValue = value;
    }
    /** The mode as a voice reads it while another thread may set it. */
    int getRoundRobinMode() { return std::atomic_ref<int32_t>(roundRobinMode).load(std::memory_order_relaxed); }
};

//==============================================================================
/**
    An owning list of records in insertion order. Destroying the list deletes
    every record in it. Also loads records from document files and folder trees
    and saves them again.
*/
class DatabaseRecordArray : public XjDynArray
{
public:
    DatabaseRecordArray();
    /** Deletes every record. */
    ~DatabaseRecordArray() override;
    DatabaseRecordArray(const DatabaseRecordArray&) = delete;
    DatabaseRecordArray& operator=(const DatabaseRecordArray&) = delete;

    int size() const { return count; }
    /** 0 for null, or with unique when a record of the same name is listed; else appends and 1. */
    int addRecord(DatabaseRecord* record, bool unique);
    /** Removes the first slot holding this very record, deleting it when asked. */
    void removeRecord(DatabaseRecord* record, bool deleteIt);
    /** The record at index, or null outside the list. */
    DatabaseRecord* recordAt(int index) const;
    template <class T>
    T* at(int index) const
    {
        return static_cast<T*>(recordAt(index));
    }
    /** The record's index (identity), or -1. */
    int indexOfRecord(const DatabaseRecord* record) const;
    /** The first record named name (byte-wise), or null. */
    DatabaseRecord* findByName(const char* recordName) const;
    /** Deletes every record, the last first, and empties the list. */
    void deleteAll();
    /** Empties the list without deleting the records (their owner changes). */
    void releaseAll() { removeAll(); }

    //==============================================================================
    /**
        A new record read from the first top-level element named elementName of the
        document at path, or null (missing file, parse error, no element, read
        refused). The list is not changed; the caller owns the record.
    */
    static DatabaseRecord* loadRecordFromFile(const char* path, const char* elementName,
                                              const DatabaseRecord& prototype);
    /** loadRecordFromFile, named after the folder holding the file and appended; null when it fails. */
    DatabaseRecord* loadRecordNamedByFolder(const char* path, const char* elementName,
                                            const DatabaseRecord& prototype);
    /**
        Empties the list (deleting its records), then loads every document with the
        extension ("xml" for null) in the folder, or in {folder}/{elementName}s with
        pluralFolder, at any depth with recursive; records are named after their files.
    */
    void loadAllFromFolder(const char* searchIn, const char* elementName, const DatabaseRecord& prototype,
                           bool pluralFolder, bool recursive, const char* extension);
    /**
        Loads the documents named {elementName}.xml below the folder, each named after
        its own folder; with wantedName only the one in a folder of that name, which
        is returned (null otherwise).
    */
    DatabaseRecord* findInFolder(const char* searchIn, const char* elementName, const DatabaseRecord& prototype,
                                 bool pluralFolder, const char* wantedName);
    /**
        Writes each chosen record to {folder}/{record name}.{extension} ({folder}/{plural}s
        with a plural name, created when missing; a record's own folder with useOwnFolder).
        onlyIndex -1 writes all. Answers the number of records that could not be written
        (unsafe names are refused and reported).
    */
    int saveAll(const char* target, const char* pluralName, int onlyIndex, bool useOwnFolder, bool onlyModified,
                const char* extension);
    /** Writes each chosen record to {folder}/{record name}/{element name}.xml; answers the failures. */
    int saveAllInSubfolders(const char* target, const char* pluralName, bool onlyModified);
};

/** out = {folder}/{baseName}.{extension}, "xml" for a null extension. */
void buildRecordFilePath(const char* folder, const char* baseName, XjString& out, const char* extension);
/**
    Writes one record to its own document, replacing an old one only when the new
    document is complete; clears the record's modified flag on success. False (the
    old document and the flag untouched) when baseName is unsafe or writing fails.
*/
bool saveRecordToFile(const char* folder, const char* baseName, DatabaseRecord& record, const char* extension);

//==============================================================================
/*
    Reading helpers shared by the records: absent attributes leave the field as it
    was; values outside the allowed range or not finite are refused (reported) and
    leave the field as it was too.
*/
void readIntInRange(const ArchiveElement& element, const char* attribute, int32_t& field, int low, int high);
void readFiniteFloat(const ArchiveElement& element, const char* attribute, float& field);
/** The element's attribute text into field (unchanged when absent). */
void readText(const ArchiveElement& element, const char* attribute, XjString& field);
/** A name that records are looked up by: refused (reported) unless empty or one file name. */
void readNameAttribute(const ArchiveElement& element, const char* attribute, XjString& field);
