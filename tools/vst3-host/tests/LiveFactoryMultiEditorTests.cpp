// The Live page of the factory multi in the real editor of an in-process instance on a private X display: its
// LIVE switch clicked on finds every part selected (each live block starts with all its parts on), its rows
// show them so, and one key on channel 1 then plays the other parts' patches with part 1's.

#include "tools/vst3-host/tests/FactoryOrganEditorTest.h"

#include "foundation/ChoiceValues.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/live/LivePages.h"
#include "gui/panes/master/MultiPages.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "plugin/InputMapperWithoutGUI.h"

namespace LiveFactoryMulti
{
constexpr int kLiveModeId = 5;
constexpr int kFirstLivePartId = 27;

TEST_F(FactoryOrganEditorTest, LiveSwitchedOnShowsEveryPartSelectedAndOneKeyPlaysThemAll)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openOnTheFactoryOrgan(window);
    ASSERT_NE(editor, nullptr);
    {
        const std::vector<Vst3HostNote> c4 = {{0, framesAt(0.6), 60, 0.8f, 0}};
        const double alone = rmsLevel(renderNotes(*plugin, c4, framesAt(1.0), kListenBlock).left,
                                      framesOf(0.1), framesOf(0.3));
        ASSERT_GT(alone, 1e-3) << "channel 1 plays part 1";
        ASSERT_NE(showMultiPage(*editor, MultiPages::kLivePage), nullptr);
        LiveSingleOrLiveDualPane* page =
            editor->getMasterPane()->getInputMapperPane()->getLivePages()->getLivePage();
        ASSERT_NE(page, nullptr);
        clickOn(*editor, page->getOnOffButton());
        EXPECT_EQ(paramToInt(master().getParameter(kLiveModeId)), InputMapperWithoutGUI::kModeLive);
        editor->editorTick();
        for (int part = 0; part < 8; ++part)
        {
            EXPECT_GT(master().getParameter(kFirstLivePartId + part), 0.5f)
                << "part " << part + 1 << " is selected";
            EXPECT_GT(page->getPartButton(part)->getValue(), 0.5f) << "row " << part + 1 << " shows it";
        }
        const double all = rmsLevel(renderNotes(*plugin, c4, framesAt(1.0), kListenBlock).left, framesOf(0.1),
                                    framesOf(0.3));
        EXPECT_GT(all, 2.0 * alone) << "the other parts join in";
    }
    window.close();
}
} // namespace LiveFactoryMulti
