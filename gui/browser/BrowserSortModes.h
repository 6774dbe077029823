#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class BrowserEntrySet;
struct BrowserEntry;

/** The orders of a browser's result list (the pane's sortMode). */
enum SortMode
{
    kSortFeatured = 0,
    kSortAToZ = 1,
    kSortZToA = 2,
    kSortRandom = 3,
    kSortRatings = 4,
    kSortSoundMatchBestFirst = 5,
    kSortNewestFirst = 6,
    kSortUnused = 7,
    kSortCategoryFeatured = 8,
    kSortMarkedFirst = 9,
    kSortLearnedFirst = 10,
    kSortSoundMatchWorstFirst = 11
};

/** The weights of the sound match: what sharing a value of an attribute, or a word of the name, is worth. */
class SoundMatchAttributeWeighter
{
public:
    virtual ~SoundMatchAttributeWeighter() = default;
    virtual float getAttributeWeight(const char* attributeName) = 0;
    virtual float getNameWordWeight() = 0;
    /** Not used by the browser. */
    virtual float getBaseWeight() = 0;
};

/** The weights the product's browsers use (category 16, sound attributes 8, 4 and 2, hidden names 0). */
class StandardSoundMatchWeighter : public SoundMatchAttributeWeighter
{
public:
    float getAttributeWeight(const char* attributeName) override;
    float getNameWordWeight() override { return 3.0f; }
    float getBaseWeight() override { return 1.0f; }
};

/**
    The reference entry of a sound match as a query thread reads it: its name and its
    distinct (name, values) with each name's weight, asked of the weighter once when the
    reference is taken (on the editor thread).
*/
struct SoundMatchReference
{
    std::string name;
    struct Attribute
    {
        std::string name;
        std::vector<std::string> values;
        float weight = 1.0f;
    };
    std::vector<Attribute> attributes;
    float nameWordWeight = 3.0f;
    bool isSet() const { return !name.empty() || !attributes.empty(); }
};

/** A MIDI learn of an entry in the browser being sorted (kind 144 note, 176 control change, 192 program change). */
struct BrowserEntryLearn
{
    std::string library;
    std::string name;
    int kind = 0;
    int number = 0;
};

/** What a sort needs besides the entries. */
struct BrowserSortSettings
{
    int mode = kSortAToZ;
    /** The SoundMatch tab is shown: every mode but 11 orders best match first. */
    bool soundMatchTab = false;
    /** A "Featured Order" counts only for entries under a "/Factory/" or "/Ostrand/" folder. */
    bool featuredInstalledOnly = false;
    /** The seed of this query's shuffle (random order, ties of equal match scores). */
    uint32_t shuffleSeed = 1;
    /** The learns of the browser being sorted (for the learned-first order). */
    std::vector<BrowserEntryLearn> learns;
};

/** One row of a result: the entry's index in its set and its sound-match score (0 when none). */
struct BrowserResultRow
{
    int entry = 0;
    int score = 0;
};

/** The order a browser's settings give: the SoundMatch tab overrides every mode but 11. */
int effectiveSortMode(const BrowserSortSettings& settings);

/**
    Orders rows by the settings. The keys a mode compares (ratings, featured numbers,
    file dates, learns) are read once per row before sorting; the random order is one
    shuffle from the settings' seed, so it is the same for the same query.
*/
void sortBrowserRows(const BrowserEntrySet& set, std::vector<BrowserResultRow>& rows,
                     const BrowserSortSettings& settings);

/** Splits a name into the words the sound match compares (see scoreSoundMatch). */
std::vector<std::string> soundMatchNameWords(const std::string& name);

/** Scores an entry against the reference (whole points; 0 when nothing is shared). */
int scoreSoundMatch(const BrowserEntrySet& set, const BrowserEntry& entry, const SoundMatchReference& reference,
                    const std::vector<std::string>& referenceWords);

struct SimpleEntryDescriptor;
/** The reference of a descriptor: its distinct names and values, weighted by weighter (each 1 and name words 3 without). */
SoundMatchReference makeSoundMatchReference(const SimpleEntryDescriptor& entry, SoundMatchAttributeWeighter* weighter);
