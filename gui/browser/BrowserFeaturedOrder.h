#pragma once

#include <optional>
#include <string>
#include <vector>

/**
    The numbers behind the "Featured" order (higher first) as content curation
    writes them into the attribute "Featured Order".
*/
namespace FeaturedOrder
{
/** The attribute's name. */
constexpr const char* kAttribute = "Featured Order";
/** The first value a click gives out (then one more for every further featured entry). */
constexpr double kFirstFeatured = 100000000000.0;

/**
    The value of an entry dragged between a row above whose value is prev and a row below whose value is
    next (-1: no such row or no value); toTop when it was dropped on the first row. Nothing when the
    neighbours leave no room and the list must be numbered again.
*/
std::optional<double> movedValue(double prev, double next, bool toTop);

/**
    The interleaving texts of entries listed by category (each entry's first "Category", empty for none,
    in list order): the first entry of every category ranks above the second of every category, and so on.
    The form is "%d0%04d" of (position rank, category rank), 555505554 for the first entry of the first
    category. A category of more than 5555 entries, or more than 5555 categories, raises the top ranks
    so that no rank falls below zero and the order stays the same.
*/
std::vector<std::string> interleavedValues(const std::vector<std::string>& categories);
} // namespace FeaturedOrder
