/*
 * Gathers one parameter's learns into a local array, then rewrites the same parameter in the other
 * layers from that array. Both refusals come before the first removal, so a refused call removes
 * no learn.
 */
#include "plugin/LayerLearnCopy.h"

#include "control/MidiLearnManager.h"

namespace
{
constexpr int kFirstLayerId = 7;
// Ids 7 to 1694 are 1688 values: four layers of 422.
constexpr int kLastLayerId = 1694;
constexpr int kLearnLayerStride = 422;
constexpr int kCopiedLearns = 8;
} // namespace

int copyLayerLearns(MidiLearnManager& learns, int learnId, int partId, XjString& notice)
{
    if (partId < kFirstLayerId || partId > kLastLayerId)
    {
        notice = "Copy learns only works on per-layer parameters.  This is not a per-layer parameter.";
        return 0;
    }
    MidiParamCtrlTableEntry found[kCopiedLearns];
    int count = 0;
    while (count < kCopiedLearns && learns.findLearn(learnId, -1, -1, -1, -1, nullptr, count, &found[count]) >= 0)
        ++count;
    if (count == 0)
    {
        notice = "This parameter does not have any learns.";
        return 0;
    }

    // For partId 900, (900 - 7) / 422 gives layer 2, so layer 0's flat id is learnId - 844.
    const int layer = (partId - kFirstLayerId) / kLearnLayerStride;
    const int firstLayerId = learnId - kLearnLayerStride * layer;
    for (int other = 0; other < 4; ++other)
    {
        // Skipping the source layer keeps its own learns from being removed.
        if (other == layer) continue;
        const int id = firstLayerId + kLearnLayerStride * other;
        learns.removeLearnsForParam(id);
        for (int k = 0; k < count; ++k)
        {
            const MidiParamCtrlTableEntry& r = found[k];
            learns.addLearn(id, r.kind, r.controller, r.channel, r.inverted, r.toggled, r.nrpn,
                            r.entry ? &*r.entry : nullptr, r.choices);
        }
    }
    return 1;
}
