#pragma once

#include <atomic>
#include <string>
#include <vector>

class ArchiveElement;
class EffModule;
class ImpulseCabinet;
class XjString;

/*
    Impulse files of the effect units: each unit kind chooses its files from a
    folder of the factory content by a menu parameter. The file list of a folder
    is built once per process ("Bypass" first when the loader allows it, then
    the WAV files, then the AIF files, every folder's own files before those of
    its subfolders, each listing sorted case-insensitively). Files are read by
    jobs on the thread pool and handed to the slot's cabinet while the job holds
    the slot's busy flag; the audio thread only ever tries that flag.
*/

/** The list entry that stands for no file. */
constexpr const char* kBypassEntry = "Bypass";

/** The factory impulse folder below the maker's shared data folder (built on every call). */
std::string getFactoryImpulseFolder();
/** The impulse folder of one unit kind: the factory folder joined with folderName. */
std::string getImpulseFolder(const char* folderName);

/** One selectable file slot of a unit: its choice, its folder and the cabinet it loads. */
class ImpulseLoader
{
public:
    ImpulseLoader() = default;
    /** Waits for a running job of this loader; call before the cabinet goes away. */
    ~ImpulseLoader();
    ImpulseLoader(const ImpulseLoader&) = delete;
    ImpulseLoader& operator=(const ImpulseLoader&) = delete;

    /** Index 0 of the list is "Bypass". */
    bool bypassAllowed = true;
    /** The chosen list index, -1 for none. */
    std::atomic<int> selectedIndex{-1};
    std::string folderName;
    /** The slot's model (not owned). */
    ImpulseCabinet* model = nullptr;
    /** The path last taken, so choosing it again loads nothing. */
    std::string lastPath;
    std::atomic<float> sampleRate{44100.0f};
    /** The selected index the last finished load job served (-1 before any), so a unit can tell when its cabinet is ready. */
    std::atomic<int> finishedIndex{-1};
    /** Set once a job was queued, so closing knows whether to wait for the pool. */
    std::atomic<bool> jobsQueued{false};

    /** Takes the busy flag if it is free; never waits (the audio thread's way). */
    bool tryTake();
    /** Takes the busy flag, waiting 1 ms at a time; false when the loader is closing and a job asks. */
    bool take(bool forJob = false);
    void giveBack() { busy.store(false, std::memory_order_release); }
    bool isBusy() const { return busy.load(std::memory_order_acquire); }
    bool isClosing() const { return closing.load(); }

    /**
        The path of the selected file when it differs from the path last taken (and remembers it);
        empty otherwise. The "Bypass" entry is no file and gives an empty path.
    */
    std::string resolveSelectedFile();

    /** Stops new jobs, drops queued ones and waits for a running one; the loader then takes no more jobs. */
    void close();

private:
    std::atomic<bool> busy{false};
    std::atomic<bool> closing{false};
};

/** The cached list of the loader's folder, built first when missing. */
std::vector<std::string> listImpulseFiles(const ImpulseLoader& loader);
/** The length of that list, without copying it (once the list is built, allocates nothing). */
int countImpulseFiles(const ImpulseLoader& loader);
/**
    In an already built list of folderName: 0 for "Bypass" where the list allows it, else the first
    index whose base name equals fileName exactly; -1 when there is no list or no such file.
*/
int findImpulseIndex(const char* folderName, const char* fileName);
/**
    Writes the loader's file menu into text as nested "menu" elements (the folder menu form: a "name"
    attribute, entries "a0", "a1", ...): the top menu is named after the folder and starts with firstItem
    ("Bypass" when null) where the list has its bypass entry; the list's files with the extension follow by base name, each under a submenu
    per folder, a folder's own files before its subfolders. Built from the list itself, so leaf n of a
    menu of the list's first extension ("wav") is list index n: a choice names exactly the file it plays.
    Folders with no such file are left out.
*/
void writeImpulseFileMenu(const ImpulseLoader& loader, const char* firstItem, const char* extension, XjString& text);
/** Forgets every cached list (when the library is unloaded). */
void freeImpulseFileCache();

/**
    Chooses list index `index` for the loader and queues its load job (after removing a queued one);
    nothing when the index is already chosen, and no job for "Bypass" or an index past the list.
    Runs on the thread that sets parameters.
*/
void requestImpulseLoad(ImpulseLoader& loader, int index, float sampleRate);
/** Removes the loader's queued load jobs; a running one goes on. */
void cancelImpulseLoadJobs(ImpulseLoader& loader);
/** The load job's work, run directly (what the pool runs for a queued job). */
void loadCabinetImpulseJob(void* loader);

/**
    Writes or reads a unit's "Impulses" element: when storing, one attribute "File%d" per slot that
    is on and has taken a file, with the file's base name; when reading, each slot's file parameter
    (params[i]) becomes the list index of the saved name (case-insensitive) in folderName's list, or
    0 when it is missing. Reading only writes the unit's parameter store. Returns 1 when storing.
*/
int archiveImpulseFiles(ArchiveElement& element, int storing, int count, ImpulseLoader* loaders, const int* slotOn,
                        EffModule& unit, const int* params, const char* folderName);
