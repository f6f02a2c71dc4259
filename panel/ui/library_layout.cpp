/*
 * Narrows a catalogue by search text and favourites, then turns the result into positions, keeping
 * no state between calls. The pointers that keptFilters returns lead into the caller's catalogue
 * and layOutLibrary copies them into its cards, so the catalogue must stay alive and unmoved while
 * a layout is in use. The layout walks one running y down the list, category by category.
 */
#include "library_layout.h"

namespace kelva {

namespace {

constexpr float kColumnStep = kCardWidth + 10;
constexpr float kRowGap = 12;
constexpr float kListMargin = 16;
constexpr float kSectionGap = 14;
constexpr float kHeaderHeight = 30;

std::string foldAsciiCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

bool matchesSearch(const std::string& text, const std::string& needle) {
    if (needle.empty()) return true;
    return foldAsciiCase(text).find(foldAsciiCase(needle)) != std::string::npos;
}

std::vector<const FilterEntry*> keptFilters(const std::vector<FilterEntry>& catalogue, const std::string& search,
                                            bool favouritesOnly, const std::set<int>& favourites) {
    std::vector<const FilterEntry*> kept;
    for (const FilterEntry& entry : catalogue) {
        const bool found = matchesSearch(entry.label, search) || matchesSearch(entry.category, search);
        if (found && (!favouritesOnly || favourites.count(entry.index))) kept.push_back(&entry);
    }
    return kept;
}

LibraryLayout layOutLibrary(const std::vector<const FilterEntry*>& kept, const std::vector<std::string>& categories,
                            float cardHeight) {
    LibraryLayout layout;
    // y is the top of the row being placed and, after a section, the bottom of its last row. With
    // cardHeight 197, three cards sit at (16, 46), (191, 46) and (16, 255); y ends at 452 and the
    // next header lies at 476.
    float y = kListMargin;
    bool first = true;
    for (const std::string& category : categories) {
        std::vector<const FilterEntry*> members;
        for (const FilterEntry* entry : kept)
            if (entry->category == category) members.push_back(entry);
        if (members.empty()) continue;
        if (!first) y += kSectionGap;
        layout.sections.push_back({category, y + 10});
        y += kHeaderHeight;
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i % 2 == 0 && i != 0) y += cardHeight + kRowGap;
            layout.cards.push_back({members[i], kListMargin + kColumnStep * static_cast<float>(i % 2), y});
        }
        y += cardHeight;
        first = false;
    }
    layout.contentHeight = y + kListMargin;
    return layout;
}

}  // namespace kelva
