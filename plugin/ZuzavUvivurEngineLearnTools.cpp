// The master's MIDI learn tools: the learn report and the copy of part 1's learns to the other parts.

#include "plugin/ZuzavUvivurEngine.h"

#include "control/MidiLearnRecord.h"
#include "control/MidiLearnTable.h"

void ZuzavUvivurEngine::writeMidiLearnReport(XjString& html)
{
    html = "<HTML><TITLE>MIDI Learn Assignments</TITLE><BODY bgcolor=\"silver\"><H3>MIDI Learn Assignments</H3>";
    html.append("<table cellspacing=\"5\"><tr><td></td><td></td></tr><tr><td></td><td>  <table cellspacing=\"5\">");
    if (learnTable != nullptr) learnTable->writeReportRows(html);
    html.append("</table> </td></tr></table>\n");
    html.append("</BODY></HTML>");
}

void ZuzavUvivurEngine::copyPartLearns()
{
    if (learnTable == nullptr) return;
    const int parts = partCount < kPartCountMax ? partCount : kPartCountMax;
    // Part 1's mixer strip (level, pan, mute, solo, latch), then its four aux sends.
    for (int id : {kLevelId, kPanId, kMuteId, kSoloId, kLatchId})
        learnTable->copyLearnsToParts(id, id, 1, parts);
    learnTable->copyLearnsToParts(kAuxSendId, kAuxSendId + 3, 4, parts);
    learnTable->resetLearnsInRange(partFlatId(1), partFlatId(kPartCountMax) - 1);
    // The patch-load learn and the layer-load learns of part 1.
    learnTable->copyLearnsToParts(kLearnPatchTarget, kLearnPatchTarget, 1, parts);
    learnTable->copyLearnsToParts(kLearnSoundsourceTarget, kLearnSoundsourceTarget + 127, 128, parts);
    learnTable->copyLearnsToParts(partFlatId(0), partFlatId(1) - 1, kParamsPerPart, parts);
    for (int i = 0; i < parts; ++i)
        setParameter(partFlatId(i) + 4, 1.0f);
}
