// The parameter menu description in the real editor of an in-process instance: once the editor is open
// and has idled the description is there, its Arpeggiator and Filter sections hold exactly the controls of part 1's
// Arp page and layer A's Edit page, and the parameter menu built from it over part 1's engine titles
// its leaves with the engine's names of those parameters.

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "content/groove/Arpeggiator.h"
#include "foundation/XjArray.h"
#include "gui/browser/GOParamHierMenu.h"
#include "gui/panes/arp/ArpeggiatorPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/part/ParameterMenuDescription.h"
#include "gui/panes/part/SynthEnginePane.h"

#include <set>
#include <string>

TEST_F(InProcessEditorTest, ParameterMenuDescriptionListsTheOpenEditorsPagesByTheEnginesNames)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    {
        auto* partEditor = dynamic_cast<KestrinEnginePane*>(editor->getMasterPane()->getPartPane(0));
        ASSERT_NE(partEditor, nullptr);
        // Built on the part editor's idles once its pages are, or at once when a custom page's menu asks first.
        for (int ticks = 0; ticks < 60 && ParameterMenuDescription::get().empty(); ++ticks) editor->editorTick();
        const std::string description = ParameterMenuDescription::get();
        ASSERT_FALSE(description.empty()) << "the editor's part editor built it on its idles";
        EXPECT_EQ(partEditor->getParameterMenuDescription(), description);
        auto* arpPage = dynamic_cast<ArpeggiatorPane*>(partEditor->getBuiltPage(SynthEnginePane::kArpPage));
        ASSERT_NE(arpPage, nullptr);

        XjEngine* part = master().getPart(0);
        ASSERT_NE(part, nullptr);
        GOParamHierMenu menu(0, 0, nullptr, description.c_str(), part);
        // Every arpeggiator parameter the page edits is offered, and nothing the page only listens to.
        XjIntArray tags;
        arpPage->collectParameterTags(tags, true, false);
        std::set<int> offered;
        for (int i = 0; i < menu.getParamIdCount(); ++i)
            offered.insert(menu.getParamIdAt(i));
        for (int i = 0; i < tags.count; ++i)
        {
            const int local = tags.get(i) - partEditor->getPartBase();
            const bool edited = Arpeggiator::isArpId(local) && local != Arpeggiator::kTriggerId;
            EXPECT_EQ(offered.count(local) != 0, edited) << local;
        }
        EXPECT_EQ(offered.count(Arpeggiator::kResetId), 0u);
        EXPECT_EQ(offered.count(7 + 300), 1u) << "layer A's filter switch, on its Edit page";

        // Leaves carry the engine's names: ArpMode's leaf is titled as part 1 names it.
        menu.selectParamId(Arpeggiator::kModeId);
        EXPECT_EQ(menu.getSelectedParamId(), Arpeggiator::kModeId);
        XjString expected;
        part->getParameterName(Arpeggiator::kModeId, expected);
        bool titled = false;
        for (int i = 0; i < menu.getParamIdCount(); ++i)
            if (menu.getParamIdAt(i) == Arpeggiator::kModeId)
            {
                XjString shown;
                menu.getCurrentText(shown);
                titled = shown.compare(expected) == 0;
            }
        EXPECT_TRUE(titled) << "the chosen leaf reads " << expected.getText();
    }
    window.close();
}
