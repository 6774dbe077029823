#pragma once

#include "gui/browser/SimpleBrowserPane.h"

#include <functional>
#include <memory>
#include <string>

class SimpleProjectObjectIndex;
struct SimpleEntryDescriptor;

/**
    What the multi browser asks of the master engine: the index of multis, loading,
    saving and auditioning the instance's multi, and a pool for its load job. The
    plug-in implements it beside its MasterEngineAccess. loadMulti and auditionParts
    run on the load job's worker thread; everything else on the editor's thread.
    As the browsers' owner it is also their SiblingSimpleBrowserListener.
*/
class MultiBrowserServices : public SiblingSimpleBrowserListener
{
public:
    /** The index of multis the browser shows; null while none is built. */
    virtual std::shared_ptr<SimpleProjectObjectIndex> getMultiIndex() = 0;
    /** Every part stops its background loading: queued soundsource loads are cancelled, running ones awaited. */
    virtual void stopPartLoads() = 0;
    /** Loads the file as the instance's multi (the engine-wide settings kept); false when none was read. */
    virtual bool loadMulti(const char* path, const char* library) = 0;
    /** Every part plays the audition note with velocity 100: 0 for the audition time, 1 starts it, 2 stops it. */
    virtual void auditionParts(int mode) = 0;
    /** Shows a notice through the master engine (the editor's idle shows it). */
    virtual void postNotice(const char* text) = 0;
    /**
        Saves the current multi to path with the attribute text ("name=value;" pairs), the multi's library
        set to library first when one is given, and its "size" attribute when storeSize is set. saved (may be
        null) receives the saved multi's descriptor. False when the file could not be written.
    */
    virtual bool saveMulti(const char* path, const char* library, const char* attributes, bool storeSize,
                           SimpleEntryDescriptor* saved) = 0;
    /** The product's data folder (no trailing "/"). */
    virtual std::string getProductDataFolder() = 0;
    /** The default multi's file: "default" with the multi extension in the data folder's "Defaults" folder. */
    virtual std::string getDefaultMultiPath() = 0;
    /** The instance's multi: its name, library, folder (empty when it has no file) and attributes. */
    virtual void getCurrentMulti(SimpleEntryDescriptor& out);
    /** Queues work on sub-pool 0 of the thread pool at priority 2; false when the pool refuses it. */
    virtual bool startJob(std::function<void()> work);
    /** Builds a share package over the multi index, the part editors' patch index and the data folder. */
    int buildShareArchive(const char* project, const char* stagingFolder, int publication, bool silent,
                          bool quickShare) override;
};
