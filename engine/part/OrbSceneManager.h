#pragma once

#include "foundation/RelaxedAtomic.h"

class ModMatrix;
class ModSource;
class XjEngine;

/**
    Morphs up to four components of part parameters with the orb: each component holds up to 30
    parameters with four corner values; the orb's angle picks a place between the corners
    (cyclically: angle 0 and 1 are corner 0, 0.25 is corner 1) and the amount says how far the
    parameters move from their stored values towards it. The morphed values go into the
    parameters' modulation targets, never into the stored values. An entry kModSourceEntry drives
    the component's modulation source instead.

    Runs on the audio thread inside the part render; allocates nothing.
*/
class OrbSceneManager
{
public:
    static constexpr int kComponentCount = 4;
    static constexpr int kMaxEntries = 30;
    static constexpr int kCorners = 4;
    /** The id of an entry that drives the modulation source. */
    static constexpr int kModSourceEntry = -128;

    OrbSceneManager(XjEngine& engine, ModMatrix& matrix);

    /** No components, no modulation source. */
    void clear();
    /**
        Sets component c (0..3, others ignored) to count entries: ids[j] with the four corner values
        corners[4 j .. 4 j + 3] (a negative corner stands for the stored value). A given source
        becomes the one that every kModSourceEntry drives.
    */
    void setComponent(int c, int count, const int* ids, const float* corners, ModSource* source);
    void setComponentEnabled(int c, bool on);
    bool isComponentEnabled(int c) const { return c >= 0 && c < kComponentCount && components[c].enabled; }

    /** Writes the morphed values of every enabled (or, with force, every) component. */
    void apply(float angle, float amount, bool force);

    int getComponentCount() const { return componentCount; }
    int getEntryCount(int c) const { return c >= 0 && c < kComponentCount ? components[c].entryCount : 0; }
    int getEntryId(int c, int j) const;
    float getCorner(int c, int j, int corner) const;
    ModSource* getModSource() const { return modSource; }

private:
    struct Component
    {
        int entryCount = 0;
        int pointCount = 0;
        /** Switched by the component's parameter from any thread while apply reads it on the audio thread. */
        RelaxedAtomic<bool> enabled{false};
        int ids[kMaxEntries] = {};
        float points[kCorners][kMaxEntries] = {};
    };

    XjEngine& engine;
    ModMatrix& matrix;
    int componentCount = 0;
    Component components[kComponentCount];
    ModSource* modSource = nullptr;
};
