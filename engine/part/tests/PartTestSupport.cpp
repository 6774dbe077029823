/*
 * Gives the part tests their shared plumbing: temporary folders, a ready-made part, patch reading,
 * note input and rendering. The folders are made during static initialisation, so the environment
 * already points at them when a test body starts. A typical test builds a part with makeTestPart,
 * feeds it values or a patch text, drains the deferred changes with settlePart, queues a note and
 * measures what renderLeft collects. Reading a patch leaves its mask set on the part.
 */
#include "engine/part/tests/PartTestSupport.h"

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace
{
// Every test of this executable sees fresh well-known folders, set before any code asks for them.
struct TempXdgFolders
{
    std::string root;
    TempXdgFolders()
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/nimbra-part-tests-XXXXXX";
        const char* made = mkdtemp(pattern);
        root = made != nullptr ? made : "/tmp";
        const std::string data = root + "/data", cache = root + "/cache";
        mkdir(data.c_str(), 0755);
        mkdir(cache.c_str(), 0755);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    }
};

TempXdgFolders& folders()
{
    // Built on first use, so a static initialiser in another source file may call makeTempFolder
    // before kFoldersReady is reached.
    static TempXdgFolders f;
    return f;
}

const bool kFoldersReady = (folders(), true);
} // namespace

std::string makeTempFolder(const char* name)
{
    const std::string path = folders().root + "/" + name;
    mkdir(path.c_str(), 0755);
    return path;
}

bool readPatchElement(SynthEngine& part, const std::string& text, int mask)
{
    XjString source(text.c_str());
    ObjectArchive archive(&source);
    ArchiveElement document, root;
    if (!archive.openForRead(document) || !document.nextChild(root)) return false;
    part.setLoadMask(mask);
    part.readArchiveLocked(root, 0, nullptr);
    archive.close();
    return true;
}

bool readPatchText(SynthEngine& part, const std::string& text, int mask)
{
    if (!readPatchElement(part, text, mask)) return false;
    settlePart(part);
    // Draining the parameters does not render, so a part left in state 2 is put back to 0 by hand
    // here.
    if (part.getLoadingState() == 2) part.setLoadingState(0);
    return true;
}

std::string firstDifference(const std::string& a, const std::string& b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    if (at == a.size() && at == b.size()) return {};
    // Shows up to 60 characters before the difference and 60 from it on: a difference at 100 gives
    // characters 40 to 159. As from never exceeds at, substr stays within both texts even when one
    // is a prefix of the other.
    const size_t from = at > 60 ? at - 60 : 0;
    return a.substr(from, 120) + "\n  vs\n" + b.substr(from, 120);
}

std::unique_ptr<SynthEngine> makeTestPart(float rate)
{
    auto part =
        std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
    part->setLoadMask(static_cast<int>(0xdfffffff));
    part->setSampleRate(rate);
    return part;
}

void settlePart(SynthEngine& part)
{
    // Runs the whole quotient plus two passes, which covers a remainder even if every parameter is
    // pending.
    for (int i = 0; i <= kPartParameterCount / XjEngine::kMaxAppliedPerDrain + 1; ++i)
        part.applyDeferredParameters();
}

std::vector<std::pair<int, float>> sineLayerValues()
{
    const int b = kLayerBase;
    return {{b + 196, 1.0f},         {b + 0, intToParam(1)}, {b + 1, 0.75f},          {b + 11, 0.5f},
            {b + 6, 0.5f},           {b + 7, 0.5f},          {b + 19, intToParam(2)}, {b + 9, intToParam(24)},
            {b + 12, intToParam(2)}, {2499, 0.75f},          {2496, intToParam(63)}};
}

void queueNoteOn(SynthEngine& part, int key, int velocity)
{
    Vst2::VstMidiEvent midi{};
    midi.type = Vst2::kVstMidiType;
    midi.byteSize = sizeof(midi);
    midi.midiData[0] = static_cast<char>(0x90);
    midi.midiData[1] = static_cast<char>(key);
    midi.midiData[2] = static_cast<char>(velocity);
    Vst2::VstEvent event;
    // VstEvent is the generic form of the MIDI event, so the bytes are copied across instead of
    // casting the pointer.
    std::memcpy(&event, &midi, sizeof(event));
    part.queueEvent(event, 0, nullptr);
}

std::vector<float> renderLeft(SynthEngine& part, int blocks)
{
    std::vector<float> out;
    XjAudioBufferStereoBundle bundle;
    for (int p = 0; p < blocks; ++p)
    {
        bundle.resizeAndClear(128);
        XjAudioBufferStereoBundle* list[1] = {&bundle};
        part.render(list, 128, 1, nullptr, 1.0f, 0.5f, 0, 0);
        // A pass may be split over several bundle blocks, and each contributes its own frameCount.
        for (int b = 0; b < bundle.blockCount(); ++b)
            out.insert(out.end(), bundle.block(b)->left(), bundle.block(b)->left() + bundle.block(b)->frameCount);
    }
    return out;
}

float peakOf(const std::vector<float>& signal)
{
    float p = 0.0f;
    for (float x : signal)
        p = std::max(p, std::fabs(x));
    return p;
}
