/*
 * Brings host events and transport into the engine and renders its blocks into the host's
 * channels. processEvents queues copies of the events; dispatchQueuedEvents later pops those that
 * are due and passes them to processEvent. setTransport and updateHostTransport both fill the
 * shared transport and report a tempo that moved by at least 0.001. Without a host callback, tempo
 * is 120 and the time signature 4/4.
 */
#include "engine/part/XjEngine.h"

#include "engine/part/XjEngineCB.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/HotPath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int XjEngine::processEvents(const Vst2::VstEvents* events)
{
    if (events == nullptr) return 1;
    for (int i = 0; i < events->numEvents; ++i)
    {
        const Vst2::VstEvent* event = Vst2::eventSlots(*events)[i];
        if (event == nullptr) continue;
        // The host owns the event, so the source tag is cleared in a copy and not in the host's
        // memory.
        Vst2::VstEvent copy;
        std::memcpy(&copy, event, sizeof(copy));
        if (copy.type == Vst2::kVstMidiType)
            reinterpret_cast<Vst2::VstMidiEvent*>(&copy)->reserved2 = 0; // host events carry source tag 0
        eventQueue.push(copy, 0, nullptr);
    }
    return 1;
}

int XjEngine::processEvent(const Vst2::VstEvent&, int)
{
    return 1;
}

NIMBRA_HOT_PATH int XjEngine::dispatchQueuedEvents(int advanceFrames)
{
    Vst2::VstEvent event;
    int lateness = 0;
    // Only this pop advances the queue by the block's frames; with nothing due, the colder loop is
    // not entered.
    if (eventQueue.popDue(event, advanceFrames, lateness) == 0) return 1;
    processDueEvents(event, lateness);
    return 1;
}

NIMBRA_COLD_PATH void XjEngine::processDueEvents(Vst2::VstEvent& event, int lateness)
{
    bool noteOnAccepted = false;
    // The first event was already popped by the caller. Later pops advance by 0, or the same
    // frames would count twice.
    do
    {
        const int accepted = processEvent(event, lateness);
        if (event.type == Vst2::kVstMidiType && accepted != 0)
        {
            const auto& midi = *reinterpret_cast<const Vst2::VstMidiEvent*>(&event);
            // The mask drops the channel, so 0x93 with velocity 64 counts; velocity 0 is a note
            // off in MIDI. However many notes match, onNoteOnDispatched runs once, after the last
            // event.
            if ((static_cast<unsigned char>(midi.midiData[0]) & 0xF0) == 0x90 && midi.midiData[2] > 0)
                noteOnAccepted = true;
        }
    } while (eventQueue.popDue(event, 0, lateness) != 0);
    if (noteOnAccepted) onNoteOnDispatched(-1);
}

void XjEngine::processReplacing(float** inputs, float** outputs, int frames)
{
    (void)inputs;
    if (frames > kMaxBlockFrames) frames = kMaxBlockFrames;
    const int pairs = std::min(getOutputPairCount(), static_cast<int>(kOutputBundles));
    // Without bundles there is nothing to render into, so the connected channels get silence.
    if (outputBundles[0] == nullptr)
    {
        for (int c = 0; c < 2 * pairs; ++c)
            if (outputs[c] != nullptr) std::fill(outputs[c], outputs[c] + frames, 0.0f);
        return;
    }
    // Only the first pairs entries are filled, so render must not use more than that.
    XjAudioBufferStereoBundle* bundles[kOutputBundles];
    for (int i = 0; i < pairs; ++i)
    {
        outputBundles[i]->resizeAndClear(frames);
        bundles[i] = outputBundles[i].get();
    }
    render(bundles, frames, 1, nullptr, 1.0f, 0.5f, 0, 0);
    for (int i = 0; i < pairs; ++i)
    {
        float* pair[2] = {outputs[2 * i], outputs[2 * i + 1]};
        int channels = 0, lastFrames = 0;
        bundles[i]->copyToChannels(pair, &channels, &lastFrames);
    }
}

void XjEngine::setSampleRate(float rate)
{
    // Stored first, so that selecting the program again works with the new rate.
    sampleRate = rate;
    selectProgram(currentProgram);
}

void XjEngine::getTimeSignature(int& numerator, int& denominator)
{
    numerator = 4;
    denominator = 4;
    if (hostCallback != nullptr) hostCallback->getTimeSignature(numerator, denominator);
}

NIMBRA_HOT_PATH float XjEngine::getTempo()
{
    if (hostCallback == nullptr) return 120.0f;
    const float tempo = hostCallback->getTempo();
    // A host reporting 0 gives 10, which keeps divisions by the tempo finite.
    return tempo < 10.0f ? 10.0f : tempo;
}

void XjEngine::setTransport(int samplesToNextBeat, int samplesToNextBar, int samplesPerBeat,
                            int samplesPerBar, float tempo, float songPosition)
{
    const float previous = transport.tempo;
    transport.samplesToNextBeat = samplesToNextBeat;
    transport.samplesToNextBar = samplesToNextBar;
    transport.samplesPerBeat = samplesPerBeat;
    transport.samplesPerBar = samplesPerBar;
    transport.tempo = tempo;
    transport.songPosition = songPosition;
    transportValid = 1;
    // Comes last, so the handler finds the whole new transport in place.
    if (std::fabs(tempo - previous) >= 0.001f) onTempoChanged(tempo);
}

void XjEngine::updateHostTransport(int frames, float speed)
{
    const float previousTempo = transportValid != 0 ? transport.tempo : 120.0f;
    transport.blockFrames = frames;
    transport.tempo = 120.0f;
    transport.hostSamplesToNextBeat = 0;

    XjHostTransport host;
    double position = transport.songPosition;
    bool playing = false;
    if (hostCallback != nullptr)
    {
        position = hostCallback->getTransport(host, speed);
        transport.tempo = host.tempo < 10.0f ? 10.0f : host.tempo;
        playing = host.playing;
    }
    transportValid = 1;
    // The factor just under 60 and the truncating cast give 22049 at 120 BPM and 44100 Hz.
    transport.samplesPerBeat = static_cast<int>(59.999996f / transport.tempo * sampleRate);

    if (playing)
    {
        transport.samplesToNextBeat = host.samplesToNextBeat;
        transport.samplesToNextBar = host.samplesToNextBar;
        transport.samplesPerBar = host.samplesPerBar;
        transport.hostSamplesToNextBeat = host.samplesToNextBeat;
        transport.songPosition = static_cast<float>(position);
        if (transport.stopped == 1) onTransportStateChanged(0);
        transport.stopped = 0;
    }
    else
    {
        // While stopped, the counters run on by themselves. With 22049 samples per beat, 100 left
        // and a block of 256, -156 wraps to 21893. A bar of 88196 that passes its end in the same
        // block becomes 88196 + 21893 - 22049 = 88040, so bar and beat stay aligned.
        transport.samplesToNextBeat -= frames;
        if (transport.samplesToNextBeat < 0) transport.samplesToNextBeat += transport.samplesPerBeat;
        if (transport.samplesPerBeat > 0)
            transport.songPosition +=
                static_cast<float>(frames) / static_cast<float>(transport.samplesPerBeat);
        transport.samplesToNextBar -= frames;
        if (transport.samplesToNextBar < 0)
            transport.samplesToNextBar =
                transport.samplesPerBar + transport.samplesToNextBeat - transport.samplesPerBeat;
        if (transport.stopped == 0) onTransportStateChanged(1);
        transport.stopped = 1;
    }
    // With no host callback this is the song position from before the block's advance.
    transport.lastPosition = position;
    transport.lastSamplesToNextBeat = transport.hostSamplesToNextBeat;
    if (std::fabs(transport.tempo - previousTempo) >= 0.001f) onTempoChanged(transport.tempo);
}

void XjEngine::notifyParameterTitlesChanged()
{
    if (hostCallback != nullptr) hostCallback->paramTitlesChanged();
}

void XjEngine::notifyLatencyChanged()
{
    if (hostCallback != nullptr) hostCallback->latencyChanged();
}

int XjEngine::canDo(const char* text) const
{
    if (text == nullptr) return -1;
    if (std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0 ||
        std::strcmp(text, "receiveVstTimeInfo") == 0)
        return 1;
    // In VST2 terms -1 means not supported; unknown texts get it too.
    return -1;
}
