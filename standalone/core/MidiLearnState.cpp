/*
 * Holds the learned MIDI controls of the host parameters and carries them between two threads. The
 * message thread swaps a new list in under listsLock and then raises listsVersion; the audio
 * thread compares that number with its own and refreshes its fixed-size copy when it can take the
 * lock at once. Assignments learned on the audio thread travel the other way through a FIFO that
 * collectLearnedAssignments drains. Three of the lists are saved and restored as XML, and the
 * parser at the end joins controller messages into NRPN values.
 */
#include "standalone/core/MidiLearnState.h"

namespace
{

/** The saved lists: host parameters 1, 2 and 3 under their names. */
constexpr struct
{
    // Written as the param attribute and compared on restore, so changing a name cuts the link to
    // settings already saved under it.
    const char* name;
    int index;
} kSavedLists[] = {{"recOnOff", 1}, {"metOnOff", 2}, {"tapTempo", 3}};

} // namespace

//==============================================================================
const MidiLearnState::List* MidiLearnState::getList(int index) const
{
    return juce::isPositiveAndBelow(index, kNumLists) ? &lists[static_cast<size_t>(index)] : nullptr;
}

void MidiLearnState::setList(int index, const List& assignments)
{
    if (!juce::isPositiveAndBelow(index, kNumLists)) return;
    // Keeps the first kMaxAssignments entries: of 70 given, the last 6 are dropped. Copying before
    // the lock is taken leaves just a swap under it, and the old entries are freed after it is
    // released.
    List copy(assignments.begin(), assignments.begin() + std::min<size_t>(assignments.size(), kMaxAssignments));
    {
        const std::lock_guard<std::mutex> lock(listsLock);
        lists[static_cast<size_t>(index)].swap(copy);
    }
    listsChanged();
}

void MidiLearnState::clearList(int index)
{
    setList(index, {});
}

bool MidiLearnState::collectLearnedAssignments()
{
    bool any = false;
    // The scope marks the slots as read when it is destroyed at the end of the method, so the
    // audio thread cannot refill them while they are being copied.
    const auto scope = learnedFifo.read(learnedFifo.getNumReady());
    scope.forEach([this, &any](int slot) {
        const Learned& learned = learnedQueue[static_cast<size_t>(slot)];
        auto& list = lists[static_cast<size_t>(learned.index)];
        // A full list drops the assignment, yet its slot is still freed, so one full list does not
        // block the queue.
        if (list.size() >= static_cast<size_t>(kMaxAssignments)) return;
        // The longer list is allocated outside the lock, which keeps the time the audio thread may
        // fail to get it short.
        List grown(list);
        grown.push_back(learned.assignment);
        {
            const std::lock_guard<std::mutex> lock(listsLock);
            list.swap(grown);
        }
        any = true;
    });
    if (any) listsChanged();
    return any;
}

void MidiLearnState::listsChanged()
{
    // The release pairs with the acquire in getAudioLists; raise the version after the swap, or
    // the audio thread could mark the old contents as current.
    listsVersion.fetch_add(1, std::memory_order_release);
}

//==============================================================================
std::unique_ptr<juce::XmlElement> MidiLearnState::createMidiLearningsXml() const
{
    auto element = std::make_unique<juce::XmlElement>("MIDILEARNINGS");
    for (const auto& saved : kSavedLists)
        element->addChildElement(createMidiLearnXml(saved.name, saved.index).release());
    return element;
}

std::unique_ptr<juce::XmlElement> MidiLearnState::createMidiLearnXml(const juce::String& name, int index) const
{
    auto element = std::make_unique<juce::XmlElement>("MIDILEARN");
    element->setAttribute("param", name);
    const List* list = getList(index);
    if (list == nullptr) return element;
    for (size_t i = 0; i < list->size(); ++i)
    {
        const MidiLearnAssignment& assignment = (*list)[i];
        juce::String attribute;
        switch (assignment.type)
        {
            case MidiLearnAssignment::kNote: attribute = "midiNote"; break;
            case MidiLearnAssignment::kController: attribute = "midiCC"; break;
            case MidiLearnAssignment::kNrpn: attribute = "midiNRPN"; break;
            // A skipped entry still uses up its position, so the numbers in the attribute names
            // can have gaps; restoring does not read them.
            default: continue;
        }
        // The position keeps attribute names unique within the element. An inverted, momentary
        // controller 64 at position 2 becomes midiCC2_inv_mom="64".
        attribute << static_cast<int>(i);
        if (assignment.inverted) attribute << "_inv";
        if (assignment.momentary) attribute << "_mom";
        element->setAttribute(attribute, assignment.number);
    }
    return element;
}

void MidiLearnState::restoreMidiLearnings(const juce::XmlElement& element)
{
    if (!element.hasTagName("MIDILEARNINGS")) return;
    for (const auto* learn : element.getChildWithTagNameIterator("MIDILEARN"))
    {
        const juce::String param = learn->getStringAttribute("param");
        int index = 0;
        for (const auto& saved : kSavedLists)
            if (param == saved.name) index = saved.index;

        List restored;
        for (int i = 0; i < learn->getNumAttributes(); ++i)
        {
            const juce::String name = learn->getAttributeName(i);
            if (name == "param") continue;
            const int number = learn->getAttributeValue(i).getIntValue();
            if (number == -1) continue;
            MidiLearnAssignment assignment;
            // The kind is found by substring because the name also carries a position and perhaps
            // suffixes. List order follows attribute order.
            if (name.contains("midiCC"))
                assignment.type = MidiLearnAssignment::kController;
            else if (name.contains("midiNote"))
                assignment.type = MidiLearnAssignment::kNote;
            else if (name.contains("midiNRPN"))
                assignment.type = MidiLearnAssignment::kNrpn;
            else
                continue;
            assignment.number = number;
            assignment.inverted = name.contains("inv");
            assignment.momentary = name.contains("mom");
            restored.push_back(assignment);
        }
        // Replaces the list even when nothing usable was found, so an element with just its param
        // attribute empties it.
        setList(index, restored);
    }
}

//==============================================================================
const MidiLearnState::AudioLists& MidiLearnState::getAudioLists()
{
    // Read before copying: a change that slips in between is copied now and once more on the next
    // call, but never missed. The versions start at 1 and 0, so the first call already tries to
    // copy. If the lock is busy, audioVersion stays behind and the next call tries again.
    const uint32_t version = listsVersion.load(std::memory_order_acquire);
    if (version != audioVersion && listsLock.try_lock())
    {
        for (size_t i = 0; i < lists.size(); ++i)
        {
            AudioList& copy = audioLists[i];
            copy.size = static_cast<int>(std::min<size_t>(lists[i].size(), kMaxAssignments));
            std::copy_n(lists[i].begin(), copy.size, copy.items.begin());
        }
        listsLock.unlock();
        audioVersion = version;
    }
    return audioLists;
}

bool MidiLearnState::handOverLearnedAssignment(int index, const MidiLearnAssignment& assignment)
{
    if (!juce::isPositiveAndBelow(index, kNumLists)) return false;
    // The slot is published when the scope ends, after it has been filled. A full queue gives a
    // block size of 0.
    const auto scope = learnedFifo.write(1);
    if (scope.blockSize1 < 1) return false;
    learnedQueue[static_cast<size_t>(scope.startIndex1)] = {index, assignment};
    return true;
}

bool MidiControllerParser::parse(int& controller, int& value, bool& isNrpn)
{
    isNrpn = false;
    bool use = true;
    // Taken before the switch, so it describes the selection made by earlier messages. Example:
    // 99=1, 98=8, 6=64, 38=5 ends as controller 1 * 128 + 8 = 136 with value 64 * 128 + 5 = 8197.
    const bool parameterSelected = nrpnParamMsb != -1 && nrpnParamLsb != -1;
    switch (controller)
    {
        case 99:
            if (lastController != 99)
            {
                nrpnParamMsb = value;
                // A new MSB voids the old LSB and data, so 6 and 38 count as plain controllers
                // until a 98 completes the selection.
                nrpnParamLsb = -1;
                dataEntryMsb = -1;
                use = false;
            }
            break;
        case 98:
            if (lastController != 98)
            {
                nrpnParamLsb = value;
                // The parameter MSB stays, so a lone 98 picks another parameter under it; the old
                // data MSB must not leak into that one.
                dataEntryMsb = -1;
                use = false;
            }
            break;
        case 6:
            // The data MSB waits for its LSB.
            if (parameterSelected)
            {
                dataEntryMsb = value;
                controller = nrpnParamMsb * 128 + nrpnParamLsb;
                use = false;
            }
            break;
        case 38:
            // The selection and the MSB stay: every further LSB gives another value of the same parameter.
            if (parameterSelected && dataEntryMsb != -1)
            {
                value = dataEntryMsb * 128 + value;
                controller = nrpnParamMsb * 128 + nrpnParamLsb;
                isNrpn = true;
            }
            break;
        default: break;
    }
    lastController = controller;
    lastValue = value;
    return use;
}
