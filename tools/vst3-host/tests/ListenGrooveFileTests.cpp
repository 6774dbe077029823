// Groove content read from files a user brings, heard through the host: a loop whose audio is a WAV
// of 14 channels or without a stated rate plays its slices on their steps, and a MIDI file taken as the
// arpeggiator's groove lock moves the arpeggio's steps to the file's onsets, also with system common
// messages in its track. Both before and after the state is saved and restored into a fresh instance.

#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/ListeningCases.h"
#include "tools/vst3-host/tests/ListeningSupport.h"

#include "content/groove/LayerGroove.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MultiSinePatch.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Steinberg;

namespace grooveFileListening
{
constexpr int kClickFrames = 4096;
constexpr int kTicksPerQuarter = 4608;
constexpr int kEighth = kTicksPerQuarter / 2;

/** A folder of this test's own, removed with it. */
struct Folder
{
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("nimbra-groove-files-" + std::to_string(::getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() { std::filesystem::remove_all(path); }
};

/**
    Four slices of a click each, on every one of channels channels, written by sox as a 16-bit WAV at
    rate; with rateZero the file's stated rate is then rewritten as 0.
*/
std::filesystem::path writeClicks(const std::filesystem::path& folder, const char* name, int channels, int rate,
                                  bool rateZero)
{
    std::vector<float> samples(static_cast<size_t>(4 * kClickFrames * channels), 0.0f);
    for (int s = 0; s < 4; ++s)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<size_t>(s * kClickFrames * channels + c)] = 0.9f;
    const std::filesystem::path raw = folder / (std::string(name) + ".f32");
    const std::filesystem::path wav = folder / (std::string(name) + ".wav");
    FILE* f = std::fopen(raw.c_str(), "wb");
    if (f == nullptr) return {};
    std::fwrite(samples.data(), sizeof(float), samples.size(), f);
    std::fclose(f);
    const std::string command = "sox -t f32 -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " '" +
                                raw.string() + "' -D -b 16 '" + wav.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    if (rateZero)
    {
        // sox puts "fmt " first: its rate and byte rate lie at bytes 24 to 31.
        FILE* w = std::fopen(wav.c_str(), "r+b");
        if (w == nullptr) return {};
        std::fseek(w, 24, SEEK_SET);
        for (int i = 0; i < 8; ++i)
            std::fputc(0, w);
        std::fclose(w);
    }
    return wav;
}

/** The four click slices played in eighths over one 2/4 bar. */
std::unique_ptr<Loop> clickLoop()
{
    auto loop = std::make_unique<Loop>();
    for (int s = 0; s < 4; ++s)
    {
        LoopSlice slice;
        slice.begin = s * kClickFrames;
        slice.end = slice.begin + kClickFrames;
        loop->slices.push_back(slice);
    }
    const int begins[5] = {0, kEighth, 2 * kEighth, 3 * kEighth, 4 * kEighth};
    const int ends[4] = {kEighth, 2 * kEighth, 3 * kEighth, 4 * kEighth};
    const int slices[4] = {0, 1, 2, 3};
    loop->sequence = SliceSequence::fromArrays(begins, ends, slices, 4, kTicksPerQuarter, 120.0f, 2, 4);
    return loop;
}
} // namespace grooveFileListening

using namespace grooveFileListening;
using Vst3GrooveFiles = PluginTest;

TEST_F(Vst3GrooveFiles, LoopsOfFourteenChannelsOrWithoutAStatedRatePlayTheirSlicesOnTheirSteps)
{
    Folder folder;
    struct Case
    {
        const char* name;
        int channels;
        int rate;
        bool rateZero;
    };
    const Case cases[] = {{"14 channels", 14, 48000, false}, {"no stated rate", 1, 44100, true}, {"stereo", 2, 48000, false}};
    constexpr int kCases = 3;
    std::filesystem::path wavs[kCases];
    for (int i = 0; i < kCases; ++i)
    {
        wavs[i] = writeClicks(folder.path, cases[i].name, cases[i].channels, cases[i].rate, cases[i].rateZero);
        ASSERT_FALSE(wavs[i].empty()) << "sox could not write " << cases[i].name;
    }

    bool made = true;
    Vst3HostPlugin started(*context);
    ASSERT_TRUE(startWithMulti(started, [&](KestrinMasterEngine& master)
    {
        for (int i = 0; i < kCases; ++i)
        {
            auto& part = *static_cast<KestrinEngine*>(master.getPart(i));
            makeSinePatch(part);
            int code = -1;
            std::unique_ptr<LayerGroove> groove = LayerGroove::create(0, XjString(wavs[i].c_str()), *clickLoop(), &code);
            made = made && groove != nullptr && code == 0;
            if (groove != nullptr) part.setLayerGroove(std::move(groove));
        }
    }));
    ASSERT_TRUE(made) << "a groove could not be made of its file";
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(started, restored));
    settleAfterLoad(started);
    settleAfterLoad(restored);

    const size_t step = static_cast<size_t>(0.25 * kListenRate); // an eighth at 120 BPM
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < kCases; ++i)
        {
            const std::string where = std::string(cases[i].name) + (pass == 0 ? "" : ", restored");
            const std::vector<float> audio = playHeldKey(pass == 0 ? started : restored, i, 120.0, 4 * step + step / 2);
            const std::vector<size_t> clicks = clickOnsets(audio);
            ASSERT_EQ(clicks.size(), 5u) << where << ": four steps and the loop's return";
            EXPECT_LE(clicks[0], 128u) << where << ": the first step starts with the note";
            for (size_t k = 1; k < clicks.size(); ++k)
                EXPECT_NEAR(static_cast<double>(clicks[k] - clicks[0]), static_cast<double>(k * step), 1.0)
                    << where << ", step " << k;
        }
}

TEST_F(Vst3GrooveFiles, AMidiFileTakenAsTheGrooveLockMovesTheArpeggioToItsOnsets)
{
    // csvmidi writes one bar of swung eighths at 480 ticks a quarter: onsets at 0 and 2/3 of every beat.
    Folder folder;
    std::string csv = "0, 0, Header, 0, 1, 480\n1, 0, Start_track\n1, 0, Tempo, 500000\n"
                      "1, 0, Time_signature, 4, 2, 24, 8\n";
    for (int k = 0; k < 8; ++k)
    {
        const int on = 480 * (k / 2) + (k % 2 == 0 ? 0 : 320);
        const int off = k % 2 == 0 ? on + 320 : 480 * (k / 2 + 1);
        csv += "1, " + std::to_string(on) + ", Note_on_c, 0, 36, 100\n";
        csv += "1, " + std::to_string(off) + ", Note_off_c, 0, 36, 0\n";
    }
    csv += "1, 1920, End_track\n0, 0, End_of_file\n";
    const std::filesystem::path text = folder.path / "swing.csv";
    const std::filesystem::path mid = folder.path / "swing.mid";
    const std::filesystem::path notMidi = folder.path / "notes.txt";
    std::ofstream(text) << csv;
    std::ofstream(notMidi) << "not a MIDI file";
    ASSERT_EQ(std::system(("csvmidi '" + text.string() + "' '" + mid.string() + "' 2>/dev/null").c_str()), 0)
        << "csvmidi (package midicsv) is needed";
    // The same file with system common messages at the start of its track: a song position, a song
    // select and a time code quarter frame, each with its data bytes.
    const std::filesystem::path common = folder.path / "swing-common.mid";
    {
        std::ifstream in(mid, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::vector<char> messages = {0x00, char(0xF2), 0x10, 0x20, 0x00, char(0xF3), 0x05, 0x00, char(0xF1), 0x41};
        ASSERT_GE(bytes.size(), 22u);
        ASSERT_EQ(std::string(bytes.data() + 14, 4), "MTrk");
        uint32_t length = 0;
        for (int k = 0; k < 4; ++k)
            length = length << 8 | uint8_t(bytes[size_t(18 + k)]);
        length += uint32_t(messages.size());
        for (int k = 0; k < 4; ++k)
            bytes[size_t(18 + k)] = char(length >> (24 - 8 * k));
        bytes.insert(bytes.begin() + 22, messages.begin(), messages.end());
        std::ofstream(common, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }

    // The first part plays the straight arpeggio; part 1 takes the file as its groove lock; part 2 is given a file
    // that is not MIDI and stays straight; part 3 takes the file with system common messages.
    int imported = -1, refused = -1, importedCommon = -1;
    const MultiSetup setup = [&](KestrinMasterEngine& master)
    {
        for (int i = 0; i < 4; ++i)
        {
            auto& part = *static_cast<KestrinEngine*>(master.getPart(i));
            makeSinePatch(part);
            part.setParameter(2694, intToParam(1));  // Up
            part.setParameter(2695, intToParam(3));  // eighth notes
            part.setParameter(2696, intToParam(8));  // eight steps
            part.setParameter(2697, 0.25f);          // a quarter of each step sounds
            part.setParameter(2704, 1.0f);           // on
            if (i == 1) imported = part.importArpFeelGroove(XjString(mid.c_str()));
            if (i == 2) refused = part.importArpFeelGroove(XjString(notMidi.c_str()));
            if (i == 3) importedCommon = part.importArpFeelGroove(XjString(common.c_str()));
        }
    };
    std::vector<ListenSlot> slots(4);
    for (int i = 0; i < 4; ++i)
        slots[static_cast<size_t>(i)].channel = i;

    Vst3HostPlugin played(*context);
    Vst3HostPlugin restored(*context);
    BeforeAfter heard;
    ASSERT_TRUE(playBeforeAndAfter(played, restored, setup, slots, 376 * kListenBlock, 390 * kListenBlock, heard));
    EXPECT_EQ(imported, 1);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(importedCommon, 1);

    constexpr size_t kStep = 12000; // an eighth at 120 BPM
    const size_t offbeatDelay[4] = {0, 4000, 0, 4000};
    for (int i = 0; i < 4; ++i)
        for (int pass = 0; pass < 2; ++pass)
        {
            const std::vector<float> audio = monoMix((pass == 0 ? heard.before : heard.after)[static_cast<size_t>(i)]);
            const size_t first = onsetNear(audio, 0, 0, kStep / 4);
            ASSERT_LT(first, kStep / 4) << "part " << i;
            for (size_t k = 1; k < 16; ++k)
            {
                const size_t expected = k * kStep + (k % 2 == 1 ? offbeatDelay[i] : 0) + first;
                EXPECT_NEAR(static_cast<double>(onsetNear(audio, expected, kStep / 4, kStep / 4)),
                            static_cast<double>(expected), 160.0)
                    << "part " << i << " step " << k << (pass == 0 ? " before" : " after");
            }
        }
}
