/*
 * Renders a list of notes offline through a plug-in and writes the result as a WAV file.
 * renderNotes cuts the time line into blocks, queues the note events that fall into each one, and
 * appends what the plug-in puts out to two channels of equal length. writeStereoWav relies on that
 * equal length, and peak reads the same result to tell how loud it is. The plug-in must have been
 * set up beforehand, or the render is silent.
 */
#include "tools/vst3-host/Vst3HostRender.h"

#include "content/samples/SampleFileWAV_Archive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// An empty render gives 0, so callers taking a logarithm have to handle that case.
float Vst3HostRenderResult::peak() const
{
    float largest = 0.0f;
    for (float v : left)
        largest = std::max(largest, std::fabs(v));
    for (float v : right)
        largest = std::max(largest, std::fabs(v));
    return largest;
}

Vst3HostRenderResult renderNotes(Vst3HostPlugin& plugin, const std::vector<Vst3HostNote>& notes,
                                 int totalFrames, int blockSize)
{
    Vst3HostRenderResult result;
    result.left.reserve(static_cast<size_t>(totalFrames));
    result.right.reserve(static_cast<size_t>(totalFrames));
    blockSize = std::max(1, std::min(blockSize, plugin.getMaxBlockSize()));
    // As a host compensates the latency the plug-in reports: that many more frames, the first ones dropped.
    const int latency = plugin.getProcessor() != nullptr
                            ? static_cast<int>(std::min<Steinberg::uint32>(plugin.getProcessor()->getLatencySamples(),
                                                                           1u << 20))
                            : 0;
    // With 1000 frames wanted, latency 100 and blocks of 512, 1100 frames run as 512, 512 and 76.
    // The first block skips 100, leaving 412 + 512 + 76 = 1000. A latency above the block size is
    // skipped over several blocks.
    const int renderFrames = totalFrames + latency;
    for (int start = 0; start < renderFrames; start += blockSize)
    {
        const int frames = std::min(blockSize, renderFrames - start);
        for (const Vst3HostNote& note : notes)
        {
            // The half-open range puts a start on a block boundary into the later block alone, and
            // the event offset is relative to the block.
            if (note.start >= start && note.start < start + frames)
                plugin.getEvents().addNoteOn(note.start - start, note.channel, note.pitch, note.velocity);
            // A note from 0 of length 512 ends at offset 0 of the second 512-frame block. An end
            // at or past renderFrames sends no note-off, so that note is still held on return.
            const int end = note.start + note.length;
            if (end >= start && end < start + frames)
                plugin.getEvents().addNoteOff(end - start, note.channel, note.pitch);
        }
        // A block the plug-in did not render (no set-up accepted, say) is silence.
        const int skip = std::clamp(latency - start, 0, frames);
        if (plugin.process(frames) != Steinberg::kResultOk || plugin.getOutputBusCount() == 0)
        {
            // Appends as many zeros as the block would have given samples, so later blocks keep
            // their place in time.
            result.left.insert(result.left.end(), static_cast<size_t>(frames - skip), 0.0f);
            result.right.insert(result.right.end(), static_cast<size_t>(frames - skip), 0.0f);
            continue;
        }
        result.left.insert(result.left.end(), plugin.getOutput(0, 0) + skip, plugin.getOutput(0, 0) + frames);
        result.right.insert(result.right.end(), plugin.getOutput(0, 1) + skip, plugin.getOutput(0, 1) + frames);
    }
    return result;
}

bool writeStereoWav(const std::string& path, const Vst3HostRenderResult& audio, int sampleRate,
                    std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        error = "cannot write " + path;
        return false;
    }
    // The frame count passed below is taken from left, so right must hold at least as many
    // samples.
    const float* channels[2] = {audio.left.data(), audio.right.data()};
    const bool written =
        writeWav24(file, static_cast<int>(audio.left.size()), 2, 24, sampleRate, channels, 60, 0, 0);
    // Closed before the result is judged, so the file is not left open on failure; closing also
    // flushes buffered data, which can itself fail.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
    {
        error = "writing " + path + " failed";
        return false;
    }
    return true;
}
