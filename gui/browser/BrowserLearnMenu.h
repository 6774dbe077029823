#pragma once

#include "gui/browser/BrowserSortModes.h"
#include "gui/toolkit/menus/GOContextualMenu.h"

#include <string>
#include <vector>

class GOTextList;
class SimpleBrowserPane;
struct SimpleEntryDescriptor;

/** A browser-entry learn as a browser shows it (the owner turns the learn table's records into these). */
struct BrowserEntryLearnInfo
{
    /** The learn's target: 888888887 the multi browser, 888888888 + part a patch browser, above a layer's. */
    int id = -1;
    /** The long description with the channel ("Program Change 5 : Ch 1"). */
    std::string longText;
    /** The learn's kind (144 note, 176 control change, 192 program change) and number. */
    int kind = 0;
    int number = 0;
    /** An entry it loads with the learn's short description for that entry. */
    struct Entry
    {
        std::string name;
        std::string library;
        std::string description;
    };
    /** Its own entry first, then those of its captures. */
    std::vector<Entry> entries;
};

/** Learn ids of the browsers. */
namespace BrowserLearnId
{
constexpr int kMulti = 888888887;
constexpr int kPatch = 888888888;
constexpr int kSoundsource = 888888938;
/** The id of the browser of part (below 0: the multi browser) and layer (below 0: the patch browser). */
int of(int part, int layer);
} // namespace BrowserLearnId

/**
    The MIDI learn of a browser's entries: the learn menu of the result list (a
    right click on a row), the requests it sends to the browsers' owner, and the
    learned marks of the rows (an icon and the learn texts). Editor thread.
*/
class BrowserLearnMenu : public GOContexualMenuPreprocessor
{
public:
    /** The request codes of the menu's entries, in menu order. */
    static constexpr int kCodes[7] = {192, 176, 144, 0, 240, 8765, 9988};
    static constexpr int kUnlearnEntry = 3;
    static constexpr int kLearnedIcon = 6386;

    /** The menu on the pane's result list; the capture entries only with curation. */
    BrowserLearnMenu(SimpleBrowserPane& pane, GOTextList& list, bool curation);
    ~BrowserLearnMenu() override;

    GOContextualMenu* getMenu() const { return menu; }
    /** Before the menu opens: the "Unlearn" entry names the row's learns and is enabled only when it has some. */
    void preprocessContextualMenu(GOContextualMenu* menu, int phase, const CPoint& where) override;
    /** A choice of the menu (its position) for the row at where: the owner is asked to carry it out. */
    void chosen(int choice, const CPoint& where);
    /** Marks the learned rows (with no marks when sorted by ratings). */
    void updateMarks(bool ratingsShown);
    /** The learns that count for this browser, for the learned-first order. */
    std::vector<BrowserEntryLearn> learnsForSort() const;

    /** Part flag and layer of a browser title: "Multi" -1/-1, "Patch" 0/-1, "Soundsource X" 0/X - 'A'. */
    static void kindOfTitle(const char* title, int& partFlag, int& layer);
    /** Whether a learn of id counts for a browser of part and layer (the part within the id is not compared). */
    static bool countsFor(int id, int part, int layer);

    const std::vector<std::string>& getMarkedNames() const { return markedNames; }
    const std::vector<std::string>& getMarkedTexts() const { return markedTexts; }

private:
    bool rowEntry(const CPoint& where, SimpleEntryDescriptor& entry);

    SimpleBrowserPane& pane;
    GOTextList& list;
    GOContextualMenu* menu = nullptr;
    std::vector<std::string> markedNames;
    std::vector<std::string> markedTexts;
    std::vector<BrowserEntryLearn> counted;
};
