/*
 * Times an interval with CLOCK_MONOTONIC, which does not jump when the wall clock is set; it is
 * counted in nanoseconds, hence the fixed frequency.
 */
#include "effects/models/PerfTimer.h"

#include <time.h>

namespace
{
/** The monotonic counter in nanoseconds. */
int64_t counterNow()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}
} // namespace

void PerfTimer::queryFrequency()
{
    frequency = 1000000000;
}

void PerfTimer::start()
{
    startCount = counterNow();
}

float PerfTimer::elapsedSeconds() const
{
    if (frequency <= 0) return 0.0f;
    return static_cast<float>(double(counterNow() - startCount) / double(frequency));
}
