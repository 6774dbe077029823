#include "gui/panes/common/MasterSoundMatch.h"

#include "gui/browser/BrowserSortModes.h"

SoundMatchAttributeWeighter* masterSoundMatchWeights()
{
    // Stateless: shared by every browser of every instance.
    static StandardSoundMatchWeighter weights;
    return &weights;
}
