// Writes the fuzz targets' seeds as our own code writes the files: a state and a multi with rich
// patches in two parts (every reader of a layer reached), a patch file, presets, preferences, a
// property file, a link file, search expressions, single-unit presets, factory envelope shapes,
// MIDI listings, sample-library documents and an image archive. Usage: make_fuzz_seeds <seeds folder>; each
// target's seeds go to <seeds folder>/<target name without "fuzz_">.

#include "content/groove/LibraryPacking.h"
#include "content/midi/MidiTextConverter.h"
#include "content/samples/DrumKit.h"
#include "content/samples/DrumKitKeymap.h"
#include "content/samples/SampledInstrument.h"
#include "engine/modulation/Stage8FactoryShapes.h"
#include "engine/part/PartParamLayout.h"
#include "engine/voice/UserWaveformTable.h"
#include "foundation/ObjectArchive.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjSymlink.h"
#include "plugin/tests/MultiSinePatch.h"
#include "plugin/tests/RichPatch.h"
#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/vst3/MasterPaneAccess.h"
#include "plugin/vst3/fuzz/FuzzInstance.h"

#include "public.sdk/source/common/memorystream.h"

#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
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

/** A sample-library record as its document file holds it. */
std::string recordDocument(DatabaseRecord& record)
{
    XjString text;
    ObjectArchive archive(&text);
    ArchiveElement root;
    if (archive.openForWrite(root)) record.write(root);
    archive.close();
    return text.getText();
}

/** A small type-1 MIDI file: a tempo track and a track with two notes. */
std::string smallMidiFile()
{
    const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96,
                                   'M', 'T', 'r', 'k', 0, 0, 0, 11, 0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xFF, 0x2F, 0,
                                   'M', 'T', 'r', 'k', 0, 0, 0, 21, 0, 0x90, 60, 100, 96, 0x80, 60, 0, 0, 0x90, 64, 90,
                                   96, 0x80, 64, 0, 0, 0xFF, 0x2F, 0};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

/** Bytes through the text converter with the options of the converter target's option byte. */
std::string convertedText(const std::string& bytes, int options)
{
    MidiTextConverter converter;
    converter.setMidi((options & 2) != 0);
    converter.setComments((options & 4) != 0);
    converter.setBytesMode((options & 8) == 0);
    std::istringstream input(bytes);
    std::ostringstream output;
    converter.bytesToText(input, output);
    return output.str();
}

/** An image archive of two small images, packed as the editor's archive is. */
bool writeImageArchive(const fs::path& scratch, const fs::path& seed)
{
    const fs::path staging = scratch / "Utility";
    fs::create_directories(staging);
    for (int n = 0; n < 2; ++n)
    {
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8 + 4 * n, 6);
        cairo_t* cr = cairo_create(image);
        cairo_set_source_rgba(cr, 0.2, 0.5 * n, 0.8, 0.75);
        cairo_rectangle(cr, 1, 1, 4, 3);
        cairo_fill(cr);
        cairo_destroy(cr);
        char name[32];
        std::snprintf(name, sizeof name, "bmp%05d.png", n);
        const cairo_status_t status = cairo_surface_write_to_png(image, (staging / name).c_str());
        cairo_surface_destroy(image);
        if (status != CAIRO_STATUS_SUCCESS) return false;
    }
    XjString error("");
    if (packFolder(staging.c_str(), kPackAudioAsIs, kPackIntoFolder, scratch.c_str(), false, &error, true) != 0)
        return false;
    writeSeed(seed, readFile(scratch / "Utility.db"));
    return true;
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
    if (!MasterPaneAccess(master).writeStackRamps((scratch / "ramps").c_str())) return 1;
    writeSeed(files / "ramps", selected(7, readFile(scratch / "ramps")));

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

    // The part's single-unit presets and a waveform bundle's metadata.
    const fs::path presets = seeds / "part_preset_files";
    rich->saveEffectPreset((scratch / "effect").c_str(), kPartRackBase);
    writeSeed(presets / "effect", selected(0, readFile(scratch / "effect")));
    rich->saveWavetablePreset(0, (scratch / "wavetable").c_str());
    writeSeed(presets / "wavetable", selected(1, readFile(scratch / "wavetable")));
    XjString granularity;
    rich->writeGranularityPreset(0, granularity);
    writeSeed(presets / "granularity", selected(2, granularity.getText()));
    XjString filterModule;
    SynthEngine::writeFilterModulePreset(kLayerBase + 300, filterModule, *rich);
    writeSeed(presets / "filter_module", selected(3, filterModule.getText()));
    writeSeed(presets / "bundle", selected(4, "<WaveformBundle wf0=\"a.stmwf\" wf1=\"b.stmwf\" />\n"));

    // Factory envelope shapes, as the pump and channel units store them.
    const fs::path shapes = seeds / "factory_envelope_shape";
    writeSeed(shapes / "channel", channelEnvelopeShapeText());
    for (int row = 0; row < kPumpShapeRows; row += 5)
        writeSeed(shapes / ("pump" + std::to_string(row)), pumpEnvelopeShapeText(row, 0));

    // A MIDI file's listing and dumps, each behind the converter's option byte.
    const fs::path listings = seeds / "midi_text_converter";
    const std::string midi = smallMidiFile();
    writeSeed(listings / "listing", selected(1 | 2, convertedText(midi, 2)));
    writeSeed(listings / "commented", selected(1 | 2 | 4, convertedText(midi, 2 | 4)));
    writeSeed(listings / "hex", selected(1, convertedText(midi, 0)));
    writeSeed(listings / "bytes", selected(2 | 4, midi));

    // Sample-library documents, each behind the target's kind byte.
    const fs::path documents = seeds / "sample_library_documents";
    SampledInstrument instrument;
    instrument.name = "Piano";
    writeSeed(documents / "instrument", selected(0, recordDocument(instrument)));
    DrumKit kit("Rock");
    kit.attributeText = "Style=Rock;";
    auto* reference = new DrumKitModuleWithNames();
    reference->moduleName = "Toms";
    reference->libraryName = "Drums";
    kit.modules.addRecord(reference, false);
    writeSeed(documents / "kit", selected(1, recordDocument(kit)));
    DrumKitKeymap keymap("Map");
    writeSeed(documents / "keymap", selected(2, recordDocument(keymap)));
    DrumKitModule module("Toms");
    writeSeed(documents / "module", selected(3, recordDocument(module)));
    DrumKitSession session("Session");
    writeSeed(documents / "session", selected(4, recordDocument(session)));
    LayerWithStackOfVelocities layer;
    writeSeed(documents / "layer", selected(5, recordDocument(layer)));

    // The editor's image archive.
    if (!writeImageArchive(scratch / "images", seeds / "image_archive_loader" / "Utility.db")) return 1;

    processor->setProcessing(false);
    processor->terminate();
    processor->release();
    return 0;
}
