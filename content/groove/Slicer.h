#pragma once

#include "content/groove/GrooveValueSettings.h"
#include "foundation/XjString.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

/**
    An exchangeable finder of slice points in a loop's audio. Slicers are kept in a
    SlicerRegistry under an integer id.
*/
class Slicer
{
public:
    virtual ~Slicer() = default;

    /**
        Finds slice points in frames 0..frameCount of the channels and appends them,
        in frames from the first frame given, to points. analysisValue and
        analysisSetting are passed through from the caller. Returns a status (0 = done).
    */
    virtual int slice(int channelCount, double sampleRate, float analysisValue, int analysisSetting,
                      const SlicerSettings& parameters, const float* const* channels, int frameCount,
                      std::vector<int>& points) = 0;
    /** The display name. */
    virtual void getName(XjString& name) const = 0;
    virtual int getParameterCount() const = 0;
    virtual void getParameterName(int index, XjString& name) const = 0;
    /** Called once when the slicer is registered. */
    virtual void prepare() {}
    /** The eight parameters a new loop starts from: 0.5 each. */
    virtual void getDefaultParameters(float parameters[8]) const;
};

/** The slicer that finds no slice points: "None", without parameters. */
class NullSlicer : public Slicer
{
public:
    int slice(int channelCount, double sampleRate, float analysisValue, int analysisSetting,
              const SlicerSettings& parameters, const float* const* channels, int frameCount,
              std::vector<int>& points) override;
    void getName(XjString& name) const override { name = "None"; }
    int getParameterCount() const override { return 0; }
    /** "p" and the index. */
    void getParameterName(int index, XjString& name) const override;
};

/**
    Slicers by id. The first slicer registered under a non-zero id brings the
    NullSlicer in under id 0 before it. Slicers stay registered as long as the
    registry lives, so a slicer found here may be used without the lock.
*/
class SlicerRegistry
{
public:
    /** The id automatic slicing asks for. */
    static constexpr int kAutomaticSlicerId = 128;

    /** The registry of the process; it holds the NullSlicer under id 0 from the start. */
    static SlicerRegistry& shared();

    /** Adds slicer under id and prepares it: 1; 0 (and the slicer is dropped) when the id is taken or slicer is null. */
    int registerSlicer(int id, std::unique_ptr<Slicer> slicer);
    /** The slicer under id; with fallback the first registered when none has that id; else null. */
    Slicer* findSlicer(int id, bool fallback) const;
    int getSlicerCount() const;

private:
    mutable std::mutex mutex;
    std::vector<std::pair<int, std::unique_ptr<Slicer>>> slicers;
};
