/*
 * Connects a pane's zone, live-row and input readings to the engine's input mapper. Apart from
 * readInputNotes, which asks the engine itself, each method fetches the mapper anew and gives a
 * neutral result when there is none: empty zones, false, the position unchanged, -1, or no action.
 * Zones cross between the mapper's type and the pane's by a field-by-field copy in both
 * directions. Ramps travel through an archive file, with the mapper reading or writing the root
 * element.
 */
#include "plugin/vst3/MasterPaneAccess.h"

#include "foundation/ObjectArchive.h"
#include "plugin/InputMapperWithoutGUI.h"
#include "plugin/ZuzavUvivurEngine.h"

#include <cstring>

namespace
{
// The braces fill the target in declaration order, so a field added to or moved in either zone
// type has to be matched here and in setStackZones.
InputMapperServices::Zones toPane (const StackZoneSet::Zones& zones)
{
    InputMapperServices::Zones out;
    for (size_t p = 0; p < out.size(); ++p)
        out[p] = {zones[p].bar, zones[p].left, zones[p].right, zones[p].leftRamp, zones[p].rightRamp};
    return out;
}
} // namespace

InputMapperServices::Zones MasterPaneAccess::getStackZones()
{
    InputMapperWithoutGUI* mapper = engine.getInputMapper();
    return mapper != nullptr ? toPane (mapper->getZones()) : Zones{};
}

InputMapperServices::Zones MasterPaneAccess::getAlignedStackZones()
{
    InputMapperWithoutGUI* mapper = engine.getInputMapper();
    if (mapper == nullptr)
        return {};
    // This is a copy, so resolving the overlaps changes what the pane receives and leaves the
    // mapper's own zones as they were.
    std::array<StackZone, InputMapperWithoutGUI::kPartCount> zones = mapper->getZones();
    InputMapperWithoutGUI::resolveOverlaps (zones);
    return toPane (zones);
}

void MasterPaneAccess::setStackZones (const Zones& zones)
{
    InputMapperWithoutGUI* mapper = engine.getInputMapper();
    if (mapper == nullptr)
        return;
    StackZoneSet::Zones set;
    for (size_t p = 0; p < set.size(); ++p)
        set[p] = {zones[p].bar, zones[p].left, zones[p].right, zones[p].leftRamp, zones[p].rightRamp};
    mapper->setZones (set, true);
}

bool MasterPaneAccess::writeStackRamps (const char* path)
{
    InputMapperWithoutGUI* mapper = engine.getInputMapper();
    if (mapper == nullptr || path == nullptr || path[0] == '\0')
        return false;
    ObjectFileArchive archive (path);
    ArchiveElement root;
    if (! archive.openForWrite (root))
        return false;
    mapper->writeStackRamps (root);
    // The result of close is the answer, so a failure it reports counts as a failed write.
    return archive.close();
}

bool MasterPaneAccess::readStackRamps (const char* path)
{
    InputMapperWithoutGUI* mapper = engine.getInputMapper();
    if (mapper == nullptr || path == nullptr)
        return false;
    ObjectFileArchive archive (path);
    ArchiveElement document, root;
    // The archive first yields a document element, whose first child is the real root; a document
    // without children ends here with false.
    if (! archive.openForRead (document) || ! document.nextChild (root))
        return false;
    // Anything but a "StackRamps" root leaves the zones as they are.
    return std::strcmp (root.name.getText(), "StackRamps") == 0 && mapper->readStackRamps (root);
}

int MasterPaneAccess::livePartAt (int page, int position)
{
    InputMapperWithoutGUI* mapper = engine.getInputMapper();
    return mapper != nullptr ? mapper->partAtPosition (page, position) : position;
}

void MasterPaneAccess::swapLiveRows (int page, int a, int b)
{
    if (InputMapperWithoutGUI* mapper = engine.getInputMapper())
        mapper->swapPositions (page, a, b);
}

bool MasterPaneAccess::readInputNotes (HeldNoteSnapshot& out)
{
    return engine.readInputNotes (out);
}

int MasterPaneAccess::inputControllerValue (int number)
{
    InputMapperWithoutGUI* mapper = engine.getInputMapper();
    return mapper != nullptr ? mapper->getControllerValue (number) : -1;
}
