/*
 * Holds one process-wide factory that setFactory replaces and create calls, and derives the bar's
 * height from its open state and scale.
 */
#include "standalone/core/HostTransportBar.h"

#include <cmath>

namespace
{
HostTransportBar::Factory& registeredTransportFactory()
{
    static HostTransportBar::Factory factory;
    return factory;
}
} // namespace

void HostTransportBar::setFactory(Factory factory)
{
    registeredTransportFactory() = std::move(factory);
}

std::unique_ptr<HostTransportBar> HostTransportBar::create(MainHostWindow& owner)
{
    const auto& factory = registeredTransportFactory();
    return factory ? factory(owner) : nullptr;
}

int HostTransportBar::getBarHeight() const
{
    // Halves round up: at scale 1.25 a closed bar's 22.5 becomes 23.
    return static_cast<int>(std::floor((open ? 69.0 : 18.0) * scale + 0.5));
}
