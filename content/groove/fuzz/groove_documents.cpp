// Feeds arbitrary text to the groove readers: as a groove category's suite document ("data.xml" of a
// suite whose loop folder holds a short clip), and as a groove pattern. Whatever they accept is then
// grooved, re-laid in a time signature and played for a few blocks by a loop oscillator.
#include "content/groove/EditGroup.h"
#include "content/groove/GrooveCategory.h"
#include "content/groove/GrooveSettings.h"
#include "content/groove/LoopSuite.h"
#include "content/groove/SlicedLoopOsc.h"
#include "foundation/ObjectArchive.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kClipFrames = 4096;

void putLittle(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

/** A 48 kHz mono 16-bit WAV of four clicks. */
std::string clickClip()
{
    std::string data;
    for (int i = 0; i < kClipFrames; ++i)
        putLittle(data, i % (kClipFrames / 4) == 0 ? 20000u : 0u, 2);
    std::string wav = "RIFF";
    putLittle(wav, static_cast<uint32_t>(36 + data.size()), 4);
    wav += "WAVEfmt ";
    putLittle(wav, 16, 4);
    putLittle(wav, 1, 2);
    putLittle(wav, 1, 2);
    putLittle(wav, 48000, 4);
    putLittle(wav, 96000, 4);
    putLittle(wav, 2, 2);
    putLittle(wav, 16, 2);
    wav += "data";
    putLittle(wav, static_cast<uint32_t>(data.size()), 4);
    return wav + data;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

/** The category folder: one suite "Suite" whose loop folder "Clicks" holds the clip. */
const std::filesystem::path& categoryFolder()
{
    static const std::filesystem::path folder = []
    {
        const auto root = std::filesystem::temp_directory_path() / ("nimbra-fuzz-groove-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "Suite" / "Clicks");
        writeFile(root / "Suite" / "Clicks" / "audio", clickClip());
        return root;
    }();
    return folder;
}

struct FixedClock : SequenceCallback
{
    int onSequenceEvent(int, int, int, int, int, int, float, float, float, const Loop*) override { return 0; }
    float getTempo() override { return 120.0f; }
};

/** Grooves loop with settings (templated by pattern when given) and plays it for a few blocks. */
void play(const Loop& loop, const SliceSequence* pattern)
{
    GrooveSettings settings;
    settings.grooveOn = 1.0f;
    settings.snapOn = 1.0f;
    settings.grid = 0.1f;
    settings.swing = 0.5f;
    settings.templateOn = pattern != nullptr ? 1.0f : 0.0f;
    settings.setSequence(pattern);
    if (loop.sequence != nullptr)
    {
        SliceSequence relaid(1);
        relaid.copyFrom(loop.sequence.get());
        const TimeSignatureChoice choice{1, 1};
        relaid.applyTimeSignatureVariant(&choice);
    }
    static_cast<void>(SlicedLoopOsc::computeGroovedSequence(settings, loop));

    EditGroupBundle bundle(1);
    SlicedLoopOsc osc(440.0f, 48000.0f, 0, 1);
    osc.setSampleRates(440.0f, 48000.0f);
    osc.setEditGroupBundle(&bundle);
    osc.reserve(loop);
    FixedClock clock;
    for (int mode = 0; mode < 3; ++mode)
    {
        if (!osc.startLoop(loop, 1.0f, 0, nullptr, &clock, 0, 1.0f, &settings, mode, mode == 1, mode == 2)) continue;
        float left[512];
        float right[512];
        for (int block = 0; block < 8; ++block)
            osc.renderBlock(left, right, 512, 0);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    // The text as a groove pattern (the first "SLICESEQ" root), used as the groove template below.
    std::unique_ptr<SliceSequence> pattern;
    {
        XjString source(text.c_str());
        ObjectArchive archive(&source);
        ArchiveElement document;
        if (archive.openForRead(document))
        {
            ArchiveElement root;
            while (pattern == nullptr && document.nextChild(root))
                if (root.name.compare("SLICESEQ") == 0)
                {
                    auto read = std::make_unique<SliceSequence>(1);
                    if (read->read(root, false, 120.0f)) pattern = std::move(read);
                }
            archive.close();
        }
    }

    // The text as the suite's document, read through the category.
    const std::filesystem::path& folder = categoryFolder();
    writeFile(folder / "Suite" / "data.xml", text);
    GrooveCategory category(folder.c_str());
    if (LoopSuite* suite = category.findOrLoadSuite("Suite", false))
    {
        suite->preloadAllLoops();
        for (int i = 0; i < suite->getLoopCount() && i < 4; ++i)
            if (const Loop* loop = suite->getLoop(i)) play(*loop, pattern.get());
    }
    return 0;
}
