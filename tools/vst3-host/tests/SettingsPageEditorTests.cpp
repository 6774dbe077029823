// The "System" page in the real editor of an in-process instance on a private X display: the master tune
// stepped down to 432 Hz with the mouse wheel is heard at once (the pitch of A4 before and after), is stored as
// the preference text "432.00000", and a fresh instance made after the preferences are read again plays
// A4 at 432 Hz and shows 432 Hz on its page. A screenshot of the page goes to the build folder.

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "foundation/XjString.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/master/MasterTabBar.h"
#include "gui/panes/master/SettingsPane.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrows.h"
#include "gui/toolkit/panes/TabbedPane.h"

#include <string>

namespace
{
/** The pitch of the listening note A4 through instance, where it is steady (Hz). */
double listeningPitch(Vst3HostPlugin& instance)
{
    const Vst3HostRenderResult audio =
        renderNotes(instance, {{0, framesAt(0.4), 69, 0.8f, 0}}, framesAt(0.5), kListenBlock);
    return dominantFrequency(audio.left, framesOf(0.1), framesOf(0.25));
}

/** Turns the mouse wheel one notch over the middle of control in the open editor's window. */
void wheelOver(KestrinVST3_Editor& editor, CControl* control, float distance)
{
    editor.getFrame()->injectWheel(inWindow(editor, control->getViewSize()).getCenter(), distance);
}

/** The settings page of the open editor, its System tab clicked; null when it is not there. */
SettingsPane* openSettingsPage(KestrinVST3_Editor& editor)
{
    KestrinMasterPane* top = editor.getMasterPane();
    if (top == nullptr) return nullptr;
    const CPoint at = inWindow(editor, top->getTabBar()->buttonRect(MasterPaneTab::kSystem)).getCenter();
    editor.getFrame()->injectMouseDown(at, kLButton);
    editor.getFrame()->injectMouseUp(at, kLButton);
    return dynamic_cast<SettingsPane*>(top->getTabs()->getPage(MasterPaneTab::kSystem));
}
} // namespace

class SettingsPageEditorTest : public InProcessEditorTest
{
};

TEST_F(SettingsPageEditorTest, AMasterTuneOf432IsHeardStoredAndFoundAgainByAFreshInstance)
{
    setPreference("General", "TuningScope", "0", false);
    setPreference("General", "MasterTune", "440.00000", true);
    master().setMasterTune(440.0f);
    ASSERT_TRUE(loadListeningSine());
    const double before = listeningPitch(*plugin);
    EXPECT_NEAR(before, 440.0, 1.0);

    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    SettingsPane* page = openSettingsPage(*editor);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(editor->getMasterPane()->getCurrentTab(), MasterPaneTab::kSystem);
    GOPopupMenuWithUpDownArrows* tune = page->getTuneMenu();
    EXPECT_EQ(tune->getSelectedIndex(), 20);
    // Engine values reach the page through the top pane.
    editor->getMasterPane()->setParameterValue(SettingsPane::kMemoryLimitId, 2147483648.0f);
    EXPECT_EQ(page->getMemoryMenu()->getSelectedIndex(), 9);
    editor->getMasterPane()->setParameterValue(SettingsPane::kMemoryLimitId, 0.0f);

    // The wheel steps the menu; whichever way goes down is turned until 432 Hz shows.
    float down = 1.0f;
    wheelOver(*editor, tune, down);
    if (tune->getSelectedIndex() > 20) down = -1.0f;
    for (int i = 0; i < 41 && tune->getSelectedIndex() != 12; ++i) wheelOver(*editor, tune, down);
    ASSERT_EQ(tune->getSelectedIndex(), 12);
    context->runFor(20);
    {
        auto image = editor->getFrame()->renderToImage();
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(image->savePng(std::string(NIMBRA_BUILD_DIR) + "/settings-page.png"));
    }

    XjString stored;
    getPreference("General", "MasterTune", stored);
    EXPECT_STREQ(stored.getText(), "432.00000");
    EXPECT_NEAR(listeningPitch(*plugin), 432.0, 1.0) << "heard at once";
    EXPECT_NEAR(listeningPitch(*plugin) / before, 432.0 / 440.0, 0.002);
    window.close();

    // A fresh instance after the preferences are read again from their file.
    ASSERT_TRUE(loadPreferences(nullptr));
    Vst3HostPlugin fresh(*context);
    std::string error;
    ASSERT_TRUE(fresh.create(factory, error)) << error;
    ASSERT_TRUE(fresh.setup(kRate, kBlock));
    ASSERT_TRUE(loadMulti(fresh, [](KestrinMasterEngine& m)
                          { makeListeningSine(*static_cast<KestrinEngine*>(m.getPart(0))); }));
    EXPECT_NEAR(listeningPitch(fresh), 432.0, 1.0);
    Vst3HostEditorWindow freshWindow(*context);
    std::string openError;
    ASSERT_TRUE(freshWindow.open(fresh.getController(), openError)) << openError;
    auto* freshEditor = dynamic_cast<VST3_EditController*>(fresh.getController())->getEditor();
    ASSERT_NE(freshEditor, nullptr);
    SettingsPane* freshPage = openSettingsPage(*freshEditor);
    ASSERT_NE(freshPage, nullptr);
    EXPECT_EQ(freshPage->getTuneMenu()->getSelectedIndex(), 12);
    freshWindow.close();

    // Back to the default for the tests after this one.
    setPreference("General", "MasterTune", "440.00000", true);
}
