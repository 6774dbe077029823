/*
 * Builds the rows that edit a part's modulation routings, spreads them over tabbed pages and keeps
 * them in step with the engine. A row's controls carry tags made of the part's base, the routing's
 * base and the parameter's offset, so edits travel up by tag and engine values come back down
 * through setParameterValue. The exception is the value slider, which starts without a tag and is
 * bound by its row's target pane to whatever the routing modulates. All pages exist from
 * construction on, and the destructor takes them apart by hand. Idle calls draw the live ranges
 * for the shown page only.
 */
#include "gui/panes/layer/ModMatrixPane.h"

#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/layer/ModulationMenus.h"
#include "gui/panes/common/PartPageParts.h"

#include "engine/modulation/ModMatrix.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/XjEngine.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>

namespace
{
/** Row r of a page stands at y = kMatrixFirstRowY + kMatrixRowPitch x r. */
constexpr int kMatrixFirstRowY = 220, kMatrixRowPitch = 29;
constexpr int kMatrixBarX = 737, kMatrixBarY = 167;
/** The column names stand this far above the first row's middle. */
constexpr int kMatrixNameRise = 30;
const CColor kMatrixHighlight(94, 182, 255, 255);
const CColor kMatrixDimmed(80, 80, 80, 255);

/** One countdown for every matrix page: the refresh runs on the sixth idle of any of them. */
int matrixRefreshCountdown = ModMatrixPane::kRefreshEvery - 1;

} // namespace

ModMatrixPane::ModMatrixPane(int x, int y, int partBaseTag, GOControlListener* parent, XjEngine* partEngine,
                             int layerIn, bool extendedSet, CBitmap* background, CBitmap* radioBar)
    : TabbedPaneWithRadioBar(kPages,
                             radioBar != nullptr ? radioBar : makeLayerPageBar(24, 18, {"1", "2", "3", "4"}),
                             x + kMatrixBarX, y + kMatrixBarY, parent, partBaseTag, nullptr),
      partBase(partBaseTag), engine(partEngine), synth(dynamic_cast<SynthEngine*>(partEngine)), layer(layerIn)
{
    // A bar drawn here is the page's to release.
    if (radioBar == nullptr && getBar() != nullptr) ownBar = getBar()->getBackground();
    // Has to come before the rows are built: fillSources copies this shared flag into each source
    // menu, and buildRow hands it to each target pane.
    ModulationSourceMenu::setExtendedSet(extendedSet);
    if (background != nullptr) setBackground(background, x + 4, y + 150);
    onImage = makeLayerPageButton(20, 16, "");
    for (int p = 0; p < kPages; ++p)
    {
        auto* page = new GOPane(this, partBase);
        pages[size_t(p)] = page;
        // Slots run on across the pages while the height starts again on each: page 2, row 3 is
        // slot 2 x 12 + 3 = 27 and stands at y + 220 + 29 x 3 = y + 307.
        for (int r = 0; r < kRows; ++r) buildRow(p * kRows + r, page, x, y + kMatrixFirstRowY + kMatrixRowPitch * r);
        page->rebuildTagIndex(true);
        addTab(page, nullptr);
    }
    selectTab(0, false);
    addPartRangeMarkers(*this, partBase, rangeMarkers);
    addColumnNames(x, y);
}

void ModMatrixPane::addColumnNames(int x, int y)
{
    // Each column's name over its first row; the page bar's name at its left.
    struct Column
    {
        int left, width;
        const char* text;
    };
    static constexpr Column kColumns[] = {{22, 60, "Smooth"},  {93, 40, "Mute"},    {135, 40, "Inv"},
                                          {203, 152, "Source"}, {365, 140, "Depth"}, {535, 162, "Target"},
                                          {707, 140, "Value"}};
    // The first row is at y + 220, so the names stand at y + 190.
    const int top = y + kMatrixFirstRowY - kMatrixNameRise;
    for (const Column& column : kColumns)
        columnNames.push_back(addControl(makePartPageCaption(x + column.left, top, column.width, column.text)));
    GOTextDisplay* page = makePartPageCaption(x + kMatrixBarX - 64, y + kMatrixBarY + 2, 58, "Page");
    page->setHoriAlign(kRightText);
    columnNames.push_back(addControl(page));
}

void ModMatrixPane::buildRow(int slot, GOPane* page, int x, int y)
{
    Row& row = rows[size_t(slot)];
    // The tag of the routing's first parameter; the offsets added below pick the single
    // parameters.
    const int base = partBase + RoutingIds::base(slot);
    row.smooth = makeModulationSlider(x + 22, y - 6, page, base + RoutingIds::kSmooth, 50, false);
    row.mute = new GOOnOffButton(x + 103, y, page, base + RoutingIds::kMute, onImage, false);
    row.invert = new GOOnOffButton(x + 145, y, page, base + RoutingIds::kInvert, onImage, false);
    row.source = new ModulationSourceMenu(x + 203, y - 4, page, base + RoutingIds::kSource, 152, layer);
    row.source->setFontColor(kMatrixHighlight);
    // Without a synth engine the source menu is never given a matrix and so has no sources to
    // list.
    if (synth != nullptr) row.source->fillSources(synth->getModMatrix(), layer, true);
    row.depth = makeModulationSlider(x + 365, y - 8, page, base + RoutingIds::kDepth, 130, true);
    // Made before the target pane, which takes it as its bound control. Tag -1 means no target
    // yet, and 0.5 is the resting value that bindTarget also sets for an unrouted slot.
    row.value = makeModulationSlider(x + 707, y - 8, page, -1, 130, true);
    row.value->setDefaultValue(0.5f);
    row.value->setValue(0.5f);
    row.target = new ModTargetMenuPane(x + 535, y - 4, base + RoutingIds::kTarget, partBase, row.value, layer, engine,
                                       ModulationSourceMenu::extendedSet(), kMatrixHighlight, kMatrixDimmed, 162, page);
    for (CControl* c : {static_cast<CControl*>(row.smooth), static_cast<CControl*>(row.mute),
                        static_cast<CControl*>(row.invert), static_cast<CControl*>(row.source),
                        static_cast<CControl*>(row.depth)})
        page->addControlAndRegister(c);
    // Added without registration, unlike the five controls above, since its tag changes with the
    // routed target. setParameterValue therefore reaches it through the target pane.
    page->addControl(row.value);
    page->addPane(row.target);
}

ModMatrixPane::~ModMatrixPane()
{
    // The page owns the captions and markers, so each is taken out of the pane first and then
    // deleted here.
    for (CControl* name : columnNames)
    {
        removeControl(name, false);
        delete name;
    }
    for (CControl* marker : rangeMarkers)
    {
        removeControl(marker, false);
        delete marker;
    }
    // The shown page is attached to this pane, so it is detached before the loop below deletes all
    // the pages.
    if (GOPane* shown = getPage(currentIndex)) removePane(shown, true);
    for (int p = 0; p < kPages; ++p)
    {
        GOPane* page = pages[size_t(p)];
        for (int r = 0; r < kRows; ++r)
        {
            ModTargetMenuPane* target = rows[size_t(p * kRows + r)].target;
            // The target pane leaves its page before it is deleted, so the page does not hold a
            // dead child when it goes itself.
            page->removePane(target, true);
            delete target;
        }
        page->deleteControls();
        delete page;
    }
    // Released after the rows, whose mute and invert buttons use this image.
    if (onImage != nullptr) onImage->forget();
    if (ownBar != nullptr) ownBar->forget();
}

int ModMatrixPane::slotOfControl(const CControl* control) const
{
    if (control == nullptr) return -1;
    for (int s = 0; s < kPages * kRows; ++s)
    {
        const Row& row = rows[size_t(s)];
        // A target pane's controls are recognised by their tag, the other controls of a row by
        // pointer.
        if (control == row.smooth || control == row.mute || control == row.invert || control == row.source ||
            control == row.depth || control == row.value || row.target->hasTargetTag(control->getTag()))
            return s;
    }
    return -1;
}

void ModMatrixPane::valueChanged(CDrawContext* context, CControl* control)
{
    const int slot = slotOfControl(control);
    TabbedPaneWithRadioBar::valueChanged(context, control);
    // Controls outside the rows, such as the page bar, need no more than the handling of the base
    // class.
    if (slot < 0) return;
    const Row& row = rows[size_t(slot)];
    // The target pane sends its choice on a signal control with this tag, so the tag is compared
    // and not a pointer.
    if (control->getTag() == row.target->getTargetTag())
    {
        // The source menu follows its target: disabled and dimmed for another layer's.
        row.source->setMouseEnabled(!row.target->showsOtherLayer());
        row.source->setFontColor(row.target->showsOtherLayer() ? kMatrixDimmed : kMatrixHighlight);
        row.source->setDirty(true);
    }
    if (rowListener) rowListener(RoutingIds::base(slot));
}

void ModMatrixPane::setParameterValue(int tag, float value)
{
    // Hidden pages get the value too, so a page is up to date when its tab is chosen.
    for (GOPane* page : pages) page->setParameterValue(tag, value);
    for (int s = 0; s < kPages * kRows; ++s)
    {
        Row& row = rows[size_t(s)];
        if (row.target->hasTargetTag(tag) || tag == row.value->getTag())
        {
            // The target pane decides what the tag means: the routing's target is read again from
            // the engine, while the bound slider just takes the value.
            row.target->setParameterValue(tag, value);
            if (row.target->hasTargetTag(tag))
            {
                row.source->setMouseEnabled(!row.target->showsOtherLayer());
                row.source->setFontColor(row.target->showsOtherLayer() ? kMatrixDimmed : kMatrixHighlight);
                row.source->setDirty(true);
            }
        }
    }
}

void ModMatrixPane::refreshRoutingRow(int localId)
{
    const int slot = RoutingIds::slotOf(localId);
    // Slots from 48 up have no row here.
    if (slot >= kPages * kRows) return;
    // Shown without notification, as the change comes from the engine and must not be sent back
    // up.
    rows[size_t(slot)].target->showTarget(rows[size_t(slot)].target->getTargetTag(), false);
}

int ModMatrixPane::idle()
{
    // The countdown starts at 5, so the calls that find 5, 4, 3, 2 and 1 return here and the one
    // that finds 0 goes on and sets it to 5 again.
    if (matrixRefreshCountdown-- > 0) return 1;
    matrixRefreshCountdown = kRefreshEvery - 1;
    if (synth == nullptr || getPaneFrame() == nullptr) return 1;
    const ModMatrix& matrix = synth->getModMatrix();
    const int page = std::clamp(currentIndex, 0, kPages - 1);
    for (int r = 0; r < kRows; ++r)
    {
        // Page 1, row 2 gives slot 14.
        const int slot = page * kRows + r;
        showRoutingRange(*rows[size_t(slot)].value, matrix, slot);
    }
    return 1;
}
