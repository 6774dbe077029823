// Tags edited in the real editor of an in-process instance on a private X display: a patch tagged in part
// 1's tag editor (a value typed with X key events, seen in the value grid, saved with a click) is found by
// that tag in a fresh instance's browser over an index read again from disk; a soundsource tagged in layer
// A's soundsource browser is found by its tag, its document keeps its zones byte for byte, and the layer
// plays it at the same pitch and level before and after, also in an instance restored from the state.
// The file compiles alone: Xlib's macros would reach the sources after it in a batch.

#include "tools/vst3-host/tests/TagEditingEditorTest.h"
#include "tools/vst3-host/tests/BrowserEditorSupport.h"
#include "tools/vst3-host/tests/ListeningSineLibraries.h"

#include "content/index/IndexFileRewrites.h"
#include "gui/browser/EditTagsPane.h"
#include "gui/panes/layer/SoundsourceBrowserPane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/text/GOTextList.h"

#include <fstream>
#include <sstream>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include "tools/vst3-host/tests/EditorSearchInput.h"

namespace EditorTagSaving
{
namespace fs = std::filesystem;

const SineLibrary kTaggedSine{"Tagged Sine", 330.0, 69};
const SineLibrary kOtherSine{"Spare Sine", 660.0, 69};
::testing::Environment* const installed = installSineLibrariesFor("TagSavingEditorTest", {kTaggedSine, kOtherSine});

class TagSavingEditorTest : public SaveWithAttributesEditorTest
{
protected:
    /** Types a new value of the editor's selected type into its text editor, as the "new value" button asks. */
    static void typeNewValue(EditTagsPane& tags, EditorSearchInput& input, const char* value)
    {
        input.click(tags.getNewValueButton()->getViewSize());
        ASSERT_EQ(tags.getFrame()->getFocusView(), tags.getTextEditor()) << "the new value button opens the text editor";
        input.typeAndReturn(value);
    }
    static std::string fileText(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    /** The document without its attribute text: what makes the sound. */
    static std::string withoutAttributes(const fs::path& path)
    {
        std::string text = fileText(path);
        XjString attributes;
        int start = 0, end = 0;
        if (readAttributeTextFromFile(path.c_str(), attributes, start, end))
            text.erase(size_t(start), size_t(end + 1 - start));
        return text;
    }
    static double layerPitch(Vst3HostPlugin& instance)
    {
        const Vst3HostRenderResult audio = renderNotes(instance, listeningNote(), framesAt(0.5), kListenBlock);
        return dominantFrequency(audio.left, framesOf(0.1), framesOf(0.25));
    }
};

TEST_F(TagSavingEditorTest, APatchTaggedInTheTagEditorIsFoundByThatTagInAFreshInstance)
{
    fs::path library, user;
    const fs::path folder = useSineAndUserLibraries("nimbra-tag-editor", library, user);
    ASSERT_FALSE(HasFailure());

    {
        SaveChooser dialogs("");
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        SynthEnginePane* partEditor = partOneEditor(*editor);
        ASSERT_NE(partEditor, nullptr);
        SynthPartBrowserPane* browser = showBrowser(*partEditor);
        ASSERT_NE(browser, nullptr);
        ASSERT_EQ(rowTexts(*browser), (std::vector<std::string>{"Clean Sine Tone", "Other Keys", "User Sine"}));
        CFrame* frame = editor->getFrame();
        frame->renderToImage();
        EditorSearchInput input(*editor);
        ASSERT_TRUE(input.isOpen());
        GOTextList* rows = browser->getList()->getList();
        const CRect& box = rows->getViewSize();
        const CCoord top = box.top + 2 * rows->getLineHeight();
        input.click(CRect(box.left + 10, top + 2, box.left + 120, top + rows->getLineHeight()));
        waitForTheLoad(*partEditor);

        // The tag editor over "User Sine": a "Mood" row, its new value "bright" typed; the grid shows it on.
        frame->renderToImage();
        input.click(browser->getEditTagsButton()->getViewSize());
        EditTagsPane& tags = *browser->getEditTagsPane();
        ASSERT_TRUE(tags.isShown());
        tags.addType("Mood");
        frame->renderToImage();
        ASSERT_NO_FATAL_FAILURE(typeNewValue(tags, input, "bright"));
        EXPECT_TRUE(tags.getUserTags().contains("Mood", "bright"));
        input.click(tags.getPageSwitch()->getViewSize());
        ASSERT_TRUE(tags.isValueGridShown()) << "the page switch shows the value grid";
        const auto bright = std::find_if(tags.getValueButtons().begin(), tags.getValueButtons().end(),
                                         [](GOTextDisplayOnOff* b) { return std::string(b->getTextPointer()) == "bright"; });
        ASSERT_NE(bright, tags.getValueButtons().end());
        EXPECT_TRUE((*bright)->isOn() && (*bright)->isVisible());
        EXPECT_EQ((*bright)->getViewSize().left, tags.getViewSize().left + 225) << "in the grid's first column";
        EXPECT_GT(writeEditorPng(*editor, "tag-editor-value-grid.png"), 0);
        input.click(tags.getSaveArea()->getViewSize());
        EXPECT_FALSE(tags.isShown());
        EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front();
        window.close();
    }

    // A fresh instance whose browsers read the patch index again from disk finds the patch by its mood.
    Vst3HostPlugin fresh(*context);
    Vst3HostEditorWindow freshWindow(*context);
    SynthPartBrowserPane* freshBrowser = openFreshPartOneBrowser(fresh, freshWindow, library, user);
    ASSERT_NE(freshBrowser, nullptr);
    EXPECT_EQ(rowsWith(*freshBrowser, "Mood", "bright"), (std::vector<std::string>{"User Sine"}));
    freshWindow.close();
    fs::remove_all(folder);
}

TEST_F(TagSavingEditorTest, TheFirstClickOnSaveStoresTheTagsAndATooLongTextIsRefusedWithANotice)
{
    fs::path library, user;
    const fs::path folder = useSineAndUserLibraries("nimbra-tag-first-save", library, user);
    ASSERT_FALSE(HasFailure());
    const fs::path patch = user / "Keys" / "User Sine.prt_nbr";
    {
        SaveChooser dialogs("");
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        SynthEnginePane* partEditor = partOneEditor(*editor);
        ASSERT_NE(partEditor, nullptr);
        SynthPartBrowserPane* browser = showBrowser(*partEditor);
        ASSERT_NE(browser, nullptr);
        CFrame* frame = editor->getFrame();
        frame->renderToImage();
        EditorSearchInput input(*editor);
        ASSERT_TRUE(input.isOpen());
        GOTextList* rows = browser->getList()->getList();
        const CRect& box = rows->getViewSize();
        const CCoord top = box.top + 2 * rows->getLineHeight();
        input.click(CRect(box.left + 10, top + 2, box.left + 120, top + rows->getLineHeight()));
        waitForTheLoad(*partEditor);
        frame->renderToImage();
        input.click(browser->getEditTagsButton()->getViewSize());
        EditTagsPane& tags = *browser->getEditTagsPane();
        ASSERT_TRUE(tags.isShown());
        frame->renderToImage();

        // A keywords text longer than the editor keeps: a notice, and the field keeps what it had.
        input.click(tags.getKeywordsField()->getViewSize());
        ASSERT_EQ(tags.getFrame()->getFocusView(), tags.getTextEditor());
        for (int i = 0; i <= EditTagsPane::kMaxTextBytes; ++i)
        {
            VstKeyCode key;
            key.character = 'k';
            tags.getTextEditor()->onKeyDown(key);
        }
        input.typeAndReturn("");
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_NE(dialogs.shown.front().find("too long"), std::string::npos) << dialogs.shown.front();
        EXPECT_STREQ(tags.getKeywordsField()->getTextPointer(), "");

        // A short one typed and, with the field still open, one click on Save: stored and the editor closed.
        input.click(tags.getKeywordsField()->getViewSize());
        for (const char c : std::string("warm"))
        {
            VstKeyCode key;
            key.character = c;
            tags.getTextEditor()->onKeyDown(key);
        }
        frame->renderToImage();
        input.click(tags.getSaveArea()->getViewSize());
        EXPECT_FALSE(tags.isShown()) << "the first click saves";
        XjString attributes;
        int start = 0, end = 0;
        ASSERT_TRUE(readAttributeTextFromFile(patch.c_str(), attributes, start, end));
        EXPECT_NE(std::string(attributes.getText()).find("warm"), std::string::npos) << attributes.getText();
        window.close();
    }
    fs::remove_all(folder);
}

TEST_F(TagSavingEditorTest, ASoundsourceTaggedInItsBrowserIsFoundByItsTagAndPlaysTheSame)
{
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine& m)
                          { makeSampledLayer(*static_cast<KestrinEngine*>(m.getPart(0)), kTaggedSine); }));
    ASSERT_TRUE(waitUntilSampledLayersPlay(*plugin, {&kTaggedSine}));
    const double pitchBefore = layerPitch(*plugin);
    const double levelBefore = listeningLevel(*plugin);
    EXPECT_NEAR(pitchBefore, kTaggedSine.hz, 5.0);
    EXPECT_GT(levelBefore, 1e-3);

    SaveChooser dialogs("");
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    SynthVoicePane* layerA = showLayerAPane(*editor);
    ASSERT_NE(layerA, nullptr);
    SoundsourceBrowserPane* browser = layerA->getSoundsourceBrowser();
    ASSERT_NE(browser, nullptr);
    layerA->selectTab(SynthVoicePane::kBrowserPage, false);
    CFrame* frame = editor->getFrame();
    frame->idle();
    browser->runQuery(0, true);
    ASSERT_TRUE(browser->waitForQuery(10000));

    // The layer's own soundsource is found in the index; its document is where the tags go.
    SimpleProjectObjectIndex* soundsources = browser->getIndex();
    ASSERT_NE(soundsources, nullptr);
    SimpleEntryDescriptor tagged, other;
    tagged.name = "Tagged SineMS";
    tagged.library = kTaggedSine.name;
    other.name = "Spare SineMS";
    other.library = kOtherSine.name;
    ASSERT_TRUE(soundsources->findEntry(tagged, false, nullptr));
    ASSERT_TRUE(soundsources->findEntry(other, false, nullptr));
    XjString documentPath;
    tagged.getFilePath(soundsources->getExtension(), documentPath);
    const fs::path document = documentPath.getText();
    ASSERT_TRUE(fs::is_regular_file(document)) << document;
    const std::string soundBefore = withoutAttributes(document);
    XjString otherPath;
    other.getFilePath(soundsources->getExtension(), otherPath);
    const std::string otherBefore = fileText(otherPath.getText());

    // Tags of a soundsource the layer does not play are refused and written nowhere.
    EXPECT_FALSE(browser->saveEntryAttributes(other));
    EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"Notice|Cannot save attributes: Sound Source not yet loaded"}));
    EXPECT_EQ(fileText(otherPath.getText()), otherBefore);
    dialogs.shown.clear();

    // The layer's row selected (a click would load it again), then the tag editor opened with a click.
    EditorSearchInput input(*editor);
    ASSERT_TRUE(input.isOpen());
    const std::vector<std::string> listed = rowTexts(*browser);
    const auto row = std::find(listed.begin(), listed.end(), "Tagged SineMS");
    ASSERT_NE(row, listed.end());
    browser->getList()->getList()->select(int(row - listed.begin()), true);
    frame->renderToImage();
    input.click(browser->getEditTagsButton()->getViewSize());
    EditTagsPane& tags = *browser->getEditTagsPane();
    ASSERT_TRUE(tags.isShown());
    EXPECT_STREQ(tags.getDirectoryLabel()->getTextPointer(), kTaggedSine.name);
    tags.addType("Mood");
    frame->renderToImage();
    ASSERT_NO_FATAL_FAILURE(typeNewValue(tags, input, "glassy"));
    frame->renderToImage();
    EXPECT_TRUE(tags.getUserTags().contains("Mood", "glassy"));
    // The layer pane's own controls lie after its pages; the open editor is in front of them.
    const std::vector<CView*> layerViews = layerA->getChildren();
    EXPECT_EQ(layerViews.back(), static_cast<CView*>(browser));
    input.click(tags.getSaveArea()->getViewSize());
    EXPECT_FALSE(tags.isShown());
    EXPECT_NE(layerA->getChildren().back(), static_cast<CView*>(browser)) << "closed, the browser goes back";
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front();
    EXPECT_NEAR(layerPitch(*plugin), pitchBefore, 1.0) << "the layer plays as before the save";
    EXPECT_NEAR(toDecibels(listeningLevel(*plugin) / levelBefore), 0.0, 0.5);

    // The tag is in the document's attribute text; everything else of the document is as it was.
    XjString attributes;
    int start = 0, end = 0;
    ASSERT_TRUE(readAttributeTextFromFile(document.c_str(), attributes, start, end));
    EXPECT_NE(std::string(attributes.getText()).find("Mood=glassy;"), std::string::npos) << attributes.getText();
    EXPECT_EQ(withoutAttributes(document), soundBefore) << "the zones are untouched";

    // Found by the tag, also after the library's index is built again from the documents.
    EXPECT_EQ(rowsWith(*browser, "Mood", "glassy"), (std::vector<std::string>{"Tagged SineMS"}));
    ASSERT_TRUE(soundsources->rebuildLibraryIndex(kTaggedSine.name));
    browser->runQuery(0, true);
    ASSERT_TRUE(browser->waitForQuery(10000));
    EXPECT_EQ(rowTexts(*browser), (std::vector<std::string>{"Tagged SineMS"}));
    EXPECT_GT(writeEditorPng(*editor, "soundsource-tagged.png"), 0);
    window.close();

    // The layer plays as before, and so does an instance restored from the state.
    EXPECT_NEAR(layerPitch(*plugin), pitchBefore, 1.0);
    EXPECT_NEAR(toDecibels(listeningLevel(*plugin) / levelBefore), 0.0, 0.5);
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    ASSERT_TRUE(waitUntilSampledLayersPlay(restored, {&kTaggedSine}));
    EXPECT_NEAR(layerPitch(restored), pitchBefore, 1.0);
    EXPECT_NEAR(toDecibels(listeningLevel(restored) / levelBefore), 0.0, 0.5);
}
} // namespace EditorTagSaving
