/*
 * Builds a soundsource page and a synth page for each layer and keeps the one that fits the
 * layer's oscillator type in front. The type is read from the engine once at construction and
 * afterwards arrives through setParameterValue; both ways end in showType, which fills in the page
 * and selects its tab. A changed soundsource under an unchanged type is picked up by idle instead.
 * Arrow presses are not acted on here: soundsourceStep translates a control into a layer and a
 * direction for the caller.
 */
#include "gui/panes/PartMainPageLayerSources.h"

#include "gui/panes/LayerSoundsourceDisplay.h"
#include "gui/panes/PartEditorIds.h"
#include "gui/panes/PartMainPage.h"
#include "gui/panes/WaveformDisplayPane.h"
#include "gui/panes/ZoomPageControls.h"

#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/GOKickButton.h"
#include "gui/toolkit/GOTextDisplay.h"
#include "gui/toolkit/TabbedPane.h"

#include <algorithm>

namespace ids = PartEditorIds;

namespace
{
/** A row: the name under the layer's on/off and level, the arrows after it, the picture right of the level. */
constexpr int kNameX = 24, kNameY = 22, kNameWidth = 120, kNameHeight = 18;
constexpr int kArrowX = 146, kArrowY = 22, kArrowSpacing = 17;
// The picture starts 4 pixels above its row and ends 46 below the row's top; with rows 61 apart,
// that leaves 11 pixels before the next layer's picture.
constexpr int kPictureX = 166, kPictureY = -4, kPictureWidth = 125, kPictureHeight = 50;

GOTextDisplay* makeRowName(int x, int y)
{
    // The text reads "(empty)" until a soundsource or waveform name replaces it.
    GOTextDisplay* name = makePartPageCaption(x, y, kNameWidth, "(empty)");
    name->setViewSize(CRect(x, y, x + kNameWidth, y + kNameHeight));
    name->setMouseEnabled(false);
    return name;
}
} // namespace

// The controls and panes of one layer. The raw pointers are released by hand in the destructor of
// MainPageLayerSources; shown and arrows are owned here and work on the controls of the
// soundsource page.
struct MainPageLayerSources::LayerRow
{
    TabbedPane* pages = nullptr;
    GOPane* soundsource = nullptr;
    GOPane* synth = nullptr;
    GOTextDisplay* soundsourceName = nullptr;
    GOTextDisplay* synthName = nullptr;
    GOCanvasWithBitmapFromDiskFile* picture = nullptr;
    std::unique_ptr<LayerSoundsourceDisplay> shown;
    std::unique_ptr<SoundsourceArrows> arrows;
};

// Both pages of a layer are built up front, so a later change of type selects a tab and creates no
// controls. Row l lies 61 * l below y, which puts the third layer at y + 122.
MainPageLayerSources::MainPageLayerSources(int x, int y, int part, XjEngine* partEngine, GOControlListener* parent)
    : GOPane(parent, ids::partBase(part)), partIndex(part), engine(partEngine)
{
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        const int top = y + kRowSpacing * l;
        const int base = ids::layerBase(partIndex, l);
        auto row = std::make_unique<LayerRow>();
        row->pages = new TabbedPane(this, base, false);
        row->soundsource = new GOPane(row->pages, base);
        row->picture = LayerSoundsourceDisplay::makePicture(
            engine, CRect(x + kPictureX, top + kPictureY, x + kPictureX + kPictureWidth, top + kPictureY + kPictureHeight),
            "default sound source image_thumb.jpg");
        row->soundsource->addControl(row->picture);
        row->soundsourceName = makeRowName(x + kNameX, top + kNameY);
        row->soundsource->addControl(row->soundsourceName);
        row->shown = std::make_unique<LayerSoundsourceDisplay>(engine, l, row->soundsourceName, row->picture);
        row->arrows = std::make_unique<SoundsourceArrows>(*row->soundsource, x + kArrowX, top + kArrowY, 0, kArrowSpacing);
        row->synth = new GOPane(row->pages, base);
        row->synthName = makeRowName(x + kNameX, top + kNameY);
        row->synth->addControl(row->synthName);
        row->pages->addTab(row->soundsource, "Soundsource");
        row->pages->addTab(row->synth, "Synth");
        addPane(row->pages);
        // The layer's oscillator type reaches the pane through an invisible carrier.
        addTagCarrier(*this, base);
        // The row has to be stored before showType runs, because showType looks it up in rows.
        rows[size_t(l)] = std::move(row);
        // The engine takes ids relative to the part, so the part's base is subtracted from the
        // layer's tag. Without an engine the layer starts on the soundsource page.
        showType(l, engine != nullptr ? paramToInt(engine->getParameter(base - ids::partBase(partIndex))) : kSampledType);
    }
}

MainPageLayerSources::~MainPageLayerSources()
{
    for (auto& row : rows)
    {
        // The tabbed pane is detached from this pane and the shown page from the tabbed pane
        // before anything is deleted. After that both pages can be treated alike, whichever one
        // was in front: their controls go first, then the page, and the tabbed pane last.
        removePane(row->pages, true);
        if (GOPane* shownPage = row->pages->getPage(row->pages->getCurrentIndex())) row->pages->removePane(shownPage, true);
        for (GOPane* page : {row->soundsource, row->synth})
        {
            page->deleteControls();
            delete page;
        }
        delete row->pages;
    }
    deleteControls();
}

void MainPageLayerSources::showType(int layer, int type)
{
    LayerRow& row = *rows[size_t(layer)];
    if (type == kSampledType)
    {
        // Name and picture are refreshed before the page comes forward, since idle does not follow
        // the soundsource while the synth page shows.
        row.shown->show();
        row.pages->selectTab(kSoundsourcePage, false);
        return;
    }
    // The waveform's name from the main oscillator's list; a waveform file by its own name.
    XjString folder;
    XjStringList names;
    listWaveformNames(engine, folder, names);
    const int position = PartWaveformMenus::positionOfValue(WaveformDisplayPane::kMainOscillator, type);
    // A type outside the menu gives a negative position, and the list may be shorter than the
    // menu; both cases fall back to the fixed text.
    row.synthName->setText(position >= 0 && position < names.count ? names.at(position)->getText() : "Waveform File");
    row.synthName->setDirty(true);
    row.pages->selectTab(kSynthPage, false);
}

void MainPageLayerSources::setParameterValue(int tag, float value)
{
    GOPane::setParameterValue(tag, value);
    // The layer's base id is itself the tag of its oscillator type, so a match on it is enough to
    // choose the page.
    for (int l = 0; l < ids::kLayerCount; ++l)
        if (tag == ids::layerBase(partIndex, l)) showType(l, paramToInt(value));
}

int MainPageLayerSources::idle()
{
    int worked = 0;
    // The page test comes first, so follow is not called for a layer on its synth page. The loop
    // does not stop at the first change, and several layers can update in one pass.
    for (auto& row : rows)
        if (row->pages->getCurrentIndex() == kSoundsourcePage && row->shown->follow()) worked = 1;
    return worked;
}

int MainPageLayerSources::soundsourceStep(const CControl* control, int& layer) const
{
    // layer is written only on a match; when 0 is returned it keeps the caller's value.
    for (int l = 0; l < ids::kLayerCount; ++l)
        if (const int step = rows[size_t(l)]->arrows->stepOf(control); step != 0)
        {
            layer = l;
            return step;
        }
    return 0;
}

// This and the getters below clamp the layer, so an index of 7 answers for the fourth layer and -1
// for the first.
int MainPageLayerSources::shownPage(int layer) const { return rows[size_t(std::clamp(layer, 0, 3))]->pages->getCurrentIndex(); }
GOTextDisplay* MainPageLayerSources::getSoundsourceName(int layer) const { return rows[size_t(std::clamp(layer, 0, 3))]->soundsourceName; }
GOTextDisplay* MainPageLayerSources::getSynthName(int layer) const { return rows[size_t(std::clamp(layer, 0, 3))]->synthName; }
GOCanvasWithBitmapFromDiskFile* MainPageLayerSources::getSoundsourcePicture(int layer) const
{
    return rows[size_t(std::clamp(layer, 0, 3))]->picture;
}
GOKickButton* MainPageLayerSources::getPreviousArrow(int layer) const { return rows[size_t(std::clamp(layer, 0, 3))]->arrows->getPrevious(); }
GOKickButton* MainPageLayerSources::getNextArrow(int layer) const { return rows[size_t(std::clamp(layer, 0, 3))]->arrows->getNext(); }
