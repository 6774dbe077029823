#pragma once

// Renders kept in tests/data as raw floats, one case after another, and the check of new renders
// against them: the largest difference of each case within a tolerance relative to its peak level.

#include "dsp/XjAudioBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

/** path of file name in the tests' data folder. */
inline std::string recordingPath(const char* name)
{
    return std::string(NIMBRA_TEST_DATA_DIR) + "/" + name;
}

/**
    When the variable variable is set, writes renders to path and returns true (the test then skips);
    otherwise checks each render against the recording at path: none silent, and no sample further
    from the recording than tolerance x the case's peak. names label the cases.
*/
inline bool rewriteOrCompareRecording(const char* variable, const std::string& path,
                                      const std::vector<std::vector<float>>& renders,
                                      const std::vector<std::string>& names, double tolerance)
{
    if (std::getenv(variable) != nullptr)
    {
        std::ofstream out(path, std::ios::binary);
        for (const auto& r : renders)
            out.write(reinterpret_cast<const char*>(r.data()), std::streamsize(r.size() * sizeof(float)));
        EXPECT_TRUE(out.good()) << path;
        return true;
    }

    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    for (size_t k = 0; k < renders.size() && in.good(); ++k)
    {
        SCOPED_TRACE(names[k]);
        std::vector<float> expected(renders[k].size());
        in.read(reinterpret_cast<char*>(expected.data()), std::streamsize(expected.size() * sizeof(float)));
        EXPECT_TRUE(in.good()) << "the recording ends early";
        if (!in.good()) break;
        double peak = 0.0, worst = 0.0;
        size_t worstAt = 0;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            peak = std::max(peak, std::fabs(double(expected[i])));
            const double d = std::fabs(double(renders[k][i]) - double(expected[i]));
            if (!(d <= worst)) worst = d, worstAt = i;
        }
        EXPECT_GT(peak, 0.01) << "the recording is silent";
        EXPECT_LE(worst, tolerance * peak) << "at sample " << worstAt << " of " << expected.size();
    }
    return false;
}

/** Renders each case (render(c) gives its samples) and rewrites or compares them as above, named by c.name. */
template <typename Case, size_t N, typename Render>
bool rewriteOrCompareCases(const char* variable, const std::string& path, const Case (&cases)[N], Render render,
                           double tolerance)
{
    std::vector<std::vector<float>> rendered;
    std::vector<std::string> names;
    for (const Case& c : cases)
    {
        rendered.push_back(render(c));
        names.emplace_back(c.name);
    }
    return rewriteOrCompareRecording(variable, path, rendered, names, tolerance);
}

/** Appends the blocks of bundle, as the part rendered them, to left and right. */
inline void appendBundle(const XjAudioBufferStereoBundle& bundle, std::vector<float>& left, std::vector<float>& right)
{
    for (int i = 0; i < bundle.blockCount(); ++i)
    {
        const XjAudioBuffer& block = *bundle.block(i);
        left.insert(left.end(), block.left(), block.left() + block.frameCount);
        right.insert(right.end(), block.right(), block.right() + block.frameCount);
    }
}

/** The first frames of left, then of right. */
inline std::vector<float> joinChannels(std::vector<float> left, const std::vector<float>& right, int frames)
{
    left.resize(size_t(frames));
    left.insert(left.end(), right.begin(), right.begin() + std::min<ptrdiff_t>(frames, ptrdiff_t(right.size())));
    left.resize(size_t(2 * frames));
    return left;
}
