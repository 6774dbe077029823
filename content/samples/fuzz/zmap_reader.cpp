// Fuzzes the multisample document reader with .zmap input: the input is written
// to a file, loaded as a multisample, searched for zones and written again.
#include "content/samples/InstrumentMultisample.h"
#include "foundation/ObjectArchive.h"
#include "foundation/testing/FuzzInputFile.h"

#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = writeFuzzInput(data, size, ".zmap");
    if (path.empty()) return 0;

    RecordLoadReport report;
    RecordLoadReport::Scope scope(report);
    std::unique_ptr<DatabaseRecord> record(
        DatabaseRecordArray::loadRecordFromFile(path.c_str(), "InstrumentMultisample", InstrumentMultisample()));
    if (!record) return 0;
    auto& multisample = static_cast<InstrumentMultisample&>(*record);
    PlayInfoCrossfadePairsPerLayer pairs;
    for (int key : {-1, 0, 60, 127, 128, 200})
        for (int velocity : {-1, 1, 64, 127})
        {
            multisample.findZone(key, velocity, true, false, nullptr, false, nullptr);
            multisample.findZone(key, velocity, true, true, &pairs, false, nullptr);
        }
    XjString text;
    ObjectArchive archive(&text);
    ArchiveElement root;
    if (archive.openForWrite(root)) multisample.write(root);
    archive.close();
    return 0;
}
