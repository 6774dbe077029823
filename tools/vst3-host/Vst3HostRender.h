#pragma once

#include "tools/vst3-host/Vst3HostPlugin.h"

#include <string>
#include <vector>

/** One note of a phrase, in frames from the start of the render. */
struct Vst3HostNote
{
    int start = 0;
    int length = 0;
    int pitch = 60;
    float velocity = 0.8f;
    int channel = 0;
};

/** A stereo render: the left and right channels of output bus 0. */
struct Vst3HostRenderResult
{
    std::vector<float> left;
    std::vector<float> right;
    /** The largest absolute sample of both channels. */
    float peak() const;
};

/** Plays notes through a set-up plugin in blocks of blockSize and collects totalFrames of output bus 0, with
    the latency the plug-in reports at the start compensated as a host does. */
Vst3HostRenderResult renderNotes(Vst3HostPlugin& plugin, const std::vector<Vst3HostNote>& notes,
                                 int totalFrames, int blockSize);

/** Writes a 24-bit stereo WAV file; false with a message on failure. */
bool writeStereoWav(const std::string& path, const Vst3HostRenderResult& audio, int sampleRate,
                    std::string& error);
