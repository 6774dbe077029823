/*
 * Fills a layer's user waveform tables from files in the wavetables folder and points the waveform
 * choice parameters at them. A stored name arrives at selectWaveformByName, which looks through
 * the loaded entries and, without a match, passes the wavetable's folder to loadWavetableBundle;
 * that reads the metadata's file list and calls loadWaveformFile for each file, with the list
 * position as entry index. Table codes pick the target throughout: -1 is the main oscillator, -2
 * and -3 are the modulators, and 0 and up are the voices. A separate path walks the folders and
 * realigns stored waveform files in place.
 */
#include "engine/part/PartParamLayout.h"
#include "engine/part/PartQueries.h"
#include "engine/part/PresetDocument.h"
#include "engine/part/SynthEngine.h"

#include "foundation/ObjectArchive.h"
#include "foundation/XjFileIO.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjIFStream.h"
#include "foundation/XjPath.h"
#include "foundation/XjStringList.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{
constexpr int kOscTypeOffset = 0;
constexpr int kFmWaveformOffset = 81;
constexpr int kRingWaveformOffset = 93;
constexpr int kVoiceWaveformOffset = 142;
// Choices that play a loaded table. loadWaveformFile sets them after a read, and choiceForName
// falls back on them for names that are not built in.
constexpr int kMainTableChoice = 8000;
constexpr int kModulatorTableChoice = 4;
constexpr int kVoiceTableChoice = 5;
constexpr int kLastEntry = MorphableTableOfWaveforms::kMaxEntries - 1;
constexpr const char* kBundleMetadataName = "archiveMetadata.wfbarmd";

struct BuiltInWaveform
{
    const char* name;
    int mainChoice;
    int voiceChoice;
    int modulatorChoice;
};

// Several names share a choice, so a choice does not lead back to one name: "Saw" and "SawSquare
// Fat" both give main choice 5. The numbers in a row are main, voice and modulator choice, in that
// order.
constexpr BuiltInWaveform kBuiltInWaveforms[] = {
    {"Saw", 5, 1, 2},
    {"SawSquare Fat", 5, 1, 2},
    {"SawSquare Thick", 5, 1, 2},
    {"SawSquare Bright", 0, 2, 2},
    {"SawSquare Thin", 0, 2, 2},
    {"Sine", 1, 4, 0},
    {"Triangle", 3, 3, 1},
    {"Noise", 2, 3, 3},
    {"OSC", 0, 0, 0},
};

const BuiltInWaveform* findBuiltIn(const char* name)
{
    for (const BuiltInWaveform& w : kBuiltInWaveforms)
        if (std::strcmp(w.name, name) == 0) return &w;
    return nullptr;
}

/** The choice value that plays a waveform of that name in a table of that code. */
int choiceForName(const char* name, int table)
{
    // "Sine" gives 1 for table -1, 0 for table -2 and 4 for table 2. A name that is not built in
    // gives 8000, 4 and 5 for the same tables.
    const BuiltInWaveform* w = findBuiltIn(name);
    if (table == -1) return w != nullptr ? w->mainChoice : kMainTableChoice;
    if (table == -2 || table == -3) return w != nullptr ? w->modulatorChoice : kModulatorTableChoice;
    return w != nullptr ? w->voiceChoice : kVoiceTableChoice;
}

bool endsWithCaseless(const char* text, const char* suffix)
{
    // The length test has to come first: with a suffix longer than the text, text + n - m would
    // point before its start.
    const size_t n = std::strlen(text), m = std::strlen(suffix);
    return n >= m && strcasecmp(text + n - m, suffix) == 0;
}

/** Rewrites the member bytes of a packed archive through a copy of the archive renamed into place. */
bool writeIntoArchive(const char* archivePath, uint64_t offset, const UserWaveformTable& entry)
{
    std::string bytes;
    if (!readWholeFile(archivePath, bytes)) return false;
    // Only the bytes from offset to offset + size are replaced and the archive keeps its length,
    // so the other members stay at their offsets. A range that runs past the end of the file is
    // refused before the copy.
    const size_t size = static_cast<size_t>(entry.count) * UserWaveformTable::kTableBytes;
    if (entry.tables == nullptr || offset + size > bytes.size()) return false;
    std::memcpy(bytes.data() + offset, entry.tables, size);
    return writeFileAtomically(archivePath, bytes.data(), bytes.size());
}
} // namespace

//==============================================================================
LayerWaveformTables* SynthEngine::getWaveformTables(int layer)
{
    return layer >= 0 && layer < kLayerCount ? &waveformTables[layer] : nullptr;
}

MorphableTableOfWaveforms* SynthEngine::getWaveformTable(int layer, int table)
{
    LayerWaveformTables* tables = getWaveformTables(layer);
    return tables != nullptr ? tables->getTable(table) : nullptr;
}

int SynthEngine::loadWaveformFile(int layer, int index, const char* path, int table)
{
    // The path is later joined to the wavetables folder, so one that leaves that folder is refused
    // before a file is opened.
    if (layer < 0 || layer >= kLayerCount || path == nullptr || PresetDocument::leavesFolder(path)) return 0;
    XjString full;
    PartQueries::getWavetablesFolder(*this, full);
    appendPathComponent(full, path);
    XjIFStream stream(full.getText());

    MorphableTableOfWaveforms* target = getWaveformTable(layer, table);
    // Tested before the table grows, so that a missing file leaves the entry count as it was.
    if (target == nullptr || !stream.isOpen()) return 0;
    // An index outside the table lands on its nearest end: -1 becomes 0, and one past kLastEntry
    // becomes kLastEntry. The files of a bundle beyond that limit therefore all go to the last
    // entry.
    const int n = index < 0 ? 0 : (index > kLastEntry ? kLastEntry : index);
    if (!target->ensureCount(n + 1)) return 0;
    UserWaveformTable& entry = *target->getEntry(n);

    XjString name;
    // An entry that already carries this path is not read again, and the parameter and list
    // updates below are skipped too. Clearing an entry's name is therefore the way to force a new
    // read.
    if (entry.getName(name) != 0 && name.getLength() > 0 && name.compare(path) == 0) return 1;
    if (entry.readFrom(stream) == 0)
    {
        // Without a name the entry cannot match a later request, so the next call reads the file
        // again instead of answering from a failed read.
        entry.setName("");
        return 0;
    }
    entry.setName(path);

    LayerWaveformTables& tables = waveformTables[layer];
    const int b = kLayerBaseId(layer);
    if (table >= 0)
    {
        if (supportsFeature(0x10000) != 0)
        {
            setParameter(b + kVoiceWaveformOffset + table, intToParam(kVoiceTableChoice));
            // List slot 0 belongs to the main oscillator, so the voices start one higher: voice
            // table 2 goes to slot 3.
            tables.setListEntry(table + 1, target, target);
        }
    }
    else if (table == -1)
    {
        setParameter(b + kOscTypeOffset, intToParam(kMainTableChoice));
        tables.setListEntry(0, target, target);
    }
    else
        setParameter(b + (table == -2 ? kFmWaveformOffset : kRingWaveformOffset),
                     intToParam(kModulatorTableChoice));
    return 1;
}

int SynthEngine::selectWaveformByName(SynthEngine& engine, float value, int id, const char* name, int layer,
                                      int table)
{
    // Only a negative value asks for selection by name; the answer 0 means nothing was changed.
    // Written as a negation, the test also turns away NaN.
    if (!(value < 0.0f) || name == nullptr || name[0] == '\0') return 0;

    bool reload = false;
    MorphableTableOfWaveforms* target = engine.getWaveformTable(layer, table);
    if (layer < 0 || layer >= kLayerCount ||
        (table >= -3 && table <= 3 && (target == nullptr || target->getCount() == 0)))
        reload = true;
    else if (target != nullptr)
    {
        // The slashes make the name match a whole folder in the entry's path: "Bell" is found in
        // "Synth/Bell/a.stmwf" but not in "Synth/Bells/a.stmwf".
        const std::string marker = std::string("/") + name + "/";
        reload = true;
        for (int i = 0; i < target->getCount(); ++i)
        {
            UserWaveformTable& entry = *target->getEntry(i);
            XjString entryName;
            entry.getName(entryName);
            if (std::strstr(entryName.getText(), marker.c_str()) != nullptr)
            {
                reload = false;
                break;
            }
            // When no entry matches, all have lost their names by the end of the loop, so
            // loadWaveformFile reads the new files instead of returning early.
            entry.setName("");
        }
    }

    const int choice = choiceForName(name, table);
    // Built-in names need no files. For others the tables are filled before the choice is stored,
    // so listeners are told of it when the new waveforms are in place. The choice is stored even
    // when no folder is found.
    if (findBuiltIn(name) == nullptr && reload)
    {
        XjString folder;
        if (PartQueries::findWavetable(engine, name, folder))
            engine.loadWavetableBundle(folder.getText(), layer, table);
    }
    const float stored = intToParam(choice);
    engine.setParameter(id, stored);
    engine.notifyParameterListeners(id, stored, 1);
    return 1;
}

int SynthEngine::loadWavetableBundle(const char* path, int layer, int table)
{
    if (path == nullptr) return 0;
    XjString metadata(path);
    appendPathComponent(metadata, kBundleMetadataName);
    XjStringList files;
    if (!readWaveformBundle(metadata.getText(), files)) return 0;

    // The files are named relative to the wavetables folder, as patches store them.
    XjString root;
    PartQueries::getWavetablesFolder(*this, root);
    XjString folder(path);
    toForwardSlashes(folder);
    std::string relative(folder.getText());
    // loadWaveformFile puts the root in front again, so it comes off here: with the root "/w",
    // "/w/Synth/Bell" becomes "Synth/Bell". A folder outside the root keeps its full path.
    const std::string prefix = std::string(root.getText()) + "/";
    if (relative.compare(0, prefix.size(), prefix) == 0) relative.erase(0, prefix.size());

    // One failed file makes the answer 0, but the rest still load and keep the entry index of
    // their list position.
    int answer = 1;
    for (int i = 0; i < files.count; ++i)
    {
        XjString file(relative.c_str());
        appendPathComponent(file, *files.at(i));
        if (loadWaveformFile(layer, i, file.getText(), table) == 0) answer = 0;
    }

    // Setting the choice again makes the oscillator take up the new tables.
    const int b = kLayerBaseId(layer < 0 || layer >= kLayerCount ? 0 : layer);
    // A voice table (0 to 3) resends the main oscillator type. For a layer out of range the id is
    // worked out from layer 0 but not used, as the test below fails.
    const int id =
        table == -2 ? b + kFmWaveformOffset : (table == -3 ? b + kRingWaveformOffset : b + kOscTypeOffset);
    if (layer >= 0 && layer < kLayerCount && table >= -3 && table <= 3)
        setParameterAndNotify(id, getParameter(id), 1);
    return answer;
}

bool SynthEngine::readWaveformBundle(const char* path, XjStringList& list)
{
    list.removeAll();
    if (path == nullptr) return false;
    ObjectFileArchive archive(path);
    ArchiveElement document;
    if (!archive.openForRead(document)) return false;
    ArchiveElement root;
    // False means the archive could not be opened. A document with another root element still
    // answers true, with an empty list.
    if (document.nextChild(root) && root.name.compare("WaveformBundle") == 0)
    {
        XjString key, value;
        for (int i = 0;; ++i)
        {
            key = "";
            key.appendFormat("wf%d", i);
            // The first missing number ends the list: with wf0, wf1 and wf3 present, two files are
            // read.
            if (!root.getAttribute(key, value)) break;
            list.add(value.getText());
        }
    }
    archive.close();
    return true;
}

//==============================================================================
void SynthEngine::setWaveformPhase(int layer, int index, int offset)
{
    MorphableTableOfWaveforms* table = getWaveformTable(layer, -1);
    if (table == nullptr) return;
    // The index is clamped as in loadWaveformFile, but the table is not grown, so an entry that
    // does not exist yet may come back null and is left alone.
    UserWaveformTable* entry = table->getEntry(index < 0 ? 0 : (index > kLastEntry ? kLastEntry : index));
    if (entry == nullptr || offset == entry->startOffset) return;
    entry->rotateTo(offset);
}

void SynthEngine::convertWaveformFiles()
{
    XjString folder;
    PartQueries::getWavetablesFolder(*this, folder);
    convertWaveformFolder(folder.getText());
}

void SynthEngine::convertWaveformFolder(const char* folder)
{
    if (folder == nullptr) return;
    XjStringList subfolders;
    listFolderEntries(folder, subfolders, true);
    for (int i = 0; i < subfolders.count; ++i)
    {
        XjString child(folder);
        appendPathComponent(child, *subfolders.at(i));
        convertWaveformFolder(child.getText());
    }

    XjStringList names;
    listFolderEntries(folder, names, false);
    for (int i = 0; i < names.count; ++i)
    {
        if (!endsWithCaseless(names.at(i)->getText(), ".stmwf")) continue;
        XjString file(folder);
        appendPathComponent(file, *names.at(i));
        XjIFStream stream(file.getText());
        if (!stream.isOpen()) continue;
        UserWaveformTable entry;
        if (entry.readFrom(stream) == 0) continue;
        std::printf("%s\n", file.getText());
        entry.alignTables(false);
        // In a packed archive the waveform is a byte range of a larger file. Its path and offset
        // come from the open stream, so they are fetched before the stream is closed and the
        // archive replaced.
        if (hasArchiveFile(folder))
        {
            XjString archivePath;
            uint64_t offset = 0;
            stream.getArchivePath(archivePath, offset);
            stream.close();
            writeIntoArchive(archivePath.getText(), offset, entry);
        }
        else
        {
            // The tables are already in memory, so the source can be closed before the same file
            // is opened for writing.
            stream.close();
            XjOFStream out(file.getText());
            entry.saveTo(out);
        }
    }
}
