#include "gui/browser/BrowserFeaturedOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace FeaturedOrder
{
std::optional<double> movedValue(double prev, double next, bool toTop)
{
    if (next > 0.0 && toTop) return next + 1.0;
    if (next > 0.0 && prev > 0.0 && prev > next && std::fabs(next - prev) > 0.001) return (prev + next) * 0.5;
    if (next < 0.0 && prev > 0.0) return prev - 1.0;
    return std::nullopt;
}

std::vector<std::string> interleavedValues(const std::vector<std::string>& categories)
{
    constexpr int kTop = 5555;
    // Position p within its category and category rank k, as the walk numbers them; the top ranks grow
    // with the largest position and the number of categories, so that neither rank goes negative.
    std::vector<std::pair<int, int>> ranks;
    ranks.reserve(categories.size());
    int position = 0, category = 0, largestPosition = 0;
    const std::string* previous = nullptr;
    static const std::string none;
    for (const std::string& text : categories)
    {
        ++position;
        if (text != (previous != nullptr ? *previous : none))
        {
            previous = &text;
            ++category;
            position = 0;
        }
        largestPosition = std::max(largestPosition, position);
        ranks.emplace_back(position, category);
    }
    const int topPosition = std::max(kTop, largestPosition);
    // The category rank has five digits (the "0" of the form and four more); beyond them ranks share 0.
    const int topCategory = std::min(std::max(kTop, category), 99999);
    std::vector<std::string> out;
    out.reserve(ranks.size());
    char text[48];
    for (const auto& [p, k] : ranks)
    {
        const int categoryRank = std::max(topCategory - k, 0);
        if (categoryRank < 10000)
            std::snprintf(text, sizeof(text), "%d0%04d", topPosition - p, categoryRank);
        else
            std::snprintf(text, sizeof(text), "%d%05d", topPosition - p, categoryRank);
        out.emplace_back(text);
    }
    return out;
}
} // namespace FeaturedOrder
