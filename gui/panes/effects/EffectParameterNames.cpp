/*
 * Learns parameter names by making a unit of the kind, asking it and destroying it again. The
 * first request for a kind fills that kind's list through askUnit; later requests read the stored
 * list.
 */
#include "gui/panes/effects/EffectParameterNames.h"

#include "effects/rack/EffModule.h"
#include "effects/rack/EffectTypeRegistry.h"

#include <array>
#include <memory>
#include <vector>

namespace
{
/** Parameters a rack slot gives a unit. */
constexpr int kMostParameters = 15;

std::vector<std::string> askUnit(int kind)
{
    std::vector<std::string> names;
    std::unique_ptr<EffModule> unit(createEffectUnit(kind));
    if (unit == nullptr) return names;
    const int count = std::min(getEffectParamCount(kind), kMostParameters);
    for (int k = 0; k < count; ++k)
    {
        // Units write at most 64 bytes; some pad an unnamed parameter with a blank.
        char text[256] = {};
        unit->getParameterName(k, text);
        std::string name(text);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        while (!name.empty() && name.front() == ' ') name.erase(0, 1);
        // An empty name is stored too, so that position k in the list stays parameter k.
        names.push_back(name);
    }
    return names;
}
} // namespace

namespace EffectParameterNames
{
std::string of(int kind, int k)
{
    if (kind <= 0 || kind >= kEffectTypeCount || k < 0) return {};
    static std::array<std::vector<std::string>, kEffectTypeCount> names;
    static std::array<bool, kEffectTypeCount> asked{};
    if (!asked[size_t(kind)])
    {
        // Marked whatever askUnit finds, so a kind for which no unit can be made is tried once,
        // not at each request.
        asked[size_t(kind)] = true;
        names[size_t(kind)] = askUnit(kind);
    }
    const std::vector<std::string>& kindNames = names[size_t(kind)];
    return size_t(k) < kindNames.size() ? kindNames[size_t(k)] : std::string();
}
} // namespace EffectParameterNames
