#pragma once

#include <string>
#include <vector>

class SampleDatabaseWithSpigots;
class SampleLibrary;

/** One import of the user's own audio: the chosen or dropped paths, the layer that receives the result
    and the flag that packs every imported sound. */
struct AudioImportJob
{
    std::vector<std::string> paths;
    int layer = 0;
    int packFlag = 1;
};

/** What an import leaves for the editor: the imported sounds' names in import order and the warnings. */
struct AudioImportOutcome
{
    int layer = 0;
    std::vector<std::string> importedNames;
    std::string message;
    /** Paths counted (files, folders and every file and folder below them) and files handled. */
    int total = 0;
    int handled = 0;
};

/**
    Imports WAV and AIFF files as soundsources of the library "User": each file becomes
    a sampled instrument and a multisample of one zone in a folder of its own, its
    sample folder packed into an archive beside it. Runs on a pool thread and touches
    no view: the catalogue is changed under the database's own lock, and the outcome
    is handed back for the editor to show.
*/
class UserAudioImporter
{
public:
    /** The name of the library that receives the sounds. */
    static constexpr const char* kLibraryName = "User";
    /** Tries of "_1" .. "_8" after a taken name. */
    static constexpr int kRenameTries = 8;
    /** Names listed in the summary. */
    static constexpr int kListedNames = 20;
    /** The longest notice shown before " ..." is added. */
    static constexpr size_t kNoticeLimit = 300;

    /**
        database: the catalogue whose "User" library receives the sounds (not owned); userFolder: the
        product's "Soundsources/User" folder; dateFolder: the name of the folder of single files (today's
        date as "%04d-%02d-%02d").
    */
    UserAudioImporter(SampleDatabaseWithSpigots& database, std::string userFolder, std::string dateFolder);

    /** Runs the whole import of job. */
    AudioImportOutcome run(const AudioImportJob& job);

    /**
        Imports one file into destination (a folder inside the user folder). True when the sound was
        imported, its final name in name; every warning is appended to message.
    */
    bool importAudioFile(const std::string& path, const std::string& destination, int packFlag, std::string& name,
                         std::string& message);
    /** Imports each file of folder into destination and each subfolder into a folder of its name there. */
    void importAudioFolder(const std::string& folder, const std::string& destination, int packFlag,
                           AudioImportOutcome& outcome);

    virtual ~UserAudioImporter() = default;

    //==============================================================================
    /** The base note of a sound: a note name after "_" or a blank at the end of its name, else stated (60 when
        negative). */
    static int baseNoteOf(const std::string& soundName, int stated);
    /** The summary after an import: the count, then at most 20 names. Empty when nothing was imported. */
    static std::string summaryText(const std::vector<std::string>& names);
    /** The notice shown for message: at most 300 characters, then " ..." when it was cut. */
    static std::string noticeText(const std::string& message);
    /** Today's folder name, "%04d-%02d-%02d" in local time. */
    static std::string todayFolderName();
    /** Files and folders below path counted as the progress counts them (a file counts one). */
    static int countForProgress(const std::string& path);

protected:
    /** Copies the dropped file into the sample folder; false when it was not written whole. */
    virtual bool copySampleFile(const std::string& from, const std::string& to);

private:
    /** Whether a sound of name in destination would clash with what exists. */
    bool nameTaken(SampleLibrary& library, const std::string& destination, const std::string& name) const;

    SampleDatabaseWithSpigots& database;
    std::string userFolder;
    std::string dateFolder;
};
