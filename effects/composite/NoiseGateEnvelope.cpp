/*
 * Times a stored envelope shape for a sample rate and renders it block by block. loadShape turns
 * point times into segment lengths in samples, and start hands the shape to the envelope, so the
 * constructor calls them in that order and a caller of loadShape must do the same.
 */
#include "effects/composite/NoiseGateEnvelope.h"

#include "engine/modulation/Stage8.h"
#include "engine/modulation/Stage8Envelope.h"
#include "engine/modulation/Stage8FactoryShapes.h"

#include <algorithm>

NoiseGateEnvelope::NoiseGateEnvelope()
    : shape(std::make_unique<Stage8>(8)), envelope(std::make_unique<Stage8Envelope>())
{
    loadShape(44100.0f);
    start();
}

NoiseGateEnvelope::~NoiseGateEnvelope() = default;

void NoiseGateEnvelope::loadShape(float sampleRate)
{
    Stage8 read(8);
    // A text that does not parse leaves the reset four-segment list.
    readFactoryEnvelopeShape(channelEnvelopeShapeText(), read);
    read.loop = 0;
    *shape = read;
    const int count = shape->segmentCount;
    shape->times[0] = 0.0f;
    // Point i + 1 lies time x 100 seconds after the start (a fixed 60 beats per minute).
    int ends[Stage8::kMaxSegments] = {};
    for (int i = 0; i < count; ++i)
        ends[i] = int(sampleRate * shape->times[i + 1] * 100.0f);
    // Turns end positions into lengths, from the back so that ends[i - 1] is still a position when
    // it is subtracted: ends of 100 and 300 samples become lengths of 100 and 200.
    for (int i = count - 1; i >= 1; --i)
        ends[i] -= ends[i - 1];
    for (int i = 0; i < count; ++i)
        shape->setLength(i, std::max(ends[i], 0));
}

void NoiseGateEnvelope::start()
{
    envelope->load(*shape, shape->loop, 0, 0.0f, 0, 0, 120.0f, 1);
}

void NoiseGateEnvelope::render(int frames, int gate, float* values, int* ended)
{
    int event = 0, firstEvent = 0, resting = 0;
    envelope->renderBlock(std::clamp(frames, 0, kMaxFrames), gate, values, ended, event, firstEvent, resting);
}

int NoiseGateEnvelope::segmentLength(int k) const
{
    return k >= 0 && k < shape->segmentCount ? shape->getLength(k) : 0;
}
