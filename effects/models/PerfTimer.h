#pragma once

#include <cstdint>

/** Measures elapsed time on the system's high-resolution monotonic counter. */
class PerfTimer
{
public:
    /** Reads the counter's frequency (counts per second). */
    void queryFrequency();
    /** Notes the counter now. */
    void start();
    /** Seconds since start; 0 before queryFrequency. */
    float elapsedSeconds() const;

    int64_t frequency = 0;
    int64_t startCount = 0;
};
