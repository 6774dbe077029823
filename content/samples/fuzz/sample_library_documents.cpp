// libFuzzer target: the documents of a sample library besides multisamples. The first byte
// picks the document kind, the rest is the file: it is loaded as that record and written again.
#include "content/samples/DrumKit.h"
#include "content/samples/DrumKitKeymap.h"
#include "content/samples/SampledInstrument.h"
#include "foundation/ObjectArchive.h"

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
struct Kind
{
    const char* element;
    const DatabaseRecord& prototype;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    static const SampledInstrument instrument;
    static const DrumKit kit;
    static const DrumKitKeymap keymap;
    static const DrumKitModule module;
    static const DrumKitSession session;
    static const LayerWithStackOfVelocities layer;
    static const Kind kinds[] = {{"SampledInstrument", instrument}, {"DrumKit", kit},
                                 {"DrumKitKeymap", keymap},         {"DrumKitModule", module},
                                 {"DrumKitSession", session},       {"LayerHitStack", layer}};
    const Kind& kind = kinds[data[0] % (sizeof(kinds) / sizeof(kinds[0]))];
    ++data;
    --size;
    static const std::string path = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/nimbra-fuzz-" + std::to_string(getpid()) + ".xml";
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    RecordLoadReport report;
    RecordLoadReport::Scope scope(report);
    std::unique_ptr<DatabaseRecord> record(DatabaseRecordArray::loadRecordFromFile(path.c_str(), kind.element,
                                                                                   kind.prototype));
    if (!record) return 0;
    XjString text;
    ObjectArchive archive(&text);
    ArchiveElement root;
    if (archive.openForWrite(root)) record->write(root);
    archive.close();
    return 0;
}
