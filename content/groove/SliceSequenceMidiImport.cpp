#include "content/groove/SliceSequence.h"

#include "content/midi/MidiNoteFile.h"

#include <algorithm>
#include <vector>

std::unique_ptr<SliceSequence> SliceSequence::importMidiFile(const XjString& path)
{
    MidiNoteFile file;
    if (!file.readFile(path) || file.getNoteOnCount() <= 0) return nullptr;

    // Both lists are cut to the shorter one; notes pair in file order.
    int count = file.getNoteOnCount();
    std::vector<int> offKeys(static_cast<size_t>(count)), ends(static_cast<size_t>(count));
    file.getNoteOffs(offKeys.data(), ends.data(), count);
    std::vector<int> keys(static_cast<size_t>(count)), begins(static_cast<size_t>(count) + 1);
    std::vector<int> velocities(static_cast<size_t>(count));
    file.getNoteOns(keys.data(), begins.data(), count);
    file.getVelocities(velocities.data(), count);
    if (count <= 0) return nullptr;

    int num = 4, denom = 4;
    file.getTimeSignature(num, denom);
    const int tpq = file.getTicksPerQuarterNote();
    if (num < 1 || num > kMaxTimeSignatureValue || denom < 1 || denom > kMaxTimeSignatureValue ||
        tpq > kMaxTicksPerQuarter)
        return nullptr;

    // Notes of several tracks come track after track, so their pairing can give a note that ends before it
    // begins and steps out of time order: such a note ends where it begins, and the steps are sorted.
    std::vector<SliceSequenceStep> notes;
    notes.reserve(static_cast<size_t>(count));
    int32_t length = 0;
    for (size_t k = 0; k < static_cast<size_t>(count); ++k)
    {
        if (begins[k] > kMaxTicks || ends[k] > kMaxTicks) return nullptr;
        notes.emplace_back(begins[k], std::max(begins[k], ends[k]), keys[k] - 36, velocities[k], -1);
        length = std::max(length, notes.back().end);
    }
    std::stable_sort(notes.begin(), notes.end(), [](const SliceSequenceStep& a, const SliceSequenceStep& b)
                     { return a.begin != b.begin ? a.begin < b.begin : a.end < b.end; });

    std::vector<int> stepEnds(static_cast<size_t>(count)), slices(static_cast<size_t>(count));
    for (size_t k = 0; k < notes.size(); ++k)
    {
        begins[k] = notes[k].begin;
        stepEnds[k] = notes[k].end;
        slices[k] = notes[k].sliceIndex;
        velocities[k] = notes[k].velocity;
    }
    begins[static_cast<size_t>(count)] = length;
    return fromArrays(begins.data(), stepEnds.data(), slices.data(), count, tpq, file.getTempo(), num, denom,
                      velocities.data(), nullptr);
}
