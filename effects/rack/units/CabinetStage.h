#pragma once

#include "effects/models/SubBlockAdapter.h"
#include "effects/rack/ImpulseCabinet.h"
#include "effects/rack/ImpulseLoader.h"
#include "effects/rack/units/SourceCrossfade.h"

#include <atomic>

class ArchiveElement;
class EffModule;
class XjString;

/**
    The speaker cabinet behind a guitar rig: the impulse file chosen by a list
    index (0 switches the cabinet off), convolved in place. Two cabinets take
    turns: a new file loads into the one not heard, and once it is ready the
    stage crossfades to it, so a file change or switching the cabinet on or off
    never clicks. While a load holds a cabinet that is still heard, that
    cabinet's share passes its input unconvolved.
*/
class CabinetStage
{
public:
    /** folderName: the impulse folder (and archive folder); level: the cabinets' normalised level. */
    CabinetStage(const char* folderName, float level);
    /** Waits for a running load. */
    ~CabinetStage();
    CabinetStage(const CabinetStage&) = delete;
    CabinetStage& operator=(const CabinetStage&) = delete;

    /**
        List index of the file; 0 (or a non-finite choice) switches the cabinet off. Off the audio thread
        the file's load starts here; on it the stage only switches to a file prepare() started, and
        keeps the cabinet it has until then.
    */
    void select(int index, float sampleRate);
    /** Off the audio thread: starts loading file index into the cabinet not chosen, so that select only switches. */
    void prepare(int index, float sampleRate);
    /** prepare at the rate the loaders run at. */
    void prepare(int index) { prepare(index, loaders[0].sampleRate.load()); }
    void setSampleRate(float rate);
    /** Clears both cabinets (one being loaded is left to its job) and ends any fade. */
    void reset();
    /** Both channels of the block, in place (at most 128 frames). */
    void process(float* const* block, int frames);
    /** Frames the heard cabinet delays its output (32 once calls stopped being whole 32-frame blocks). */
    int getLatency() const;

    /** The unit's "Impulses" element with the file of the cabinet last chosen; param is the unit's file parameter. */
    int archive(ArchiveElement& element, int storing, EffModule& unit, int param);
    /** The file menu of a folder: "Bypass" first when withBypass, then its WAV files as their folder tree. */
    static void writeFileMenu(const char* folderName, bool withBypass, XjString& text);

    bool isOn() const { return on.load(); }
    /** The cabinet that the last selection loads into (0 or 1). */
    int getFront() const { return front.load(); }
    /** The cabinet heard, -1 before any file is ready. */
    int getHeard() const { return heard; }
    ImpulseLoader& getLoader(int k) { return loaders[k & 1]; }
    ImpulseCabinet& getCabinet(int k) { return cabinets[k & 1]; }
    /** True when cabinet k holds its loader's selection and no job uses it. */
    bool isReady(int k) const;

private:
    static constexpr int kBypass = 2;

    ImpulseCabinet cabinets[2];
    SubBlockAdapter adapters[2];
    ImpulseLoader loaders[2];
    SourceCrossfade fade{3};
    const char* folder;
    std::atomic<bool> on{false};
    /** The cabinet the parameter thread chose last (read by the audio thread). */
    std::atomic<int> wanted{-1};
    /** The cabinet chosen last (the other one takes the next prepared file). */
    std::atomic<int> front{0};
    int heard = -1;
    bool running[2] = {};
    alignas(16) float wet[2][2][128] = {};

    void runCabinet(int k, float* const* block, int frames);
};
