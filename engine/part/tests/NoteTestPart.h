#pragma once

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/XjEngineCB.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

/** A part that records its program selections. */
class NoteTestPart : public SynthEngine
{
public:
    NoteTestPart() : SynthEngine(nullptr, 16, kPartParameterCount, true, kModEnvelope2Base, false, 4) {}
    void selectProgram(int program) override { selected.push_back(program); }
    std::vector<int> selected;
};

/** A host whose tempo the test sets. */
class TempoHost : public XjEngineCB
{
public:
    float tempo = 120.0f;
    float getTempo() override { return tempo; }
    void getTimeSignature(int& n, int& d) override { n = d = 4; }
    double getTransport(XjHostTransport& t, float) override
    {
        t.tempo = tempo;
        return 0.0;
    }
    void paramTitlesChanged() override {}
    void latencyChanged() override {}
};

/**
    Layer A as a sine (the other layers off) with a short envelope, centred pan and
    tune, open filter, no key or octave shift; engine gain 0.75, polyphony 64.
*/
inline void setUpSineLayers(SynthEngine& part)
{
    for (int layer = 0; layer < 4; ++layer)
    {
        const int b = kLayerBase + kLayerStride * layer;
        part.setParameter(b + 196, layer == 0 ? 1.0f : 0.0f); // only layer A sounds
        part.setParameter(b + 0, intToParam(1));              // sine
        part.setParameter(b + 1, 0.75f);                      // level
        part.setParameter(b + 11, 0.5f);                      // pan
        part.setParameter(b + 6, 0.5f);                       // coarse tune centred
        part.setParameter(b + 7, 0.5f);                       // fine tune centred
        part.setParameter(b + 19, intToParam(2));             // key tracking
        part.setParameter(b + 9, intToParam(24));             // no semitone shift
        part.setParameter(b + 303, 1.0f);                     // cutoff open
        Stage8* amp = part.getLayer(layer).getEnvelopeShape(0);
        amp->setPointCount(3);
        const float levels[] = {0.0f, 1.0f, 1.0f, 0.0f};
        const float times[] = {0.0f, 0.0001f, 0.0002f, 0.0004f};
        for (int i = 0; i <= 3; ++i)
        {
            amp->setTime(i, times[i]);
            amp->setLevel(i, levels[i]);
        }
    }
    part.setParameter(kLayerBase + 12, intToParam(2)); // octave step 2: no octave shift
    part.setParameter(2499, 0.75f);                    // engine gain
    part.setParameter(2496, intToParam(63));           // polyphony
    part.setParameter(2526, intToParam(3));            // time scale "Normal": the part runs at the host's tempo
}

/** A MIDI event at frame; tag goes where the part keeps a queued event's originator tag. */
inline Vst2::VstEvent makeMidiEvent(int status, int data1, int data2, int frame = 0, int tag = 0)
{
    Vst2::VstMidiEvent m{};
    m.type = Vst2::kVstMidiType;
    m.byteSize = sizeof(m);
    m.deltaFrames = frame;
    m.midiData[0] = static_cast<char>(status);
    m.midiData[1] = static_cast<char>(data1);
    m.midiData[2] = static_cast<char>(data2);
    m.reserved2 = static_cast<char>(tag);
    Vst2::VstEvent event;
    std::memcpy(&event, &m, sizeof(event));
    return event;
}

/** Renders one host block of frames into bundle and, when out is given, appends its left channel. */
inline void renderPart(SynthEngine& part, XjAudioBufferStereoBundle& bundle, int frames,
                       std::vector<float>* out = nullptr)
{
    bundle.resizeAndClear(frames);
    XjAudioBufferStereoBundle* list[1] = {&bundle};
    part.render(list, frames, 1, nullptr, 1.0f, 0.5f, 0, 0);
    if (out == nullptr) return;
    for (int b = 0; b < bundle.blockCount(); ++b)
    {
        const XjAudioBuffer* block = bundle.block(b);
        out->insert(out->end(), block->left(), block->left() + block->frameCount);
    }
}

/**
    A part with layer A as a sine (other layers off), short envelopes, open filter,
    no key shift, rendered at 44.1 kHz; helpers send MIDI straight to the event
    handler or through the queue.
*/
class NoteFixture : public ::testing::Test
{
protected:
    static constexpr float kRate = 44100.0f;

    void SetUp() override
    {
        part = std::make_unique<NoteTestPart>();
        part->setSampleRate(kRate);
        setUpSineLayers(*part);
        render(128); // applies the parameters
    }

    void set(int id, float value) { part->setParameter(id, value); }

    static Vst2::VstEvent midi(int status, int data1, int data2, int frame = 0, int tag = 0)
    {
        return makeMidiEvent(status, data1, data2, frame, tag);
    }
    /** Straight to the event handler (as the render delivers it). */
    int send(int status, int data1, int data2, int frame = 0, int tag = 0)
    {
        return part->pe(midi(status, data1, data2, frame, tag), 0, 1);
    }
    void queue(int status, int data1, int data2, int frame = 0)
    {
        part->queueEvent(midi(status, data1, data2, frame), 0, nullptr);
    }

    void render(int frames, std::vector<float>* out = nullptr) { renderPart(*part, bundle, frames, out); }

    /** The sounding notes, oldest first. */
    std::vector<XjLayeredNote*> notes() const
    {
        std::vector<XjLayeredNote*> list;
        for (auto* n = part->firstSoundingNote(); n != nullptr; n = static_cast<XjLayeredNote*>(n->next))
            list.push_back(n);
        return list;
    }
    XjLayeredNote* find(int key) const
    {
        for (auto* n : notes())
            if (n->noteId == key) return n;
        return nullptr;
    }

    std::unique_ptr<NoteTestPart> part;
    XjAudioBufferStereoBundle bundle;
};
