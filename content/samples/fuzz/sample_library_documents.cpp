// libFuzzer target: the documents of a sample library besides multisamples. The first byte
// picks the document kind, the rest is the file: it is loaded as that record and written again.
#include "content/samples/DrumKit.h"
#include "content/samples/DrumKitKeymap.h"
#include "content/samples/SampledInstrument.h"
#include "foundation/ObjectArchive.h"
#include "foundation/testing/FuzzInputFile.h"

#include <memory>
#include <string>

namespace
{
struct Kind
{
    // Passed to the loader beside the prototype; it need not match the class name, as
    // "LayerHitStack" goes with LayerWithStackOfVelocities.
    const char* element;
    // Held by reference, so the record must outlive the static table; that is why the prototypes
    // are function statics too.
    const DatabaseRecord& prototype;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a first byte there is no kind to pick, and the decrement of size below would wrap
    // around.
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
    // The modulo maps every byte value to a table entry: with six kinds, 8 gives 8 % 6 = 2,
    // DrumKitKeymap. Reordering the table changes what saved inputs exercise.
    const Kind& kind = kinds[data[0] % (sizeof(kinds) / sizeof(kinds[0]))];
    ++data;
    --size;
    const std::string path = writeFuzzInput(data, size, ".xml");
    if (path.empty()) return 0;

    RecordLoadReport report;
    RecordLoadReport::Scope scope(report);
    std::unique_ptr<DatabaseRecord> record(DatabaseRecordArray::loadRecordFromFile(path.c_str(), kind.element,
                                                                                   kind.prototype));
    if (!record) return 0;
    XjString text;
    // Takes the address of text, which is declared first and so is destroyed after the archive.
    ObjectArchive archive(&text);
    ArchiveElement root;
    if (archive.openForWrite(root)) record->write(root);
    archive.close();
    return 0;
}
