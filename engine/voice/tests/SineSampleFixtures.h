#pragma once

// Sample files of sines written by sox (a sampler chunk with the loop and the root key
// appended), opened as sample streams, and a pitch measure through FFTW.

#include "content/samples/InstrumentMultisample.h"
#include "content/samples/SampleFileSpigot.h"
#include "content/samples/SampleLibrary.h"
#include "content/samples/SampledInstrument.h"
#include "content/samples/StreamableSampleFile.h"
#include "content/samples/testing/StackLibrary.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sinefixture
{
inline void putLE32(std::vector<unsigned char>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

/**
    Writes a mono 16-bit 44.1 kHz WAV with sox from synthAndEffects (what follows "synth", e.g.
    "2 sine 441 vol 0.5") and appends a sampler chunk: root key, and a forward loop [loopStart,
    loopEnd] (end inclusive) unless loopStart is negative. Fails the test when sox is missing.
*/
inline void writeSoxWav(const std::string& path, const std::string& synthAndEffects, int rootKey,
                        int loopStart, int loopEnd)
{
    const std::string command =
        "sox -n -r 44100 -b 16 -c 1 '" + path + "' synth " + synthAndEffects + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "sox is needed: " << command;
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    ASSERT_GT(bytes.size(), 44u);
    std::vector<unsigned char> smpl = {'s', 'm', 'p', 'l'};
    const bool loops = loopStart >= 0;
    putLE32(smpl, loops ? 60u : 36u);
    for (uint32_t v : {0u, 0u, 0u, uint32_t(rootKey), 0u, 0u, 0u, loops ? 1u : 0u, 0u})
        putLE32(smpl, v);
    if (loops)
        for (uint32_t v : {0u, 0u, uint32_t(loopStart), uint32_t(loopEnd), 0u, 0u})
            putLE32(smpl, v);
    bytes.insert(bytes.end(), smpl.begin(), smpl.end());
    const uint32_t riff = uint32_t(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[size_t(4 + i)] = static_cast<unsigned char>(riff >> (8 * i));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

/** A WAV of a sine (amplitude 0.5) of seconds, as writeSoxWav writes it. */
inline void writeSineWav(const std::string& path, double hz, double seconds, int rootKey, int loopStart,
                         int loopEnd)
{
    writeSoxWav(path, std::to_string(seconds) + " sine " + std::to_string(hz) + " vol 0.5", rootKey,
                loopStart, loopEnd);
}

/** Opens the file whole into the stream, with the root key and the 440 Hz reference. */
inline void openStream(SampleFileSpigot& spigot, const std::string& path, int rootKey)
{
    int error = 0;
    StreamableSampleFile* file = openSampleFile(path.c_str(), &error);
    ASSERT_NE(file, nullptr) << path << " error " << error;
    ASSERT_EQ(spigot.openFromSampleFile(file, kSpigotWhole, 100000, rootKey, 440.0f, 1.0f, 0.5f, nullptr), 0);
}

/** The frequency of the strongest peak (Hann window, parabolic interpolation between bins). */
inline double dominantFrequency(const std::vector<float>& samples, double rate)
{
    const int n = int(samples.size());
    std::vector<double> in(size_t(n), 0.0);
    for (int i = 0; i < n; ++i)
        in[size_t(i)] = samples[size_t(i)] * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / n));
    fftw_complex* out = fftw_alloc_complex(size_t(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), out, FFTW_ESTIMATE);
    fftw_execute(plan);
    std::vector<double> mag(size_t(n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k)
        mag[size_t(k)] = std::log(std::hypot(out[k][0], out[k][1]) + 1e-12);
    fftw_destroy_plan(plan);
    fftw_free(out);
    int best = 1;
    for (int k = 2; k < n / 2; ++k)
        if (mag[size_t(k)] > mag[size_t(best)]) best = k;
    const double a = mag[size_t(best - 1)], b = mag[size_t(best)], c = mag[size_t(best + 1)];
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (best + shift) * rate / n;
}

/** One velocity stack of a sine library: its velocities and the sine's frequency. */
struct SineStack
{
    int lowVelocity, highVelocity;
    double hz;
};

/**
    Writes the library folder root/name: a sampled instrument "Inst" of one sound with one
    layer holding a velocity stack per entry (a two-second sine whose loop of 419 x 200
    frames holds whole cycles of 441, 661.5 and 882 Hz; root key rootKey), and the
    multisample name + "MS" with one zone over every key. Answers the multisample's name.
*/
inline std::string writeSineLibrary(const std::string& root, const std::string& name,
                                    const std::vector<SineStack>& stacks, int rootKey)
{
    const std::string folder = root + "/" + name;
    std::filesystem::create_directories(folder + "/Waves");
    std::vector<sampledpart::StackFile> files;
    for (size_t i = 0; i < stacks.size(); ++i)
    {
        const std::string path = folder + "/Waves/sine" + std::to_string(i) + ".wav";
        writeSineWav(path, stacks[i].hz, 2.0, rootKey, 4400, 88199);
        files.push_back({stacks[i].lowVelocity, stacks[i].highVelocity, path});
    }
    return sampledpart::writeStackLibrary(root, name, files, rootKey);
}

/** The frequency of a sample of root rootHz at rootKey played at key (equal temperament). */
inline double transposed(double rootHz, int rootKey, int key)
{
    return rootHz * std::pow(2.0, (key - rootKey) / 12.0);
}
} // namespace sinefixture
