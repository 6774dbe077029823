/*
 * Implements the single learn record: its text for display, its list of captured values and the
 * conversion between a normalized value and a menu choice, plus the splitting of browser-entry
 * target ids. Captures are appended unsorted by addCapture, so a caller that adds some must run
 * sortCaptures afterwards to restore the ascending order. The functions work on the record and
 * their arguments alone and take no lock, so the caller has to guard shared records.
 */
#include "control/MidiLearnRecord.h"

#include "foundation/ChoiceValues.h"
#include "foundation/MusicNames.h"
#include "foundation/TextHelpers.h"

#include <algorithm>

void MidiParamCtrlTableEntry::clear()
{
    // The slot ties the record to its runtime state in the table, so it survives the reset; the
    // other members return to their initializers.
    const int keptSlot = slot;
    *this = MidiParamCtrlTableEntry();
    slot = keptSlot;
}

// Appends to out without clearing it first. A controller learn of 7 with one capture reads, for
// example, "CC 7 Captured 64=0.5".
void MidiParamCtrlTableEntry::describe(XjString& out, bool shortForm, int hiResCoarseMin, bool enabled,
                                       const LearnEntry* entryFilter) const
{
    switch (kind)
    {
    case kLearnHostAutomation:
        out.appendFormat("Host Automation ID: %d", controller);
        break;
    case kLearnNote:
    {
        XjString name("");
        getNoteName(controller, name, 0, false, true);
        if (shortForm)
            out.append(name.getText());
        else
            out.appendFormat("Note %s", name.getText());
        break;
    }
    case kLearnController:
        out.append(nrpn ? "NRPN" : "CC");
        // The fine half of a 14-bit pair lies 32 above the coarse one: controller 7 shows
        // "HiRes(39)". A negative minimum turns this off.
        if (!nrpn && hiResCoarseMin >= 0 && controller >= hiResCoarseMin && controller < 32)
            out.appendFormat(" HiRes(%d)", controller + 32);
        out.appendFormat(" %s", formatThousandsSigned(controller, false));
        if (rangeEnabled) out.appendFormat(" Range %d-%d", rangeMin, rangeMax);
        break;
    case kLearnProgramChange:
        out.appendFormat(shortForm ? "PG %d" : "Program Change %d", controller);
        break;
    default:
        break;
    }
    if (!captures.empty())
    {
        out.append(" Captured");
        bool first = true;
        for (const MidiLearnCapture& c : captures)
        {
            // With a filter, captures lacking an entry or having another name are left out; the
            // library is not compared.
            if (entryFilter != nullptr && !(c.entry && c.entry->name.compare(entryFilter->name) == 0)) continue;
            if (!first) out.append(",");
            first = false;
            if (c.midiValue == -1)
                out.append(" <in progress>=");
            else
                out.appendFormat(" %d=", c.midiValue);
            if (choices == kTextCaptureChoices)
                out.appendFormat("'%s'", c.text.getText());
            else if (!c.entry || shortForm)
                out.appendFormat("%.2g", static_cast<double>(c.paramValue));
            else
                out.appendFormat("%s (%s)", c.entry->name.getText(), c.entry->library.getText());
            if (c.guiPane != 0) out.appendFormat(" (G=%d)", c.guiPane);
        }
    }
    if (choices > 0 && choices != kTextCaptureChoices) out.appendFormat(" (%d choices)", choices);
    if (flex > 0) out.append(" Flex-Learn");
    if (inverted) out.append(" Inverted");
    if (toggled) out.append(" Toggled");
    if (!enabled) out.append(" Disabled");
    if (activation != 0) out.append(" Activation");
    if (endless) out.append(" Endless");
    if (guiPane != 0) out.appendFormat(" GUI=%d", guiPane);
}

// The returned reference goes stale as soon as captures grows or is sorted.
MidiLearnCapture& MidiParamCtrlTableEntry::addCapture(int midiValue, float paramValue, const char* text,
                                                      int pane, int value, const LearnEntry* captureEntry)
{
    MidiLearnCapture& c = captures.emplace_back();
    c.midiValue = midiValue;
    c.paramValue = paramValue;
    // An empty text counts as none, and the number given is kept.
    if (text != nullptr && text[0] != 0)
    {
        c.text = text;
        c.paramValue = -1.0f;
    }
    c.guiPane = pane;
    c.guiValue = value;
    if (captureEntry != nullptr) c.entry = *captureEntry;
    return c;
}

void MidiParamCtrlTableEntry::sortCaptures()
{
    // A stable insertion sort in place: it runs on the audio thread while a learn captures values, where
    // std::stable_sort would allocate its buffer. The lists are short.
    for (auto it = captures.begin(); it != captures.end(); ++it)
    {
        // Searches the part already sorted and lands behind equal values, which keeps their order.
        auto at = std::upper_bound(captures.begin(), it, it->midiValue,
                                   [](int v, const MidiLearnCapture& c) { return v < c.midiValue; });
        // Moves the element into place by shifting the rest up by one: 10, 64, 30 becomes 10, 30,
        // 64.
        std::rotate(at, it, it + 1);
    }
}

bool MidiParamCtrlTableEntry::quantizeToChoices(float& value) const
{
    if (choices < 2 || choices == kTextCaptureChoices) return false;
    // With 4 choices 0.6 gives 2.4 and so index 2; 1.0 gives 4, which the clamp brings back to 3.
    const int index = std::clamp(static_cast<int>(static_cast<float>(choices) * value), 0, choices - 1);
    value = intToParam(index);
    return true;
}

bool MidiParamCtrlTableEntry::choiceToValue(float& value) const
{
    if (choices < 2 || choices == kTextCaptureChoices) return false;
    // Index 2 of 4 gives 2 / 3, about 0.67. The check for fewer than 2 choices also keeps the
    // divisor above zero.
    value = std::clamp(static_cast<float>(paramToInt(value)) / static_cast<float>(choices - 1), 0.0f, 1.0f);
    return true;
}

bool decodeEntryTarget(int param, int& isMulti, int& part, int& layer)
{
    // Set before any test, so a false result leaves the outputs at "none".
    isMulti = 0;
    part = -1;
    layer = -1;
    if (param == kLearnMultiTarget)
    {
        isMulti = 1;
        return true;
    }
    if (param >= kLearnPatchTarget && param < kLearnSoundsourceTarget)
    {
        part = param - kLearnPatchTarget;
        return true;
    }
    // The last id accepted has offset 6399, which is part 49, layer 127; offset 257 splits into
    // part 2, layer 1.
    if (param >= kLearnSoundsourceTarget && param <= 888895337)
    {
        part = (param - kLearnSoundsourceTarget) / 128;
        layer = (param - kLearnSoundsourceTarget) % 128;
        return true;
    }
    return false;
}
