#pragma once

class ParameterUpdateQueue;
class ParameterUpdateTarget;

/**
    How the product's editor turns engine parameter changes into refreshes: the
    master parameter that changes the whole layout refreshes every control, and a
    change of a part's parameter 1 (its patch) queues a sliced refresh of that part.
*/
class PartUpdateRouting
{
public:
    /** The master parameter whose change refreshes every control, first six included. */
    static constexpr int kFullRefreshTag = 294;
    /** Engine ids of the master parameters are 0 to kMasterParameterCount - 1. */
    static constexpr int kMasterParameterCount = 662;
    /** Engine parameters per part. */
    static constexpr int kParametersPerPart = 2936;

    /**
        partCount: the engine's parts; stride: its parameters per part.
    */
    explicit PartUpdateRouting (int partCount, int stride = kParametersPerPart);

    /**
        The part whose parameter 1 (alternate: parameter 2) the tag is, that is
        tag = part x stride + 663 (alternate 664); -1 when none.
    */
    int partIndexOfTag (int tag, bool alternate) const;

    /**
        The product's part of updateControl: the full-refresh tag refreshes every
        control; a part's parameter 1 replaces any waiting sliced refresh of that
        part by a fresh one from its start. Returns false when the sliced refresh
        takes over, true when the value still goes to the controls of the tag.
    */
    bool routeControlUpdate (ParameterUpdateQueue& queue, ParameterUpdateTarget& target, int tag) const;

private:
    int partCount;
    int stride;
};
