// Fuzzes the multisample document reader with .zmap input: the input is written
// to a file, loaded as a multisample, searched for zones and written again.
#include "content/samples/InstrumentMultisample.h"
#include "foundation/ObjectArchive.h"

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/nimbra-fuzz-" + std::to_string(getpid()) + ".zmap";
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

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
