#include "gui/panes/common/PartPatchIndex.h"

#include <atomic>

namespace
{
SimpleProjectObjectIndex* givenPatchIndex = nullptr;
std::atomic<PartPatchIndex::Source> patchIndexSource{nullptr};
} // namespace

void PartPatchIndex::setSource(Source source)
{
    patchIndexSource.store(source);
}

void PartPatchIndex::set(SimpleProjectObjectIndex* index)
{
    givenPatchIndex = index;
}

std::shared_ptr<SimpleProjectObjectIndex> PartPatchIndex::find()
{
    // A given index is not owned: the holder shares nothing and deletes nothing.
    if (givenPatchIndex != nullptr) return std::shared_ptr<SimpleProjectObjectIndex>(givenPatchIndex, [](auto*) {});
    const Source source = patchIndexSource.load();
    return source != nullptr ? source() : nullptr;
}
