/*
 * Shows what each layer of a part plays, one row per layer, on two tabbed pages: the soundsource
 * with its picture, or the synth waveform with its chooser. The layer's type value, stored at the
 * layer's base id, decides which page is up. Parameter values come down through setParameterValue,
 * which feeds the waveform pane and then lets showType pick the page and the name. Clicks come up
 * through valueChanged, which keeps the waveform arrows for itself and passes the rest on; the
 * lookup methods then tell a caller which layer a control belongs to. The raw pointers in the rows
 * are released by hand in the destructor.
 */
#include "gui/panes/part/PartMainPageLayerSources.h"

#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/layer/LayerSoundsourceDisplay.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/layer/WaveformDisplayPane.h"
#include "gui/panes/layer/ZoomPageControls.h"

#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>

namespace ids = PartEditorIds;

namespace
{
/**
    A row: the name under the layer's on/off and level with the mode button below it, the arrows after the name,
    and the picture (or the drawn waveform) right of them, under the row's drop area.
*/
constexpr int kNameX = 24, kNameY = 22, kNameWidth = 120, kNameHeight = 18;
// The name ends at y 40 (22 + 18), so the button starts 2 pixels below it and ends at 57, level
// with the bottom of the picture (21 + 36).
constexpr int kModeX = 24, kModeY = 42, kModeWidth = 44, kModeHeight = 15;
// The name ends at x 144, so the arrows must fit between there and the picture at 166.
constexpr int kArrowX = 146, kArrowY = 22, kArrowSpacing = 17;
constexpr int kPictureX = 166, kPictureY = 21, kPictureWidth = 90, kPictureHeight = 36;
/** The waveform display in the picture's place: the line above, the chooser below. */
constexpr int kWaveformPoints = kPictureWidth - 2 * WaveformDisplayPane::kPreviewMargin;
constexpr float kWaveformLineFraction = 0.5f;

// Builds a name field whose view and mouse area are the same 120 by 18 box, so the text and the
// clickable region match. The mouse starts disabled; the constructor enables it for the
// soundsource name only, which leaves the synth name inert.
GOTextDisplay* makeRowName(int x, int y)
{
    GOTextDisplay* name = makePartPageCaption(x, y, kNameWidth, "(empty)");
    name->setViewSize(CRect(x, y, x + kNameWidth, y + kNameHeight));
    name->setMouseableArea(CRect(x, y, x + kNameWidth, y + kNameHeight));
    name->setMouseEnabled(false);
    return name;
}
} // namespace

// The widgets of one layer. The raw pointers are deleted by the destructor of the pane, while the
// helpers held by unique_ptr go with the row, after that destructor's body has run.
struct MainPageLayerSources::LayerRow
{
    TabbedPane* pages = nullptr;
    GOPane* soundsource = nullptr;
    GOPane* synth = nullptr;
    GOTextDisplay* soundsourceName = nullptr;
    GOTextDisplay* synthName = nullptr;
    GOCanvasWithBitmapFromDiskFile* picture = nullptr;
    GOKickButton* mode = nullptr;
    WaveformDisplayPane* waveform = nullptr;
    std::unique_ptr<LayerSoundsourceDisplay> shown;
    std::unique_ptr<SoundsourceArrows> arrows;
    std::unique_ptr<SoundsourceArrows> waveformArrows;
};

// Builds the rows one after another and sets each to its layer's present type. Methods that walk
// all the rows dereference each entry, so they may run only once this constructor has filled them
// all. The one mode image is shared by the buttons of all rows.
MainPageLayerSources::MainPageLayerSources(int x, int y, int part, XjEngine* partEngine, GOControlListener* parent)
    : GOPane(parent, ids::partBase(part)), partIndex(part), engine(partEngine),
      waveformMenus(std::make_unique<PartWaveformMenus>(partEngine, this)),
      modeImage(makeLayerPageButton(kModeWidth, kModeHeight, "Mode"))
{
    XjString folder;
    XjStringList names;
    // Read once here, since the folder and the names are the same for every row.
    listWaveformNames(engine, folder, names);
    WaveformDisplayLook look;
    look.points = kWaveformPoints;
    look.lineFraction = kWaveformLineFraction;
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        const int top = y + kRowSpacing * l;
        const int base = ids::layerBase(partIndex, l);
        auto row = std::make_unique<LayerRow>();
        row->pages = new TabbedPane(this, base, false);

        // The soundsource page: a click on the picture or the name opens the layer's browser.
        row->soundsource = new GOPane(row->pages, base);
        row->picture = LayerSoundsourceDisplay::makePicture(
            engine, CRect(x + kPictureX, top + kPictureY, x + kPictureX + kPictureWidth, top + kPictureY + kPictureHeight),
            "default sound source image_thumb.jpg");
        row->soundsource->addControl(row->picture);
        row->soundsourceName = makeRowName(x + kNameX, top + kNameY);
        row->soundsource->addControl(row->soundsourceName);
        for (CControl* opener : {static_cast<CControl*>(row->picture), static_cast<CControl*>(row->soundsourceName)})
        {
            // Clicks on the picture and the name go to the soundsource page, whose parents lead up
            // through the tabs to this pane and on to its listener, where browserLayerOf can
            // identify them.
            opener->setListener(row->soundsource);
            opener->setMouseEnabled(true);
        }
        row->shown = std::make_unique<LayerSoundsourceDisplay>(engine, l, row->soundsourceName, row->picture);
        row->arrows = std::make_unique<SoundsourceArrows>(*row->soundsource, x + kArrowX, top + kArrowY, 0, kArrowSpacing);
        // Like the openers, this button is recognised by its pointer, in modeLayerOf, and not by a
        // tag.
        row->mode = new GOKickButton(x + kModeX, top + kModeY, row->soundsource, -1, modeImage, false);
        row->soundsource->addControl(row->mode);

        // The synth page: the waveform's name, its drawn waveform with the chooser, and arrows that step it.
        row->synth = new GOPane(row->pages, base);
        row->synthName = makeRowName(x + kNameX, top + kNameY);
        row->synth->addControl(row->synthName);
        row->waveform = new WaveformDisplayPane(x + kPictureX, top + kPictureY, this, folder.getText(), base,
                                                ids::partBase(partIndex), kPictureHeight, l, engine,
                                                waveformMenus.get(), names, WaveformDisplayPane::kMainOscillator, look);
        row->synth->addPane(row->waveform);
        row->waveformArrows = std::make_unique<SoundsourceArrows>(*row->synth, x + kArrowX, top + kArrowY, 0, kArrowSpacing);

        row->pages->addTab(row->soundsource, "Soundsource");
        row->pages->addTab(row->synth, "Synth");
        addPane(row->pages);
        // The layer's oscillator type reaches the pane through an invisible carrier.
        addTagCarrier(*this, base);
        // The row must be stored before showType runs, because showType finds it through row().
        rows[size_t(l)] = std::move(row);
        // The engine takes part-local ids, hence the subtraction of the part base. Without an
        // engine the sampled type stands in, so the row opens on its soundsource page.
        const float type = engine != nullptr ? engine->getParameter(base - ids::partBase(partIndex)) : intToParam(kSampledType);
        // The waveform pane gets the type first, because showType reads the name from its chooser.
        rows[size_t(l)]->waveform->setParameterValue(base, type);
        showType(l, paramToInt(type));
    }
}

MainPageLayerSources::~MainPageLayerSources()
{
    // Takes the panes apart from the outside in: each child is detached from its parent before
    // either is deleted, so no parent keeps a pointer to a deleted child. The waveform panes go
    // here while waveformMenus, which they were given as a plain pointer, still exists; as a
    // member it is destroyed only after this body.
    for (auto& row : rows)
    {
        removePane(row->pages, true);
        // Only the page on show is attached to the tabs, so it is the only one to detach; both
        // pages are deleted below.
        if (GOPane* shownPage = row->pages->getPage(row->pages->getCurrentIndex())) row->pages->removePane(shownPage, true);
        row->synth->removePane(row->waveform, true);
        delete row->waveform;
        for (GOPane* page : {row->soundsource, row->synth})
        {
            page->deleteControls();
            delete page;
        }
        delete row->pages;
    }
    deleteControls();
    modeImage->forget();
}

// An index out of range is clamped to the nearest row, so -1 gives layer 0 and 7 gives layer 3.
// The getters below inherit this and never report a bad index.
MainPageLayerSources::LayerRow& MainPageLayerSources::row(int layer) const { return *rows[size_t(std::clamp(layer, 0, 3))]; }

// Brings the page for type to the front after refreshing what it shows. For a synth type the name
// is taken from the chooser, so the waveform pane must already have received the new value.
void MainPageLayerSources::showType(int layer, int type)
{
    LayerRow& r = row(layer);
    if (type == kSampledType)
    {
        r.shown->show();
        r.pages->selectTab(kSoundsourcePage, false);
        return;
    }
    // What the chooser shows (a waveform file by its own name), else the name from the main oscillator's list.
    const GOPopupMenu* menu = r.waveform->getDisplay()->getMenu();
    const char* chosen = menu != nullptr ? menu->getDisplayText() : nullptr;
    XjString folder;
    XjStringList names;
    listWaveformNames(engine, folder, names);
    // Fallback for an empty chooser text. A position outside the list, such as -1, or 5 when there
    // are 5 names, gives "Waveform File".
    const int position = PartWaveformMenus::positionOfValue(WaveformDisplayPane::kMainOscillator, type);
    if (chosen != nullptr && chosen[0] != 0)
        r.synthName->setText(chosen);
    else
        r.synthName->setText(position >= 0 && position < names.count ? names.at(position)->getText() : "Waveform File");
    r.synthName->setDirty(true);
    r.pages->selectTab(kSynthPage, false);
}

// A waveform arrow is handled here and goes no further, on release as well as on press, so the
// listener above sees only the type change that results. The sign of the step gives the direction.
void MainPageLayerSources::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    for (auto& r : rows)
        if (const int step = r->waveformArrows->stepOf(control); step != 0)
        {
            // Kick buttons act on their press only; the chooser sends the new type up itself.
            if (control->getValue() > 0.5f) r->waveform->stepWaveform(step > 0);
            return;
        }
    GOPane::valueChanged(context, control);
}

// The order matters: the waveform pane takes the value before showType reads its chooser. If a
// synth type arrives while the soundsource page is up, the hidden pane is updated first, then the
// name is set and the synth page selected.
void MainPageLayerSources::setParameterValue(int tag, float value)
{
    GOPane::setParameterValue(tag, value);
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        const int base = ids::layerBase(partIndex, l);
        LayerRow& r = row(l);
        // The display of a hidden synth page is not among the pane's children: it takes its values here.
        if (r.pages->getCurrentIndex() != kSynthPage)
            for (int offset : {0, 14, 15, 18})
                if (tag == base + offset) r.waveform->setParameterValue(tag, value);
        if (tag == base) showType(l, paramToInt(value));
    }
}

// Works only on the page each row has on show, and returns 1 if any row had something to do, else
// 0. A soundsource row counts when follow() reports true, a synth row when its preview is marked
// and the pane is attached.
int MainPageLayerSources::idle()
{
    int worked = 0;
    for (auto& r : rows)
    {
        if (r->pages->getCurrentIndex() == kSoundsourcePage && r->shown->follow()) worked = 1;
        if (r->pages->getCurrentIndex() == kSynthPage && r->waveform->isPreviewMarked() && r->waveform->isAttached())
        {
            r->waveform->idle();
            worked = 1;
        }
    }
    return worked;
}

// Returns the signed step of a soundsource arrow and stores its layer. When control is no such
// arrow the result is 0 and layer is left unchanged, so callers must test the result before using
// it.
int MainPageLayerSources::soundsourceStep(const CControl* control, int& layer) const
{
    for (int l = 0; l < ids::kLayerCount; ++l)
        if (const int step = row(l).arrows->stepOf(control); step != 0)
        {
            layer = l;
            return step;
        }
    return 0;
}

// Gives the layer whose picture or soundsource name was clicked, or -1 for null, for another
// control, or while that layer shows its synth page.
int MainPageLayerSources::browserLayerOf(const CControl* control) const
{
    for (int l = 0; l < ids::kLayerCount; ++l)
        if (control != nullptr && (control == row(l).picture || control == row(l).soundsourceName) &&
            shownPage(l) == kSoundsourcePage)
            return l;
    return -1;
}

int MainPageLayerSources::modeLayerOf(const CControl* control) const
{
    for (int l = 0; l < ids::kLayerCount; ++l)
        if (control != nullptr && control == row(l).mode) return l;
    return -1;
}

// This and the getters below return pointers the pane still owns; they are invalid once it is
// destroyed.
int MainPageLayerSources::shownPage(int layer) const { return row(layer).pages->getCurrentIndex(); }
GOTextDisplay* MainPageLayerSources::getSoundsourceName(int layer) const { return row(layer).soundsourceName; }
GOTextDisplay* MainPageLayerSources::getSynthName(int layer) const { return row(layer).synthName; }
GOCanvasWithBitmapFromDiskFile* MainPageLayerSources::getSoundsourcePicture(int layer) const { return row(layer).picture; }
GOKickButton* MainPageLayerSources::getPreviousArrow(int layer) const { return row(layer).arrows->getPrevious(); }
GOKickButton* MainPageLayerSources::getNextArrow(int layer) const { return row(layer).arrows->getNext(); }
GOKickButton* MainPageLayerSources::getModeButton(int layer) const { return row(layer).mode; }
WaveformDisplayPane* MainPageLayerSources::getWaveformPane(int layer) const { return row(layer).waveform; }
GOKickButton* MainPageLayerSources::getPreviousWaveformArrow(int layer) const { return row(layer).waveformArrows->getPrevious(); }
GOKickButton* MainPageLayerSources::getNextWaveformArrow(int layer) const { return row(layer).waveformArrows->getNext(); }
