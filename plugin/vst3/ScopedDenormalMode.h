#pragma once

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

/**
    Flush-to-zero and denormals-are-zero on the calling thread while in scope,
    so that decaying filters and envelopes never compute with denormal values
    (many times slower than normal ones). On leaving, the caller's own setting
    of the two modes comes back; the rest of the control register is left as
    it is. Does nothing on processors other than x86_64.
*/
class ScopedDenormalMode
{
public:
    /** The MXCSR bits of the two modes. */
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    static constexpr unsigned kModes = kFlushToZero | kDenormalsAreZero;

    ScopedDenormalMode()
    {
#if defined(__x86_64__)
        const unsigned csr = _mm_getcsr();
        callerModes = csr & kModes;
        _mm_setcsr(csr | kModes);
#endif
    }

    ~ScopedDenormalMode()
    {
#if defined(__x86_64__)
        _mm_setcsr((_mm_getcsr() & ~kModes) | callerModes);
#endif
    }

    ScopedDenormalMode(const ScopedDenormalMode&) = delete;
    ScopedDenormalMode& operator=(const ScopedDenormalMode&) = delete;

private:
    [[maybe_unused]] unsigned callerModes = 0;
};
