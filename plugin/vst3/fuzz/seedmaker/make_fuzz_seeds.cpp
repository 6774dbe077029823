// Writes the fuzz targets' seeds as our own code writes the files: a state and a multi with rich
// patches in two parts (every reader of a layer reached), a patch file, presets, preferences, a
// property file, a link file and search expressions. Usage: make_fuzz_seeds <seeds folder>; each
// target's seeds go to <seeds folder>/<target name without "fuzz_">.

#include "engine/voice/UserWaveformTable.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjSymlink.h"
#include "plugin/tests/MultiSinePatch.h"
#include "plugin/tests/RichPatch.h"
#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/vst3/fuzz/FuzzInstance.h"

#include "public.sdk/source/common/memorystream.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

void writeSeed(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/** A seed of a target with a selector byte: the byte, then the file. */
std::string selected(int selector, const std::string& file)
{
    return std::string(1, static_cast<char>(selector)) + file;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_fuzz_seeds <seeds folder>\n");
        return 2;
    }
    const fs::path seeds = argv[1];
    const fs::path scratch = makeFuzzFolders("nimbra-fuzz-seeds");
    KestrinVST3_Processor* processor = makeFuzzInstance();
    auto& master = *static_cast<ZuzavUvivurEngine*>(processor->getEngine());
    auto* rich = dynamic_cast<KestrinEngine*>(master.getPart(0));
    auto* sine = dynamic_cast<KestrinEngine*>(master.getPart(1));
    if (rich == nullptr || sine == nullptr) return 1;
    makeRichPatch(*rich);
    makeSinePatch(*sine);

    // The state, framed as hosts store it, and its multi text alone.
    Steinberg::MemoryStream stream;
    if (processor->getState(&stream) != Steinberg::kResultOk) return 1;
    const std::string state(stream.getData(), static_cast<size_t>(stream.getSize()));
    writeSeed(seeds / "vst3_state_restore" / "rich_state", state);
    XjString multi;
    if (master.getChunk(multi) <= 0) return 1;
    writeSeed(seeds / "vst3_state_restore" / "rich_multi", multi.getText());

    // The engine's user files, each behind its reader's selector byte.
    const fs::path files = seeds / "engine_user_files";
    writeSeed(files / "tuning", selected(0, "[Tuning]\nnote 60=0\nnote 61=95\n[Exact Tuning]\nnote 62=201.5\n"));
    std::vector<float> tables(size_t(UserWaveformTable::kTableCount) * UserWaveformTable::kTableSize);
    for (size_t i = 0; i < tables.size(); ++i)
        tables[i] = static_cast<float>(std::sin(6.283185307179586 * double(i % UserWaveformTable::kTableSize) /
                                                UserWaveformTable::kTableSize));
    saveWaveformFile((scratch / "waveform").c_str(), tables.data());
    writeSeed(files / "waveform", selected(1, readFile(scratch / "waveform")));
    writeSeed(files / "envelope", selected(2, [&] {
                  XjString text;
                  rich->writeEnvelopePreset(kModEnvelope1Base, text);
                  return std::string(text.getText());
              }()));
    rich->saveEffectRackPreset((scratch / "rack").c_str(), kPartRackBase);
    writeSeed(files / "rack", selected(3, readFile(scratch / "rack")));
    rich->writeArchiveFile((scratch / "patch").c_str());
    writeSeed(files / "patch", selected(4, readFile(scratch / "patch")));
    writeSeed(files / "multi", selected(5, multi.getText()));
    writeSeed(files / "profile", selected(6, "<HWP prefix=\"Synth\" url=\"\" NRPN=\"yes\" hiRes=\"no\" "
                                             "outside=\"yes\" sysex=\"yes\" />\n"));

    // The foundation's readers.
    const fs::path foundation = seeds / "foundation_user_files";
    PreferencesStore preferences;
    preferences.load((scratch / "preferences.xml").c_str());
    preferences.set("General", "MasterTune", "440.00000", false);
    preferences.set("XjEngine", "ProgressiveSoundsourceLoading", "1", false);
    preferences.save();
    writeSeed(foundation / "preferences", selected(0, readFile(scratch / "preferences.xml")));
    writeSeed(foundation / "properties",
              selected(1, "<zuvazaz instr=\"Lib\" minInstrMajorVers=\"1\" vers=\"1.2.3\" size=\"1500\" "
                          "abbr=\"LIB\"></zuvazaz>\n"));
    writeSymlinkFile((scratch / "link").c_str(), "../../C/file");
    writeSeed(foundation / "link", selected(2, readFile(scratch / "link")));
    writeSeed(foundation / "search", selected(3, "pad AND (warm OR \"slow strings\") NOT bright"));

    processor->setProcessing(false);
    processor->terminate();
    processor->release();
    return 0;
}
