/*
 * Routes modulation sources to parameter targets through a fixed set of slots, keeping a global
 * sum and per-voice sums for the targets. A source's setValue walks its route list into
 * onSourceValue, which scales the value by the slot's depth, smooths it if asked and rewrites the
 * sums of the slot's linked targets. Changing a slot's source or target zeroes the affected sums,
 * drops the old links and then makes new ones, with per-voice rows from a pool filled as targets
 * are added. Each slot's route is also published as one atomic word for readers that must not
 * follow the slot's pointers.
 */
#include "engine/modulation/ModMatrix.h"

#include "dsp/FaderTaper.h"
#include "foundation/HotPath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

//==============================================================================
ModSource::ModSource()
{
    std::fill(std::begin(routes), std::end(routes), -1);
}

NIMBRA_HOT_PATH void ModSource::sendToRoutes(float v, int voice)
{
    if (matrix == nullptr) return;
    int served = 0;
    // Clearing a slot leaves a hole of -1 in the list, so the loop counts served routes instead of
    // stopping at the first hole. With routes -1, 5, 2 and a routeCount of 2 it looks at three
    // entries.
    for (int i = 0; i < kModSlotCount && served < routeCount; ++i)
    {
        if (routes[i] < 0) continue;
        matrix->onSourceValue(this, routes[i], v, voice, 0);
        ++served;
    }
}

NIMBRA_HOT_PATH void ModSource::setValue(float newValue, int voice)
{
    if (voice < -1 || voice >= kModVoiceCount) return;

    if (voice < 0)
    {
        // On the way from per-voice to global use each voice is sent the rest value first;
        // otherwise its last contribution would remain in that voice's sum.
        if (perVoice != 0)
        {
            for (int v = 0; v < kModVoiceCount; ++v)
                sendToRoutes(restValue(), v);
            perVoice = 0;
        }
    }
    else if (perVoice == 0)
    {
        // The same in the other direction: the global contribution goes to rest before the first
        // voice value arrives.
        sendToRoutes(restValue(), -1);
        perVoice = 1;
    }

    sendToRoutes(newValue, voice);
    value = newValue;
}

//==============================================================================
alignas(64) const float ModTarget::zeroSums[kModVoiceCount] = {};

// The row, the voiceSums pointer and slotCount are not copied. A row has one holder, and two
// targets sharing it would each put it back into the pool.
ModTarget::ModTarget(const ModTarget& other)
    : base(other.base), globalSum(other.globalSum), lastVoiceSum(other.lastVoiceSum), paramId(other.paramId),
      dirty(other.dirty), matrix(other.matrix), index(other.index),
      updateKind(other.updateKind)
{
}

void ModTarget::clearSums()
{
    globalSum = 0.0f;
    // Without a row voiceSums points at the shared constant zeros, which must not be written, so
    // the test is on row and not on voiceSums.
    if (row != nullptr) std::fill(std::begin(row->voiceSums), std::end(row->voiceSums), 0.0f);
    lastVoiceSum = 0.0f;
    dirty = 1;
}

//==============================================================================
float applyModDepth(float x, int mode, bool invert, float depth)
{
    // Mode 1 centres x first: x = 0.75 with depth 0.4 gives 0.2, or -0.2 inverted, and x = 0.5
    // gives 0. Mode 2 ignores x and returns a constant offset: depth 0.8 gives 0.3.
    if (mode == 1) return invert ? depth * (1.0f - 2.0f * x) : depth * (2.0f * x - 1.0f);
    if (mode == 2) return invert ? 0.5f - depth : depth - 0.5f;
    return invert ? -depth * x : depth * x;
}

ModSmoothingSteps smoothingSteps(float amount)
{
    // Amounts below 0.001 in size switch smoothing off; larger ones start near 0.4 instead of 0.
    // Amount 0.5 gives r = 0.525, a global step of about 0.0115 and a voice step of about 0.051.
    // The floors below keep the steps above zero even at r = 1.
    float r = std::fabs(amount) >= 0.001f ? amount * 0.25f + 0.4f : 0.0f;
    r = std::clamp(r, 0.0f, 1.0f);
    const float u = (1.0f - r) * (1.0f - r);
    ModSmoothingSteps steps;
    steps.enabled = r >= 0.001f;
    steps.globalStep = std::max(u * u * u + 1e-08f, 1e-06f);
    steps.voiceStep = std::max(u * u + 1e-08f, 1e-06f);
    return steps;
}

//==============================================================================
ModMatrix::ModMatrix()
{
    // The shared zero row is read by the audio thread: touch it here first.
    volatile float first = ModTarget::zeroSums[0];
    (void) first;
}

ModMatrix::~ModMatrix() = default;

void ModMatrix::addSource(ModSource* source, const char* name)
{
    // The position in this list is the source's index in setSlotSource and in the published
    // routes. A missing name is stored as empty text so that names and sources keep the same
    // index.
    sources.append(&source);
    sourceNames.add(name != nullptr ? name : "");
    sourceCount = sources.count;
}

void ModMatrix::beginTargetGroup(int layerCount)
{
    // Targets added until endTargetGroup belong to the group, laid out as layerCount equal blocks
    // in the same order. There is room for three groups; with none free the call opens nothing.
    for (int g = 0; g < 3; ++g)
    {
        if (targetGroups[g].used == 0)
        {
            targetGroups[g] = {layerCount, -1, -1, 1};
            openGroup = g;
            return;
        }
    }
}

void ModMatrix::endTargetGroup()
{
    openGroup = -1;
}

void ModMatrix::addTarget(ModTarget* target, const char* name, int paramId, ModValueTextConverter* converter,
                          int hidden)
{
    // Records are allocated in blocks that do not move, because the target list holds their
    // addresses.
    if (recordsUsed == kRecordBlock)
    {
        recordBlocks.push_back(std::make_unique<TargetRecord[]>(kRecordBlock));
        recordsUsed = 0;
    }
    TargetRecord* record = &recordBlocks.back()[recordsUsed++];
    record->target = target;
    record->name = keepName(name);
    record->paramId = paramId;
    record->hidden = hidden;
    record->converter = converter;
    targets.append(&record);
    targetsChanged();
    const int index = targets.count - 1;
    if (paramId >= 0 && paramId < kMaxTableId)
    {
        const auto id = static_cast<size_t>(paramId);
        if (id >= targetIndexById.size()) targetIndexById.resize(id + 1, -1);
        // The first target with an id wins, which matches the linear search that indexOfTargetId
        // uses for ids outside the table.
        if (targetIndexById[id] < 0) targetIndexById[id] = index;
    }
    // A record may have no target; it is still listed and counted, and it takes up an index.
    if (target != nullptr)
    {
        target->index = index;
        target->paramId = paramId;
    }
    if (openGroup >= 0)
    {
        TargetGroup& group = targetGroups[openGroup];
        if (group.first < 0) group.first = index;
        group.last = index;
    }
    // The pool grows here, while targets are being registered, so that takeRow never has to
    // allocate when a slot is rerouted.
    growRows();
}

// Copies the text into storage held by the matrix, so the caller may free its own. Names are
// packed one after another, and a renamed target's old text stays in its block, so pointers given
// out earlier remain valid.
const char* ModMatrix::keepName(const char* name)
{
    if (name == nullptr || name[0] == 0) return "";
    const size_t size = std::strlen(name) + 1;
    char* copy;
    if (size > kNameBlock)
    {
        // A name longer than a block gets one of its own, put first: the last block goes on filling.
        auto block = std::make_unique_for_overwrite<char[]>(size);
        copy = block.get();
        nameBlocks.insert(nameBlocks.begin(), std::move(block));
    }
    else
    {
        if (nameBlockUsed + size > kNameBlock)
        {
            nameBlocks.push_back(std::make_unique_for_overwrite<char[]>(kNameBlock));
            nameBlockUsed = 0;
        }
        copy = nameBlocks.back().get() + nameBlockUsed;
        nameBlockUsed += size;
    }
    std::memcpy(copy, name, size);
    return copy;
}

void ModMatrix::reserveTargets(int count)
{
    targets.reserve(count);
}

void ModMatrix::setTargetHidden(int paramId, int hidden)
{
    const int i = indexOfTargetId(paramId);
    if (i >= 0) recordAt(i)->hidden = hidden;
}

void ModMatrix::setTargetName(int i, const char* name)
{
    if (i >= 0 && i < targets.count) recordAt(i)->name = keepName(name);
}

void ModMatrix::setTargetBase(int paramId, float x)
{
    // Id 0 and negative ids are ignored here, although indexOfTargetId would look them up.
    if (paramId <= 0) return;
    const int i = indexOfTargetId(paramId);
    if (i < 0 || recordAt(i)->target == nullptr) return;
    ModTarget* target = recordAt(i)->target;
    const float base = std::clamp(x, 0.0f, 1.0f);
    // Compared after clamping: a base of 1 set to 1.5 has not moved. The target is marked dirty
    // either way, but the change count moves just when the base differs.
    const bool moved = target->base != base;
    target->base = base;
    target->dirty = 1;
    if (moved) targetsChanged(); // after the write: a reader that sees the new count reads the new base
}

//==============================================================================
int ModMatrix::fedTargetLimit() const
{
    // As collectLinks: a target past the last whole block of its group adds a target of every layer besides.
    int perSlot = 1;
    // Finds the most targets one slot can feed. A group of 40 targets in 4 layers has blocks of 10
    // and needs 4 per slot; with 41 targets the one left over can feed itself and 4 others, so 5.
    for (const TargetGroup& group : targetGroups)
    {
        if (group.used == 0 || group.first < 0 || group.layerCount < 1) continue;
        const int size = group.last - group.first + 1;
        const int blockSize = size / group.layerCount;
        if (blockSize >= 1)
            perSlot = std::max(perSlot, group.layerCount + (size > blockSize * group.layerCount ? 1 : 0));
    }
    perSlot = std::min(perSlot, kModLinkedTargetCount);
    return std::min(targets.count, kModSlotCount * perSlot);
}

void ModMatrix::growRows()
{
    const int wanted = fedTargetLimit();
    // Starting from nothing, 5 wanted rows lead to blocks of 1, 1, 2 and 4, so 8 in total,
    // provided kRowBlock allows them. The wanted number never exceeds the cap used below, so a
    // block has at least one row and the loop ends.
    while (rowCount < wanted)
    {
        // Blocks double up to kRowBlock rows: few allocations for a part's hundreds of targets, little room
        // unused in a matrix of a few.
        const int count =
            std::min({std::max(rowCount, 1), kRowBlock, kModSlotCount * kModLinkedTargetCount - rowCount});
        rowBlocks.push_back(std::make_unique<ModTargetRow[]>(static_cast<size_t>(count)));
        ModTargetRow* block = rowBlocks.back().get();
        // Going backwards puts the block's first row at the head of the free list, so rows are
        // handed out in address order.
        for (int i = count - 1; i >= 0; --i)
        {
            block[i].nextFree = freeRows;
            freeRows = &block[i];
        }
        rowCount += count;
    }
}

bool ModMatrix::takeRow(ModTarget& target)
{
    // A target that holds a row keeps it, so several slots can link the same target and share its
    // sums. False means the pool is empty, and linkTarget then leaves the target unlinked.
    if (target.row != nullptr) return true;
    ModTargetRow* row = freeRows;
    if (row == nullptr) return false;
    freeRows = row->nextFree;
    row->nextFree = nullptr;
    target.row = row;
    target.voiceSums = row->voiceSums;
    return true;
}

void ModMatrix::returnRow(ModTarget& target)
{
    ModTargetRow* row = target.row;
    if (row == nullptr) return;
    // Every change that stops a slot feeding a target zeroes the target's sums first, so this changes no
    // value; it keeps the pool's rows zero.
    std::fill(std::begin(row->voiceSums), std::end(row->voiceSums), 0.0f);
    // Back to the shared zeros before the row returns to the pool, so that voiceSums stays
    // readable and does not show the values of the row's next holder.
    target.voiceSums = ModTarget::zeroSums;
    target.row = nullptr;
    target.slotCount = 0;
    row->nextFree = freeRows;
    freeRows = row;
}

// Must run while slot.linked is still filled, that is before dropLinks. It also wipes what other
// slots gave these targets; that comes back when one of the target's slots next gets a value,
// since onSourceValue adds up the whole sum again.
void ModMatrix::zeroLinkedSums(const ModSlot& slot, const ModTarget* except)
{
    targetsChanged();
    for (int i = 0; i < slot.linkedCount; ++i)
        if (slot.linked[i] != except) slot.linked[i]->clearSums();
}

void ModMatrix::dropLinks(ModSlot& slot, ModTarget* const* keep, int keepCount)
{
    // The slot's number is its distance from the start of slots, so the reference must be to an
    // element of that array and not to a copy.
    const auto index = static_cast<uint8_t>(&slot - slots);
    for (int i = 0; i < slot.linkedCount; ++i)
    {
        ModTarget* target = slot.linked[i];
        if (target->row == nullptr) continue;
        uint8_t* const first = target->row->slotIndexes;
        uint8_t* const end = std::remove(first, first + target->slotCount, index);
        target->slotCount = static_cast<int>(end - first);
        // A target in keep holds on to its row even with no slot left in it, because relink links
        // it again straight away and its sums should survive.
        if (target->slotCount == 0 && std::find(keep, keep + keepCount, target) == keep + keepCount)
            returnRow(*target);
    }
    slot.linkedCount = 0;
}

void ModMatrix::linkTarget(ModSlot& slot, ModTarget* target)
{
    ModTarget** const linked = slot.linked;
    // takeRow is tested last so that a duplicate or a full slot does not take a row out of the
    // pool.
    if (std::find(linked, linked + slot.linkedCount, target) != linked + slot.linkedCount ||
        slot.linkedCount >= kModLinkedTargetCount || !takeRow(*target))
        return;
    const auto index = static_cast<uint8_t>(&slot - slots);
    uint8_t* const first = target->row->slotIndexes;
    // The index is entered once per target; a second entry would make onSourceValue add the slot's
    // contribution twice.
    if (std::find(first, first + target->slotCount, index) == first + target->slotCount &&
        target->slotCount < kModSlotCount)
        first[target->slotCount++] = index;
    linked[slot.linkedCount++] = target;
}

int ModMatrix::collectLinks(const ModSlot& slot, ModTarget* (&out)[kModLinkedTargetCount]) const
{
    if (slot.target == nullptr) return 0;
    int count = 0;
    out[count++] = slot.target;

    const int t = slot.target->index;
    // The slot's own target always comes first. With the all switch off, or for the target at
    // index 0, it stays the only one.
    if (slot.all == 0 || t <= 0) return count;
    for (const TargetGroup& group : targetGroups)
    {
        if (group.used == 0 || group.first < 0 || t < group.first || t > group.last) continue;
        if (group.layerCount < 1) break;
        const int blockSize = (group.last - group.first + 1) / group.layerCount;
        if (blockSize < 1) break;
        for (int k = 0; k < group.layerCount && count < kModLinkedTargetCount; ++k)
        {
            // Finds the same place in each layer's block. In a group from 10 to 49 with 4 layers,
            // target 23 has offset 3 in a block of 10, which gives 13, 23, 33 and 43; 23 itself is
            // skipped because it is already in the list.
            const int other = group.first + k * blockSize + (t - group.first) % blockSize;
            ModTarget* target = getTarget(other);
            if (other != t && target != nullptr && std::find(out, out + count, target) == out + count)
                out[count++] = target;
        }
        break;
    }
    return count;
}

void ModMatrix::relink(int s)
{
    targetsChanged();
    ModSlot& slot = slots[s];
    // The targets the slot goes on feeding keep their rows (and sums); the others return theirs before new
    // ones take rows, so the pool never holds more than the targets fed at once.
    ModTarget* next[kModLinkedTargetCount];
    const int count = collectLinks(slot, next);
    // dropLinks needs the new list beforehand to know which rows to spare, so collecting comes
    // first, then dropping, then linking.
    dropLinks(slot, next, count);
    for (int i = 0; i < count; ++i)
        linkTarget(slot, next[i]);
}

void ModMatrix::clearSlotSource(int s)
{
    ModSlot& slot = slots[s];
    if (slot.source == nullptr) return;
    // Done before the links go, so the old source's share does not remain in the targets.
    zeroLinkedSums(slot, nullptr);
    ModSource* source = slot.source;
    for (int& route : source->routes)
    {
        if (route == s)
        {
            route = -1;
            --source->routeCount;
            break;
        }
    }
    // The contributions are cleared as well; otherwise the next source in this slot would start
    // with the old one's values.
    slot.globalContribution = 0.0f;
    slot.lastContribution = 0.0f;
    std::fill(std::begin(slot.voiceContributions), std::end(slot.voiceContributions), 0.0f);
    dropLinks(slot);
    slot.source = nullptr;
    publishRoute(s);
    // The count already moved in zeroLinkedSums. It moves again now that the slot has changed, so
    // a reader that looked in between notices the final state.
    targetsChanged();
    updateSmoothedSlot(s);
}

void ModMatrix::clearSlotTarget(int s)
{
    ModSlot& slot = slots[s];
    ModTarget* old = slot.target;
    if (old == nullptr) return;
    zeroLinkedSums(slot, nullptr);
    dropLinks(slot);
    slot.target = nullptr;
    publishRoute(s);
    targetsChanged();
    updateSmoothedSlot(s);

    // Another slot may have the same target as its own; in that case the target stays attached to
    // the matrix. Otherwise it is detached and its sums are left at zero.
    for (const ModSlot& other : slots)
        if (other.target == old) return;
    old->matrix = nullptr;
    old->clearSums();
}

void ModMatrix::publishRoute(int s)
{
    const ModSlot& slot = slots[s];
    const int source = slot.source != nullptr ? sources.indexOfPointer(slot.source) : -1;
    const int target = slot.target != nullptr ? slot.target->index : -1;
    // Both indexes are stored plus one, so 0 stands for none: source 2 with target 40 becomes 3 in
    // the upper half and 41 in the lower. One word lets a reader get a source and target that
    // belong together, which two separate stores would not.
    const uint64_t word = uint64_t(uint32_t(source + 1)) << 32 | uint32_t(target + 1);
    publishedRoutes[s].store(word, std::memory_order_release);
}

void ModMatrix::setSlotSource(int n, int s)
{
    if (!validSlot(s)) return;
    if (n < 0)
    {
        clearSlotSource(s);
        return;
    }
    ModSource* source = getSource(n);
    ModSlot& slot = slots[s];
    if (source == nullptr || source == slot.source) return;

    // The old source must lose its route entry first, or it would go on sending values into this
    // slot.
    clearSlotSource(s);
    slot.source = source;
    publishRoute(s);
    source->matrix = this;
    updateSmoothedSlot(s);
    // Takes the first hole in the new source's list. The slot cannot be in that list already,
    // since the source differs from the one just removed.
    for (int& route : source->routes)
    {
        if (route < 0)
        {
            route = s;
            ++source->routeCount;
            break;
        }
    }
    relink(s);
}

void ModMatrix::setSlotTarget(int n, int s)
{
    if (!validSlot(s)) return;
    if (n < 0)
    {
        clearSlotTarget(s);
        return;
    }
    ModTarget* target = getTarget(n);
    ModSlot& slot = slots[s];
    if (target == nullptr || target == slot.target) return;

    clearSlotTarget(s);
    slot.target = target;
    publishRoute(s);
    target->matrix = this;
    // Marked dirty at once, before the source has sent anything through the new route.
    target->dirty = 1;
    updateSmoothedSlot(s);
    relink(s);
}

void ModMatrix::setSlotDepth(int s, float hi)
{
    // The stored contributions do not change here; the new depth counts from the next value the
    // source sends.
    if (validSlot(s)) slots[s].hi = std::clamp(hi, 0.0f, 1.0f);
}

void ModMatrix::setSlotLow(int s, float lo)
{
    if (validSlot(s)) slots[s].lo = std::clamp(lo, 0.0f, 1.0f);
}

void ModMatrix::setSlotMute(int s, int on)
{
    if (!validSlot(s)) return;
    ModSlot& slot = slots[s];
    on = on != 0 ? 1 : 0;
    if (slot.mt == on) return;
    slot.mt = on;
    targetsChanged();
    // Muting takes the slot's share away at once. Unmuting zeroes nothing and adds nothing: the
    // share returns with the source's next value.
    if (on != 0 && slot.target != nullptr) zeroLinkedSums(slot, nullptr);
}

void ModMatrix::setSlotAll(int s, int on)
{
    if (!validSlot(s)) return;
    ModSlot& slot = slots[s];
    on = on != 0 ? 1 : 0;
    if (slot.all == on) return;
    slot.all = on;
    // The targets of the other layers are cleared while they are still linked; the slot's own
    // target keeps its sums because it stays linked after relink.
    if (on == 0) zeroLinkedSums(slot, slot.target);
    relink(s);
}

void ModMatrix::setSlotSmoothing(int s, float amount)
{
    if (!validSlot(s)) return;
    ModSlot& slot = slots[s];
    const ModSmoothingSteps steps = smoothingSteps(amount);
    slot.dmp = steps.enabled ? 1 : 0;
    updateSmoothedSlot(s);
    slot.globalRamp.setRate(steps.globalStep);
    for (auto& ramp : slot.voiceRamps)
        ramp.setRate(steps.voiceStep);
}

//==============================================================================
ModSource* ModMatrix::getSource(int i) const
{
    return static_cast<ModSource*>(sources.get(i));
}

const char* ModMatrix::getSourceName(int i) const
{
    const XjString* name = i >= 0 && i < sourceNames.count ? sourceNames.stringAt(i) : nullptr;
    return name != nullptr ? name->getText() : "";
}

int ModMatrix::isSourceBipolar(int i) const
{
    const ModSource* source = getSource(i);
    return source != nullptr ? source->bipolar : 0;
}

ModTarget* ModMatrix::getTarget(int i) const
{
    const TargetRecord* record = recordAt(i);
    return record != nullptr ? record->target : nullptr;
}

const char* ModMatrix::getTargetName(int i) const
{
    const TargetRecord* record = recordAt(i);
    return record != nullptr ? record->name : "";
}

int ModMatrix::getTargetParamId(int i) const
{
    const TargetRecord* record = recordAt(i);
    return record != nullptr ? record->paramId : -1;
}

int ModMatrix::indexOfTargetId(int paramId) const
{
    if (paramId >= 0 && paramId < kMaxTableId)
    {
        const auto id = static_cast<size_t>(paramId);
        // The table answers for ids in its range, hidden targets included, so those lookups need
        // no search.
        return id < targetIndexById.size() ? targetIndexById[id] : -1;
    }
    for (int i = 0; i < targets.count; ++i)
        if (recordAt(i)->paramId == paramId) return i;
    return -1;
}

int ModMatrix::indexOfVisibleTargetId(int paramId) const
{
    // This searches the records instead of the table, as the table knows just the first target
    // with an id and that one may be hidden.
    for (int i = 0; i < targets.count; ++i)
        if (recordAt(i)->paramId == paramId && recordAt(i)->hidden == 0) return i;
    return -1;
}

int ModMatrix::indexOfTargetName(const char* name, bool defaultToFirst) const
{
    if (name != nullptr)
        for (int i = 0; i < targets.count; ++i)
            if (std::strcmp(recordAt(i)->name, name) == 0) return i;
    return defaultToFirst ? 0 : -1;
}

int ModMatrix::indexOfSourceName(const char* name) const
{
    if (name != nullptr)
        for (int i = 0; i < sourceCount; ++i)
            if (std::strcmp(getSourceName(i), name) == 0) return i;
    // An unknown name gives 0, the same answer as the first source, so the caller cannot tell them
    // apart. indexOfSource behaves likewise.
    return 0;
}

int ModMatrix::indexOfSource(const ModSource* source) const
{
    const int i = sources.indexOfPointer(source);
    return i >= 0 ? i : 0;
}

int ModMatrix::getSlotSource(int s) const
{
    return getSlotRoute(s).source;
}

int ModMatrix::getSlotTarget(int s) const
{
    return getSlotRoute(s).target;
}

ModSlotRoute ModMatrix::getSlotRoute(int s) const
{
    if (!validSlot(s)) return {};
    const uint64_t word = publishedRoutes[s].load(std::memory_order_acquire);
    // Undoes the plus one of publishRoute: a word of 0 becomes -1 for both. The acquire load pairs
    // with the release store there.
    return {int(uint32_t(word >> 32)) - 1, int(uint32_t(word)) - 1};
}

const ModSlot* ModMatrix::getSlot(int s) const
{
    return validSlot(s) ? &slots[s] : nullptr;
}

int ModMatrix::findSlotForParam(int paramId, int n, bool withSourceOnly) const
{
    for (int s = 0; s < kModSlotCount; ++s)
    {
        const ModSlotRoute route = getSlotRoute(s);
        if (route.target < 0 || getTargetParamId(route.target) != paramId) continue;
        if (withSourceOnly && route.source < 0) continue;
        // n counts matches from zero and goes down on matching slots alone, so n = 1 returns the
        // second match.
        if (n-- == 0) return s;
    }
    return -1;
}

int ModMatrix::countSlotsForParam(int paramId, bool withSourceOnly) const
{
    int count = 0;
    for (int s = 0; s < kModSlotCount; ++s)
    {
        const ModSlotRoute route = getSlotRoute(s);
        if (route.target >= 0 && getTargetParamId(route.target) == paramId && (!withSourceOnly || route.source >= 0))
            ++count;
    }
    return count;
}

int ModMatrix::findActiveSlotFor(const ModTarget* target) const
{
    for (int s = 0; s < kModSlotCount; ++s)
    {
        const ModSlot& slot = slots[s];
        if (slot.mt != 0 || slot.source == nullptr || slot.target == nullptr) continue;
        // Covers targets that the slot reaches through its all switch, unlike isTargetInAnySlot,
        // which compares just the slot's own target.
        if (slot.target == target || std::find(slot.linked, slot.linked + slot.linkedCount, target) !=
                                         slot.linked + slot.linkedCount)
            return s;
    }
    return -1;
}

bool ModMatrix::isTargetInAnySlot(const ModTarget* target) const
{
    for (const ModSlot& slot : slots)
        if (slot.target == target) return true;
    return false;
}

int ModMatrix::findFreeSlot(int start) const
{
    if (start >= 0)
    {
        // A start of 5 tries 5, 4 and so on down to 0, while a negative start searches upwards
        // from 0. A slot counts as free when it has no source, even if it has a target.
        for (int s = std::min(start, kModSlotCount - 1); s >= 0; --s)
            if (slots[s].source == nullptr) return s;
        return -1;
    }
    for (int s = 0; s < kModSlotCount; ++s)
        if (slots[s].source == nullptr) return s;
    return -1;
}

void ModMatrix::getFreeSlots(XjIntArray& out) const
{
    for (int s = 0; s < kModSlotCount; ++s)
        if (slots[s].source == nullptr) out.append(&s);
}

int ModMatrix::largestParamIdOf(const ModSource* source) const
{
    int largest = -1;
    for (const ModSlot& slot : slots)
        if (slot.source == source && slot.target != nullptr)
            largest = std::max(largest, slot.target->paramId);
    return largest;
}

void ModMatrix::getSlotTargetName(int s, XjString& text) const
{
    const int t = getSlotTarget(s);
    text = t >= 0 ? getTargetName(t) : "unused";
}

void ModMatrix::getTargetNamesOfSource(const ModSource* source, XjStringList& names) const
{
    for (const ModSlot& slot : slots)
        if (slot.source == source && slot.source != nullptr)
            names.add(slot.target != nullptr ? getTargetName(slot.target->index) : "unused");
}

float ModMatrix::slotRange(int s, float& lower, float& upper) const
{
    if (!validSlot(s))
    {
        lower = upper = 0.0f;
        return 0.0f;
    }
    // The editor draws it while automation may reroute the slot: the published route, shared values.
    const ModSlot& slot = slots[s];
    const float last = slot.lastContribution;
    const ModSlotRoute route = getSlotRoute(s);
    const ModSource* source = getSource(route.source);
    if (source == nullptr || route.target < 0)
    {
        lower = upper = last;
        return last;
    }
    const float lo = slot.lo, hi = slot.hi;
    if (polarityMode == 0)
    {
        lower = lo;
        upper = hi;
        return last;
    }
    // Outside polarity mode 0, lo is no longer a level: above 0.5 it means inverted. An inverted
    // bipolar slot with hi 0.3 returns lower 0.3 and upper -0.3, so lower can be the larger one.
    const bool inverted = lo > 0.5f;
    if (source->bipolar == 0)
    {
        lower = 0.0f;
        upper = inverted ? -hi : hi;
    }
    else
    {
        lower = inverted ? hi : -hi;
        upper = inverted ? -hi : hi;
    }
    return last;
}

//==============================================================================
void ModMatrix::onSourceValue(ModSource*, int s, float value, int voice, int reuse)
{
    if (!validSlot(s) || voice < -1 || voice >= kModVoiceCount) return;
    ModSlot& slot = slots[s];
    // A muted slot does not even store the new contribution, so it comes back with the one from
    // before the mute until the source sends again.
    if (slot.mt != 0 || slot.target == nullptr) return;

    // With reuse set, as advanceSmoothing calls it, value is ignored and the stored contribution
    // stays; the call just moves the ramp on and rebuilds the sums.
    if (reuse == 0)
    {
        const float x = std::clamp(value, 0.0f, 1.0f);
        const int bipolar = slot.source != nullptr ? slot.source->bipolar : 0;
        const float d = slot.hi;
        float c;
        // In this mode a bipolar source swings by half the depth either way: x = 0.75 with depth
        // 0.4 gives 0.1, where applyModDepth in mode 1 gives 0.2.
        if (polarityMode == 0)
            c = bipolar != 0 ? d * (x - 0.5f) : d * x;
        else
            c = applyModDepth(x, bipolar, slot.lo > 0.5f, d);
        if (voice < 0)
            slot.globalContribution = c;
        else
            slot.voiceContributions[voice] = c;
        slot.lastContribution = c;
    }
    slot.dirty = 1;

    // The updated slot's smoothed value, advanced once per call.
    float own = slot.contributionFor(voice);
    if (slot.dmp != 0)
    {
        LinearRamp& ramp = voice < 0 ? slot.globalRamp : slot.voiceRamps[voice];
        // The target is set on new values alone, while the ramp advances in both cases. It does so
        // before the loop over the targets, so a slot feeding four layers still moves one step.
        if (reuse == 0) ramp.setTarget(own);
        own = ramp.advance();
        if (voice >= 0) voiceRampsPending = 1;
    }

    for (int i = 0; i < slot.linkedCount; ++i)
    {
        ModTarget* target = slot.linked[i];
        ModTargetRow* row = target->row; // every linked target holds one
        float sum = 0.0f;
        // The sum is built anew from the slots feeding the target rather than corrected by a
        // difference, so rounding errors do not pile up.
        for (int j = 0; j < target->slotCount; ++j)
        {
            const ModSlot* other = &slots[row->slotIndexes[j]];
            if (other->source == nullptr || other->target == nullptr || other->mt != 0) continue;
            sum += other == &slot ? own : other->contributionFor(voice);
        }
        bool moved;
        if (voice < 0)
        {
            moved = target->globalSum != sum;
            target->globalSum = sum;
        }
        else
        {
            // lastVoiceSum holds the latest sum written for any voice, so a change of voice can
            // count as a move even if this voice's own sum is the same.
            moved = row->voiceSums[voice] != sum || target->lastVoiceSum != sum;
            row->voiceSums[voice] = sum;
            target->lastVoiceSum = sum;
        }
        target->dirty = 1;
        if (moved) targetsChanged();
    }
}

bool ModMatrix::addSourceRamp(ModSource* source, float endValue, int frames)
{
    if (source == nullptr || sourceRampCount >= kModSourceRampCount) return false;
    // At least one frame, to keep the division below defined. Going from 0.2 to 0.8 over 300
    // frames gives a step of 0.002.
    frames = std::max(frames, 1);
    SourceRamp& ramp = sourceRamps[sourceRampCount++];
    ramp.source = source;
    ramp.step = (endValue - source->value) / static_cast<float>(frames);
    ramp.framesLeft = frames;
    ramp.endValue = endValue;
    return true;
}

NIMBRA_HOT_PATH void ModMatrix::advanceSourceRamps(int frames)
{
    for (int i = 0; i < sourceRampCount;)
    {
        SourceRamp& ramp = sourceRamps[i];
        ModSource* source = ramp.source;
        ramp.framesLeft -= frames;
        float v;
        if (ramp.framesLeft > 0)
        {
            v = source->value + static_cast<float>(frames) * ramp.step;
            ++i;
        }
        else
        {
            // The last step takes the end value itself, so rounding in the steps leaves no error.
            // With 300 frames and calls of 128 the rest goes 172, 44, -84, and the third call ends
            // the ramp.
            v = ramp.endValue;
            // The later ramps close the gap, so i stays where it is and meets the next one. From
            // here on the reference ramp names another entry, which is why source and v were read
            // beforehand.
            std::copy(sourceRamps + i + 1, sourceRamps + sourceRampCount, sourceRamps + i);
            --sourceRampCount;
        }
        // A global value; a source in per-voice use first returns its voices to rest.
        source->setValue(v, -1);
    }
}

// One bit per slot tells advanceSmoothing where to look. It must be called after a change to the
// slot's source, target or dmp, or the slot's ramps would stop or be visited without need.
void ModMatrix::updateSmoothedSlot(int s)
{
    const ModSlot& slot = slots[s];
    const uint64_t bit = uint64_t(1) << s;
    if (slot.source != nullptr && slot.target != nullptr && slot.dmp != 0)
        smoothedSlots |= bit;
    else
        smoothedSlots &= ~bit;
}

NIMBRA_HOT_PATH void ModMatrix::advanceSmoothing()
{
    bool anyVoiceMoved = false;
    // Only the smoothed slots, in slot order (a slot is about 2 KB: reading all would touch 48 of them).
    for (uint64_t pending = smoothedSlots; pending != 0; pending &= pending - 1)
    {
        // Takes the lowest set bit, which the loop step then clears: 0b1010 visits slot 1 and then
        // slot 3.
        const int s = std::countr_zero(pending);
        ModSlot& slot = slots[s];
        // Set by onSourceValue when a smoothed voice value arrives; while it is 0 the search
        // through the voices is skipped.
        if (voiceRampsPending != 0)
        {
            for (int v = 0; v < kModVoiceCount; ++v)
            {
                const LinearRamp& ramp = slot.voiceRamps[v];
                if (std::fabs(ramp.current - ramp.target) >= 0.001f)
                {
                    onSourceValue(slot.source, s, 0.0f, v, 1);
                    anyVoiceMoved = true;
                }
            }
        }
        if (std::fabs(slot.globalRamp.current - slot.globalRamp.target) >= 0.001f)
            onSourceValue(slot.source, s, 0.0f, -1, 1);
    }
    // onSourceValue raised the flag again during this pass, so it is settled here at the end: it
    // stays up if some voice was still at least 0.001 from its target.
    voiceRampsPending = anyVoiceMoved ? 1 : 0;
}

void ModMatrix::clearAllSums()
{
    targetsChanged();
    // The slots keep their contributions and ramps, so the sums build up again as sources send
    // values.
    for (int i = 0; i < targets.count; ++i)
        if (ModTarget* target = getTarget(i)) target->clearSums();
}

//==============================================================================
namespace
{
// Several keys may share a name, as the envelopes of the four layers do, so a name alone does not
// identify a key.
struct SourceNameRow
{
    const char* key;
    const char* name;
};

// Display names of the part engine's source keys; an empty key ends the table.
const SourceNameRow sourceNameTable[] = {
    {"LFO1", "LFO1"},
    {"LFO2", "LFO2"},
    {"LFO3", "LFO3"},
    {"LFO4", "LFO4"},
    {"LFO5", "LFO5"},
    {"LFO6", "LFO6"},
    {"LFO7", "LFO7"},
    {"LFO8", "LFO8"},
    {"Alt", "Alternate"},
    {"AltU", "Alternate Unipolar"},
    {"3Step", "3-Step"},
    {"4Step", "4-Step"},
    {"Random", "Random 1"},
    {"Random2", "Random 2"},
    {"Random3", "Random 3"},
    {"Random4", "Random 4"},
    {"Random Unipolar", "Random Unipolar"},
    {"Constant", "Constant"},
    {"ConstantBi", "Constant Bipolar"},
    {"Velo", "Velocity"},
    {"Key", "Key Tracking"},
    {"ModEnv1", "Mod Envelope1"},
    {"ModEnv2", "Mod Envelope2"},
    {"ModEnv3", "Mod Envelope3"},
    {"ModEnv4", "Mod Envelope4"},
    {"SceneSel", "Orb"},
    {"Bias1", "Bias 1"},
    {"Bias2", "Bias 2"},
    {"Bias3", "Bias 3"},
    {"Bias4", "Bias 4"},
    {"Bias5", "Bias 5"},
    {"Bias6", "Bias 6"},
    {"Bias7", "Bias 7"},
    {"Bias8", "Bias 8"},
    {"Wheel", "Wheel"},
    {"After", "Aftertouch"},
    {"Bender", "Pitch Bender"},
    {"Breath", "Breath Controller"},
    {"Foot", "Foot Controller"},
    {"Expres", "Expression"},
    {"Sustain", "Sustain"},
    {"Sost", "Sostenuto"},
    {"Soft", "Soft Pedal"},
    {"Legato", "Legato"},
    {"Hold2", "User CC"},
    {"Layer A FENV", "Filter Envelope"},
    {"Layer A AENV", "Amp Envelope"},
    {"Layer B FENV", "Filter Envelope"},
    {"Layer B AENV", "Amp Envelope"},
    {"Layer C FENV", "Filter Envelope"},
    {"Layer C AENV", "Amp Envelope"},
    {"Layer D FENV", "Filter Envelope"},
    {"Layer D AENV", "Amp Envelope"},
    {"DualSource", "Morphing Source"},
    {"", ""},
};
} // namespace

const char* ModMatrix::sourceDisplayName(const char* key)
{
    if (key == nullptr) return "";
    // The comparison is exact, including case. The loop stops at the row with the empty key, so
    // that row must stay last.
    for (const SourceNameRow* row = sourceNameTable; row->key[0] != 0; ++row)
        if (std::strcmp(row->key, key) == 0) return row->name;
    return "";
}

void ModMatrix::sourceKeyForLayer(const char* name, int layer, XjString& key)
{
    key = "";
    if (name == nullptr) return;
    for (const SourceNameRow* row = sourceNameTable; row->key[0] != 0; ++row)
    {
        if (std::strcmp(row->name, name) != 0) continue;
        char text[32];
        std::strncpy(text, row->key, sizeof(text) - 1);
        text[sizeof(text) - 1] = 0;
        // A shared envelope name finds its Layer A row first, and the letter is then replaced:
        // "Filter Envelope" with layer 2 becomes "Layer C FENV". This needs the Layer A rows ahead
        // of the others in the table. Layers outside 0..3 are clamped.
        if (std::strncmp(text, "Layer A", 7) == 0) text[6] = static_cast<char>('A' + std::clamp(layer, 0, 3));
        key = text;
        return;
    }
}

//==============================================================================
void ModMatrix::formatSlotValue(int s, float x, float lo, float hi, XjString& text) const
{
    // The text is left as it was for an invalid slot or one without a source.
    if (!validSlot(s) || slots[s].source == nullptr) return;
    const ModSlot& slot = slots[s];
    const float position = std::clamp((hi - lo) * x + lo, 0.0f, 1.0f);
    const TargetRecord* record = slot.target != nullptr ? recordAt(slot.target->index) : nullptr;

    if (record != nullptr && record->converter != nullptr)
    {
        // e and f are the parameter values at positions 0 and 1. In polarity mode 0 they are the
        // slot's own limits: lo 0.2 and hi 0.6 at position 0.5 give 0.4.
        float e = slot.lo;
        float f = slot.hi;
        if (polarityMode == 1)
        {
            const float g = slot.target->base;
            f = g + slot.hi;
            const bool inverted = slot.lo > 0.5f;
            if (slot.source->bipolar == 0)
            {
                // A unipolar source starts from the target's base: base 0.4 and hi 0.3 run from
                // 0.4 to 0.7, so position 0.5 shows 0.55.
                e = g;
                if (inverted) f = -f;
            }
            else if (inverted)
            {
                e = f;
                f = -f;
            }
            else
            {
                e = -f;
            }
        }
        const float value = std::clamp((f - e) * position + e, 0.0f, 1.0f);
        record->converter->formatValue(record->paramId, value, text);
        return;
    }

    char buffer[32] = {};
    // Without a converter the position itself is shown, scaled to 0..100.
    formatDecimal(position * 100.0f, buffer, 2);
    text = buffer;
}

void ModMatrix::formatSourceValue(const ModSource* source, float x, XjString& text) const
{
    for (int s = 0; s < kModSlotCount; ++s)
    {
        if (slots[s].source == source && source != nullptr)
        {
            // The first slot that has the source decides the text; if there is none, the text
            // stays unchanged.
            formatSlotValue(s, x, 0.0f, 1.0f, text);
            return;
        }
    }
}

void ModMatrix::formatSourceValues(const ModSource* source, float x, XjString& text) const
{
    text = "";
    if (source == nullptr) return;
    for (int s = 0; s < kModSlotCount; ++s)
    {
        if (slots[s].source != source) continue;
        XjString one;
        // Each slot maps x through its own lo and hi, so one source value can give a different
        // entry per slot.
        formatSlotValue(s, x, slots[s].lo, slots[s].hi, one);
        if (text.length > 0) text.append(", ");
        text.append(one);
    }
}

bool ModMatrix::routeKindOfSource(const ModSource* source, int& kind) const
{
    bool found = false;
    kind = 0;
    auto take = [&](const ModSlot& slot)
    {
        // Slots without a target do not count. The highest updateKind among the rest wins, and a
        // result of false goes with kind 0.
        if (slot.source != source || slot.target == nullptr) return;
        found = true;
        kind = std::max(kind, slot.target->updateKind);
    };
    // A source that no slot ever took is in none; one of this matrix lists its slots, so only
    // those need a look (asked per block).
    if (source != nullptr && source->matrix == nullptr) return false;
    // The route list may have holes, so the loop ends after routeCount entries found. A source
    // that is in every slot gains nothing from the list and takes the plain loop over the slots
    // below.
    if (source != nullptr && source->matrix == this && source->routeCount < kModSlotCount)
    {
        for (int i = 0, seen = 0; i < kModSlotCount && seen < source->routeCount; ++i)
        {
            const int s = source->routes[i];
            if (s < 0) continue;
            ++seen;
            take(slots[s]);
        }
        return found;
    }
    for (const ModSlot& slot : slots)
        take(slot);
    return found;
}
