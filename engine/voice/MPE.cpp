/*
 * Keeps two channel zones that cannot overlap and answers lookups against them. Construction and
 * later redefinitions go through dZone, which fits the new zone, turns off the other if their
 * channels collide, then rewrites bend ranges. The const lookups walk the same zones array, lower
 * zone first.
 */
#include "engine/voice/MPE.h"

#include "foundation/DiagnosticsLog.h"

MPE::MPE()
{
    dZone(0, 15);
    dZone(1, -1);
}

void MPE::dZone(int lu, int nm)
{
    logMessage("MPE::dZone LU=%d NM=%d", lu, nm);
    if (lu != 0 && lu != 1) return;
    MPEZone& zone = zones[lu];
    if (nm <= 0)
    {
        zone.turnOff();
        return;
    }
    nm = nm > 15 ? 15 : nm;
    zone.memberCount = nm;
    MPEZone& lower = zones[0];
    MPEZone& upper = zones[1];
    if (lu == 1)
    {
        zone.master = 15;
        zone.firstMember = 15 - nm;
        // Upper members grow down from channel 14: nm = 7 takes 8..14, so a lower zone reaching
        // past channel 7 is turned off.
        if (lower.isOn() && 15 - nm < lower.firstMember + lower.memberCount) lower.turnOff();
    }
    else
    {
        zone.master = 0;
        zone.firstMember = 1;
        // An upper zone that is off has firstMember 99, which nm + 1 (at most 16) cannot exceed.
        if (nm + 1 > upper.firstMember) upper.turnOff();
    }
    channels[zone.master].pitchBendRange = 2;
    for (int c = zone.firstMember; c < zone.firstMember + zone.memberCount; ++c)
        channels[c].pitchBendRange = 48;
}

int MPE::channelRelation(int channel, int master) const
{
    for (const MPEZone& zone : zones)
        if (zone.isOn() && zone.master == master) return zone.hasMember(channel) ? 2 : 0;
    return channel == master ? 1 : 0;
}

float MPE::effectiveFactor(int channel, float MPEChannel::*factor) const
{
    if (channel < 0 || channel > 15) return 1.0f;
    for (const MPEZone& zone : zones)
    {
        if (!zone.isOn()) continue;
        if (channel == zone.master) return channels[channel].*factor;
        if (zone.hasMember(channel)) return channels[zone.master].*factor * channels[channel].*factor;
    }
    return 1.0f;
}

float MPE::effectiveFactorA(int channel) const
{
    return effectiveFactor(channel, &MPEChannel::factorA);
}

float MPE::effectiveFactorB(int channel) const
{
    return effectiveFactor(channel, &MPEChannel::factorB);
}
