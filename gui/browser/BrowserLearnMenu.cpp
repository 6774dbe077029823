/*
 * Connects the rows of a browser's result list with the MIDI learns its owner reports. The
 * constructor hangs a menu on the list; preprocessContextualMenu rewrites its unlearn entry for
 * the clicked row before it opens, and chosen turns the picked position into a request code for
 * the owner. In the other direction updateMarks fetches the owner's learns, keeps those that
 * countsFor accepts and hands names and texts to the list. The same pass fills the records that
 * learnsForSort returns, so these are only as fresh as the last updateMarks.
 */
#include "gui/browser/BrowserLearnMenu.h"

#include "content/index/SimpleEntryDescriptor.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/XjStringList.h"
#include "gui/browser/SimpleBrowserPane.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/core/GuiBitmapCache.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kRightClickLearnMenu = 2;
constexpr int kMaxEntriesPerLearn = 999;
} // namespace

// Layer ids leave 128 places per part: part 2, layer 1 gives 888888938 + 2 * 128 + 1 = 888889195.
// Patch ids have room for parts 0 to 49 before the layer ids begin.
int BrowserLearnId::of(int part, int layer)
{
    if (part < 0) return kMulti;
    if (layer < 0) return kPatch + part;
    return kSoundsource + part * 128 + layer;
}

BrowserLearnMenu::BrowserLearnMenu(SimpleBrowserPane& paneIn, GOTextList& listIn, bool curation)
    : pane(paneIn), list(listIn)
{
    XjStringList texts;
    // The order of these texts and of the curation texts below must match kCodes, because chosen
    // uses the menu position as the index into it.
    for (const char* text : {"MIDI Program Change Learn", "MIDI CC Learn", "MIDI Note Learn", "Unlearn"})
        texts.add(text);
    if (curation)
        for (const char* text : {"MIDI CC Capture-Learn", "Capture Activation Learn",
                                 "Copy All Learns on This Browser to Other Layers"})
            texts.add(text);
    menu = new GOContextualMenu(&pane, texts);
    menu->setPreprocessor(this);
    list.setContextualMenu(menu);
    list.setContextualMenuKind(kRightClickLearnMenu);
}

BrowserLearnMenu::~BrowserLearnMenu()
{
    list.setContextualMenu(nullptr);
    menu->forget();
}

// Titles that fit no form leave both values at -1, the same as "Multi". The layer comes from the
// last character: "Soundsource C" gives 'C' - 'A' = 2.
void BrowserLearnMenu::kindOfTitle(const char* title, int& partFlag, int& layer)
{
    partFlag = layer = -1;
    if (title == nullptr) return;
    if (std::strcmp(title, "Multi") == 0) return;
    if (std::strcmp(title, "Patch") == 0)
    {
        partFlag = 0;
        return;
    }
    if (std::strncmp(title, "Soundsource", 11) == 0 && title[0] != 0)
    {
        partFlag = 0;
        layer = title[std::strlen(title) - 1] - 'A';
    }
}

// Id 888889195 lies 257 above kSoundsource and 257 % 128 = 1, so it counts for layer 1 of every
// part.
bool BrowserLearnMenu::countsFor(int id, int part, int layer)
{
    if (id == BrowserLearnId::kMulti) return part < 0 && layer < 0;
    if (id >= BrowserLearnId::kPatch && id < BrowserLearnId::kSoundsource) return part >= 0 && layer < 0;
    if (id >= BrowserLearnId::kSoundsource) return part >= 0 && layer >= 0 && (id - BrowserLearnId::kSoundsource) % 128 == layer;
    return false;
}

bool BrowserLearnMenu::rowEntry(const CPoint& where, SimpleEntryDescriptor& entry)
{
    const int row = list.lineAt(where);
    if (row < 0 || row >= list.getLineCount() || row >= pane.getRowLibraries().count) return false;
    XjString name;
    pane.getRowName(row, name);
    entry.name = name;
    entry.library = *pane.getRowLibraries().at(row);
    if (row < pane.getRowPaths().count) entry.folderPath = *pane.getRowPaths().at(row);
    return true;
}

void BrowserLearnMenu::preprocessContextualMenu(GOContextualMenu* opened, int phase, const CPoint& where)
{
    if (opened != menu || phase != 0) return;
    SimpleEntryDescriptor entry;
    if (!rowEntry(where, entry)) return;
    SiblingSimpleBrowserListener* owner = pane.getOwner();
    int layer = -1;
    const int part = owner != nullptr ? owner->getBrowserPart(&pane, layer) : -1;
    std::vector<BrowserEntryLearnInfo> learns;
    const bool found = owner != nullptr && owner->findEntryLearn(part, layer, entry, learns) && !learns.empty();
    std::string text = "Unlearn ";
    if (!found)
    {
        text += "(Not learned)";
    }
    else
    {
        // Three learns A, B and C read "Unlearn A (Keep B, C)": the first stands alone, the others
        // follow in one pair of brackets.
        for (size_t i = 0; i < learns.size(); ++i)
        {
            if (i == 1) text += " (Keep ";
            if (i > 1) text += ", ";
            text += learns[i].longText;
        }
        if (learns.size() >= 2) text += ")";
    }
    menu->setEntryText(kUnlearnEntry, text.c_str(), false);
    if (CMenuItem* item = menu->getItem(kUnlearnEntry)) item->setEnabled(found);
}

void BrowserLearnMenu::chosen(int choice, const CPoint& where)
{
    if (choice < 0 || choice >= static_cast<int>(std::size(kCodes))) return;
    const int row = list.lineAt(where);
    // Selecting the clicked row first makes getSelectedEntry below return that row's entry. A
    // position outside the rows leaves the selection as it is, and the request then concerns the
    // entry already selected.
    if (row >= 0 && row < list.getLineCount()) pane.getList()->setCurrentIndex(row, 1);
    SimpleEntryDescriptor entry;
    if (!pane.getSelectedEntry(entry, nullptr)) return;
    int partFlag = -1, layer = -1;
    XjString title;
    pane.getTitle(title);
    kindOfTitle(title.getText(), partFlag, layer);
    SiblingSimpleBrowserListener* owner = pane.getOwner();
    if (owner == nullptr) return;
    int ownerLayer = -1;
    const int part = owner->getBrowserPart(&pane, ownerLayer);
    owner->requestEntryLearn(entry, kCodes[choice], &pane, part, layer);
}

void BrowserLearnMenu::updateMarks(bool ratingsShown)
{
    markedNames.clear();
    markedTexts.clear();
    counted.clear();
    SiblingSimpleBrowserListener* owner = pane.getOwner();
    if (owner != nullptr)
    {
        std::vector<BrowserEntryLearnInfo> learns;
        owner->collectBrowserLearns(learns);
        int layer = -1;
        const int part = owner->getBrowserPart(&pane, layer);
        for (const BrowserEntryLearnInfo& learn : learns)
        {
            if (!countsFor(learn.id, part, layer)) continue;
            int n = 0;
            for (const BrowserEntryLearnInfo::Entry& each : learn.entries)
            {
                // Nameless entries use up the limit too, since the count rises before the name is
                // tested.
                if (n++ >= kMaxEntriesPerLearn) break;
                const std::string& name = each.name;
                const std::string& description = each.description;
                if (name.empty()) continue;
                counted.push_back(BrowserEntryLearn{each.library, name, learn.kind, learn.number});
                logMessage("SBP::addMidiLearn %s .... ", name.c_str());
                // Marks go by name alone, so equal names from two libraries share one mark with
                // their texts joined by commas, while counted keeps a record for each with its
                // library.
                const auto at = std::find(markedNames.begin(), markedNames.end(), name);
                if (at == markedNames.end())
                {
                    markedNames.push_back(name);
                    markedTexts.push_back(description);
                    logMessage("     .. new patch/SS %s \n", description.c_str());
                }
                else
                {
                    logMessage("     .. already in list: appending  %s\n", description.c_str());
                    markedTexts[size_t(at - markedNames.begin())] += ", " + description;
                }
            }
        }
    }
    // With ratings shown the list receives empty lists, while the members collected above stay
    // filled for learnsForSort and the getters.
    XjStringList names, texts;
    if (!ratingsShown)
        for (size_t i = 0; i < markedNames.size(); ++i)
        {
            names.add(markedNames[i].c_str());
            texts.add(markedTexts[i].c_str());
        }
    list.setSecondaryTexts(&names, &texts, getBitmap(kLearnedIcon), ratingsShown ? "" : "Right-click mouse to MIDI learn");
}

std::vector<BrowserEntryLearn> BrowserLearnMenu::learnsForSort() const
{
    return counted;
}
