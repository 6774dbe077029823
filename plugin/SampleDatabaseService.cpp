/*
 * Holds the process-wide database pointer and two streaming fractions in atomics, so they can be
 * set and read from different threads without a lock; the fractions work even with no database
 * installed.
 */
#include "plugin/SampleDatabaseService.h"

#include <atomic>

namespace
{
std::atomic<SampleDatabaseService*> instance{nullptr};
std::atomic<float> readSizeFactor{0.5f};
std::atomic<float> brakeFactor{0.1f};

float unit(float x)
{
    // Clamps to 0..1; a NaN fails the first comparison and becomes 0.
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}
} // namespace

SampleDatabaseService* SampleDatabaseService::getInstance()
{
    return instance.load();
}

void SampleDatabaseService::setInstance(SampleDatabaseService* database)
{
    instance.store(database);
}

void SampleDatabaseService::setReadSizeFactor(float factor)
{
    readSizeFactor.store(unit(factor));
}

float SampleDatabaseService::getReadSizeFactor()
{
    return readSizeFactor.load();
}

void SampleDatabaseService::setBrakeFactor(float factor)
{
    brakeFactor.store(unit(factor));
}

float SampleDatabaseService::getBrakeFactor()
{
    return brakeFactor.load();
}
