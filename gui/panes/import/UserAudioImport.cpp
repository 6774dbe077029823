/*
 * Turns WAV and AIF files into playable sounds in the user library: each imported file gets an
 * instrument record, a multisample record and its own folder with a copy of the audio, packed on
 * request. run() checks the disk space, then hands loose files to importAudioFile() and folders to
 * importAudioFolder(), which comes back to importAudioFile() for the files it finds. Work on the
 * library's records goes through database.pinMultisample(), which takes a plain function and a
 * pointer to a NewSound or NameQuery; answers come back in that struct. Messages and imported
 * names gather in one AudioImportOutcome.
 */
#include "gui/panes/import/UserAudioImport.h"

#include "content/groove/LibraryPacking.h"
#include "content/samples/InstrumentMultisample.h"
#include "content/samples/SampleDatabaseWithSpigots.h"
#include "content/samples/SampleLibrary.h"
#include "content/samples/SampleWaveform.h"
#include "content/samples/SampledInstrument.h"
#include "content/samples/StreamableSampleFile.h"
#include "foundation/MusicNames.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjString.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <strings.h>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
// An empty folder gives the bare name, since a leading slash would turn a relative name into an
// absolute path.
std::string joined(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "/" + name;
}

// The format must hold exactly one %s and no other conversion, because value is the only argument
// passed. The first snprintf only measures and the second writes, so a long path is not cut off.
std::string formatted(const char* format, const std::string& value)
{
    const int size = std::snprintf(nullptr, 0, format, value.c_str());
    std::string text(size_t(std::max(size, 0)), '\0');
    // The limit counts the terminator, which lands on the string's own closing null: " %s," with
    // "ab" measures 4, and 5 is passed.
    std::snprintf(text.data(), text.size() + 1, format, value.c_str());
    return text;
}

/** The entries of a chosen folder in the system's listing order: names sorted ignoring case. */
std::vector<fs::path> sortedEntries(const std::string& folder)
{
    std::vector<fs::path> entries;
    std::error_code error;
    // Errors go into the code instead of being thrown: an unreadable folder gives an empty list,
    // and a failure midway keeps the entries found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name[0] != '.') entries.push_back(it->path());
    }
    // The order also decides who keeps a plain name: of Kick.aif and Kick.wav in one folder, the
    // first becomes "Kick" and the second "Kick_1".
    std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b)
              { return strcasecmp(a.filename().c_str(), b.filename().c_str()) < 0; });
    return entries;
}

uint64_t sizeBelow(const std::string& path)
{
    std::error_code error;
    if (!fs::is_directory(path, error))
    {
        // On failure file_size() returns the largest uintmax_t. Passing that on would make one
        // unreadable path look bigger than the disk and stop the whole import.
        const uintmax_t size = fs::file_size(path, error);
        return error ? 0 : uint64_t(size);
    }
    uint64_t total = 0;
    for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error)) total += it->file_size(error);
    return total;
}

/** The new records of one imported sound, made under the database's lock. */
struct NewSound
{
    SampleLibrary* library = nullptr;
    std::string name, soundFolder, fileName;
    int baseNote = 60;
    int64_t dataBytes = 0;
    bool added = false;
    bool saved = false;
    // Both stay null until addRecords() has put the two records into the library, and
    // removeRecords() clears them again.
    SampledInstrument* instrument = nullptr;
    InstrumentMultisample* multisample = nullptr;
};

/** Adds the instrument and the multisample of the sound to its library; false when the library refused one. */
InstrumentMultisample* addRecords(void* context)
{
    // The return value is null on every path and only fits the signature pinMultisample() takes;
    // success is told by sound.added.
    auto& sound = *static_cast<NewSound*>(context);
    auto* instrument = new SampledInstrument(sound.name.c_str());
    instrument->folder = sound.soundFolder.c_str();
    instrument->pitchedInstr = 1;
    instrument->markModified();
    auto* single = new SingleSound("Pitch 0-127");
    // Replaces the last three digits of the generated id with the base note: 1234567 with note 60
    // becomes 1234000 + 60 = 1234060.
    single->id = (single->id / 1000) * 1000 + sound.baseNote;
    single->markModified();
    auto* layer = new LayerWithStackOfVelocities("Layer");
    layer->markModified();
    auto* stack = new VelocityWithStackOfSampleWaveforms();
    stack->minimum = 0;
    stack->maximum = 127;
    stack->markModified();
    auto* wave = new SampleWaveform();
    wave->baseNote = sound.baseNote;
    // Just the file name, without a folder. importAudioFile() must therefore copy the audio under
    // this same name.
    wave->audioFilePath = sound.fileName.c_str();
    wave->level = 1.0f;
    wave->a440 = 1.0f;
    wave->roundRobinSequenceNum = 0;
    wave->markModified();
    stack->addWaveform(wave);
    layer->addStack(stack);
    single->addLayer(layer);
    instrument->sounds.addRecord(single, true);
    // The sounds are complete in memory: nothing needs to be read back before they play.
    instrument->soundsLoaded = 1;
    // A refused instrument still belongs to this function and is deleted directly; once accepted,
    // it has to be taken out through the library.
    if (sound.library->addSampledInstrument(instrument) == 0)
    {
        delete instrument;
        return nullptr;
    }
    instrument->setWaveformOwners(sound.library);

    auto* multisample = new InstrumentMultisample(sound.name.c_str());
    multisample->folder = sound.soundFolder.c_str();
    XjString attributes;
    // Clamped because %d takes an int: 3 GB of audio is written as Size=2147483647 instead of a
    // wrapped number.
    attributes.appendFormat("Size=%d;", int(std::min<int64_t>(sound.dataBytes, 0x7fffffff)));
    multisample->attributeText = attributes;
    multisample->markModified();
    auto* zone = new MultisampleZone();
    zone->id = sound.baseNote;
    zone->minPitch = 0;
    zone->maxPitch = 127;
    // In MIDI a note-on with velocity 0 means note-off, so 1 to 127 covers every velocity that can
    // be played.
    zone->minVelocity = 1;
    zone->maxVelocity = 127;
    zone->fixVel = -1;
    zone->names.libraryName = ".";
    zone->names.sampledInstrumentName = sound.name.c_str();
    zone->names.group = instrument;
    zone->markModified();
    multisample->addZone(zone);
    // The zone points at the instrument, so on refusal the multisample goes first and the
    // instrument after it.
    if (sound.library->addMultisample(multisample, true) == 0)
    {
        delete multisample;
        sound.library->removeSampledInstrument(instrument); // deletes it
        return nullptr;
    }
    sound.instrument = instrument;
    sound.multisample = multisample;
    sound.added = true;
    return nullptr;
}

/** Writes the library's modified records; the answer in the sound's saved flag. */
InstrumentMultisample* saveLibrary(void* context)
{
    // Also run after removeRecords(), to write the library without the sound. Any answer other
    // than kSaved counts as a failure.
    auto& sound = *static_cast<NewSound*>(context);
    sound.saved = sound.library->save(nullptr, true) == SampleLibrary::kSaved;
    return nullptr;
}

/** Takes the records of a sound whose file could not be written out of its library again. */
InstrumentMultisample* removeRecords(void* context)
{
    auto& sound = *static_cast<NewSound*>(context);
    // Same order as in addRecords(): the multisample's zone refers to the instrument, so it must
    // be gone before the instrument is deleted.
    if (sound.multisample != nullptr) sound.library->removeMultisample(sound.multisample);
    if (sound.instrument != nullptr) sound.library->removeSampledInstrument(sound.instrument); // deletes it
    sound.multisample = nullptr;
    sound.instrument = nullptr;
    return nullptr;
}

// A question for findName() and its answer. The name is borrowed, so the caller's string must
// outlive the call.
struct NameQuery
{
    SampleLibrary* library;
    const char* name;
    bool taken = false;
};

// Looks for both kinds of record, since an import creates an instrument and a multisample under
// the same name and either could clash.
InstrumentMultisample* findName(void* context)
{
    auto& query = *static_cast<NameQuery*>(context);
    query.taken = query.library->findMultisampleByName(query.name) != nullptr ||
                  query.library->findSampledInstrumentByName(query.name) != nullptr;
    return nullptr;
}
} // namespace

//==============================================================================
UserAudioImporter::UserAudioImporter(SampleDatabaseWithSpigots& db, std::string user, std::string date)
    : database(db), userFolder(std::move(user)), dateFolder(std::move(date))
{
}

// A note found in the name wins over the one stated in the file. Otherwise a stated 48 stays 48,
// while -1 or 128 falls back to 60, middle C.
int UserAudioImporter::baseNoteOf(const std::string& soundName, int stated)
{
    int note = 0;
    if (noteFromFileName(soundName.c_str(), note)) return note;
    return stated >= 0 && stated <= 127 ? stated : 60;
}

// The full stop goes to the very last name only: A and B give " A, B. ". With more than
// kListedNames names, each listed one ends in a comma and " ..." follows. No names give an empty
// text, so a failed import shows just its messages.
std::string UserAudioImporter::summaryText(const std::vector<std::string>& names)
{
    if (names.empty()) return {};
    std::string text = std::to_string(names.size()) + " file(s) successfully imported:  ";
    const size_t listed = std::min(names.size(), size_t(kListedNames));
    for (size_t i = 0; i < listed; ++i)
        text += formatted(i + 1 == names.size() ? " %s. " : " %s,", names[i]);
    if (names.size() > size_t(kListedNames)) text += " ...";
    return text;
}

// In UTF-8, bytes of the form 10xxxxxx continue a character. If the limit falls on the second byte
// of a two-byte character, cut steps back one and the whole character is dropped. The dots come on
// top, so the result can be four bytes longer than kNoticeLimit.
std::string UserAudioImporter::noticeText(const std::string& message)
{
    if (message.size() <= kNoticeLimit) return message;
    // Cut on a character boundary: a name may hold multi-byte characters.
    size_t cut = kNoticeLimit;
    while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;
    return message.substr(0, cut) + " ...";
}

// Uses the local day, not UTC. tm_mon counts from 0, so 2 prints as 03; the zero padding makes the
// folder names sort by date.
std::string UserAudioImporter::todayFolderName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

int UserAudioImporter::countForProgress(const std::string& path)
{
    std::error_code error;
    if (!fs::is_directory(path, error)) return 1;
    int count = 0;
    for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error)) ++count;
    return count;
}

//==============================================================================
AudioImportOutcome UserAudioImporter::run(const AudioImportJob& job)
{
    AudioImportOutcome outcome;
    outcome.layer = job.layer;

    std::error_code error;
    // Comes first because both the library registration and the free space query below are given
    // this folder.
    fs::create_directories(userFolder, error);
    if (database.findLibrary(kLibraryName) == nullptr) database.addLibraryFolder(userFolder.c_str());

    // The sizes of all paths are added up before anything is copied, so a job that does not fit is
    // refused as a whole instead of stopping halfway.
    uint64_t needed = 0;
    for (const std::string& path : job.paths) needed += sizeBelow(path);
    if (needed >= getFreeDiskSpace(userFolder.c_str()))
    {
        outcome.message = "Not enough disk space to import sounds:  make room then try again. ";
        return outcome;
    }
    for (const std::string& path : job.paths) outcome.total += countForProgress(path);

    for (const std::string& path : job.paths)
    {
        if (fs::is_directory(path, error))
        {
            // "Drums/" names its folder as "Drums" does.
            fs::path folder = fs::path(path).lexically_normal();
            // With the trailing slash left on, filename() would be empty and the sounds would land
            // directly in the user folder instead of in Drums.
            if (!folder.has_filename()) folder = folder.parent_path();
            importAudioFolder(path, joined(userFolder, folder.filename().string()), job.packFlag, outcome);
        }
        else
        {
            // Loose files share one folder per date, whereas a chosen folder keeps its own name.
            const std::string dated = joined(userFolder, dateFolder);
            fs::create_directories(dated, error);
            std::string name;
            if (importAudioFile(path, dated, job.packFlag, name, outcome.message))
                outcome.importedNames.push_back(name);
            // Counts rejected files too, as progress is about files dealt with, not files
            // imported.
            ++outcome.handled;
        }
    }
    outcome.message += summaryText(outcome.importedNames);
    return outcome;
}

void UserAudioImporter::importAudioFolder(const std::string& folder, const std::string& destination, int packFlag,
                                          AudioImportOutcome& outcome)
{
    std::error_code error;
    fs::create_directories(destination, error);
    for (const fs::path& entry : sortedEntries(folder))
    {
        // A linked folder is not walked: a link back up the tree would never end.
        if (fs::is_symlink(entry, error) && fs::is_directory(entry, error)) continue;
        // A link to a file gets past the check above and is imported like any other file.
        if (fs::is_directory(entry, error))
        {
            importAudioFolder(entry.string(), joined(destination, entry.filename().string()), packFlag, outcome);
            continue;
        }
        std::string name;
        if (importAudioFile(entry.string(), destination, packFlag, name, outcome.message))
            outcome.importedNames.push_back(name);
        ++outcome.handled;
    }
}

bool UserAudioImporter::copySampleFile(const std::string& from, const std::string& to)
{
    // The sizes are compared as well, so a copy that came out short counts as failed.
    return copyFile(from.c_str(), to.c_str(), true) && getFileSize(to.c_str()) == getFileSize(from.c_str());
}

bool UserAudioImporter::nameTaken(SampleLibrary& library, const std::string& destination,
                                  const std::string& name) const
{
    // The disk is checked first, then the library. The library lookup goes by name alone, so a
    // name used in another folder is taken too: Kicks/Hit.wav and Snares/Hit.wav become Hit and
    // Hit_1.
    const std::string soundFolder = joined(destination, name);
    if (isFolder(soundFolder.c_str()) || hasArchiveFile(joined(soundFolder, name).c_str())) return true;
    NameQuery query{&library, name.c_str()};
    database.pinMultisample(&findName, &query);
    return query.taken;
}

// Problems are appended to message, so notes from earlier files stay. name may be changed even
// when the import fails; callers use it only after true.
bool UserAudioImporter::importAudioFile(const std::string& path, const std::string& destination, int packFlag,
                                        std::string& name, std::string& message)
{
    SampleLibrary* library = database.findLibrary(kLibraryName);
    if (library == nullptr) return false;

    const uint32_t kind = sniffSampleFileKind(path.c_str());
    if (kind != kSampleFileWAV && kind != kSampleFileAIFF)
    {
        message += formatted("File %s is not a WAV or AIF file, skipping it. ", path);
        return false;
    }
    int openError = 0;
    std::unique_ptr<StreamableSampleFile> file(openSampleFile(path.c_str(), &openError));
    if (file == nullptr)
    {
        message += formatted("Cannot import sound %s: format may not be supported - convert file to a basic "
                             "WAV-PCM format then try again.  ",
                             path);
        return false;
    }
    NewSound sound;
    sound.library = library;
    sound.fileName = fs::path(path).filename().string();
    const std::string baseName = fs::path(path).stem().string();
    sound.baseNote = baseNoteOf(baseName, int(file->baseNote));
    // The cast comes before the multiplication, so the product is computed in 64 bits.
    sound.dataBytes = int64_t(file->frameCount) * file->frameBytes();
    file.reset();

    // A taken name becomes the base name with "_1" .. "_8"; when all are taken the file is not imported.
    name = baseName;
    int tries = 0;
    while (nameTaken(*library, destination, name))
    {
        if (++tries > kRenameTries)
        {
            message += formatted("Unable to import sound %s: try changing the name of the AIF or WAV file, and "
                                 "repeat the import process.  ",
                                 baseName);
            return false;
        }
        // The number is added to the base name, not to the last attempt: with Kick and Kick_1
        // taken, the result is Kick_2, not Kick_1_2.
        name = baseName + "_" + std::to_string(tries);
    }
    if (tries > 0) message += formatted("Sound name already used, changing to %s.   ", name);

    sound.name = name;
    sound.soundFolder = joined(destination, name);
    ensureFolderExists(sound.soundFolder.c_str());
    // This check, not the call before it, decides whether the folder can be used.
    if (!isFolder(sound.soundFolder.c_str()))
    {
        message += formatted("Unable to add sound %s: perhaps permission issues with /Soundsources/User/ folder.  ",
                             name);
        return false;
    }
    database.pinMultisample(&addRecords, &sound);
    if (!sound.added)
    {
        message += formatted("Unable to import sound %s: try changing the name of the AIF or WAV file, and repeat "
                             "the import process.  ",
                             name);
        return false;
    }

    // The records are written first; the sample file follows into the sample folder. A sound whose file was
    // not written is no sound: its records go again and it is reported as not imported.
    database.pinMultisample(&saveLibrary, &sound);
    const bool saved = sound.saved;
    // The name appears twice in the path, while the file keeps its original name: a renamed
    // Kick.wav ends up as Kick_1/Kick_1/Kick.wav.
    const std::string sampleFolder = joined(sound.soundFolder, name);
    ensureFolderExists(sampleFolder.c_str());
    const std::string copy = joined(sampleFolder, sound.fileName);
    if (!saved || !copySampleFile(path, copy))
    {
        // The second save brings the library on disk back in line with memory. Removing the whole
        // folder touches nothing older, because nameTaken() accepted the name only when no such
        // folder existed.
        database.pinMultisample(&removeRecords, &sound);
        database.pinMultisample(&saveLibrary, &sound);
        std::error_code error;
        fs::remove_all(sound.soundFolder, error);
        message += formatted("Unable to add sound %s: perhaps permission issues with /Soundsources/User/ folder.  ",
                             name);
        return false;
    }

    if (packFlag != 0)
    {
        XjString packError;
        const int failed = packFolder(sampleFolder.c_str(), kPackAudioAsIs, kPackBesideSource, nullptr, false,
                                      &packError, true);
        // The loose files are deleted only when packing reports no failure and the .db file is
        // really there; until then they are the library's one copy of the audio.
        if (failed == 0 && fileExists((sampleFolder + ".db").c_str()))
            deleteFolderTree(sampleFolder.c_str(), false);
        else
            message += "  " + std::string(packError.getText() != nullptr ? packError.getText() : "") + ".   " +
                       formatted("Unable to complete import of sound %s: sound may still be usable - contact customer "
                                 "support.  ",
                                 name);
    }
    // A failed packing still counts as imported: the records are saved and the unpacked sample
    // file is in place.
    return true;
}
