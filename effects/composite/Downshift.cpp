/*
 * Lowers the input by an octave: process writes it into a ring one chunk long and reads that ring
 * at half speed. Two heads take turns, each sounding over the first half of the chunk and fading
 * as the other starts. A pending resync moves the write and read positions together, so that
 * reading stays at half the written distance.
 */
#include "effects/composite/Downshift.h"

#include <algorithm>

namespace
{
const DizurezezDescription kDescription{"Dizurezez Downshift", 4, ChunkedUnit::parameterTable()};

/** The cubic read at p of a ring of wrap length l (not necessarily whole) stored in buffer. */
float readWrapped(const std::vector<float>& buffer, double l, double p)
{
    // Wraps once only, so p has to lie within the ring. With l = 100.5 and p = 100.2 the points
    // read are 99, 100, 0 and 1, and f is 0.2.
    auto at = [&](double q)
    {
        if (q < 0.0) q += l;
        else if (q >= l) q -= l;
        return buffer[std::min(size_t(q), buffer.size() - 1)];
    };
    const double i = std::floor(p);
    const float f = float(p - i);
    return catmullRom(at(i - 1.0), at(i), at(i + 1.0), at(i + 2.0), f);
}
} // namespace

const DizurezezDescription& EffDizurezezDownshift::description()
{
    return kDescription;
}

EffDizurezezDownshift::EffDizurezezDownshift() : ChunkedChannelPair(kDescription) {}

void DownshiftChannel::prepare(float rate)
{
    size = std::max(4, int(16.0f * rate));
    buffer.assign(size_t(size), 0.0f);
    clear();
}

void DownshiftChannel::clear()
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    writePosition = readPosition = 0.0;
    resyncPosition = -1.0;
}

void DownshiftChannel::process(const float* input, double chunkSamples, const float* overlap,
                                             float* output, int frames)
{
    const double l = std::min(double(size), chunkSamples);
    const double half = 0.5 * l;
    for (int n = 0; n < frames; ++n)
    {
        if (resyncPosition >= 0.0)
        {
            const double v = std::fmod(resyncPosition, l);
            // A drift of up to 16 samples is left alone, since a jump cuts into the sound being
            // read. With l = 1000, song position 2300 gives v = 300 and a read position of 150.
            if (v - writePosition > 16.0 || v - writePosition < -16.0 || writePosition == 0.0 || l != lastLength)
            {
                writePosition = v;
                readPosition = 0.5 * v;
            }
            resyncPosition = -1.0;
        }
        buffer[std::min(size_t(writePosition), buffer.size() - 1)] = input[n];
        writePosition += 1.0;
        // Subtracting l keeps the fraction, so a chunk of fractional length does not drift over
        // many rounds.
        if (writePosition >= l) writePosition -= l;
        float sum = 0.0f;
        for (int j = 0; j < 2; ++j)
        {
            double pos = double(j) * half + readPosition;
            if (pos >= l) pos -= l;
            const float s = readWrapped(buffer, l, pos);
            // o is the head's own place in the chunk, 0..1. The gain is 0 at o = 0, where the
            // writer passes the head, and falls from 0.49 to 0 at r, which overlap moves between
            // 0.5 and 0.75. With overlap 1 and o = 0.62 it is (0.13 / 0.26) squared, or 0.25.
            double o = readPosition / l + 0.5 * double(j);
            if (o > 1.0) o -= 1.0;
            double gain;
            if (o <= 0.0025) gain = 400.0 * o;
            else if (o <= 0.49) gain = 1.0;
            else
            {
                const double r = 0.75 - 0.25 * (1.0 - double(overlap[n]));
                const double g = std::max((r - o) / (r - 0.49), 0.0);
                gain = g * g;
            }
            sum += float(gain) * s;
        }
        output[n] = sum;
        readPosition += 0.5;
        if (readPosition >= l) readPosition -= l;
        else if (readPosition <= 0.0) readPosition += l;
    }
    lastLength = l;
}
