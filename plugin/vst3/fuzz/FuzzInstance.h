#pragma once

// One plug-in instance for a fuzz run (and the seed maker): made below fresh data and cache folders,
// set up at 48 kHz and processing, and the render of one block.

#include "plugin/vst3/NimbraPluginIds.h"
#include "plugin/vst3/Vst3Processor.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

/** A fresh folder below the temporary folder; the process's data and cache folders point inside it. */
inline std::filesystem::path makeFuzzFolders(const char* prefix)
{
    const auto base = std::filesystem::temp_directory_path() /
                      (std::string(prefix) + "-" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(base / "data");
    std::filesystem::create_directories(base / "cache");
    setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (base / "cache").c_str(), 1);
    return base;
}

/** The product's processor, initialised and processing (kept for the whole run). */
inline KestrinVST3_Processor* makeFuzzInstance()
{
    auto* processor = new KestrinVST3_Processor(NimbraPluginIds::kControllerClass);
    processor->initialize(nullptr);
    Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 256, 48000.0};
    processor->setupProcessing(setup);
    processor->setActive(true);
    processor->setProcessing(true);
    return processor;
}

/** Renders one 256-frame block into the instance's first output pair; whether every sample is a number. */
inline bool renderFuzzBlockIsFinite(KestrinVST3_Processor& processor)
{
    constexpr int kFrames = 256;
    static std::vector<float> left(kFrames), right(kFrames);
    float* channels[2] = {left.data(), right.data()};
    Steinberg::Vst::AudioBusBuffers bus{};
    bus.numChannels = 2;
    bus.channelBuffers32 = channels;
    Steinberg::Vst::ProcessData data;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = kFrames;
    data.numOutputs = 1;
    data.outputs = &bus;
    processor.process(data);
    for (int i = 0; i < kFrames; ++i)
        if (!std::isfinite(left[static_cast<size_t>(i)]) || !std::isfinite(right[static_cast<size_t>(i)]))
            return false;
    return true;
}
