/*
 * Stores corner values per component and blends them into modulation targets. setComponent fills a
 * component and setComponentEnabled switches it; apply then turns the angle into two neighbouring
 * corners and a fraction, and mixes the result with the stored parameter by the amount. Stored
 * values are only read here.
 */
#include "engine/part/OrbSceneManager.h"

#include "engine/modulation/ModMatrix.h"
#include "engine/part/XjEngine.h"

#include <algorithm>
#include <cmath>

OrbSceneManager::OrbSceneManager(XjEngine& e, ModMatrix& m) : engine(e), matrix(m) {}

void OrbSceneManager::clear()
{
    // The entries and the enabled switches are kept; apply merely stops visiting them.
    componentCount = 0;
    modSource = nullptr;
}

void OrbSceneManager::setComponent(int c, int count, const int* ids, const float* corners, ModSource* source)
{
    if (c < 0 || c >= kComponentCount || ids == nullptr || corners == nullptr) return;
    if (source != nullptr) modSource = source;
    Component& component = components[c];
    const int n = std::clamp(count, 0, kMaxEntries);
    for (int j = 0; j < n; ++j)
    {
        component.ids[j] = ids[j];
        // The input runs entry by entry, the storage corner by corner: corner 1 of entry 2 comes
        // from corners[9].
        for (int p = 0; p < kCorners; ++p)
            component.points[p][j] = corners[kCorners * j + p];
    }
    component.entryCount = n;
    component.pointCount = kCorners;
    componentCount = std::max(componentCount, c + 1);
}

void OrbSceneManager::setComponentEnabled(int c, bool on)
{
    if (c >= 0 && c < kComponentCount) components[c].enabled = on;
}

int OrbSceneManager::getEntryId(int c, int j) const
{
    if (c < 0 || c >= kComponentCount || j < 0 || j >= components[c].entryCount) return 0;
    return components[c].ids[j];
}

float OrbSceneManager::getCorner(int c, int j, int corner) const
{
    if (c < 0 || c >= kComponentCount || j < 0 || j >= components[c].entryCount || corner < 0 || corner >= kCorners)
        return 0.0f;
    return components[c].points[corner][j];
}

void OrbSceneManager::apply(float angle, float amount, bool force)
{
    if (!std::isfinite(angle)) angle = 0.0f;
    if (!std::isfinite(amount)) amount = 0.0f;
    for (int c = 0; c < componentCount; ++c)
    {
        const Component& component = components[c];
        const bool enabled = component.enabled;
        if (!enabled && !force) continue;
        const int n = component.pointCount;
        // A component below componentCount that was never set has no points, and the modulo below
        // needs n above 0.
        if (n <= 0) continue;
        // A forced, disabled component writes the stored values back.
        const float w = enabled ? amount : 0.0f;
        // Angle 0.3 gives e = 1 and m = 0.2, a fifth of the way from corner 1 to corner 2. Angle 1
        // gives e = 4, which wraps to corner 0.
        const int e = static_cast<int>(static_cast<float>(n) * angle);
        const int f = ((e % n) + n) % n;
        const int g = (f + 1) % n;
        const float m = static_cast<float>(n) * angle - static_cast<float>(e);
        for (int j = 0; j < component.entryCount; ++j)
        {
            float a = component.points[f][j];
            float b = component.points[g][j];
            const int id = component.ids[j];
            if (id >= 0)
            {
                const float stored = engine.getParameter(id);
                if (a < 0.0f) a = stored;
                if (b < 0.0f) b = stored;
                // A blend of 0.8 over a stored 0.2 with w = 0.5 gives 0.5.
                const float v = ((1.0f - m) * a + m * b) * w + (1.0f - w) * stored;
                matrix.setTargetBase(id, std::clamp(v, 0.0f, 1.0f));
            }
            else if (id == kModSourceEntry && modSource != nullptr)
            {
                // There is no stored value to fall back on, so a negative corner counts as 0.
                const float v = ((1.0f - m) * std::max(a, 0.0f) + m * std::max(b, 0.0f)) * w;
                modSource->setValue(v, -1);
            }
        }
    }
}
