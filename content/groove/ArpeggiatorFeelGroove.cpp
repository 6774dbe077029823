// The arpeggiator's feel groove: a groove template that the pattern follows, with its name, set
// from the editor and kept in the patch document as "ARPFEELSEQ".

#include "content/groove/Arpeggiator.h"

#include "foundation/ObjectArchive.h"

void Arpeggiator::setFeelGroove(const SliceSequence* groove, const char* name)
{
    const bool present = groove != nullptr && groove->getStepCount() > 1;
    feelGroove.setSequence(present ? groove : nullptr);
    ++grooveRevision;
    grooveName = name != nullptr ? name : "";
    markRebuild();
    if (host == nullptr) return;
    host->setArpParameter(kTriggerId, 1.0f);
    host->setArpParameter(kFeelGrooveId, present ? 1.0f : 0.0f);
    host->setArpParameter(kSnapToGridId, present ? 0.0f : 1.0f);
    if (!present) host->setArpParameter(kSwingId, host->getArpParameter(kSwingId));
}

bool Arpeggiator::readFeelGrooveElement(const ArchiveElement& element)
{
    SliceSequence groove;
    if (!groove.read(element, false, 120.0f)) return false;
    feelGroove.setSequence(&groove);
    ++grooveRevision;
    return true;
}

void Arpeggiator::writeFeelGrooveElement(ArchiveElement& element) const
{
    if (!hasFeelGroove()) return;
    element.writeStart("ARPFEELSEQ");
    feelGroove.SliceSequence::write(element);
    element.writeEnd("ARPFEELSEQ");
}
