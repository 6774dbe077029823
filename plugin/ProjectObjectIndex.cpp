/*
 * Holds the process-wide index builder in an atomic pointer, so installing and fetching it need no
 * lock.
 */
#include "plugin/ProjectObjectIndex.h"

#include <atomic>

namespace
{
std::atomic<ObjectIndexBuilder*> builderInstance{nullptr};
} // namespace

ObjectIndexBuilder* ObjectIndexBuilder::getInstance()
{
    return builderInstance.load();
}

void ObjectIndexBuilder::setInstance(ObjectIndexBuilder* builder)
{
    builderInstance.store(builder);
}
