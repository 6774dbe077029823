/*
 * Test doubles and helpers for driving a master engine without real parts or a real learn table.
 * Events reach a TonePart through processEvents, which queues them, and the next render plays the
 * queue at each event's frame offset, adds the sound to the bundle and empties the queue.
 * FakeLearnTable keeps its NRPN selection between calls and logs what it parses, captures and
 * applies, so tests can compare the logs with what they sent. The remaining helpers supply output
 * buffers, an initialised product master and temporary XDG folders.
 */
#include "plugin/tests/MasterTestSupport.h"

#include "dsp/XjAudioBuffer.h"
#include "plugin/KestrinMasterEngine.h"
#include "foundation/ObjectArchive.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

TonePart::TonePart() : XjEngine(nullptr, 1, 2936)
{
    // With this room reserved, push_back allocates nothing until a vector exceeds 8192 events.
    // pending is emptied by each render, while received keeps growing over the part's life.
    pending.reserve(8192);
    received.reserve(8192);
}

double TonePart::keyFrequency(int key)
{
    // Equal temperament around key 69 at 440 Hz: key 81 gives 880 and key 57 gives 220.
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

int TonePart::processEvents(const Vst2::VstEvents* events)
{
    for (int i = 0; i < events->numEvents; ++i)
    {
        const Vst2::VstEvent* event = Vst2::eventSlots(*events)[i];
        // The cast below is valid only for MIDI events, so other types are skipped first.
        if (event->type != Vst2::kVstMidiType) continue;
        const auto& midi = *reinterpret_cast<const Vst2::VstMidiEvent*>(event);
        const Received r{static_cast<unsigned char>(midi.midiData[0]),
                         static_cast<unsigned char>(midi.midiData[1]),
                         static_cast<unsigned char>(midi.midiData[2]), midi.deltaFrames};
        // Logged before the channel filter, so received also shows events that this part does not
        // play.
        received.push_back(r);
        // The low four bits of the status are the channel: 0x93 is a note-on for channel 3. A
        // negative channel accepts them all.
        if (channel >= 0 && (r.status & 0x0F) != channel) continue;
        pending.push_back(r);
    }
    return 1;
}

int TonePart::render(XjAudioBufferStereoBundle** bundles, int frames, int, void*, float gain, float, int, int)
{
    ++renderCount;
    lastGain = gain;
    XjAudioBufferStereoBundle& bundle = **bundles;
    const double rate = getSampleRate();
    // Counts across all blocks of the bundle, because event offsets are relative to the start of
    // the render and not to a block.
    int frame = 0;
    for (int b = 0; b < bundle.blockCount(); ++b)
    {
        XjAudioBuffer& block = *bundle.block(b);
        for (uint32_t j = 0; j < block.frameCount; ++j, ++frame)
        {
            for (const Received& r : pending)
            {
                if (r.frame != frame) continue;
                const int kind = r.status & 0xF0;
                // A note-on with velocity 0 fails this test and falls through to the release
                // branch, as MIDI defines it. Only the newest key is held: after 60 then 64,
                // releasing 60 changes nothing and 64 sounds on.
                if (kind == 0x90 && r.d2 > 0)
                {
                    heldKey = r.d1;
                    phase = 0.0;
                }
                else if ((kind == 0x80 || kind == 0x90) && r.d1 == heldKey)
                    heldKey = -1;
            }
            float sample = 0.0f;
            if (dcMode)
                sample = 1.0f;
            else if (heldKey >= 0)
            {
                sample = static_cast<float>(std::sin(phase));
                phase += 2.0 * M_PI * keyFrequency(heldKey) / rate;
            }
            // Added and not assigned, so whatever the bundle already holds is kept and several
            // parts can sum into it.
            block.left()[j] += sample * gain;
            block.right()[j] += sample * gain;
        }
    }
    // Events whose offset lies beyond the rendered frames are dropped here too, not carried into
    // the next render.
    pending.clear();
    framesRendered += frames;
    return 0;
}

const char* TonePart::getParameterName(int id, XjString& text)
{
    text = "";
    if (id < 10)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "Name%d", id);
        text = buffer;
    }
    return text.getText();
}

void TonePart::archiveContents(ArchiveElement& archive, int, bool writing, void*)
{
    XjString tag;
    if (!writing && archive.getAttribute("tag", tag)) readTags.push_back(tag.getText());
}

void TonePart::readLayerElement(ArchiveElement& element, int layer)
{
    XjString tag;
    element.getAttribute("tag", tag);
    // Unlike archiveContents, this adds an entry whether or not the tag was found; tag "Lead" on
    // layer 2 gives "2:Lead".
    readTags.push_back(std::to_string(layer) + ":" + tag.getText());
}

//==============================================================================
void FakeLearnTable::parseController(int channel, int d1, int d2, bool mpeEnabled, LearnControllerParse& out)
{
    (void)channel;
    out.number = d1;
    out.value = d2;
    // A small NRPN parser: 99 then 98 select, 6 and 38 carry the 14-bit value.
    if (d1 == 99)
    {
        nrpnMsb = d2;
        out.processIt = false;
    }
    else if (d1 == 98)
    {
        nrpnLsb = d2;
        out.processIt = false;
    }
    else if (d1 == 6 && nrpnMsb >= 0 && nrpnLsb < 0)
        out.processIt = false;
    else if (d1 == 38 && nrpnMsb >= 0 && nrpnLsb >= 0)
    {
        // Selecting with 99 = 1 and 98 = 5 makes this 1 * 128 + 5 = 133. The selection is shared
        // by all channels and stays until another 99 or 98 arrives.
        out.nrpn = nrpnMsb * 128 + nrpnLsb;
        out.number = out.nrpn;
        out.value = d2;
        out.fourteenBit = true;
    }
    else if (d1 == 6 && nrpnMsb >= 0)
        out.processIt = false;
    // RPN 0 and 6 by a simple convention of this fake: controllers 100/101 carry MPE messages.
    if (mpeEnabled && (d1 == 100 || d1 == 101))
    {
        out.mpeConfiguration = true;
        out.number = d1 == 100 ? 0 : 6;
    }
    // Logged after the rewriting above, so a completed NRPN appears as 133 and not as 38; messages
    // with processIt false are logged as well.
    parsedNumbers.push_back(out.number);
}

bool FakeLearnTable::capture(int channel, int d1, int kind, int, bool)
{
    // One armed learn takes one event: waiting is cleared on capture, so the next event is turned
    // away until a test arms it again.
    if (!waiting) return false;
    waiting = false;
    learns.push_back({kind, channel, d1});
    return true;
}

bool FakeLearnTable::applyControllerInput(int channel, int d1, int value, int kind, bool)
{
    // The first match ends the search, so duplicate learns still record the value once.
    for (const Learn& learn : learns)
        if (learn.kind == kind && learn.channel == channel && learn.d1 == d1)
        {
            applied.push_back(value);
            return true;
        }
    return false;
}

//==============================================================================
OutputPairs::OutputPairs(int frames) : data(18, std::vector<float>(static_cast<size_t>(frames), 0.0f))
{
    // The pointers refer to this object's own vectors and hold only while no channel is resized.
    for (auto& channel : data)
        ptrs.push_back(channel.data());
}

float OutputPairs::peak(int pair, int from, int to) const
{
    // A negative end means the whole buffer. Pair 3 reads channels 6 and 7, and an empty range
    // yields 0.
    if (to < 0) to = static_cast<int>(data[0].size());
    float p = 0.0f;
    for (int side = 0; side < 2; ++side)
        for (int i = from; i < to; ++i)
            p = std::max(p, std::fabs(data[2 * pair + side][static_cast<size_t>(i)]));
    return p;
}

std::unique_ptr<KestrinMasterEngine> newProductMaster(float rate)
{
    auto master = std::make_unique<KestrinMasterEngine>(nullptr);
    master->initialize(nullptr);
    master->setSampleRate(rate);
    return master;
}

void useFreshXdgFolders()
{
    // Static, so it is seeded once per process and repeated calls draw new folder names.
    static std::mt19937 random(std::random_device{}());
    const auto base = std::filesystem::temp_directory_path() /
                      ("nimbra-plugin-test-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(base / "data");
    std::filesystem::create_directories(base / "cache");
    // The final 1 makes setenv replace a value inherited from the environment.
    setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (base / "cache").c_str(), 1);
}

namespace
{
/** Every test of this program runs with its own XDG folders (preferences included). */
struct FreshXdgAtStart
{
    // Runs during static initialisation, so the variables are in place before main starts the
    // tests.
    FreshXdgAtStart() { useFreshXdgFolders(); }
} freshXdgAtStart;
} // namespace
