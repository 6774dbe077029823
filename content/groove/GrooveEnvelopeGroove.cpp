/*
 * Turns a groove loop into an envelope by playing it silently and measuring its output. A groove
 * makes its players ahead of time in prepare, lends them out through createLoopPlayer and takes
 * them back through recycleLoopPlayer. A player must be attached to a groove before renderFrames
 * gives anything but zero; it then steps the oscillator through a private edit group and reads the
 * level there.
 */
#include "content/groove/GrooveEnvelopeGroove.h"

#include "content/groove/AudioClip.h"
#include "content/groove/GrooveCategory.h"
#include "content/groove/LoopSuite.h"
#include "content/groove/SampleProject.h"

#include <algorithm>
#include <cmath>

GrooveEnvelopeGroove::GrooveEnvelopeGroove(const Loop& l) : loop(l) {}

void GrooveEnvelopeGroove::prepare(int count)
{
    if (loop.clip != nullptr) loop.clip->loadAllChannels();
    // Only spare players count, not those lent out: prepare(2) with one spare makes one more.
    while (static_cast<int>(spares.size()) < count)
    {
        auto player = std::make_unique<GrooveEnvelopePlayer>();
        player->reserve(loop);
        spares.push_back(std::move(player));
    }
}

GrooveLoopPlayer* GrooveEnvelopeGroove::createLoopPlayer()
{
    if (spares.empty()) return nullptr;
    // Ownership passes to the caller with release, so the player must be handed back through
    // recycleLoopPlayer or deleted.
    GrooveLoopPlayer* player = spares.back().release();
    spares.pop_back();
    return player;
}

void GrooveEnvelopeGroove::recycleLoopPlayer(GrooveLoopPlayer* player)
{
    // Every player came from spares, whose capacity is never given up: the push finds room.
    if (player == nullptr) return;
    if (spares.size() < spares.capacity())
        spares.emplace_back(player);
    else
        delete player; // not one of this groove's
}

Loop* GrooveEnvelopeGroove::findLoop(SampleProject& project, int index)
{
    GrooveCategory* category = project.getGrooveCategory("Groove Envelopes");
    // Index 0 is the first suite by name, ignoring case, so adding a suite that sorts earlier
    // changes which one is used.
    LoopSuite* suite = category != nullptr ? category->getSuite(0) : nullptr;
    return suite != nullptr ? suite->getLoop(index) : nullptr;
}

//==============================================================================
GrooveEnvelopePlayer::GrooveEnvelopePlayer()
{
    osc.setEditGroupBundle(&bundle);
    EditGroupFull& group = bundle.getFullGroup();
    group.activate();
    // The slices' own envelopes shape the level: the group's template opens at once and holds.
    group.setAmpEnvTimes(0.0f, 1.0f, 1.0f, 0.0f);
}

void GrooveEnvelopePlayer::attach(GrooveLoop* groove, float sampleRate, bool grooveFlag)
{
    // Cleared first, so a groove of another type leaves the player silent instead of continuing
    // the previous loop.
    playing = false;
    noteStart = false;
    auto* source = dynamic_cast<GrooveEnvelopeGroove*>(groove);
    if (source == nullptr) return;
    const float rate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    EditGroupFull& group = bundle.getFullGroup();
    group.setAlwaysReverse(grooveFlag ? 1 : 0);
    group.setAmpEnvTimes(0.0f, 1.0f, 1.0f, 0.0f);
    osc.setSampleRates(440.0f, rate);
    bundle.setSampleRate(rate);
    // The value 10 is clamped to 1, so the level target stands at full.
    group.setLevelTarget(10.0f, 0.5f, 0);
    playing = osc.startLoop(source->getLoop(), 1.0f, 0, nullptr, this, 0, 1.0f, nullptr, 0, grooveFlag, true);
}

float GrooveEnvelopePlayer::renderFrames(int frames, float newTempo, int release)
{
    if (!playing) return 0.0f;
    // A zero, negative or non-finite tempo is ignored and the last good one stays in force. It is
    // stored before followTempo so that getTempo already reports the new value.
    if (newTempo > 0.0f && std::isfinite(newTempo)) tempo = newTempo;
    EditGroupFull& group = bundle.getFullGroup();
    osc.followTempo();
    float left = 0.0f, right = 0.0f;
    for (int i = 0; i < frames; ++i)
    {
        group.clearBlock(1);
        osc.renderFrame(release);
        noteStart = group.readFrame(left, right) != 0;
    }
    // Only the last frame's louder channel sets the level; earlier frames just move the loop
    // forward. With no frames the result is 0 and noteStart keeps its value.
    return std::clamp(std::max(std::fabs(left), std::fabs(right)), 0.0f, 1.0f);
}
