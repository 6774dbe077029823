/*
 * Saves the learn table as archive attributes and rebuilds it from them. Learns of engine
 * parameters are written either beside their parameter, under the caller's prefix, or in a Param
 * child of the MIDIlearn element; browser-entry learns are numbered attributes of MIDIlearn
 * itself. Learns kept beside parameters must be written before writeLearns runs, because
 * writePartLearns notes their ids in writtenBeside, which writeLearns uses to leave them out and
 * then clears. Reading validates each control, adds it through addLearnLocked, fills in the
 * record's options and publishes the table. The lock is recursive, so these methods can call one
 * another while holding it.
 */
#include "control/MidiLearnManager.h"

#include "foundation/DiagnosticsLog.h"
#include "foundation/ObjectArchive.h"

#include <cstdio>

namespace
{
/** "<prefix><Midi|Cap><name><n>" or with ":<i>" for capture attributes. */
struct LearnKey
{
    // snprintf cuts a longer name to 255 characters plus the closing zero, so prefixes must stay
    // short enough to keep names distinct.
    char text[256];

    LearnKey(const char* prefix, const char* group, const char* name, int n)
    {
        // Prefix "P", group "Midi", name "LearnIDnum" and n = 0 give "PMidiLearnIDnum0".
        std::snprintf(text, sizeof(text), "%s%s%s%d", prefix, group, name, n);
    }
    LearnKey(const char* prefix, const char* group, const char* name, int n, int i)
    {
        // Capture 2 of learn 0 gives "PCapM0:2".
        std::snprintf(text, sizeof(text), "%s%s%s%d:%d", prefix, group, name, n, i);
    }
    // Points into this object. A key built inside a call lives until the end of that full
    // expression, so the pointer must not be kept longer.
    operator const char*() const { return text; }
};

// Attribute name of browser learn k or of its capture j: "ID" with k = 2 gives "ID2", "CapLrnCC"
// with k = 2 and j = 1 gives "CapLrnCC2x1".
struct EntryKey
{
    char text[64];

    EntryKey(const char* name, int k) { std::snprintf(text, sizeof(text), "%s%d", name, k); }
    EntryKey(const char* name, int k, int j) { std::snprintf(text, sizeof(text), "%s%dx%d", name, k, j); }
    operator const char*() const { return text; }
};

// Upper bounds for the capture loops when reading; a list ends earlier at the first index that
// lacks its attributes.
constexpr int kMaxPartCaptures = 99;
constexpr int kMaxEntryCaptures = 999;
} // namespace

//==============================================================================
void MidiLearnManager::writePartLearns(ArchiveElement& element, const char* prefix, int localId)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    const int param = localId + idBase;
    // Asks for the n-th learn of the parameter until there is none, which keeps the numbers free
    // of gaps; readPartLearns stops at the first missing number.
    for (int n = 0;; ++n)
    {
        const int index = findLearnLocked(param, -1, -1, -1, n);
        if (index < 0) break;
        const MidiParamCtrlTableEntry& r = records[static_cast<size_t>(index)];
        if (n == 0) writtenBeside.insert(param);
        element.writeInt(LearnKey(prefix, "Midi", "LearnDevice", n), r.kind);
        element.writeInt(LearnKey(prefix, "Midi", "LearnIDnum", n), r.controller);
        element.writeInt(LearnKey(prefix, "Midi", "LearnChannel", n), r.channel);
        // Options at their default are left out, and the reader supplies the same default for a
        // missing attribute.
        if (r.inverted) element.writeInt(LearnKey(prefix, "Midi", "LearnInverted", n), 1);
        if (r.toggled) element.writeInt(LearnKey(prefix, "Midi", "LearnToggled", n), 1);
        if (r.flex > 0) element.writeInt(LearnKey(prefix, "Midi", "LearnFlex", n), r.flex);
        if (r.endless) element.writeInt(LearnKey(prefix, "Midi", "LearnEnd", n), 1);
        if (r.activation != 0)
        {
            // An activation learn stores the state of its partner, not its own: 1 when the partner
            // is enabled, 2 when it is disabled. Without a partner the record's own value is kept.
            const int partner = activationPartnerLocked(index);
            const int state =
                partner >= 0 ? 2 - (isEnabled(records[static_cast<size_t>(partner)]) ? 1 : 0) : r.activation;
            element.writeInt(LearnKey(prefix, "Midi", "LearnAct", n), state);
        }
        if (r.nrpn) element.writeInt(LearnKey(prefix, "Midi", "NRPN", n), 1);
        if (r.rangeEnabled)
        {
            element.writeInt(LearnKey(prefix, "Midi", "RBE", n), 1);
            element.writeInt(LearnKey(prefix, "Midi", "RBN", n), r.rangeMin);
            element.writeInt(LearnKey(prefix, "Midi", "RBX", n), r.rangeMax);
        }
        if (r.guiPane != 0)
        {
            element.writeInt(LearnKey(prefix, "Midi", "GUIpk", n), r.guiPane);
            // 255 need not be stored: the reader takes a missing value as -1, and -1 & 0xFF is 255
            // again.
            if (r.guiValue != 255) element.writeInt(LearnKey(prefix, "Midi", "GUIvn", n), r.guiValue);
        }
        if (r.choices > 0) element.writeInt(LearnKey(prefix, "Midi", "NEC", n), r.choices);
        for (size_t i = 0; i < r.captures.size(); ++i)
        {
            const MidiLearnCapture& c = r.captures[i];
            const int ci = static_cast<int>(i);
            element.writeInt(LearnKey(prefix, "Cap", "M", n, ci), c.midiValue);
            // A capture carries either a text or a number. The reader tells the two apart by which
            // attribute exists, so both must not be written for one capture.
            if (c.text.getLength() > 0)
                element.writeAttribute(LearnKey(prefix, "Cap", "TV", n, ci), c.text.getText());
            else
                element.writeFloat(LearnKey(prefix, "Cap", "P", n, ci), c.paramValue);
            if (c.guiPane != 0)
            {
                element.writeInt(LearnKey(prefix, "Cap", "GP", n, ci), c.guiPane);
                element.writeInt(LearnKey(prefix, "Cap", "GV", n, ci), c.guiValue);
            }
        }
    }
}

// Adds the learns found in the element's attributes to those already in the table; nothing is
// cleared here. A learn that fails the checks is logged and skipped.
void MidiLearnManager::readPartLearns(const ArchiveElement& element, const char* prefix, int localId)
{
    // Each learn starts with its "LearnIDnum" attribute: an element without one holds none to look for. With
    // nothing owed to the played table either (a publish that failed, a range to switch off) the table stays.
    const bool holdsLearns = element.hasAttributeNameContaining("LearnIDnum");
    // Tested before the lock is taken, so an element with nothing to read costs no locking.
    if (!holdsLearns && !dirty.load() && rangeOffPending.load() < 0) return;
    std::lock_guard<std::recursive_mutex> guard(lock);
    const int param = localId + idBase;
    int lastActivation = -1, lastActivationSlot = -1;
    // Without learns in the element the loop is skipped, and the call goes straight on to publish
    // what is still owed.
    for (int n = 0; holdsLearns; ++n)
    {
        int controller = -1, channel = 0;
        if (!element.getInt(LearnKey(prefix, "Midi", "LearnIDnum", n), controller)) break;
        if (!element.getInt(LearnKey(prefix, "Midi", "LearnChannel", n), channel)) break;
        const int kind = element.getIntOr(LearnKey(prefix, "Midi", "LearnDevice", n), kLearnController);
        const bool nrpn = element.getIntOr(LearnKey(prefix, "Midi", "NRPN", n), 0) != 0;
        // A plain controller number ends at 127; with the NRPN flag set this last test does not
        // apply.
        if (!validTarget(param, owner.learnTargetCount()) || !validControl(kind, controller, channel)
            || (kind == kLearnController && !nrpn && controller > 127))
        {
            logMessage("MIDI learn dropped: parameter %d kind %d controller %d channel %d", param, kind, controller,
                       channel);
            // Moves on to the next number instead of stopping, so one bad learn does not hide
            // those after it.
            continue;
        }
        const int index = addLearnLocked(param, kind, controller, channel,
                                         element.getIntOr(LearnKey(prefix, "Midi", "LearnInverted", n), 0) != 0,
                                         element.getIntOr(LearnKey(prefix, "Midi", "LearnToggled", n), 0) != 0,
                                         nrpn, nullptr, 0);
        if (index < 0) continue;
        MidiParamCtrlTableEntry& r = records[static_cast<size_t>(index)];
        r.guiPane = element.getIntOr(LearnKey(prefix, "Midi", "GUIpk", n), 0) & 0xFF;
        r.guiValue = element.getIntOr(LearnKey(prefix, "Midi", "GUIvn", n), -1) & 0xFF;
        r.activation = element.getIntOr(LearnKey(prefix, "Midi", "LearnAct", n), 0);
        // A rank past a unit's parameters is no flex learn.
        r.flex = element.getIntOr(LearnKey(prefix, "Midi", "LearnFlex", n), 0);
        if (r.flex < 0 || r.flex > 15) r.flex = 0;
        r.endless = element.getIntOr(LearnKey(prefix, "Midi", "LearnEnd", n), 0) != 0;
        r.choices = std::max(0, element.getIntOr(LearnKey(prefix, "Midi", "NEC", n), 0));
        r.rangeEnabled = element.getIntOr(LearnKey(prefix, "Midi", "RBE", n), 0) != 0;
        r.rangeMin = element.getIntOr(LearnKey(prefix, "Midi", "RBN", n), 0);
        r.rangeMax = element.getIntOr(LearnKey(prefix, "Midi", "RBX", n), 127);
        // The list ends at the first index without a "M" attribute, or with neither a number nor a
        // text.
        for (int i = 0; i < kMaxPartCaptures; ++i)
        {
            int midiValue = 0;
            if (!element.getInt(LearnKey(prefix, "Cap", "M", n, i), midiValue)) break;
            const int pane = element.getIntOr(LearnKey(prefix, "Cap", "GP", n, i), 0);
            const int value = element.getIntOr(LearnKey(prefix, "Cap", "GV", n, i), -1) & 0xFF;
            float paramValue = 0.0f;
            XjString text("");
            if (element.getFloat(LearnKey(prefix, "Cap", "P", n, i), paramValue))
                r.addCapture(midiValue, paramValue, nullptr, pane, value, nullptr);
            else if (element.getAttribute(LearnKey(prefix, "Cap", "TV", n, i), text))
                r.addCapture(midiValue, -1.0f, text.getText(), pane, value, nullptr);
            else
                break;
        }
        // The file's order is not relied on: the record's captures must be ascending by midiValue.
        r.sortCaptures();
        if (r.activation > 0)
        {
            // A later activation learn in the same element replaces an earlier one. The slot is
            // remembered instead of the index, and the record is found by it after the loop.
            lastActivation = r.activation;
            lastActivationSlot = r.slot;
        }
    }
    // Applied once all learns of this element are in the table. A stored 2 disables the partner,
    // another positive value enables it.
    if (lastActivationSlot >= 0)
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].slot == lastActivationSlot)
            {
                const int partner = activationPartnerLocked(static_cast<int>(i));
                if (partner >= 0) setEnabled(records[static_cast<size_t>(partner)], lastActivation != 2);
            }
    publishLocked(-1);
}

//==============================================================================
void MidiLearnManager::writeEntryLearns(ArchiveElement& element)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Counts the learns written, not the records passed. Skipped records therefore leave no gap,
    // at which readEntryLearn would report the end.
    int k = 0;
    for (size_t index = 0; index < records.size(); ++index)
    {
        const MidiParamCtrlTableEntry& r = records[index];
        if (!r.isEntryTarget() || !r.isComplete()) continue;
        element.writeInt(EntryKey("Ch", k), r.channel);
        element.writeInt(EntryKey("Kind", k), r.kind);
        element.writeInt(EntryKey("ID", k), r.controller);
        element.writeInt(EntryKey("End", k), r.endless ? 1 : 0);
        element.writeInt(EntryKey("NRPN", k), r.nrpn ? 1 : 0);
        if (r.guiPane != 0)
        {
            element.writeInt(EntryKey("GUIpk", k), r.guiPane);
            if (r.guiValue != 255) element.writeInt(EntryKey("GUIvn", k), r.guiValue);
        }
        if (r.activation != 0)
        {
            const int partner = activationPartnerLocked(static_cast<int>(index));
            element.writeInt(EntryKey("Actv", k),
                             partner >= 0 ? 2 - (isEnabled(records[static_cast<size_t>(partner)]) ? 1 : 0)
                                          : r.activation);
        }
        // The target ids lie in ascending ranges, multi first, then patches, then sound sources,
        // so one comparison separates the last two.
        const char* targetKey = r.param == kLearnMultiTarget ? "Multi" : r.param < kLearnSoundsourceTarget ? "Patch" : "Voice";
        // A learn without an entry of its own is marked by the name "CapLrn"; its entries then
        // follow one by one from the captures.
        element.writeAttribute(EntryKey(targetKey, k), r.entry ? r.entry->name.getText() : "CapLrn");
        if (r.entry)
            element.writeAttribute(EntryKey("Lib", k), r.entry->library.getText());
        else
            for (size_t j = 0; j < r.captures.size(); ++j)
            {
                const MidiLearnCapture& c = r.captures[j];
                if (!c.entry) continue;
                const int cj = static_cast<int>(j);
                element.writeAttribute(EntryKey("CapLrnNam", k, cj), c.entry->name.getText());
                element.writeAttribute(EntryKey("CapLrnLib", k, cj), c.entry->library.getText());
                element.writeInt(EntryKey("CapLrnCC", k, cj), c.midiValue);
            }
        // The offset holds part * 128 + layer: target 888889195 gives 257, which is part 2, layer
        // 1.
        if (r.param >= kLearnSoundsourceTarget) element.writeInt(EntryKey("VN", k), r.param - kLearnSoundsourceTarget);
        if (r.param >= kLearnPatchTarget && r.param < kLearnSoundsourceTarget)
            element.writeInt(EntryKey("PN", k), r.param - kLearnPatchTarget);
        ++k;
    }
}

// Reads browser learn k. False means that there is no such number and ends the caller's loop; a
// learn that is skipped or refused still returns true, so the following ones are read.
bool MidiLearnManager::readEntryLearn(const ArchiveElement& element, int k)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    int controller = -1;
    if (!element.getInt(EntryKey("ID", k), controller)) return false;
    LearnEntry entry;
    const bool hasLibrary = element.getAttribute(EntryKey("Lib", k), entry.library);
    int target = kLearnMultiTarget;
    int vn = -1;
    if (element.getAttribute(EntryKey("Patch", k), entry.name))
    {
        const int part = element.getIntOr(EntryKey("PN", k), -1);
        // Parts 0..7 are accepted. A missing or larger number makes the target -1, which is
        // refused below.
        target = part >= 0 && part < 8 ? kLearnPatchTarget + part : -1;
    }
    else if (element.getAttribute(EntryKey("Voice", k), entry.name))
    {
        vn = element.getIntOr(EntryKey("VN", k), -1);
        // Accepts parts 0..7 with layers 0..3, so 899 (7 * 128 + 3) is the highest number that
        // passes.
        target = vn >= 0 && vn / 128 < 8 && vn % 128 < 4 ? kLearnSoundsourceTarget + vn : -1;
    }
    else
        element.getAttribute(EntryKey("Multi", k), entry.name, "");
    const bool captureList = entry.name.compare("CapLrn") == 0;
    // With neither a library nor a capture list there is no entry to load, so the number is passed
    // over without a log line.
    if (!hasLibrary && !captureList) return true;
    const int kind = element.getIntOr(EntryKey("Kind", k), kLearnController);
    const int channel = element.getIntOr(EntryKey("Ch", k), 0);
    if (target < 0 || !validControl(kind, controller, channel))
    {
        logMessage("MIDI learn dropped: browser learn %d target %d kind %d controller %d channel %d", k, target,
                   kind, controller, channel);
        return true;
    }
    // A capture list passes no entry, so the marker name never becomes an entry to load.
    const int index = addLearnLocked(target, kind, controller, channel, false, false,
                                     element.getIntOr(EntryKey("NRPN", k), 0) != 0, captureList ? nullptr : &entry, 0);
    if (index < 0) return true;
    MidiParamCtrlTableEntry& r = records[static_cast<size_t>(index)];
    r.endless = element.getIntOr(EntryKey("End", k), 0) != 0;
    r.guiPane = element.getIntOr(EntryKey("GUIpk", k), 0) & 0xFF;
    r.guiValue = element.getIntOr(EntryKey("GUIvn", k), -1) & 0xFF;
    r.activation = element.getIntOr(EntryKey("Actv", k), 0);
    if (captureList)
        for (int j = 0; j < kMaxEntryCaptures; ++j)
        {
            int midiValue = 0;
            LearnEntry captured;
            if (!element.getInt(EntryKey("CapLrnCC", k, j), midiValue)) break;
            if (!element.getAttribute(EntryKey("CapLrnNam", k, j), captured.name) || captured.name.getLength() == 0)
                break;
            element.getAttribute(EntryKey("CapLrnLib", k, j), captured.library, "");
            // The capture's guiValue receives the layer of a sound source target: VN 257 gives 1.
            // Other targets get 0.
            r.addCapture(midiValue, 0.0f, nullptr, 0, vn >= 0 ? vn % 128 : 0, &captured);
        }
    r.sortCaptures();
    // Reverses the state stored by writeEntryLearns: 2 disables the partner, anything else enables
    // it.
    if (r.activation != 0)
    {
        const int partner = activationPartnerLocked(index);
        if (partner >= 0) setEnabled(records[static_cast<size_t>(partner)], r.activation != 2);
    }
    publishLocked(-1);
    return true;
}

//==============================================================================
void MidiLearnManager::writeLearns(ArchiveElement& element)
{
    // The ids are collected before anything is written, since writePartLearns adds to
    // writtenBeside as it goes. Comparing with the last id alone merges repeated ids, which relies
    // on the learns of one parameter lying next to each other.
    std::vector<int> params;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        // The learns of parameters that the document carried beside them are not written twice.
        for (const MidiParamCtrlTableEntry& r : records)
            if (r.isComplete() && !r.isEntryTarget() && (params.empty() || params.back() != r.param) &&
                writtenBeside.count(r.param) == 0)
                params.push_back(r.param);
    }
    element.writeStart("MIDIlearn");
    writeEntryLearns(element);
    element.endStartTag();
    // Other parameter learns (files of older versions kept all here): one child per learned parameter.
    const int savedBase = idBase;
    idBase = 0;
    for (int param : params)
    {
        element.writeStart("Param");
        element.writeInt("id", param);
        writePartLearns(element, "P", param);
        element.endStartTag();
        element.writeEnd("Param");
    }
    idBase = savedBase;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        // Forgets the ids noted for this document, including those added by the loop above, so
        // that the next save starts empty.
        writtenBeside.clear();
    }
    element.writeEnd("MIDIlearn");
}

void MidiLearnManager::readLearns(const ArchiveElement& element)
{
    // The owner clears before a document is read; the learns read beside its parameters stay.
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Numbers run from 0 without gaps; the first missing "ID" ends the loop.
    for (int k = 0; readEntryLearn(element, k); ++k)
    {
    }
    // The ids in the Param children are flat, as written, so no base may be added while they are
    // read.
    const int savedBase = idBase;
    idBase = 0;
    ArchiveElement child;
    while (element.nextChild(child))
    {
        int param = -1;
        if (child.name.compare("Param") != 0 || !child.getInt("id", param)) continue;
        // Entry targets are refused here; they come in through the numbered attributes above.
        if (!validTarget(param, owner.learnTargetCount()) || param > kLearnEntryBase)
        {
            logMessage("MIDI learn dropped: parameter id %d", param);
            continue;
        }
        readPartLearns(child, "P", param);
    }
    idBase = savedBase;
    // Called with the lock still held and idBase already restored.
    owner.learnsChanged();
}
