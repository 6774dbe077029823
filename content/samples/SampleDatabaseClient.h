#pragma once

#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/XjArray.h"

class InstrumentMultisample;
class ThinningRule;
struct SimpleEntryDescriptor;
struct SoundsourceLoadRequest;

/** Multisample pointers (not owned). */
using ListOfInstrumentMultisamplePointers = XjPointerArray;

/**
    How the sample database reaches its clients (the master engine of every
    instance; the same object is each part's load handler in its load requests).
    Every operation does nothing here.
*/
class SampleDatabaseClient
{
public:
    virtual ~SampleDatabaseClient() = default;

    /** Appends every multisample that a part of the client plays now (all layers, all segue slots). */
    virtual void collectMultisamplesInUse(ListOfInstrumentMultisamplePointers& list) { (void)list; }
    /**
        Adds to count how many of the client's parts use the entry and narrows rule to
        what they need; reverseWanted becomes 1 when one of them plays it reversed.
    */
    virtual void getThinInformationFromAll(const SimpleEntryDescriptor& entry, int& count, ThinningRule& rule,
                                           int& reverseWanted)
    {
        (void)entry, (void)count, (void)rule, (void)reverseWanted;
    }
    /**
        Progress of a load (a negative fraction only asks whether to cancel; 2.0 follows
        the end); an answer above 0 cancels the load.
    */
    virtual int reportProgress(float fraction, InstrumentMultisample* multisample, SoundsourceLoadRequest* request)
    {
        (void)fraction, (void)multisample, (void)request;
        return 0;
    }
    /** Ends the progress display after a failed load. */
    virtual void endProgress(int flag) { (void)flag; }
    /** A message of the database for the user. */
    virtual void showDatabaseMessage(const char* text, int flag) { (void)text, (void)flag; }
    /** The sample memory in use changed. */
    virtual void refreshMemoryUsage(int flag) { (void)flag; }
    /** May remove library indexes before the soundsource index is built of them. */
    virtual void pruneLibraryIndexes(SimpleProjectObjectIndex::LibraryList& libraries) { (void)libraries; }
};
