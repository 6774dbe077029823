#pragma once

#include <complex>
#include <vector>

/** In-place radix-2 DFT of a power-of-two length, without scaling:
    X[k] = sum x[i] e^(sign j 2 pi k i / N), sign -1 forward, +1 inverse. */
void radixTwoFft(std::vector<std::complex<double>>& data, bool inverse);
