/*
 * Detaches learns from their MIDI channel, reattaches them, and renders the learn table as HTML
 * rows. Both methods hold the table's lock throughout while they walk the shared records. A
 * detached channel stays in its record as a shifted negative number, so the report shows it like
 * omni while the old channel can still be restored.
 */
#include "control/MidiLearnManager.h"

#include <algorithm>

void MidiLearnManager::setChannelsFree(bool allParts, bool on)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (on)
    {
        for (MidiParamCtrlTableEntry& r : records)
        {
            // Negative channels are passed over, so omni (-1) stays omni and a repeated call with
            // on does not shift a learn twice.
            if (!r.isComplete() || r.channel < 0) continue;
            if (allParts)
            {
                // Only learns that some part's channel lacks: the first channel without this control.
                bool lacking = false;
                for (int j = 0; j < 16 && !lacking; ++j)
                    lacking = findLearnLocked(-1, j, r.controller, r.kind, 0) < 0;
                if (!lacking) continue;
            }
            // The shift keeps the old channel: 3 becomes -97, and switching off adds 100 to get 3
            // back.
            r.channel -= 100;
        }
    }
    else
        for (MidiParamCtrlTableEntry& r : records)
            if (r.channel < -1) r.channel = std::clamp(r.channel + 100, 0, 15);
    changedLocked(-1, nullptr, 0);
}

void MidiLearnManager::writeReportRows(XjString& html)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (const MidiParamCtrlTableEntry& r : records)
    {
        if (!r.isComplete()) continue;
        XjString name("");
        html.append("<tr>");
        int isMulti = 0, part = -1, layer = -1, slot = -1;
        XjString rack("");
        // The order of the tests matters: activation wins over flex, and a flex learn for which no
        // rack slot is found falls through to the target tests. Each branch leaves the second cell
        // open for the control text.
        if (r.activation != 0)
        {
            owner.learnTargetName(r.param, name);
            html.appendFormat("<td>Activation of %s</td><td>", name.getText());
        }
        else if (r.flex > 0 && owner.learnFlexSlot(r.param, rack, slot))
        {
            html.appendFormat("<td>Flex-learn in %s FX rack, slot %d, rank %d</td><td>", rack.getText(), slot + 1,
                              r.flex - 1);
        }
        else if (!decodeEntryTarget(r.param, isMulti, part, layer))
        {
            owner.learnTargetName(r.param, name);
            html.appendFormat("<td>Parameter %s</td><td>", name.getText());
        }
        else
        {
            const LearnEntry* entry = r.entry ? &*r.entry : nullptr;
            // A learn without an entry of its own is named after its first capture that has one.
            if (entry == nullptr)
                for (const MidiLearnCapture& c : r.captures)
                    if (c.entry)
                    {
                        entry = &*c.entry;
                        break;
                    }
            XjString target("");
            if (isMulti != 0)
                target = "multi:";
            else if (layer < 0)
                target.appendFormat("part %d:", part + 1);
            else
                target.appendFormat("layer %c (part %d):", 'A' + layer, part + 1);
            if (entry != nullptr)
                html.appendFormat("<td>Load browser %s %s (%s)</td><td>", target.getText(), entry->name.getText(),
                                  entry->library.getText());
            else
                html.append("<td>(unknown)</td><td>");
        }
        XjString control("");
        r.describe(control, false, hiResCoarseMin, isEnabled(r));
        html.append(control.getText());
        html.append("</td>");
        // Host-automation rows end after two cells, as they have no channel to show.
        if (r.kind != kLearnHostAutomation)
        {
            if (r.channel < 0)
                html.append("<td>Channel=Omni</td>");
            else
                html.appendFormat("<td>Channel=%d</td>", r.channel + 1);
        }
        html.append("</tr>");
    }
}
