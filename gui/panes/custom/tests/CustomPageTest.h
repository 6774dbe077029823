#pragma once

// The fixture of the tests of a part's Custom page alone over a real part engine: the page, its part
// engine, the alerts it gave, a clock for its Alt-drags and helpers that create and read controls.

#include "gui/panes/custom/CustomPane.h"
#include "gui/panes/tests/PaneDataFolderTest.h"

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "platform/gui/CButtonState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

/** The part editor's place in the chain: keeps what reached it. */
class CustomChainEnd : public GOControlListener
{
public:
    void valueChanged(CDrawContext*, CControl* control) override { last[control->getTag()] = control->getValue(); }
    std::map<int, float> last;
};

class CustomPage : public PaneDataFolderTest
{
protected:
    /** The part whose page is shown. */
    static constexpr int kPagePart = 1;

    void SetUp() override
    {
        PaneDataFolderTest::SetUp();
        part = std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
        makePage();
    }
    /** Builds the page anew over the part (the old one goes first). */
    void makePage()
    {
        page.reset();
        page = std::make_unique<CustomPane>(kPagePart, *part, &top, CustomPane::kMasterPartLevel + kPagePart);
        page->setAlert([this](const char* text) { notices.push_back(text); });
        page->setClock([this] { return clock; });
    }
    void TearDown() override
    {
        page.reset();
        part.reset();
        PaneDataFolderTest::TearDown();
    }

    /** Creates a control of kind through the inspector; its slot. */
    int create(int kind)
    {
        page->setInspectorKind(kind);
        page->createControl();
        return page->firstSelected();
    }
    CustomControlInfo record(int i)
    {
        CustomControlInfo r;
        EXPECT_TRUE(page->getModel().copy(i, r));
        return r;
    }
    /**
        Gives the part the library name (its patch name + " Patch") whose skin file, in the folder's
        name/"Custom Graphics", holds attributes; reads it. The library's folder.
    */
    std::string useLibrarySkin(const std::string& name, const std::string& attributes,
                               const std::function<void(const std::string& skinFolder)>& addFiles = {})
    {
        const std::string library = folder + "/" + name;
        std::filesystem::create_directories(library + "/Custom Graphics");
        std::ofstream(library + "/Custom Graphics/Graphics.xml") << "<CustomGraphics " << attributes << "/>";
        if (addFiles) addFiles(library + "/Custom Graphics");
        part->setSourceNames(name.c_str(), (name + " Patch").c_str());
        page->setSkinLibraryLookup([name, library](const std::string& asked, std::string& out) {
            if (asked != name) return false;
            out = library;
            return true;
        });
        page->rebuildPage(true);
        return library;
    }
    /** A point inside slot i's widget. */
    CPoint inside(int i)
    {
        return page->controlArea(i).getCenter();
    }
    /** Gives the part a library whose skin splits the page into pages (with the given extra files), and reads it. */
    void usePagedSkin(const std::function<void(const std::string& skinFolder)>& addFiles = {})
    {
        library = useLibrarySkin("Paged", "ImageInfoSettings='FixedImageMultiPages'", addFiles);
    }
    void altDrag(int i, double dx, double dy, double heldMs)
    {
        CPoint p = inside(i);
        page->onMouseDown(p, kLButton | kAlt);
        clock += heldMs;
        CPoint to(p.x + dx, p.y + dy);
        page->onMouseMoved(to, kLButton | kAlt);
        page->onMouseUp(to, kAlt);
    }

    CustomChainEnd top;
    std::unique_ptr<SynthEngine> part;
    std::unique_ptr<CustomPane> page;
    std::vector<std::string> notices;
    double clock = 1000.0;
    std::string library;
};
