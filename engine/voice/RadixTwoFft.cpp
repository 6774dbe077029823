/*
 * Iterative in-place Fourier transform: the data is first put into bit-reversed order, then
 * butterflies join transforms of length 2, 4, 8 and so on up to n.
 */
#include "engine/voice/RadixTwoFft.h"

#include <cmath>
#include <utility>

void radixTwoFft(std::vector<std::complex<double>>& data, bool inverse)
{
    const size_t n = data.size();
    // j follows i with its bits reversed, by a carry that runs from the top bit down: for n = 8 it
    // goes 4, 2, 6, 1, 5, 3, 7. The test i < j swaps a pair once, not back again.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(data[i], data[j]);
    }
    const double sign = inverse ? 1.0 : -1.0;
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = sign * 2.0 * M_PI / double(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const std::complex<double> a = data[start + k];
                const std::complex<double> b = data[start + k + length / 2] * w;
                data[start + k] = a + b;
                data[start + k + length / 2] = a - b;
                w *= step;
            }
        }
    }
}
