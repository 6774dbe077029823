#pragma once

#include <cstdint>

/** One MIDI channel's expression state. */
struct MPEChannel
{
    float factorA = 1.0f;
    float factorB = 1.0f;
    float offset = 0.0f;
    /** Pitch-bend range in semitones: 48 for member channels, 2 for master channels. */
    int32_t pitchBendRange = 48;
};

/** One zone: its member channels and its master channel (99 = off). */
struct MPEZone
{
    static constexpr int32_t kOff = 99;
    int32_t firstMember = kOff;
    int32_t memberCount = 0;
    int32_t master = kOff;

    bool isOn() const { return firstMember < 16; }
    bool hasMember(int channel) const
    {
        return isOn() && channel >= firstMember && channel < firstMember + memberCount;
    }
    void turnOff() { *this = MPEZone(); }
};

/** The MIDI Polyphonic Expression zone state: a lower and an upper zone of member channels
    with their master channels, and each channel's pitch-bend range. */
class MPE
{
public:
    /** Lower zone with 15 members (channels 1..15, master 0), upper zone off. */
    MPE();

    /** Defines zone lu (0 lower, 1 upper) with nm members (nm <= 0 turns it off); an
        overlapping other zone is turned off. */
    void dZone(int lu, int nm);
    /** 2 when channel is a member of the zone whose master is `master`, 0 when that zone
        exists and channel is not its member; otherwise 1 when channel = master, else 0. */
    int channelRelation(int channel, int master) const;
    /** Factor A of a channel: a master's own, a member's times its master's, else 1. */
    float effectiveFactorA(int channel) const;
    /** Factor B of a channel, as effectiveFactorA. */
    float effectiveFactorB(int channel) const;

    MPEChannel channels[16];
    int32_t enabled = 0;
    /** Index 0 lower, 1 upper. */
    MPEZone zones[2];

private:
    float effectiveFactor(int channel, float MPEChannel::*factor) const;
};
