#include "engine/part/SynthEngine.h"

#include "dsp/FaderTaper.h"
#include "foundation/DiagnosticsLog.h"

#include <algorithm>

void SynthEngine::setLayerGroove(std::unique_ptr<LayerGroove> groove)
{
    std::unique_ptr<LayerGroove> previous;
    // A part without a groove has no loop oscillators: the first groove makes them, before the lock.
    std::vector<std::unique_ptr<SlicedLoopOsc>> made;
    if (groove != nullptr && slicedLoopOscs.empty())
        for (int i = 0; i < Pool::kCapacity; ++i)
        {
            made.push_back(std::make_unique<SlicedLoopOsc>(10.0f, 44100.0f, 0, 1));
            // Their slice voices and room are made here too, not while the render waits.
            made.back()->reserve(groove->getLoop());
        }
    enterRenderLock();
    for (auto& osc : made)
    {
        slicedLoopOscPool.add(osc.get());
        slicedLoopOscs.push_back(std::move(osc));
    }
    // Notes playing the previous groove fall silent: their oscillators read its clip.
    for (Link* l = soundingHead; l != nullptr; l = l->next)
    {
        auto& note = *static_cast<XjLayeredNote*>(l);
        if (note.grooveOsc != nullptr) note.grooveOsc->clear();
    }
    EditGroupSettings& settings = *editGroups.getGroup(0);
    settings = groove != nullptr ? groove->groupSettings : EditGroupSettings();
    // Room for the new loop is made here, so that starting it at a note never allocates.
    if (groove != nullptr)
        for (auto& osc : slicedLoopOscs)
            osc->reserve(groove->getLoop());
    previous = std::move(layerGroove);
    layerGroove = std::move(groove);
    leaveRenderLock();
}

void SynthEngine::readLayerGroove(const ArchiveElement* element)
{
    int result = 0;
    std::unique_ptr<LayerGroove> groove = element != nullptr ? LayerGroove::read(*element, &result) : nullptr;
    if (element != nullptr && groove == nullptr)
        logMessage("SE::readLayerGroove: the patch's groove cannot play (code %d); the layer keeps its oscillator",
                   result);
    setLayerGroove(std::move(groove));
}

void SynthEngine::startGrooveLayer(XjLayeredNote& note)
{
    const LayerGroove* groove = layerGroove.get();
    if (groove == nullptr || note.noteId > 127 || !isLayerEnabled(groove->getLayer())) return;
    SlicedLoopOsc* osc = slicedLoopOscPool.acquireLoopOsc(440.0f, sampleRate);
    if (osc == nullptr) return;
    editGroups.setSampleRate(sampleRate);
    osc->setEditGroupBundle(&editGroups);
    // The loop starts with the note, from its first step (or at the song position, below), and follows the
    // part's tempo from then on, at the
    // part's loop speed and play mode. Once the part swings or has a feel groove, the part's groove settings
    // move its steps too; at the defaults the loop plays as it was cut (the grid snap alone would pull a
    // loop's off-beat steps onto the arpeggiator's clock).
    ArpPattern::Step first;
    arpeggiator.getStep(0, first); // brings the groove settings up to the part's parameters
    const bool grooved = arpeggiator.hasFeelGroove() || arpeggiator.getGrooveState().swing > 0.001f;
    const float speed = knobToSpeedRatio(arpHost.getArpModulatedValue(Arpeggiator::kSpeedId));
    const bool started = osc->startLoop(groove->getLoop(), 1.0f, 0, nullptr, &grooveClock, 0, speed,
                                        grooved ? &arpeggiator.getFeelGroove() : nullptr,
                                        std::clamp(stepped(Arpeggiator::kPlayId), 0, 2));
    // At the song-position phase the loop stands where one started at the song's start would: a loop of
    // whole bars starts on the host's bar, and onSubBlock keeps it there when the host's transport jumps.
    if (started && stepped(Arpeggiator::kPhaseId) == 1)
        osc->moveToSongPosition(getSongPosition() + songBeatsPerFrame() * startingNoteOffset, songBeatsPerFrame());
    note.setGrooveSource(groove->getLayer(), osc, &slicedLoopOscPool);
}
